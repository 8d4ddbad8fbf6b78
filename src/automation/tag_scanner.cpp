/*
 * Splits HTML into start tags, end tags and text in one forward pass, and resolves character
 * references in attribute values and text. A Scanner walks the input with a single cursor and
 * reports to a TagHandler, skipping comments, doctypes and processing instructions, and jumping
 * over the raw content of script and style. Every name, attribute and text it reports is a view
 * into the caller's HTML, so that HTML must outlive anything the handler keeps. Decoding builds
 * the named-reference table once, on first use. scan_start_tag_links plugs a LinkGatherer into the
 * scanner to collect the last href and src of every start tag.
 */
#include "automation/tag_scanner.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <unordered_map>

namespace quorvik {

namespace {

// One row of the included reference table: a name as it appears after "&", and the UTF-8 bytes
// that replace it.
struct NamedReference {
    const char* name;
    const char* utf8;
};

constexpr NamedReference NAMED_REFERENCES[] = {
#include "automation/html_entities.inc"
};
// Upper bound on how many letters and digits a named reference may span; resolve_reference stops
// reading the name there.
constexpr size_t LONGEST_NAME = 32;

// Built on first call (C++ makes the static initialisation happen once) and kept for the program's
// life; the views point into the static rows, so they never dangle. If a name occurs twice in the
// rows, emplace keeps the first.
const std::unordered_map<std::string_view, std::string_view>& named_references() {
    static const auto table = [] {
        std::unordered_map<std::string_view, std::string_view> t;
        for (const auto& r : NAMED_REFERENCES) t.emplace(r.name, r.utf8);
        return t;
    }();
    return table;
}

// ASCII-only tests, independent of the C locale, so bytes of multi-byte UTF-8 characters never
// count as letters, digits or spaces.
bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_alnum(char c) {
    return is_alpha(c) || is_digit(c);
}
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Encodes a code point as 1 to 4 UTF-8 bytes; for example 0xE9 gives 0xC3 0xA9. numeric_reference
// never returns more than 0x10FFFF, so the 4-byte branch stays in range.
void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Numeric references to the C1 range mean windows-1252, as browsers read them.
uint32_t numeric_reference(uint64_t n) {
    // Indexed by n - 0x80 for the 32 code points 0x80 to 0x9F.
    static constexpr uint16_t C1[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // Zero, anything past U+10FFFF (including the saturated 0x110000) and lone surrogates all
    // become U+FFFD.
    if (n == 0 || n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return 0xFFFD;
    if (n >= 0x80 && n <= 0x9F) return C1[n - 0x80];
    return uint32_t(n);
}

// Resolves the reference at value[i] == '&'; returns the index after it.
// In attributes, a legacy name followed by "=" or a letter or digit stays text.
size_t resolve_reference(std::string_view v, size_t i, std::string& out, bool in_attribute) {
    const size_t n = v.size();
    size_t p = i + 1;
    if (p < n && v[p] == '#') {
        ++p;
        const bool hex = p < n && (v[p] == 'x' || v[p] == 'X');
        if (hex) ++p;
        const size_t digits_from = p;
        uint64_t value = 0;
        while (p < n && (hex ? std::isxdigit(static_cast<unsigned char>(v[p])) : is_digit(v[p]))) {
            const char c = v[p];
            const unsigned d = is_digit(c) ? unsigned(c - '0') : unsigned(lower(c) - 'a' + 10);
            // Saturate: anything this large is out of range anyway.
            value = std::min<uint64_t>(value * (hex ? 16 : 10) + d, 0x110000);
            ++p;
        }
        if (p == digits_from) {
            out += '&';
            return i + 1;
        }
        if (p < n && v[p] == ';') ++p;
        append_utf8(out, numeric_reference(value));
        return p;
    }
    // Named: the longest name in the table that the text begins with.
    size_t end = p;
    while (end < n && end - p < LONGEST_NAME && is_alnum(v[end])) ++end;
    if (end < n && v[end] == ';' && end - p < LONGEST_NAME) ++end;
    const auto& table = named_references();
    for (size_t len = end - p; len > 0; --len) {
        const auto it = table.find(v.substr(p, len));
        if (it == table.end()) continue;
        const size_t after = p + len;
        // The attribute rule stops the whole search rather than trying a shorter name, so the "&"
        // and everything after it stay literal.
        if (in_attribute && v[after - 1] != ';' && after < n &&
            (v[after] == '=' || is_alnum(v[after])))
            break;
        out += it->second;
        return after;
    }
    // No name matched: only the "&" is emitted and the caller goes on at the next byte.
    out += '&';
    return i + 1;
}

// Built with an explicit length because a plain literal would end at the NUL; find_first_of then
// stops at either '&' or NUL.
constexpr std::string_view SPECIAL("&\0", 2);
constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// Copies the stretches between '&' and NUL in bulk and handles each special byte on its own,
// stopping once `limit` bytes are out. A reference that starts before the limit is always emitted
// whole, so the output can run a few bytes past `limit`.
std::string decode(std::string_view value, bool in_attribute, size_t limit) {
    std::string out;
    out.reserve(std::min(value.size(), limit));
    size_t i = 0;
    while (i < value.size() && out.size() < limit) {
        const size_t at = value.find_first_of(SPECIAL, i);
        const size_t run = std::min(value.size(), at) - i;
        // The plain run reaches the limit. Example: limit 2 with the run bytes 61 C3 A9 gives take
        // 2, but value[i+2] is a continuation byte, so take drops to 1 and only "a" is kept.
        if (run >= limit - out.size()) {
            // Cut at a character's start.
            size_t take = std::min(run, limit - out.size());
            // take == run needs no check, because the byte after the run is '&' or NUL or the end
            // of the text.
            while (take > 0 && take < run &&
                   (static_cast<unsigned char>(value[i + take]) & 0xC0) == 0x80)
                --take;
            out.append(value.substr(i, take));
            break;
        }
        // No special byte remains, and the rest fits under the limit, so it is copied whole.
        if (at == std::string_view::npos) {
            out.append(value.substr(i));
            break;
        }
        out.append(value.substr(i, at - i));
        if (value[at] == '\0') {
            out += REPLACEMENT;
            i = at + 1;
        } else {
            i = resolve_reference(value, at, out, in_attribute);
        }
    }
    return out;
}

// A tag with more attributes than this keeps only its last href and src
// beyond them: the attribute list stays small on hostile tags.
constexpr size_t MAX_ATTRIBUTES = 1000;

// Holds the cursor `pos` over `s`. `name` and `attributes` are reused for every tag, so the vector
// passed to start_tag is only good during that call.
class Scanner {
  public:
    Scanner(std::string_view html, TagHandler& handler) : s(html), n(html.size()), h(handler) {}

    // `text_from` marks where pending text began. Only a '<' that starts a tag, comment or
    // declaration splits text: in "1<2" the '<' is followed by a digit, so it stays inside one
    // text run.
    void run() {
        size_t text_from = 0;
        while (pos < n) {
            const size_t lt = s.find('<', pos);
            if (lt == std::string_view::npos) break;
            // A '<' as the very last byte is text and goes out with the final _text call.
            if (lt + 1 >= n) break;
            const char c = s[lt + 1];
            if (c != '!' && c != '/' && c != '?' && !is_alpha(c)) {
                pos = lt + 1;  // a lone "<" is text
                continue;
            }
            _text(text_from, lt);
            pos = lt + 1;
            if (c == '!') {
                _markup_declaration();
            } else if (c == '/') {
                // "</a" is an end tag, "</>" is dropped without a trace, and anything else after
                // "</" (such as "</ 3>") is skipped to the next '>' like a bogus comment.
                if (pos + 1 < n && is_alpha(s[pos + 1])) {
                    ++pos;
                    _tag(false);
                } else if (pos + 1 < n && s[pos + 1] == '>') {
                    pos += 2;
                } else {
                    _skip_past('>');
                }
            } else if (c == '?') {
                _skip_past('>');
            } else {
                _tag(true);
            }
            // After script or style, pos rests on the '<' of their end tag, so the next pass
            // reports that end tag.
            text_from = pos;
        }
        _text(text_from, n);
    }

  private:
    void _text(size_t from, size_t to) {
        if (to > from) h.text(s.substr(from, to - from));
    }

    // When `c` never comes, the rest of the text is swallowed.
    void _skip_past(char c) {
        const size_t at = s.find(c, pos);
        pos = at == std::string_view::npos ? n : at + 1;
    }

    // "<!-->" and "<!--->" close at once. Otherwise the comment ends at the first "-->" or "--!>",
    // and an unclosed comment runs to the end of the text.
    void _markup_declaration() {
        // pos is at '!'
        if (s.substr(pos, 3) != "!--") {
            _skip_past('>');  // doctype, CDATA and other bogus comments
            return;
        }
        size_t p = pos + 3;
        if (s.substr(p, 1) == ">") {
            pos = p + 1;
            return;
        }
        if (s.substr(p, 2) == "->") {
            pos = p + 2;
            return;
        }
        for (; p + 1 < n; ++p) {
            if (s[p] != '-' || s[p + 1] != '-') continue;
            if (p + 2 < n && s[p + 2] == '>') {
                pos = p + 3;
                return;
            }
            if (p + 3 < n && s[p + 2] == '!' && s[p + 3] == '>') {
                pos = p + 4;
                return;
            }
        }
        pos = n;
    }

    // pos is at the first letter of the name.
    void _tag(bool start) {
        name.clear();
        while (pos < n && !is_space(s[pos]) && s[pos] != '/' && s[pos] != '>') {
            if (s[pos] == '\0')
                name += REPLACEMENT;
            else
                name += lower(s[pos]);
            ++pos;
        }
        attributes.clear();
        RawAttribute late_href;
        RawAttribute late_src;
        for (;;) {
            while (pos < n && (is_space(s[pos]) || s[pos] == '/')) ++pos;
            if (pos >= n) return;  // cut off by the end: no tag
            if (s[pos] == '>') {
                ++pos;
                break;
            }
            // The attribute's name; a leading "=" belongs to it.
            const size_t name_from = pos;
            // The first byte is taken unconditionally, so in "<a =x>" the attribute name is "=x"
            // and it has no value.
            ++pos;
            while (pos < n && !is_space(s[pos]) && s[pos] != '/' && s[pos] != '>' && s[pos] != '=')
                ++pos;
            const std::string_view attr = s.substr(name_from, pos - name_from);
            while (pos < n && is_space(s[pos])) ++pos;
            std::string_view value;
            if (pos < n && s[pos] == '=') {
                ++pos;
                while (pos < n && is_space(s[pos])) ++pos;
                if (pos >= n) return;
                if (s[pos] == '"' || s[pos] == '\'') {
                    const char quote = s[pos];
                    const size_t close = s.find(quote, pos + 1);
                    if (close == std::string_view::npos) {
                        // An unclosed quote swallows the rest of the text, and the tag goes
                        // unreported.
                        pos = n;  // the rest of the text is this value
                        return;
                    }
                    value = s.substr(pos + 1, close - pos - 1);
                    pos = close + 1;
                } else if (s[pos] != '>') {
                    const size_t from = pos;
                    while (pos < n && !is_space(s[pos]) && s[pos] != '>') ++pos;
                    value = s.substr(from, pos - from);
                }
            }
            // End tags have their attributes parsed only so the cursor moves past them; the
            // attributes are never reported.
            if (!start) continue;
            // Once 1000 attributes are stored, later ones are dropped, except that the latest href
            // and src are remembered and appended at the end. last_attribute then still finds the
            // final value of each.
            if (attributes.size() < MAX_ATTRIBUTES)
                attributes.push_back({attr, value});
            else if (same_name(attr, "href"))
                late_href = {attr, value};
            else if (same_name(attr, "src"))
                late_src = {attr, value};
        }
        if (!start) {
            h.end_tag(name);
            return;
        }
        // late_href's name is "href" whenever it was set, so an empty name means no late one was
        // seen.
        if (!late_href.name.empty()) attributes.push_back(late_href);
        if (!late_src.name.empty()) attributes.push_back(late_src);
        h.start_tag(name, attributes);
        // pos is just past the start tag's '>', including for "<script/>", whose "/" was skipped
        // like any other.
        if (name == "script")
            _script_data();
        else if (name == "style")
            _raw_text("style");
    }

    // "</name" then a space, "/" or ">" at p.
    bool _end_tag_at(size_t p, std::string_view tag) const {
        const size_t after = p + 2 + tag.size();
        if (after >= n || s[p] != '<' || s[p + 1] != '/') return false;
        if (!same_name(s.substr(p + 2, tag.size()), tag)) return false;
        const char c = s[after];
        return is_space(c) || c == '/' || c == '>';
    }

    // Skips to the element's end tag.
    void _raw_text(std::string_view tag) {
        for (size_t p = s.find("</", pos); p != std::string_view::npos; p = s.find("</", p + 2)) {
            if (_end_tag_at(p, tag)) {
                pos = p;
                return;
            }
        }
        pos = n;
    }

    // The letters from p; true when they spell "script" and a space, "/"
    // or ">" follows. p ends after them.
    bool _script_word(size_t& p) const {
        const size_t from = p;
        while (p < n && is_alpha(s[p])) ++p;
        return p < n && same_name(s.substr(from, p - from), "script") &&
               (is_space(s[p]) || s[p] == '/' || s[p] == '>');
    }

    // Script content with HTML's escaped states: inside "<!--", a
    // "<script>" opens a stretch where "</script>" does not end the element,
    // until its own "</script>" or the "-->".
    void _script_data() {
        enum { data, escaped, double_escaped } state = data;
        int dashes = 0;
        size_t p = pos;
        while (p < n) {
            if (state == data) {
                p = s.find('<', p);
                if (p == std::string_view::npos) break;
                if (_end_tag_at(p, "script")) {
                    pos = p;
                    return;
                }
                if (s.substr(p, 4) == "<!--") {
                    state = escaped;
                    dashes = 2;
                    p += 4;
                } else {
                    ++p;
                }
                continue;
            }
            p = s.find_first_of("-<>", p);
            if (p == std::string_view::npos) break;
            const char c = s[p];
            if (c == '-') {
                dashes = std::min(dashes + 1, 2);
                ++p;
                continue;
            }
            if (c == '>') {
                // A "-->" ends both escaped states.
                if (dashes == 2) state = data;
                dashes = 0;
                ++p;
                continue;
            }
            dashes = 0;  // '<'
            if (state == escaped) {
                if (_end_tag_at(p, "script")) {
                    pos = p;
                    return;
                }
                ++p;
                // "<script" followed by a space, "/" or ">" inside an escaped stretch opens the
                // double-escaped stretch.
                if (p < n && is_alpha(s[p]) && _script_word(p)) state = double_escaped;
            } else {
                ++p;
                if (p < n && s[p] == '/') {
                    ++p;
                    if (_script_word(p)) state = escaped;
                }
            }
        }
        // No closing tag was found: the rest of the text is script, and no end tag is reported.
        pos = n;
    }

    std::string_view s;
    size_t n;
    TagHandler& h;
    // The next byte to read; only ever moves forward, which keeps the whole pass linear.
    size_t pos = 0;
    std::string name;
    std::vector<RawAttribute> attributes;
};

}  // namespace

// An npos limit means no cap.
std::string decode_attribute_value(std::string_view value) {
    return decode(value, true, std::string::npos);
}

std::string decode_text(std::string_view text, size_t limit) {
    return decode(text, false, limit);
}

// Only ASCII letters fold, so non-ASCII bytes must match exactly.
bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

const RawAttribute* first_attribute(const std::vector<RawAttribute>& attributes,
                                    std::string_view name) {
    for (const RawAttribute& a : attributes)
        if (same_name(a.name, name)) return &a;
    return nullptr;
}

const RawAttribute* last_attribute(const std::vector<RawAttribute>& attributes,
                                   std::string_view name) {
    for (auto it = attributes.rbegin(); it != attributes.rend(); ++it)
        if (same_name(it->name, name)) return &*it;
    return nullptr;
}

// Runs on a temporary Scanner: each call starts at position 0 with empty buffers.
void scan_html(std::string_view html, TagHandler& handler) {
    Scanner(html, handler).run();
}

namespace {

// Verification's link rule: href then src of every start tag, the last of each.
class LinkGatherer : public TagHandler {
  public:
    // The element name is ignored. href comes before src within each tag. A value with no '&' or
    // NUL is copied as it stands, because decoding would not change it.
    void start_tag(std::string_view, const std::vector<RawAttribute>& attributes) override {
        for (const char* name : {"href", "src"}) {
            const RawAttribute* a = last_attribute(attributes, name);
            if (!a || a->value.empty()) continue;
            if (a->value.find_first_of(SPECIAL) == std::string_view::npos)
                links.emplace_back(a->value);
            else
                links.push_back(decode_attribute_value(a->value));
        }
    }
    void end_tag(std::string_view) override {}
    void text(std::string_view) override {}
    std::vector<std::string> links;
};

}  // namespace

// Links come in document order; a tag lost at the end of the text adds none.
std::vector<std::string> scan_start_tag_links(std::string_view html) {
    LinkGatherer gatherer;
    scan_html(html, gatherer);
    return std::move(gatherer.links);
}

}  // namespace quorvik
