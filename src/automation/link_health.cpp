/*
 * Judges how a fetched page holds each expected URL and sums the findings up as one health code
 * and one summary line. assess_link_health takes the trace's status, redirects and headers
 * together with the page facts. It fixes the base (the final URL, then any base href) and reads
 * the robots directives, the canonical and an immediate refresh. Each expected URL becomes a
 * target keyed by link_key, and one walk over the anchors marks it found, followed or weak, or
 * notes a same-path link elsewhere or a moved-to link on its host. Unfound targets fall back to
 * other elements' links, then the body text; an ordered chain of rules then picks the code, and
 * history_row flattens the result into a stored row.
 */
#include "automation/link_health.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <optional>

#include "automation/http_headers.h"
#include "automation/url_parts.h"
#include "automation/verification.h"

namespace quorvik {

namespace {

// Any of these rel tokens on an anchor keeps it from counting as followed; the tokens are gathered
// into its target's weak list.
const QStringList WEAK_RELS = {"nofollow", "ugc", "sponsored"};
// Matched case-insensitively by is_challenge, either alone or followed by " |" or " -".
const QStringList CHALLENGE_TITLES = {"Just a moment...", "Attention Required!", "Access denied"};

// No expected URL is this long (they are typed, at most 2,048 characters):
// a longer href is not resolved, so a hostile one costs nothing.
constexpr qsizetype LONGEST_RESOLVED = 64 * 1024;

// Browsers drop ASCII tab and line breaks from URLs.
QString without_tabs_and_breaks(QString url) {
    // The scan lets the common URL with none of these characters return as it came, skipping three
    // remove passes.
    if (std::none_of(url.cbegin(), url.cend(),
                     [](QChar c) { return c == '\t' || c == '\n' || c == '\r'; }))
        return url;
    url.remove(QChar('\t'));
    url.remove(QChar('\n'));
    url.remove(QChar('\r'));
    return url;
}

// A link resolved against the page; nothing when it has no scheme or authority.
std::optional<UrlParts> resolve(const QString& link, const UrlParts& base) {
    // The characters are removed before trimming, so blanks they kept from the ends are trimmed
    // too: " \n /x" becomes "/x".
    const QString clean = without_tabs_and_breaks(link).trimmed();
    // The query and fragment are kept, but the rest must be short.
    qsizetype cut = 0;
    while (cut < clean.size() && clean[cut] != '?' && clean[cut] != '#') ++cut;
    // Only the part before the first '?' or '#' is measured: a 70,000-character query on a short
    // path still resolves, a 70,000-character path does not.
    if (cut > LONGEST_RESOLVED) return std::nullopt;
    UrlParts r = UrlParts::split(clean).resolved_against(base);
    // key_of can make no key without a scheme and an authority, so such links are dropped here.
    if (r.scheme.isEmpty() || !r.has_authority) return std::nullopt;
    return r;
}

// Rebuilds the URL without its fragment; the authority is kept as written, with any user info and
// port, and a query that was present but empty still gives a trailing '?'.
QString joined(const UrlParts& r) {
    QString out = r.scheme + "://" + r.authority + r.path;
    if (r.has_query) out += "?" + r.query;
    return out;
}

// An empty result has an empty link_key, so it matches no target.
QString absolute(const QString& link, const UrlParts& base) {
    const std::optional<UrlParts> r = resolve(link, base);
    return r ? joined(*r) : QString();
}

// link_key of a URL already split.
QString key_of(const UrlParts& p) {
    if (p.scheme.isEmpty() || p.authority.isEmpty()) return {};
    QString host = p.authority.mid(p.authority.lastIndexOf('@') + 1).toLower();
    if ((p.scheme == "http" && host.endsWith(":80")) ||
        (p.scheme == "https" && host.endsWith(":443")))
        host.truncate(host.lastIndexOf(':'));
    if (host.endsWith(':')) host.chop(1);
    // Every trailing '/' goes, so "/a//" and "/a" share a key and the root path "/" leaves the key
    // with no path at all.
    QString path = normalize_percent_encoding(p.path);
    while (path.endsWith('/')) path.chop(1);
    return p.scheme + "://" + host + path;
}

QString path_of_key(const QString& key) {
    const qsizetype start = key.indexOf("://");
    const qsizetype slash = key.indexOf('/', start + 3);
    return slash < 0 ? QString() : key.mid(slash);
}

// Like link_key, with the query kept: for a canonical compared to the page.
QString page_identity(const QString& url) {
    const UrlParts p = UrlParts::split(url.trimmed());
    const QString key = link_key(url);
    return p.has_query && !p.query.isEmpty() ? key + "?" + normalize_percent_encoding(p.query)
                                             : key;
}

// The host of a link key, without a leading "www.".
QString bare_host(const QString& key) {
    const qsizetype start = key.indexOf("://");
    if (start < 0) return {};
    const qsizetype slash = key.indexOf('/', start + 3);
    QString host = key.mid(start + 3, slash < 0 ? -1 : slash - start - 3);
    // A bracketed IPv6 host keeps its brackets and loses the port after them; a '[' with no ']'
    // truncates to an empty host.
    if (host.startsWith('[')) {
        host.truncate(host.indexOf(']') + 1);
    } else if (const qsizetype colon = host.indexOf(':'); colon >= 0) {
        host.truncate(colon);
    }
    return host.startsWith("www.") ? host.mid(4) : host;
}

// "0; url=/next" → 0 and "/next"; a missing or odd delay is not 0.
bool immediate_refresh(const QString& content, QString& url) {
    // Digits, an optional fraction, then an optional ';' or ',' with an optional "url=" and an
    // optionally quoted URL: "0.5; url='/x'" gives true and "/x", "5" gives false, and an empty
    // content does not match.
    static const QRegularExpression form(
        R"(^\s*(\d+)(?:\.\d*)?\s*(?:[;,]\s*(?:url\s*=\s*)?['"]?([^'"]*)['"]?)?\s*$)",
        QRegularExpression::CaseInsensitiveOption);
    const auto m = form.match(content);
    if (!m.hasMatch() || m.captured(1).toLongLong() != 0) return false;
    url = m.captured(2).trimmed();
    return true;
}

QString chain_text(const QList<int>& chain) {
    QStringList parts;
    // A status of 0 stands for no answer: the chain 301, 0 reads "301→no answer".
    for (const int s : chain) parts.append(s ? QString::number(s) : "no answer");
    return parts.join(QString::fromUtf8("→"));
}

bool is_challenge(const FetchTrace& trace, const QString& title) {
    // The cf-mitigated header counts only on a 403 or 503; on other statuses only the title can
    // show a challenge.
    if ((trace.status == 403 || trace.status == 503) &&
        trace.header("cf-mitigated").trimmed().toLower() == "challenge")
        return true;
    // The marker alone, or the marker then " |" or " -" and the site's name.
    const QString trimmed = title.trimmed();
    for (const QString& t : CHALLENGE_TITLES) {
        if (!trimmed.startsWith(t, Qt::CaseInsensitive)) continue;
        const QStringView rest = QStringView(trimmed).mid(t.size());
        // "Access denied | Site" matches, while "Access denied for you" does not, since its rest
        // starts with " f".
        if (rest.isEmpty() || rest.startsWith(u" |") || rest.startsWith(u" -")) return true;
    }
    return false;
}

// An empty note means a followed anchor outside noscript, and summarise leaves it out, so only
// findings that need attention are listed.
QString finding_note(const LinkFinding& f) {
    const QString label = link_label(f.expected);
    switch (f.presence) {
        case Presence::anchor:
            if (!f.followed) return label + " rel=" + f.weak_rel.join(' ');
            if (f.in_noscript) return label + " in noscript";
            return {};
        case Presence::other_element:
            return label + " not a link";
        case Presence::path_on_other_host:
            return label + " on another host";
        case Presence::text_only:
            return label + " text only";
        case Presence::missing:
            return label + " missing";
    }
    return {};
}

void summarise(LinkHealth& h) {
    QStringList parts;
    const QString code = health_text(h.code);
    // Blocked and Error list only the problem, plus the chain when any status came back; the
    // page's signals are not shown, since the page could not be judged.
    if (health_unconfirmed(h.code)) {
        parts.append(code + ": " + h.problem);
        if (h.status) parts.append(chain_text(h.chain));
        h.summary = parts.join("; ");
        return;
    }
    int anchors = 0;
    for (const LinkFinding& f : h.links) anchors += f.presence == Presence::anchor;
    // The code, then the anchors found over the expected URLs judged, e.g. "…, 2/3 links".
    parts.append(QString("%1, %2/%3 links").arg(code).arg(anchors).arg(h.links.size()));
    for (const LinkFinding& f : h.links)
        if (const QString note = finding_note(f); !note.isEmpty()) parts.append(note);
    if (h.page_nofollow) parts.append("page nofollow");
    parts.append(h.noindex ? "noindex" : "indexable");
    if (h.canonical.isEmpty())
        parts.append("no canonical");
    else
        parts.append(h.canonical_self ? QString("canonical self") : "canonical " + h.canonical);
    if (h.robots == RobotsAnswer::disallowed) parts.append("robots.txt disallows");
    if (h.robots == RobotsAnswer::unknown) parts.append("robots.txt unknown");
    if (h.refresh_now)
        parts.append(h.refresh_url.isEmpty() ? QString("refresh 0 s")
                                             : "refresh 0 s to " + h.refresh_url);
    parts.append(chain_text(h.chain));
    h.summary = parts.join("; ");
}

}  // namespace

// Returns an empty string only for a value outside the enum.
QString presence_name(Presence presence) {
    switch (presence) {
        case Presence::anchor:
            return "anchor";
        case Presence::other_element:
            return "other-element";
        case Presence::path_on_other_host:
            return "path-on-other-host";
        case Presence::text_only:
            return "text-only";
        case Presence::missing:
            return "missing";
    }
    return {};
}

QString link_label(const QString& url) {
    const UrlParts p = UrlParts::split(url.trimmed());
    const QStringList segments = p.path.split('/', Qt::SkipEmptyParts);
    return segments.isEmpty() ? p.authority : segments.last();
}

// Works on UTF-8 bytes: "%7e%2f" becomes "~%2F", "é" becomes "%C3%A9", and a '%' without two hex
// digits after it is kept as a literal '%'.
QString normalize_percent_encoding(const QString& text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    auto hex_value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    auto unreserved = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '.' || c == '_' || c == '~';
    };
    auto plain = [](QChar ch) {
        const char16_t c = ch.unicode();
        return c > 0x20 && c < 0x7F && c != '%' && !std::strchr("\"<>\\^`{|}", int(c));
    };
    // plain excludes '%', so any text holding an escape takes the slow path.
    if (std::all_of(text.cbegin(), text.cend(), plain)) return text;
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        // Escapes are decoded only when the result is unreserved; every other escape is rewritten
        // with upper-case hex, so "%2f" and "%2F" come out alike.
        if (c == '%' && i + 2 < in.size() && hex_value(in[i + 1]) >= 0 &&
            hex_value(in[i + 2]) >= 0) {
            const auto v =
                static_cast<unsigned char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2]));
            if (unreserved(v)) {
                out += char(v);
            } else {
                out += '%';
                out += HEX[v >> 4];
                out += HEX[v & 15];
            }
            i += 2;
        } else if (c >= 0x80 || c <= 0x20 || c == 0x7F || std::strchr("\"<>\\^`{|}", c)) {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        } else {
            out += char(c);
        }
    }
    // Every byte in out is printable ASCII, so the Latin-1 conversion is exact.
    return QString::fromLatin1(out);
}

QString link_key(const QString& absolute_url) {
    return key_of(UrlParts::split(absolute_url.trimmed()));
}

// Only the title is read from the facts; the header check comes from the trace.
bool shows_bot_challenge(const FetchTrace& trace, const PageFacts& facts) {
    return is_challenge(trace, facts.title);
}

LinkHealth assess_link_health(const FetchTrace& trace, const QStringList& expected_urls,
                              RobotsAnswer robots) {
    // Invalid UTF-8 is dropped before the facts are read, so the reader sees well-formed text.
    return assess_link_health(trace, read_page_facts(drop_invalid_utf8(trace.body)), expected_urls,
                              robots);
}

LinkHealth assess_link_health(const FetchTrace& trace, const PageFacts& facts,
                              const QStringList& expected_urls, RobotsAnswer robots) {
    LinkHealth h;
    h.status = trace.status;
    // Without a final URL the requested one stands in, so the base and the canonical comparison
    // still have a page URL.
    h.final_url = trace.final_url.isEmpty() ? trace.requested_url : trace.final_url;
    h.robots = robots;
    // Redirect statuses in order, then the final one: e.g. 301, 302, 200.
    for (const RedirectHop& hop : trace.redirects) h.chain.append(hop.status);
    h.chain.append(trace.status);
    h.title = facts.title;
    h.challenge = is_challenge(trace, h.title);

    // A base href is resolved against the final URL, so a relative base still works.
    UrlParts base = UrlParts::split(h.final_url.trimmed());
    if (!facts.base_href.isEmpty())
        base = UrlParts::split(without_tabs_and_breaks(facts.base_href).trimmed())
                   .resolved_against(base);

    // The page's own signals. Repeated X-Robots-Tag headers reach us joined
    // by ", ": a directive after another crawler's may have been a header of
    // its own, so each item is read as one.
    QList<QByteArray> robot_values;
    // A robots meta without content contributes an empty value.
    for (const FactText t : facts.robots_meta) {
        const std::string_view v = facts.view(t);
        robot_values.append(QByteArray(v.data(), qsizetype(v.size())));
    }
    for (const auto& [name, value] : trace.headers)
        if (name.compare("X-Robots-Tag", Qt::CaseInsensitive) == 0)
            robot_values.append(value.split(','));
    const RobotsDirectives directives = parse_x_robots_tag(robot_values);
    h.noindex = directives.noindex;
    h.page_nofollow = directives.nofollow;
    QStringList canonicals;
    // Only the first <link rel=canonical> is used, and the Link header only when the page names
    // none.
    if (!facts.canonicals.empty()) canonicals.append(facts.text(facts.canonicals.front()));
    if (canonicals.isEmpty()) canonicals = parse_link_header(trace.header("Link"), "canonical");
    if (!canonicals.isEmpty()) {
        h.canonical = absolute(canonicals.first(), base);
        // canonical_self keeps its default of true when no canonical is found, so a page without
        // one is not judged hidden for it.
        h.canonical_self = page_identity(h.canonical) == page_identity(h.final_url);
    }
    h.refresh_now = immediate_refresh(facts.refresh, h.refresh_url);
    // When the refresh URL cannot be resolved it becomes empty, and the summary reads "refresh 0
    // s" alone.
    if (h.refresh_now && !h.refresh_url.isEmpty()) h.refresh_url = absolute(h.refresh_url, base);

    // Each expected URL against what the page holds, in one walk of its anchors.
    struct Target {
        // Its presence starts as missing and is raised as the walk and the fallbacks find more.
        LinkFinding f;
        QString key;
        QString path;
        QString host;
        // Starts true and is ANDed for each matching anchor; it is read only when some anchor
        // matched.
        bool all_noscript = true;
        // Set once any anchor with a different key has the same path, which means another scheme
        // or host.
        bool on_other_host = false;
        // Union of the weak rel tokens over all matching anchors, in first-seen order.
        QStringList weak;
    };
    std::vector<Target> targets;
    QSet<QString> expected_keys;
    for (const QString& expected : expected_urls) {
        // Blank entries are skipped; history_row drops them the same way, so links lines up with
        // its list.
        if (expected.trimmed().isEmpty()) continue;
        Target t;
        t.f.expected = expected;
        t.key = link_key(expected);
        t.path = path_of_key(t.key);
        t.host = bare_host(t.key).toLower();
        // An empty key still gets a target, but it can match no anchor, since anchors without a
        // key are skipped below.
        if (!t.key.isEmpty()) expected_keys.insert(t.key);
        targets.push_back(std::move(t));
    }
    for (const PageFacts::Anchor& a : facts.anchors) {
        // Stops the walk at once when no target was given.
        if (targets.empty()) break;
        const std::optional<UrlParts> url = resolve(facts.text(a.href), base);
        if (!url) continue;
        const QString k = key_of(*url);
        if (k.isEmpty()) continue;
        QStringList rel;
        bool rel_read = false;
        // Computed at most once for each anchor, and only when some target needs them.
        std::optional<QString> k_path;
        std::optional<QString> k_host;
        for (Target& t : targets) {
            LinkFinding& f = t.f;
            if (k != t.key) {
                // A root expected URL has an empty path and is not tried, since a path of "" would
                // match every bare host.
                if (!t.on_other_host && !t.path.isEmpty()) {
                    if (!k_path) k_path = path_of_key(k);
                    t.on_other_host = *k_path == t.path;
                }
                if (t.f.moved_to.isEmpty() && !t.host.isEmpty()) {
                    if (!k_host) k_host = bare_host(k);
                    if (*k_host == t.host && !expected_keys.contains(k))
                        t.f.moved_to = joined(*url);
                }
                continue;
            }
            // Text and href come from the first matching anchor; later duplicates do not overwrite
            // them.
            if (f.presence != Presence::anchor) {
                f.anchor_text = facts.text(facts.text_of(a));
                f.href = without_tabs_and_breaks(facts.text(a.href));
            }
            f.presence = Presence::anchor;
            t.all_noscript = t.all_noscript && a.in_noscript;
            // The rel tokens are read once per anchor and shared by every target with this key,
            // e.g. an expected URL given twice.
            if (!rel_read) {
                rel = facts.rel_tokens(a);
                rel_read = true;
            }
            QStringList own;
            for (const QString& r : WEAK_RELS)
                if (rel.contains(r)) own.append(r);
            // One matching anchor without a weak rel is enough to make the link followed; weak
            // tokens from other anchors are still gathered but used only when none is followed.
            if (own.isEmpty())
                f.followed = true;
            else
                for (const QString& r : own)
                    if (!t.weak.contains(r)) t.weak.append(r);
        }
    }
    // The lowered body is built once at most, and only for a target found neither as an anchor nor
    // in another element.
    QString lowered;
    for (Target& t : targets) {
        LinkFinding& f = t.f;
        if (f.presence == Presence::anchor) {
            f.in_noscript = t.all_noscript;
            if (!f.followed) f.weak_rel = t.weak;
            // A link present as an anchor has not moved.
            f.moved_to.clear();
        } else {
            bool other = false;
            for (const FactText link : facts.other_links) {
                // An empty key could match other links that fail to resolve, so those targets skip
                // the search.
                if (t.key.isEmpty()) break;
                if (link_key(absolute(facts.text(link), base)) == t.key) {
                    other = true;
                    break;
                }
            }
            if (!other && lowered.isEmpty())
                lowered = QString::fromUtf8(drop_invalid_utf8(trace.body)).toLower();
            // Both sides are lowered, so the text match ignores letter case.
            const QString target = normalize_url(f.expected).toLower();
            // The order ranks what was found: another element's link over a same-path link on
            // another host, over plain text.
            if (other)
                f.presence = Presence::other_element;
            else if (t.on_other_host)
                f.presence = Presence::path_on_other_host;
            else if (!target.isEmpty() && lowered.contains(target))
                f.presence = Presence::text_only;
        }
        h.links.append(f);
    }
    // With no expected URL the code stays none, and only the summary is filled.
    if (h.links.isEmpty()) {
        summarise(h);
        return h;
    }

    // The first code that holds.
    const int status = trace.status;
    // 404 and 410 mean the page is gone, which makes every link missing below.
    const bool gone = status == 404 || status == 410;
    // A refusal of another kind (400, 451, ...): the page is there, but not indexed.
    const bool refused = status >= 400 && status < 500 && !gone;
    auto any = [&h](auto pred) { return std::any_of(h.links.begin(), h.links.end(), pred); };
    // Auth refusals, rate limits and bot challenges come first, even when the status is 200.
    if (status == 401 || status == 403 || status == 429 || h.challenge) {
        h.code = Health::blocked;
        h.problem = h.challenge ? QString("a bot challenge (HTTP %1)").arg(status)
                                : QString("HTTP %1").arg(status);
    } else if (!gone && !refused && (!trace.error.isEmpty() || status >= 400 || status == 0)) {
        h.code = Health::error;
        h.problem = trace.error.isEmpty() ? QString("HTTP %1").arg(status) : trace.error;
    } else if (gone || any([](const LinkFinding& f) {
                   return f.presence == Presence::missing ||
                          f.presence == Presence::path_on_other_host;
               })) {
        h.code = Health::missing;
        if (gone)
            for (LinkFinding& f : h.links) f.presence = Presence::missing;
    } else if (any([](const LinkFinding& f) { return f.presence != Presence::anchor; })) {
        h.code = Health::text_only;
    } else if (h.noindex || !h.canonical_self || robots == RobotsAnswer::disallowed ||
               status != 200) {
        // A page that is found but not indexed as linked: noindex, a canonical elsewhere,
        // robots.txt disallowed, or a final status other than 200 such as 451.
        h.code = Health::hidden;
    } else if (h.page_nofollow || any([](const LinkFinding& f) { return !f.followed; })) {
        h.code = Health::weak;
    } else {
        h.code = Health::counts;
    }
    // An error page's links say nothing about where the link went.
    if (gone || health_unconfirmed(h.code))
        for (LinkFinding& f : h.links) f.moved_to.clear();
    // summarise reads the final code and the moved_to values as cleared above.
    summarise(h);
    return h;
}

RenderSigns render_signs(const QByteArray& utf8_html) {
    return read_page_facts(utf8_html).signs;
}

// Blank expected URLs are dropped to match assess_link_health, so link i pairs with expected URL
// i.
HistoryRow history_row(const LinkHealth& health, const QString& page_url,
                       const QStringList& expected_urls, const QString& status, qint64 when_ms) {
    HistoryRow row;
    row.page_key = page_key(page_url);
    row.checked_at_ms = when_ms;
    row.page_url = page_url;
    QStringList expected;
    for (const QString& url : expected_urls)
        if (!url.trimmed().isEmpty()) expected.append(url);
    row.expected = expected.join('\n');
    row.status = status;
    row.health = health.code;
    row.http_status = health.status;
    row.final_url = health.final_url;
    row.summary =
        health_unconfirmed(health.code) ? "Unconfirmed: " + health.problem : health.summary;
    QStringList weak;
    for (const LinkFinding& f : health.links)
        for (const QString& rel : f.weak_rel)
            if (!weak.contains(rel)) weak.append(rel);
    // One entry per expected URL, whatever the health was judged on.
    for (qsizetype i = 0; i < expected.size(); ++i) {
        // A pairing is trusted only when the link at i holds the same expected URL; otherwise the
        // entry is left empty.
        const bool judged = i < health.links.size() && health.links[i].expected == expected[i];
        row.anchor_texts.append(judged ? health.links[i].anchor_text : QString());
        row.hrefs.append(judged ? health.links[i].href : QString());
        row.moved_to.append(judged ? health.links[i].moved_to : QString());
    }
    // A page-wide nofollow is listed first, unless some anchor's rel already named it.
    if (health.page_nofollow && !weak.contains("nofollow")) weak.prepend("nofollow");
    row.weak_rels = weak.join(' ');
    row.noindex = health.noindex;
    // A canonical that points at the page itself is stored as empty.
    row.canonical = health.canonical_self ? QString() : health.canonical;
    row.robots_disallowed = health.robots == RobotsAnswer::disallowed;
    return row;
}

}  // namespace quorvik
