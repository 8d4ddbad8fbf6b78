#include "automation/verification.h"

#include <QSet>

#include "automation/host_gate.h"
#include "automation/tag_scanner.h"
#include "automation/url_parts.h"

namespace quorvik {

namespace {

// "/a//" becomes "/a", and "/" becomes empty.
QString strip_slashes(QString path) {
    while (path.endsWith('/')) path.chop(1);
    return path;
}

QString normalized_parts(const UrlParts& p) {
    if (p.scheme.isEmpty() || p.authority.isEmpty()) return {};
    return p.scheme + "://" + p.authority + strip_slashes(p.path);
}

}  // namespace

QString normalize_url(const QString& text) {
    return normalized_parts(UrlParts::split(text.trimmed()));
}

// Appends to `links` and never clears it, so repeated feeds build up one list.
void LinkCollector::feed(const QByteArray& utf8_html) {
    for (const std::string& link :
         scan_start_tag_links(std::string_view(utf8_html.constData(), size_t(utf8_html.size()))))
        links.append(QString::fromStdString(link));
}

// Keeps only well-formed sequences: overlong forms, surrogates and values past U+10FFFF are
// removed. Example: C0 80 decodes to 0, below the 0x80 minimum, so C0 is dropped; the lone 80 then
// matches no lead byte and is dropped too.
QByteArray drop_invalid_utf8(const QByteArray& bytes) {
    QByteArray out;
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        int len = 0;
        unsigned min = 0;
        if (c < 0x80) {
            out.append(char(c));
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            min = 0x10000;
        }
        bool ok = len > 0 && i + len <= n;
        // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 or 4.
        unsigned cp = ok ? (c & (0xFF >> (len + 1))) : 0;
        for (int k = 1; ok && k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        ok = ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (ok) {
            out.append(bytes.constData() + i, len);
            i += len;
        } else {
            ++i;  // drop one byte and resynchronise
        }
    }
    return out;
}

FetchTrace fetch_trace_gated(const QString& url, const FetchOptions& options) {
    // An invalid URL skips the gate, and fetch_trace reports its error.
    if (!invalid_url_error(url).isEmpty()) return fetch_trace(url, options);  // the error alone
    // `slot` lives until the function returns, so it is held for the whole fetch. The lambda lets
    // acquire stop waiting when the options say to cut short.
    const auto slot = HostGate::instance().acquire(authority_of(QUrl(url)),
                                                   [&options] { return options.cut_short(); });
    if (!slot) {
        FetchTrace cut;
        cut.requested_url = url;
        cut.cancelled = true;
        cut.error = "The program is closing.";
        return cut;
    }
    return fetch_trace(url, options);
}

FetchResult fetch_page(const QString& url, const FetchOptions& options) {
    FetchResult result;
    const FetchTrace trace = fetch_trace_gated(url, options);
    result.error = trace.error;
    result.truncated = trace.truncated;
    result.cancelled = trace.cancelled;
    if (trace.error.isEmpty()) result.body = drop_invalid_utf8(trace.body);
    return result;
}

// Without an error, the facts are read from the cleaned body. With one, the empty PageFacts is
// never consulted, because the second overload returns the error first.
VerificationResult verdict_from_trace(const QString& page_url, const FetchTrace& trace,
                                      const QStringList& expected_urls) {
    if (trace.error.isEmpty())
        return match_expected_links(page_url, drop_invalid_utf8(trace.body), expected_urls);
    return verdict_from_trace(page_url, trace, PageFacts{}, expected_urls);
}

VerificationResult verdict_from_trace(const QString& page_url, const FetchTrace& trace,
                                      const PageFacts& facts, const QStringList& expected_urls) {
    if (trace.error.isEmpty())
        return match_expected_links(page_url, facts, drop_invalid_utf8(trace.body), expected_urls);
    VerificationResult result;
    result.checked_url = page_url;
    result.error = trace.error;
    result.cancelled = trace.cancelled;
    return result;
}

VerificationResult match_expected_links(const QString& page_url, const QByteArray& utf8_html,
                                        const QStringList& expected_urls) {
    return match_expected_links(page_url, read_page_facts(utf8_html), utf8_html, expected_urls);
}

VerificationResult match_expected_links(const QString& page_url, const PageFacts& facts,
                                        const QByteArray& utf8_html,
                                        const QStringList& expected_urls) {
    VerificationResult result;
    result.checked_url = page_url;

    const UrlParts base = UrlParts::split(page_url.trimmed());
    QSet<QString> discovered;
    QSet<QString> discovered_paths;
    for (const FactText t : facts.links) {
        const QString link = facts.text(t);
        // Same-page anchors are skipped.
        if (link.startsWith('#')) continue;
        const UrlParts resolved = UrlParts::split(link.trimmed()).resolved_against(base);
        const QString normal = normalized_parts(resolved);
        discovered.insert(normal);
        // Paths are kept only for links that resolve to an absolute URL. Expected paths are then
        // matched whatever the host.
        if (!normal.isEmpty()) discovered_paths.insert(strip_slashes(resolved.path));
    }
    const QString lowered_html = QString::fromUtf8(utf8_html).toLower();

    // Counts every non-empty expected URL, including those that fail to normalise. Such a URL can
    // never match, so any one of them makes `verified` false.
    int expected_count = 0;
    for (const QString& expected : expected_urls) {
        if (expected.isEmpty()) continue;
        ++expected_count;
        const QString target = normalize_url(expected);
        if (target.isEmpty()) continue;
        const QString target_path = strip_slashes(UrlParts::split(expected.trimmed()).path);
        const bool matched = discovered.contains(target) ||
                             (!target_path.isEmpty() && discovered_paths.contains(target_path)) ||
                             lowered_html.contains(target.toLower());
        if (matched) result.matched_urls.append(expected);
    }
    // With no non-empty expected URLs, 0 == 0 and the page counts as verified.
    result.verified = result.matched_urls.size() == expected_count;
    return result;
}

// An empty page URL fails without any fetch. A fetch error, or a cancel from the program closing,
// comes back with checked_url set.
VerificationResult verify_backlink_urls(const QString& page_url, const QStringList& expected_urls,
                                        const FetchOptions& options) {
    VerificationResult result;
    if (page_url.isEmpty()) {
        result.error = "No profile URL available for verification.";
        return result;
    }
    const FetchResult page = fetch_page(page_url, options);
    if (!page.error.isEmpty()) {
        result.checked_url = page_url;
        result.error = page.error;
        result.cancelled = page.cancelled;
        return result;
    }
    return match_expected_links(page_url, page.body, expected_urls);
}

}  // namespace quorvik
