/*
 * Parses two response headers by hand: Link, for the targets whose rel names a given relation, and
 * X-Robots-Tag, for the noindex and nofollow that apply to one crawler. The Link parser walks the
 * bytes with Scanner, a cursor over a borrowed byte array. Scanner can skip quoted strings and
 * angle-bracketed parts, so commas inside them do not end an element. The robots parser only
 * splits on commas and colons.
 */
#include "automation/http_headers.h"

#include <cstring>

namespace quorvik {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Directives that carry a value after a colon, unlike a crawler's name.
bool is_valued_directive(const QByteArray& name) {
    // Lets parse_x_robots_tag keep "max-snippet: 20" as a directive instead of reading
    // "max-snippet" as a crawler's name.
    return name == "unavailable_after" || name == "max-snippet" || name == "max-image-preview" ||
           name == "max-video-preview";
}

class Scanner {
  public:
    // Keeps a reference, so the array must outlive the scanner.
    explicit Scanner(const QByteArray& text) : m_text(text) {}
    bool at_end() const { return m_pos >= m_text.size(); }
    char peek() const { return at_end() ? '\0' : m_text[m_pos]; }
    void skip_space() {
        while (!at_end() && is_space(peek())) ++m_pos;
    }
    bool take(char c) {
        // At the end peek gives '\0'; the end check keeps take('\0') from matching it there.
        if (peek() != c || at_end()) return false;
        ++m_pos;
        return true;
    }
    // Up to, not including, the first of `stops` (or the end).
    QByteArray until(const char* stops) {
        // A NUL byte in the data is stepped over, since strchr would find the terminator of stops
        // and treat it as a stop.
        const qsizetype start = m_pos;
        while (!at_end() && (peek() == '\0' || !std::strchr(stops, peek()))) ++m_pos;
        return m_text.mid(start, m_pos - start);
    }
    // Consumes the closing quote; a backslash keeps the next byte as it is, and an unterminated
    // string runs to the end.
    QByteArray quoted() {  // after the opening quote
        QByteArray out;
        while (!at_end()) {
            const char c = m_text[m_pos++];
            if (c == '"') break;
            if (c == '\\' && !at_end()) {
                out += m_text[m_pos++];
                continue;
            }
            out += c;
        }
        return out;
    }
    // Past the next ',' that is not inside quotes or angle brackets.
    void skip_value() {
        // The ',' is consumed; commas inside a quoted string or <...> are passed over with them.
        while (!at_end()) {
            const char c = m_text[m_pos++];
            if (c == ',') return;
            if (c == '"') quoted();
            if (c == '<') until(">");
        }
    }

  private:
    const QByteArray& m_text;
    qsizetype m_pos = 0;
};

}  // namespace

QStringList parse_link_header(const QByteArray& value, const QByteArray& rel) {
    QStringList targets;
    const QByteArray wanted = rel.toLower();
    Scanner s(value);
    for (;;) {
        // Each pass reads one link-value, and empty elements between commas are skipped. Example:
        // <a>; rel="next prev", <b>; rel=prev with rel "NEXT" gives ["a"].
        s.skip_space();
        while (s.take(',')) s.skip_space();
        if (s.at_end()) break;
        if (!s.take('<')) {
            // An element that does not open with '<' is no link and is skipped to the next comma.
            s.skip_value();
            continue;
        }
        const QByteArray target = s.until(">");
        if (!s.take('>')) break;  // cut off: no link
        bool rel_seen = false;
        bool matches = false;
        for (;;) {
            s.skip_space();
            // A comma ends this link's parameters; the next pass starts after it.
            if (s.at_end() || s.take(',')) break;
            if (!s.take(';')) {
                // Any other byte ends the parameters, but a rel already matched still counts.
                s.skip_value();
                break;
            }
            s.skip_space();
            const QByteArray name = s.until("=;, \t").trimmed().toLower();
            s.skip_space();
            QByteArray param;
            if (s.take('=')) {
                s.skip_space();
                // A value is a quoted string or a bare token; a parameter without '=' has an empty
                // value.
                param = s.take('"') ? s.quoted() : s.until(";, \t");
            }
            // Only the first rel counts.
            if (name == "rel" && !rel_seen) {
                rel_seen = true;
                // The relation is a space-separated list; any token equal to rel, case ignored,
                // matches.
                for (const QByteArray& token : param.toLower().simplified().split(' '))
                    matches = matches || token == wanted;
            }
        }
        // Appended as written, only trimmed, never resolved against a base.
        if (matches) targets.append(QString::fromUtf8(target.trimmed()));
    }
    return targets;
}

RobotsDirectives parse_x_robots_tag(const QList<QByteArray>& values, const QByteArray& agent) {
    RobotsDirectives out;
    const QByteArray me = agent.toLower();
    for (const QByteArray& value : values) {
        QByteArray current;  // empty: every crawler
        // Splits on ',' alone; a crawler prefix lasts to the end of this value, so "otherbot:
        // noindex, nofollow" skips both for googlebot.
        for (const QByteArray& raw : value.split(',')) {
            QByteArray part = raw.trimmed().toLower();
            // Only the first colon counts, so a date after "unavailable_after:" with its own
            // colons stays one directive.
            if (const qsizetype colon = part.indexOf(':'); colon >= 0) {
                const QByteArray before = part.left(colon).trimmed();
                if (!is_valued_directive(before)) {
                    current = before;
                    part = part.mid(colon + 1).trimmed();
                }
            }
            // The agent is lowercased like the parts, so the match ignores case, but the prefix
            // must equal the agent's name exactly.
            if (!current.isEmpty() && current != me) continue;
            // Flags are only ever set, so across all values the result is their union.
            if (part == "noindex") out.noindex = true;
            if (part == "nofollow") out.nofollow = true;
            if (part == "none") out.noindex = out.nofollow = true;
        }
    }
    return out;
}

}  // namespace quorvik
