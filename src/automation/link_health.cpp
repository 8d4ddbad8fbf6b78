#include "automation/link_health.h"

#include <gumbo.h>

#include <QRegularExpression>
#include <vector>

#include "automation/http_headers.h"
#include "automation/url_parts.h"
#include "automation/verification.h"

namespace quorvik {

namespace {

const QStringList WEAK_RELS = {"nofollow", "ugc", "sponsored"};
const QStringList CHALLENGE_TITLES = {"Just a moment...", "Attention Required!", "Access denied"};

struct Anchor {
    QString href;
    QStringList rel;
    bool in_noscript = false;
    QString text;
};

// What one walk of the document gathers.
struct PageFacts {
    QString base_href;
    std::vector<Anchor> anchors;
    QStringList other_links;  // href and src of every other element
    QStringList canonicals;
    QList<QByteArray> robots_meta;
    QString refresh;
    QString title;
    RenderSigns signs;
};

// Visible text is counted up to here: enough to tell a page built by scripts.
constexpr int VISIBLE_COUNT_CAP = 1000;

QString attribute(const GumboElement& e, const char* name) {
    const GumboAttribute* a = gumbo_get_attribute(&e.attributes, name);
    return a ? QString::fromUtf8(a->value) : QString();
}

const GumboVector* children_of(const GumboNode* node) {
    if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE)
        return &node->v.element.children;
    return nullptr;
}

// The text below a node, and the alt of its first image, without recursion.
void text_below(const GumboNode* root, QString& text, QString& alt) {
    std::vector<const GumboNode*> stack{root};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_CDATA ||
            node->type == GUMBO_NODE_WHITESPACE) {
            text += QString::fromUtf8(node->v.text.text);
            continue;
        }
        if (node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == GUMBO_TAG_IMG &&
            alt.isEmpty())
            alt = attribute(node->v.element, "alt").simplified();
        if (const GumboVector* kids = children_of(node))
            for (unsigned i = kids->length; i-- > 0;)
                stack.push_back(static_cast<const GumboNode*>(kids->data[i]));
    }
}

bool is_hidden_text_tag(GumboTag tag) {
    return tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_NOSCRIPT ||
           tag == GUMBO_TAG_TEMPLATE || tag == GUMBO_TAG_HEAD || tag == GUMBO_TAG_TITLE;
}

QStringList tokens(const QString& value) {
    static const QRegularExpression separators("[\\s,]+");
    return value.toLower().split(separators, Qt::SkipEmptyParts);
}

PageFacts walk(const QByteArray& utf8_html) {
    PageFacts facts;
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, utf8_html.constData(),
                                                   size_t(utf8_html.size()));
    struct Item {
        const GumboNode* node;
        bool in_noscript;
        bool hidden;  // text here is not shown: head, script, style, noscript, template
    };
    RenderSigns& signs = facts.signs;
    std::vector<Item> stack{{output->document, false, false}};
    while (!stack.empty()) {
        const auto [node, in_noscript, hidden] = stack.back();
        stack.pop_back();
        bool below_noscript = in_noscript;
        bool below_hidden = hidden || node->type == GUMBO_NODE_TEMPLATE;
        if ((node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_CDATA) && !hidden &&
            signs.visible_chars < VISIBLE_COUNT_CAP) {
            const qsizetype n = QString::fromUtf8(node->v.text.text).simplified().size();
            if (n) signs.visible_chars += int(n) + (signs.visible_chars ? 1 : 0);
        }
        if (node->type == GUMBO_NODE_ELEMENT) {
            const GumboElement& e = node->v.element;
            if (e.tag == GUMBO_TAG_SCRIPT) ++signs.scripts;
            if (e.tag == GUMBO_TAG_NOSCRIPT && !signs.noscript_notice) {
                QString text;
                QString alt;
                text_below(node, text, alt);
                signs.noscript_notice = !text.trimmed().isEmpty();
            }
            below_hidden = below_hidden || is_hidden_text_tag(e.tag);
            const QString href = attribute(e, "href");
            switch (e.tag) {
                case GUMBO_TAG_A:
                case GUMBO_TAG_AREA:
                    if (!href.isEmpty()) {
                        Anchor a{href, tokens(attribute(e, "rel")), in_noscript, {}};
                        QString alt;
                        text_below(node, a.text, alt);
                        a.text = a.text.simplified();
                        if (a.text.isEmpty()) a.text = alt;
                        if (a.text.isEmpty()) a.text = attribute(e, "title").simplified();
                        facts.anchors.push_back(std::move(a));
                    }
                    break;
                case GUMBO_TAG_BASE:
                    if (facts.base_href.isEmpty()) facts.base_href = href;
                    break;
                case GUMBO_TAG_LINK:
                    if (tokens(attribute(e, "rel")).contains("canonical") && !href.isEmpty())
                        facts.canonicals.append(href);
                    break;
                case GUMBO_TAG_META: {
                    const QString name = attribute(e, "name").trimmed().toLower();
                    if (name == "robots" || name == "googlebot")
                        facts.robots_meta.append(attribute(e, "content").toUtf8());
                    if (attribute(e, "http-equiv")
                                .trimmed()
                                .compare("refresh", Qt::CaseInsensitive) == 0 &&
                        facts.refresh.isEmpty())
                        facts.refresh = attribute(e, "content");
                    break;
                }
                case GUMBO_TAG_TITLE:
                    if (facts.title.isEmpty()) {
                        QString alt;
                        text_below(node, facts.title, alt);
                        facts.title = facts.title.simplified();
                    }
                    break;
                case GUMBO_TAG_NOSCRIPT:
                    below_noscript = true;
                    break;
                default:
                    break;
            }
            if (e.tag != GUMBO_TAG_A && e.tag != GUMBO_TAG_AREA) {
                if (!href.isEmpty()) facts.other_links.append(href);
                if (const QString src = attribute(e, "src"); !src.isEmpty())
                    facts.other_links.append(src);
            }
        }
        if (const GumboVector* kids = children_of(node))
            for (unsigned i = kids->length; i-- > 0;)
                stack.push_back(
                    {static_cast<const GumboNode*>(kids->data[i]), below_noscript, below_hidden});
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return facts;
}

QString absolute(const QString& link, const UrlParts& base) {
    const UrlParts r = UrlParts::split(link.trimmed()).resolved_against(base);
    if (r.scheme.isEmpty() || !r.has_authority) return {};
    QString out = r.scheme + "://" + r.authority + r.path;
    if (r.has_query) out += "?" + r.query;
    return out;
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
    return p.has_query && !p.query.isEmpty() ? key + "?" + p.query : key;
}

// "0; url=/next" → 0 and "/next"; a missing or odd delay is not 0.
bool immediate_refresh(const QString& content, QString& url) {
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
    for (const int s : chain) parts.append(s ? QString::number(s) : "no answer");
    return parts.join(QString::fromUtf8("→"));
}

bool is_challenge(const FetchTrace& trace, const QString& title) {
    if ((trace.status == 403 || trace.status == 503) &&
        trace.header("cf-mitigated").trimmed().toLower() == "challenge")
        return true;
    for (const QString& t : CHALLENGE_TITLES)
        if (title.startsWith(t, Qt::CaseInsensitive)) return true;
    return false;
}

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
    if (h.code == "Blocked" || h.code == "Error") {
        parts.append(h.code + ": " + h.problem);
        if (h.status) parts.append(chain_text(h.chain));
        h.summary = parts.join("; ");
        return;
    }
    int anchors = 0;
    for (const LinkFinding& f : h.links) anchors += f.presence == Presence::anchor;
    parts.append(QString("%1, %2/%3 links").arg(h.code).arg(anchors).arg(h.links.size()));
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

QString link_key(const QString& absolute_url) {
    const UrlParts p = UrlParts::split(absolute_url.trimmed());
    if (p.scheme.isEmpty() || p.authority.isEmpty()) return {};
    QString host = p.authority.mid(p.authority.lastIndexOf('@') + 1).toLower();
    if ((p.scheme == "http" && host.endsWith(":80")) ||
        (p.scheme == "https" && host.endsWith(":443")))
        host.truncate(host.lastIndexOf(':'));
    if (host.endsWith(':')) host.chop(1);
    QString path = p.path;
    while (path.endsWith('/')) path.chop(1);
    return p.scheme + "://" + host + path;
}

LinkHealth assess_link_health(const FetchTrace& trace, const QStringList& expected_urls,
                              RobotsAnswer robots) {
    LinkHealth h;
    h.status = trace.status;
    h.final_url = trace.final_url.isEmpty() ? trace.requested_url : trace.final_url;
    h.robots = robots;
    for (const RedirectHop& hop : trace.redirects) h.chain.append(hop.status);
    h.chain.append(trace.status);

    const QByteArray html = drop_invalid_utf8(trace.body);
    const PageFacts facts = walk(html);
    h.title = facts.title;
    h.challenge = is_challenge(trace, h.title);

    UrlParts base = UrlParts::split(h.final_url.trimmed());
    if (!facts.base_href.isEmpty())
        base = UrlParts::split(facts.base_href.trimmed()).resolved_against(base);

    // The page's own signals.
    QList<QByteArray> robot_values = facts.robots_meta;
    for (const auto& [name, value] : trace.headers)
        if (name.compare("X-Robots-Tag", Qt::CaseInsensitive) == 0) robot_values.append(value);
    const RobotsDirectives directives = parse_x_robots_tag(robot_values);
    h.noindex = directives.noindex;
    h.page_nofollow = directives.nofollow;
    QStringList canonicals = facts.canonicals;
    if (canonicals.isEmpty()) canonicals = parse_link_header(trace.header("Link"), "canonical");
    if (!canonicals.isEmpty()) {
        h.canonical = absolute(canonicals.first(), base);
        h.canonical_self = page_identity(h.canonical) == page_identity(h.final_url);
    }
    h.refresh_now = immediate_refresh(facts.refresh, h.refresh_url);
    if (h.refresh_now && !h.refresh_url.isEmpty()) h.refresh_url = absolute(h.refresh_url, base);

    // Each expected URL against what the page holds.
    QString lowered;
    for (const QString& expected : expected_urls) {
        if (expected.trimmed().isEmpty()) continue;
        LinkFinding f;
        f.expected = expected;
        const QString key = link_key(expected);
        const QString path = path_of_key(key);
        bool any_anchor = false;
        bool all_noscript = true;
        bool on_other_host = false;
        QStringList weak;
        for (const Anchor& a : facts.anchors) {
            const QString k = link_key(absolute(a.href, base));
            if (k.isEmpty()) continue;
            if (k != key) {
                on_other_host = on_other_host || (!path.isEmpty() && path_of_key(k) == path);
                continue;
            }
            if (!any_anchor) f.anchor_text = a.text;
            any_anchor = true;
            all_noscript = all_noscript && a.in_noscript;
            QStringList own;
            for (const QString& r : WEAK_RELS)
                if (a.rel.contains(r)) own.append(r);
            if (own.isEmpty())
                f.followed = true;
            else
                for (const QString& r : own)
                    if (!weak.contains(r)) weak.append(r);
        }
        if (any_anchor) {
            f.presence = Presence::anchor;
            f.in_noscript = all_noscript;
            if (!f.followed) f.weak_rel = weak;
        } else {
            bool other = false;
            for (const QString& link : facts.other_links)
                if (!key.isEmpty() && link_key(absolute(link, base)) == key) other = true;
            if (!other && lowered.isEmpty()) lowered = QString::fromUtf8(html).toLower();
            const QString target = normalize_url(expected).toLower();
            if (other)
                f.presence = Presence::other_element;
            else if (on_other_host)
                f.presence = Presence::path_on_other_host;
            else if (!target.isEmpty() && lowered.contains(target))
                f.presence = Presence::text_only;
        }
        h.links.append(f);
    }
    if (h.links.isEmpty()) {
        summarise(h);
        return h;
    }

    // The first code that holds.
    const bool gone = trace.status == 404 || trace.status == 410;
    auto any = [&h](auto pred) { return std::any_of(h.links.begin(), h.links.end(), pred); };
    if (trace.status == 401 || trace.status == 403 || trace.status == 429 || h.challenge) {
        h.code = "Blocked";
        h.problem = h.challenge ? QString("a bot challenge (HTTP %1)").arg(trace.status)
                                : QString("HTTP %1").arg(trace.status);
    } else if (!gone && (!trace.error.isEmpty() || trace.status >= 400 || trace.status == 0)) {
        h.code = "Error";
        h.problem = trace.error.isEmpty() ? QString("HTTP %1").arg(trace.status) : trace.error;
    } else if (gone || any([](const LinkFinding& f) {
                   return f.presence == Presence::missing ||
                          f.presence == Presence::path_on_other_host;
               })) {
        h.code = "Missing";
        if (gone)
            for (LinkFinding& f : h.links) f.presence = Presence::missing;
    } else if (any([](const LinkFinding& f) { return f.presence != Presence::anchor; })) {
        h.code = "Text only";
    } else if (h.noindex || !h.canonical_self || robots == RobotsAnswer::disallowed ||
               trace.status != 200) {
        h.code = "Hidden";
    } else if (h.page_nofollow || any([](const LinkFinding& f) { return !f.followed; })) {
        h.code = "Weak";
    } else {
        h.code = "Counts";
    }
    summarise(h);
    return h;
}

RenderSigns render_signs(const QByteArray& utf8_html) {
    return walk(utf8_html).signs;
}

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
    row.health = health_from_text(health.code);
    row.http_status = health.status;
    row.final_url = health.final_url;
    const bool unconfirmed = health.code == "Blocked" || health.code == "Error";
    row.summary = unconfirmed ? "Unconfirmed: " + health.problem : health.summary;
    QStringList weak;
    for (const LinkFinding& f : health.links)
        for (const QString& rel : f.weak_rel)
            if (!weak.contains(rel)) weak.append(rel);
    if (health.page_nofollow && !weak.contains("nofollow")) weak.prepend("nofollow");
    row.weak_rels = weak.join(' ');
    row.noindex = health.noindex;
    row.canonical = health.canonical_self ? QString() : health.canonical;
    row.robots_disallowed = health.robots == RobotsAnswer::disallowed;
    return row;
}

}  // namespace quorvik
