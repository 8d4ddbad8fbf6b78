#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

#include "automation/fetch_trace.h"
#include "automation/page_facts.h"
#include "core/json_text.h"

namespace quorvik {

// scheme://authority/path without trailing "/", query and fragment; empty
// when the text has no scheme or no authority (bare hosts, mailto:).
QString normalize_url(const QString& text);

// The links of an HTML document: the href, then the src, of every start tag
// in document order (scan_start_tag_links).
class LinkCollector {
  public:
    void feed(const QByteArray& utf8_html);
    QStringList links;
};

// The outcome of one verification.
struct VerificationResult {
    bool verified = false;
    QStringList matched_urls;  // as given, in the order given
    QString checked_url;       // the URL requested, not the one redirected to
    QString error;             // empty when the page was fetched and examined
    // The fetch was cut short (shut-down, cancelled, the thread's loop ended):
    // no verdict, the site's record is to stay as it was.
    bool cancelled = false;
};

// One GET with "User-Agent: Mozilla/5.0" through the host gate; the body is
// UTF-8 with invalid bytes dropped. Runs a local event loop, so it works on
// any thread with a Qt application present.
struct FetchResult {
    QByteArray body;  // valid UTF-8
    QString error;
    bool truncated = false;
    bool cancelled = false;  // cut short from outside; `body` is not the page
};
FetchResult fetch_page(const QString& url, const FetchOptions& options = {});

// One GET through the host gate, with everything it saw; what fetch_page
// reads its page from.
FetchTrace fetch_trace_gated(const QString& url, const FetchOptions& options = {});

// The matching rules on a fetched trace: its error, or the links matched.
VerificationResult verdict_from_trace(const QString& page_url, const FetchTrace& trace,
                                      const QStringList& expected_urls);
// The same with the facts of the trace's body, read once by the caller.
VerificationResult verdict_from_trace(const QString& page_url, const FetchTrace& trace,
                                      const PageFacts& facts, const QStringList& expected_urls);

// Checks that the page links to every expected URL.
VerificationResult verify_backlink_urls(const QString& page_url, const QStringList& expected_urls,
                                        const FetchOptions& options = {});

// The matching rules on an HTML text already fetched.
VerificationResult match_expected_links(const QString& page_url, const QByteArray& utf8_html,
                                        const QStringList& expected_urls);
// The same on the page's facts (their links); the text is for the text search.
VerificationResult match_expected_links(const QString& page_url, const PageFacts& facts,
                                        const QByteArray& utf8_html,
                                        const QStringList& expected_urls);

// Bytes that are not valid UTF-8 are dropped.
QByteArray drop_invalid_utf8(const QByteArray& bytes);

}  // namespace quorvik
