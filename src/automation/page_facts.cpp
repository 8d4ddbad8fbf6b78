/*
 * Reads an HTML document in one pass, through scan_html's tag callbacks, into PageFacts: links,
 * anchors with their href, rel, text and noscript flag, canonicals, robots meta, refresh, base
 * href, title and render signs. Attribute values and texts are stored as FactText ranges into one
 * shared pool string rather than as separate strings. FactsReader follows only a, noscript, title
 * and template elements on a stack capped at MAX_DEPTH, with open counts per kind and overflow
 * counts for elements past the cap. Anchor and title text build up while their element is open and
 * are settled when it closes, when a new anchor starts, or in finish(), which read_page_facts
 * calls after the scan.
 */
#include "automation/page_facts.h"

#include <QRegularExpression>
#include <array>
#include <atomic>
#include <cstring>

#include "automation/tag_scanner.h"

namespace quorvik {

namespace {

// Counts read_page_facts calls; atomic so that reads from several threads all count.
std::atomic_int g_reads{0};

constexpr int TEXT_CAP = 1000;                   // characters of an anchor's text or the title
constexpr size_t TEXT_CAP_BYTES = 4 * TEXT_CAP;  // enough UTF-8 for them
constexpr int VISIBLE_COUNT_CAP = 1000;          // enough to tell a page built by scripts
constexpr size_t MAX_DEPTH = 512;                // open elements followed at once

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// The text of `raw` with references resolved and each run of ASCII blanks
// made one space, appended to `out` until it holds `limit` bytes.
void append_collapsed(std::string_view raw, size_t limit, std::string& out) {
    // "a \n\t b" becomes "a b"; a leading blank becomes a leading space, which simplified trims
    // later, and decode_text gets only the room that is left.
    size_t i = 0;
    while (i < raw.size() && out.size() < limit) {
        if (is_space(raw[i])) {
            if (out.empty() || out.back() != ' ') out += ' ';
            while (i < raw.size() && is_space(raw[i])) ++i;
            continue;
        }
        size_t end = i;
        while (end < raw.size() && !is_space(raw[end])) ++end;
        out += decode_text(raw.substr(i, end - i), limit - out.size());
        i = end;
    }
}

QString simplified(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).simplified();
}

// Elements whose extent matters to the facts; the rest are not followed.
enum Kind { K_A, K_NOSCRIPT, K_TITLE, K_TEMPLATE, K_COUNT, K_OTHER = K_COUNT };

// Names are compared exactly as the scanner gives them.
Kind kind_of(std::string_view name) {
    if (name == "a") return K_A;
    if (name == "noscript") return K_NOSCRIPT;
    if (name == "title") return K_TITLE;
    if (name == "template") return K_TEMPLATE;
    return K_OTHER;
}

class FactsReader : public TagHandler {
  public:
    explicit FactsReader(PageFacts& facts) : f(facts) {}

    // The cache holds value pointers of one tag only, so it is reset at every start tag.
    void start_tag(std::string_view name, const std::vector<RawAttribute>& attrs) override {
        m_cache_size = 0;
        // links takes the last href and the last src of every tag, anchors included, while the
        // checks below use the first href.
        for (const char* n : {"href", "src"})
            if (const RawAttribute* a = last_attribute(attrs, n); a && !a->value.empty())
                f.links.push_back(_keep(*a));
        const RawAttribute* href = first_attribute(attrs, "href");
        const Kind kind = kind_of(name);
        if (kind == K_A) {
            // A still-open anchor is settled before the new one starts.
            _close_anchor_element();
            const bool followed = _push(K_A);
            if (href) {
                const size_t index = _add_anchor(*href, attrs);
                m_anchor_title.clear();
                if (const RawAttribute* title = first_attribute(attrs, "title"))
                    append_collapsed(title->value, TEXT_CAP_BYTES, m_anchor_title);
                m_anchor = index;
                m_open_anchor = true;
                if (!followed) _end_anchor();  // no room to follow its text
            }
            return;
        }
        // An area has no content, so its title attribute is its only text; it is never pushed.
        if (name == "area") {
            if (href) {
                const size_t index = _add_anchor(*href, attrs);
                if (const RawAttribute* title = first_attribute(attrs, "title")) {
                    std::string text;
                    append_collapsed(title->value, TEXT_CAP_BYTES, text);
                    _set_anchor_text(index, simplified(text));
                }
            }
            return;
        }
        // other_links skips a and area, so an anchor's href is not also counted as another
        // element's link.
        for (const char* n : {"href", "src"})
            if (const RawAttribute* a = first_attribute(attrs, n); a && !a->value.empty())
                f.other_links.push_back(_keep(*a));
        // Only the first title element, when pushed within the cap, feeds f.title.
        if (kind != K_OTHER) {
            if (_push(kind) && kind == K_TITLE && !m_title_seen) {
                m_title_seen = true;
                m_in_title = true;
            }
            return;
        }
        if (name == "script") {
            ++f.signs.scripts;
        } else if (name == "img") {
            // The first non-blank alt of an image inside an open anchor; a blank alt is cleared so
            // a later image can supply one.
            if (m_open_anchor && m_alt.empty())
                if (const RawAttribute* alt = first_attribute(attrs, "alt")) {
                    append_collapsed(alt->value, TEXT_CAP_BYTES, m_alt);
                    if (simplified(m_alt).isEmpty()) m_alt.clear();
                }
        } else if (name == "base") {
            // Only the first base with an href is kept.
            if (f.base_href.isEmpty() && href) f.base_href = _qstring(*href);
        } else if (name == "link") {
            if (href && !href->value.empty())
                if (const RawAttribute* rel = first_attribute(attrs, "rel")) {
                    // A "canonical" token delimited by blanks or commas, in any case: "Canonical
                    // alternate" matches, "noncanonical" does not.
                    static const QRegularExpression word("(^|[\\s,])canonical($|[\\s,])",
                                                         QRegularExpression::CaseInsensitiveOption);
                    if (_qstring(*rel).contains(word)) f.canonicals.push_back(_keep(*href));
                }
        } else if (name == "meta") {
            const RawAttribute* content = first_attribute(attrs, "content");
            if (const RawAttribute* n = first_attribute(attrs, "name")) {
                const QString which = _qstring(*n).trimmed().toLower();
                // A robots meta without content still adds an empty entry.
                if (which == "robots" || which == "googlebot")
                    f.robots_meta.push_back(content ? _keep(*content) : FactText{});
            }
            // Only the first refresh is kept.
            if (const RawAttribute* equiv = first_attribute(attrs, "http-equiv"))
                if (f.refresh.isEmpty() && content &&
                    _qstring(*equiv).trimmed().compare("refresh", Qt::CaseInsensitive) == 0)
                    f.refresh = _qstring(*content);
        }
    }

    void end_tag(std::string_view name) override {
        const Kind kind = kind_of(name);
        if (kind == K_OTHER) return;
        // End tags of kinds opened past the cap are used up against the overflow counts first.
        if (m_depth_overflow[kind] > 0) {
            --m_depth_overflow[kind];
            return;
        }
        // An end tag with none of its kind open is ignored; otherwise everything up to and
        // including the nearest one is popped, so "</noscript>" also closes an <a> opened inside
        // it and settles its text.
        if (m_open[kind] == 0) return;
        while (!m_stack.empty()) {
            const Kind top = m_stack.back();
            _pop();
            if (top == kind) break;
        }
    }

    void text(std::string_view raw) override {
        if (m_in_title) append_collapsed(raw, TEXT_CAP_BYTES, m_title);
        if (m_open_anchor) append_collapsed(raw, TEXT_CAP_BYTES, m_anchor_text);
        // Text in noscript, title or template, even past the cap, is not counted as visible.
        const bool hidden = m_open[K_NOSCRIPT] + m_depth_overflow[K_NOSCRIPT] > 0 ||
                            m_open[K_TITLE] + m_depth_overflow[K_TITLE] > 0 ||
                            m_open[K_TEMPLATE] + m_depth_overflow[K_TEMPLATE] > 0;
        RenderSigns& signs = f.signs;
        if (!hidden && signs.visible_chars < VISIBLE_COUNT_CAP) {
            std::string text;
            append_collapsed(raw, TEXT_CAP_BYTES, text);
            // Each non-blank chunk adds its length, plus one separating space after the first:
            // chunks "ab" and "cde" give 2, then 6; the total stops at 1000.
            if (const qsizetype n = simplified(text).size())
                signs.visible_chars =
                    std::min<int>(VISIBLE_COUNT_CAP,
                                  signs.visible_chars + int(n) + (signs.visible_chars ? 1 : 0));
        }
        // Set by the first non-blank text inside noscript.
        if (m_open[K_NOSCRIPT] + m_depth_overflow[K_NOSCRIPT] > 0 && !signs.noscript_notice) {
            std::string text;
            append_collapsed(raw, TEXT_CAP_BYTES, text);
            signs.noscript_notice = !simplified(text).isEmpty();
        }
    }

    // Pops everything still open, settling anchors and the title, then settles an anchor opened
    // past the cap that was never on the stack.
    void finish() {
        while (!m_stack.empty()) _pop();
        _end_anchor();
        _end_title();
    }

  private:
    // The attribute's value in the pool, once per tag however often it is asked for.
    FactText _keep(const RawAttribute& a) {
        // The same attribute asked for twice in one tag, such as an anchor's href as a link and as
        // its href, shares one copy in the pool.
        for (size_t i = 0; i < m_cache_size; ++i)
            if (m_cache[i].first == a.value.data()) return m_cache[i].second;
        FactText t{uint32_t(f.pool.size()), 0};
        // Values with no '&' or NUL byte go in raw; the others are decoded first.
        if (a.value.find_first_of(std::string_view("&\0", 2)) == std::string_view::npos)
            f.pool.append(a.value);
        else
            f.pool += decode_attribute_value(a.value);
        t.size = uint32_t(f.pool.size() - t.from);
        if (m_cache_size < m_cache.size()) m_cache[m_cache_size++] = {a.value.data(), t};
        return t;
    }

    // Decoded afresh on each call and not stored in the pool.
    static QString _qstring(const RawAttribute& a) {
        return QString::fromStdString(decode_attribute_value(a.value));
    }

    FactText _keep_text(const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        FactText t{uint32_t(f.pool.size()), uint32_t(utf8.size())};
        f.pool.append(utf8.constData(), size_t(utf8.size()));
        return t;
    }

    // The noscript flag counts noscript elements past the cap too.
    size_t _add_anchor(const RawAttribute& href, const std::vector<RawAttribute>& attrs) {
        PageFacts::Anchor a;
        a.href = _keep(href);
        a.in_noscript = m_open[K_NOSCRIPT] + m_depth_overflow[K_NOSCRIPT] > 0;
        f.anchors.push_back(a);
        if (const RawAttribute* rel = first_attribute(attrs, "rel"))
            _details(f.anchors.size() - 1).rel = _keep(*rel);
        return f.anchors.size() - 1;
    }

    // Details are created on first need, so anchors with no rel and no text take none.
    PageFacts::AnchorDetails& _details(size_t index) {
        PageFacts::Anchor& a = f.anchors[index];
        if (a.details == PageFacts::Anchor::NO_DETAILS) {
            a.details = uint32_t(f.anchor_details.size());
            f.anchor_details.emplace_back();
        }
        return f.anchor_details[a.details];
    }

    void _set_anchor_text(size_t index, QString text) {
        // Texts are cut to TEXT_CAP characters; an empty text stores nothing, and text_of then
        // returns an empty FactText.
        if (text.size() > TEXT_CAP) text.truncate(TEXT_CAP);
        if (!text.isEmpty()) _details(index).text = _keep_text(text);
    }

    // The open anchor's text is settled: its own, else its image's alt, else its title.
    void _end_anchor() {
        if (!m_open_anchor) return;
        m_open_anchor = false;
        QString text = simplified(m_anchor_text);
        if (text.isEmpty()) text = simplified(m_alt);
        if (text.isEmpty()) text = simplified(m_anchor_title);
        _set_anchor_text(m_anchor, std::move(text));
        m_anchor_text.clear();
        m_alt.clear();
        m_anchor_title.clear();
    }

    void _end_title() {
        if (!m_in_title) return;
        m_in_title = false;
        f.title = simplified(m_title);
        if (f.title.size() > TEXT_CAP) f.title.truncate(TEXT_CAP);
        m_title = {};
    }

    // A new <a> closes the one still open, as HTML does: links never nest.
    void _close_anchor_element() {
        if (m_open[K_A] == 0) return;
        // Removes the nearest open <a> wherever it sits in the stack, leaving the elements above
        // it open.
        for (size_t i = m_stack.size(); i-- > 0;) {
            if (m_stack[i] != K_A) continue;
            m_stack.erase(m_stack.begin() + std::ptrdiff_t(i));
            --m_open[K_A];
            break;
        }
        _end_anchor();
    }

    bool _push(Kind kind) {
        // Past the cap the element is only counted, and false tells the caller it was not pushed.
        if (m_stack.size() >= MAX_DEPTH) {
            ++m_depth_overflow[kind];
            return false;
        }
        m_stack.push_back(kind);
        ++m_open[kind];
        return true;
    }

    void _pop() {
        const Kind top = m_stack.back();
        m_stack.pop_back();
        --m_open[top];
        if (top == K_A) _end_anchor();
        // The title is settled only when the last open title closes.
        if (top == K_TITLE && m_open[K_TITLE] == 0) _end_title();
    }

    PageFacts& f;
    std::vector<Kind> m_stack;
    std::array<int, K_COUNT> m_open{};
    std::array<int, K_COUNT> m_depth_overflow{};
    std::array<std::pair<const char*, FactText>, 4> m_cache{};
    size_t m_cache_size = 0;
    size_t m_anchor = 0;         // the open <a>'s index in anchors
    bool m_open_anchor = false;  // collecting its text
    std::string m_anchor_text;
    std::string m_alt;
    std::string m_anchor_title;
    bool m_title_seen = false;
    bool m_in_title = false;
    std::string m_title;
};

}  // namespace

// Converts a pool range back to text; an empty FactText gives an empty string.
QString PageFacts::text(FactText t) const {
    return QString::fromUtf8(pool.data() + t.from, qsizetype(t.size));
}

FactText PageFacts::rel_of(const Anchor& a) const {
    return a.details == Anchor::NO_DETAILS ? FactText{} : anchor_details[a.details].rel;
}

FactText PageFacts::text_of(const Anchor& a) const {
    return a.details == Anchor::NO_DETAILS ? FactText{} : anchor_details[a.details].text;
}

// Lowered and split on blanks and commas: "NoFollow, UGC" gives "nofollow" and "ugc".
QStringList PageFacts::rel_tokens(const Anchor& a) const {
    static const QRegularExpression separators("[\\s,]+");
    return text(rel_of(a)).toLower().split(separators, Qt::SkipEmptyParts);
}

QStringList PageFacts::link_list() const {
    QStringList out;
    out.reserve(qsizetype(links.size()));
    for (const FactText t : links) out.append(text(t));
    return out;
}

PageFacts read_page_facts(const QByteArray& utf8_html) {
    ++g_reads;
    PageFacts facts;
    // Room for every tag that could be a link, taken at once: growing by
    // doubling would hold two copies at its peak. Pages not touched stay
    // unmapped, so an ordinary page pays little for it.
    size_t tags = 0;
    // Each '<' counts as a tag, and "<a" or "<A" as an anchor; "<abbr" counts too, so these are
    // upper bounds.
    size_t anchors = 0;
    for (const char *p = utf8_html.constData(), *end = p + utf8_html.size();
         (p = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)))) != nullptr; ++p) {
        ++tags;
        anchors += p + 1 < end && (p[1] | 0x20) == 'a';
    }
    // Two entries per tag, room for both an href and a src.
    facts.links.reserve(2 * tags);
    facts.anchors.reserve(anchors);
    FactsReader reader(facts);
    scan_html(std::string_view(utf8_html.constData(), size_t(utf8_html.size())), reader);
    // Needed after the scan so that an unclosed anchor or title is settled.
    reader.finish();
    return facts;
}

// Returns how many times read_page_facts has run in this process.
int page_facts_reads() {
    return g_reads.load();
}

}  // namespace quorvik
