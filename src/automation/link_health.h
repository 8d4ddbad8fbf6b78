#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "automation/fetch_trace.h"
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
};


struct LinkHealth {
    QString code;  // one of HEALTH_CODES; empty with no expected URL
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

// Reads the fetched page once and judges each expected URL and the whole.
// Pure: no network, no shared state.
LinkHealth assess_link_health(const FetchTrace& trace, const QStringList& expected_urls,
                              RobotsAnswer robots);

// What an HTML text shows of rendering on the client.
struct RenderSigns {
    // Characters of the body's text outside script, style and noscript,
    // counted up to 1,000.
    int visible_chars = 0;
    int scripts = 0;               // <script> elements
    bool noscript_notice = false;  // a <noscript> with text in it
};
RenderSigns render_signs(const QByteArray& utf8_html);

// The history row of one check: Blocked and Error read "Unconfirmed: …".
HistoryRow history_row(const LinkHealth& health, const QString& page_url,
                       const QStringList& expected_urls, const QString& status, qint64 when_ms);

// A short name for an expected URL: its last path segment, else its host.
QString link_label(const QString& url);

// scheme://host[:port]/path with scheme and host in lower case, the default
// port, trailing "/", query and fragment removed; empty without authority.
QString link_key(const QString& absolute_url);

}  // namespace quorvik
