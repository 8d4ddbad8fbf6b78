#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "automation/fetch_trace.h"
#include "automation/page_facts.h"
#include "core/health.h"
#include "core/link_history.h"

namespace quorvik {

// How an expected URL shows on the page.
enum class Presence {
    anchor,              // <a> or <area> with href: a crawlable link
    other_element,       // only in another element's href or src (<link>, <script>)
    path_on_other_host,  // a link with the same path, to another host
    text_only,           // only as text
    missing,
};
QString presence_name(Presence presence);  // "anchor", "other-element", ...

// What robots.txt says about the page: unknown when it could not be read.
enum class RobotsAnswer { allowed, disallowed, unknown };

struct LinkFinding {
    QString expected;  // as given
    Presence presence = Presence::missing;
    bool followed = false;     // some anchor without nofollow, ugc or sponsored
    QStringList weak_rel;      // of the anchors when none is followed
    bool in_noscript = false;  // every anchor sits inside <noscript>
    QString anchor_text;       // of the first anchor
    QString href;              // of the first anchor, as written, without tabs and line breaks
    // Not an anchor here: the first anchor to another URL on its host (letter
    // case and a leading "www." aside) that is no expected URL; absolute.
    QString moved_to;
};

struct LinkHealth {
    Health code = Health::none;  // none with no expected URL
    QList<LinkFinding> links;
    int status = 0;
    QString final_url;
    QList<int> chain;  // the redirect statuses, then the final one
    bool noindex = false;
    bool page_nofollow = false;
    QString canonical;  // resolved; empty when the page names none
    bool canonical_self = true;
    RobotsAnswer robots = RobotsAnswer::unknown;
    bool refresh_now = false;  // a 0-second meta refresh
    QString refresh_url;
    QString title;
    bool challenge = false;  // a bot challenge stood in the way
    QString problem;         // why we could not look (Blocked and Error)
    QString summary;         // one line for the details panel and the history
};

// Judges each expected URL and the whole from the facts of the trace's
// body. Pure: no network, no shared state.
LinkHealth assess_link_health(const FetchTrace& trace, const PageFacts& facts,
                              const QStringList& expected_urls, RobotsAnswer robots);
// The same, reading the body's facts first.
LinkHealth assess_link_health(const FetchTrace& trace, const QStringList& expected_urls,
                              RobotsAnswer robots);

// A bot challenge stands in the way: its header on a refusal, or its title.
bool shows_bot_challenge(const FetchTrace& trace, const PageFacts& facts);

RenderSigns render_signs(const QByteArray& utf8_html);

// The history row of one check: Blocked and Error read "Unconfirmed: …".
HistoryRow history_row(const LinkHealth& health, const QString& page_url,
                       const QStringList& expected_urls, const QString& status, qint64 when_ms);

// A short name for an expected URL: its last path segment, else its host.
QString link_label(const QString& url);

// scheme://host[:port]/path with scheme and host in lower case, the default
// port, trailing "/", query and fragment removed, the path's percent-encoding
// normalised; empty without authority.
QString link_key(const QString& absolute_url);

// RFC 3986 6.2.2: unreserved characters decoded, hex digits in upper case,
// other characters that a URL cannot hold encoded as UTF-8.
QString normalize_percent_encoding(const QString& text);

}  // namespace quorvik
