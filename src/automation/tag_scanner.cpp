#include "automation/tag_scanner.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <unordered_map>

namespace quorvik {

namespace {

struct NamedReference {
    const char* name;
    const char* utf8;
};

constexpr NamedReference NAMED_REFERENCES[] = {
#include "automation/html_entities.inc"
};
constexpr size_t LONGEST_NAME = 32;

const std::unordered_map<std::string_view, std::string_view>& named_references() {
    static const auto table = [] {
        std::unordered_map<std::string_view, std::string_view> t;
        for (const auto& r : NAMED_REFERENCES) t.emplace(r.name, r.utf8);
        return t;
    }();
    return table;
}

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
    static constexpr uint16_t C1[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    if (n == 0 || n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return 0xFFFD;
    if (n >= 0x80 && n <= 0x9F) return C1[n - 0x80];
    return uint32_t(n);
}

// Resolves the reference at value[i] == '&'; returns the index after it.
size_t resolve_reference(std::string_view v, size_t i, std::string& out) {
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
        // In attributes, a legacy name followed by "=" or a letter or digit stays text.
        if (v[after - 1] != ';' && after < n && (v[after] == '=' || is_alnum(v[after]))) break;
        out += it->second;
        return after;
    }
    out += '&';
    return i + 1;
}

class Scanner {
  public:
    explicit Scanner(std::string_view html) : s(html), n(html.size()) {}

    std::vector<std::string> run() {
        while (pos < n) {
            const size_t lt = s.find('<', pos);
            if (lt == std::string_view::npos) break;
            pos = lt + 1;
            if (pos >= n) break;
            const char c = s[pos];
            if (c == '!') {
                _markup_declaration();
            } else if (c == '/') {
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
            } else if (is_alpha(c)) {
                _tag(true);
            }
        }
        return std::move(links);
    }

  private:
    void _skip_past(char c) {
        const size_t at = s.find(c, pos);
        pos = at == std::string_view::npos ? n : at + 1;
    }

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
        std::string name;
        while (pos < n && !is_space(s[pos]) && s[pos] != '/' && s[pos] != '>') {
            name += lower(s[pos]);
            ++pos;
        }
        std::string_view href;
        std::string_view src;
        bool has_href = false;
        bool has_src = false;
        for (;;) {
            while (pos < n && (is_space(s[pos]) || s[pos] == '/')) ++pos;
            if (pos >= n) return;  // cut off by the end: no tag
            if (s[pos] == '>') {
                ++pos;
                break;
            }
            // The attribute's name; a leading "=" belongs to it.
            const size_t name_from = pos;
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
            if (_named(attr, "href")) {
                href = value;
                has_href = true;
            } else if (_named(attr, "src")) {
                src = value;
                has_src = true;
            }
        }
        if (!start) return;
        if (has_href && !href.empty()) _link(href);
        if (has_src && !src.empty()) _link(src);
        if (name == "script" || name == "style") _raw_text(name);
    }

    static bool _named(std::string_view attr, std::string_view name) {
        return attr.size() == name.size() &&
               std::equal(attr.begin(), attr.end(), name.begin(),
                          [](char a, char b) { return lower(a) == b; });
    }

    void _link(std::string_view value) {
        if (value.find('&') == std::string_view::npos) {
            links.emplace_back(value);
        } else {
            links.push_back(decode_attribute_value(value));
        }
    }

    // Skips to the element's end tag: "</name" then a space, "/" or ">".
    void _raw_text(const std::string& name) {
        for (size_t p = s.find("</", pos); p != std::string_view::npos; p = s.find("</", p + 2)) {
            const size_t after = p + 2 + name.size();
            if (after > n) break;
            if (!_named(s.substr(p + 2, name.size()), name)) continue;
            if (after == n) break;  // "</script" at the very end: no tag
            const char c = s[after];
            if (is_space(c) || c == '/' || c == '>') {
                pos = p;
                return;
            }
        }
        pos = n;
    }

    std::string_view s;
    size_t n;
    size_t pos = 0;
    std::vector<std::string> links;
};

}  // namespace

std::string decode_attribute_value(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    size_t i = 0;
    while (i < value.size()) {
        const size_t amp = value.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(value.substr(i));
            break;
        }
        out.append(value.substr(i, amp - i));
        i = resolve_reference(value, amp, out);
    }
    return out;
}

std::vector<std::string> scan_start_tag_links(std::string_view html) {
    return Scanner(html).run();
}

}  // namespace quorvik
