/*
 * Reads robots.txt text into user-agent groups and answers whether a crawler may fetch a path.
 * parse() splits the text into lines, drops comments and files each allow or disallow rule,
 * normalised as a pattern, under the group opened by the user-agent lines before it. allowed()
 * normalises the path the same way so both sides share one percent-encoding, takes the rules from
 * rules_for() and lets the longest matching pattern decide, using robots_pattern_matches() for
 * each match.
 */
#include "core/robots_txt.h"

#include <algorithm>

namespace quorvik {

namespace {

// Octets that normalisation always writes literally; an escape for any of them is decoded, so
// "%7E" and "~" compare equal.
bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void append_encoded(std::string& out, unsigned char c) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    out += '%';
    out += HEX[c >> 4];
    out += HEX[c & 15];
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The product token a user-agent line names: "Googlebot/2.1" names "googlebot".
std::string agent_token(std::string_view value) {
    // A value beginning with '*' is the wildcard whatever follows; otherwise the token stops at
    // the first digit, '/', space or other character outside letters, '-' and '_', and can come
    // out empty.
    if (!value.empty() && value.front() == '*') return "*";
    size_t n = 0;
    while (n < value.size()) {
        const char c = value[n];
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_';
        if (!ok) break;
        ++n;
    }
    return lowered(value.substr(0, n));
}

}  // namespace

std::string normalize_robots_path(std::string_view path, bool is_pattern) {
    std::string out;
    out.reserve(path.size() + 8);
    bool in_query = false;
    for (size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        if (c == '%') {
            const int hi = i + 2 < path.size() ? hex_value(path[i + 1]) : -1;
            const int lo = hi >= 0 ? hex_value(path[i + 2]) : -1;
            if (hi < 0 || lo < 0) {
                out += "%25";  // a lone '%' stands for itself
                continue;
            }
            // Example: "%7e" decodes to '~' and is written plain, while "%2f" decodes to '/' and
            // is written back as "%2F", hex in upper case.
            const auto decoded = static_cast<unsigned char>(hi * 16 + lo);
            if (is_unreserved(decoded))
                out += char(decoded);
            else
                append_encoded(out, decoded);
            i += 2;
            continue;
        }
        if (c == '*' || c == '$') {
            // '*' is special anywhere in a pattern and '$' only as its last character; elsewhere,
            // and always in a path, they become %2A and %24.
            const bool special = is_pattern && (c == '*' || i + 1 == path.size());
            if (special)
                out += char(c);
            else
                append_encoded(out, c);
            continue;
        }
        if (c >= 0x80 || c <= 0x20 || c == 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' ||
            c == '^' || c == '`' || c == '{' || c == '|' || c == '}') {
            append_encoded(out, c);
            continue;
        }
        // In the query, delimiters that a form would encode compare encoded.
        if (in_query && (c == ':' || c == '/' || c == '?' || c == '@' || c == '[' || c == ']')) {
            append_encoded(out, c);
            continue;
        }
        // Only the first '?' is kept literal; once in the query, a further '?' is encoded by the
        // branch above.
        if (c == '?') in_query = true;
        out += char(c);
    }
    return out;
}

// Each literal character narrows the set of possible end positions, and a '*' widens it to every
// position from the smallest on. Example: "/a*b" against "/axb/" gives {1}, {2}, {2,3,4,5}, then
// {4}; the pattern is used up, so it matches as a prefix.
bool robots_pattern_matches(std::string_view pattern, std::string_view path) {
    // The positions in `path` that the pattern so far can end at, ascending.
    std::vector<size_t> ends{0};
    std::vector<size_t> next;
    for (size_t k = 0; k < pattern.size(); ++k) {
        const char c = pattern[k];
        // The set is ascending, so the path's end, if reached at all, is its last entry.
        if (c == '$' && k + 1 == pattern.size()) return ends.back() == path.size();
        if (c == '*') {
            if (k > 0 && pattern[k - 1] == '*') continue;
            const size_t from = ends.front();
            ends.clear();
            for (size_t p = from; p <= path.size(); ++p) ends.push_back(p);
            continue;
        }
        next.clear();
        for (const size_t p : ends)
            if (p < path.size() && path[p] == c) next.push_back(p + 1);
        if (next.empty()) return false;
        ends.swap(next);
    }
    return true;
}

RobotsTxt RobotsTxt::parse(std::string_view text) {
    RobotsTxt robots;
    if (text.size() > MAX_BYTES) text = text.substr(0, MAX_BYTES);
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    bool open_group = false;  // user-agent lines so far, no rule yet
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
        if (const size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string key = lowered(trimmed(line.substr(0, colon)));
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (key == "user-agent") {
            std::string agent = agent_token(value);
            if (agent.empty()) continue;
            // Consecutive user-agent lines share one group; the first rule line closes it, so the
            // next user-agent starts a new group. Lines with other keys leave it open.
            if (!open_group) robots.m_groups.emplace_back();
            robots.m_groups.back().agents.push_back(std::move(agent));
            open_group = true;
        } else if (key == "allow" || key == "disallow") {
            open_group = false;
            // Rules before any user-agent line are dropped, as is an empty allow or disallow.
            if (robots.m_groups.empty() || value.empty()) continue;
            robots.m_groups.back().rules.push_back(
                Rule{key == "allow", normalize_robots_path(value, true)});
        }
    }
    return robots;
}

std::vector<RobotsTxt::Rule> RobotsTxt::rules_for(std::string_view agent) const {
    const std::string token = agent_token(agent);
    std::vector<Rule> named;
    std::vector<Rule> any;
    bool found = false;
    for (const Group& group : m_groups) {
        const bool names =
            std::find(group.agents.begin(), group.agents.end(), token) != group.agents.end();
        const bool star =
            std::find(group.agents.begin(), group.agents.end(), "*") != group.agents.end();
        if (names) {
            found = true;
            named.insert(named.end(), group.rules.begin(), group.rules.end());
        } else if (star) {
            any.insert(any.end(), group.rules.begin(), group.rules.end());
        }
    }
    // Groups naming the agent shut out the "*" groups entirely, even when they hold no rules,
    // which then forbids nothing.
    return found ? named : any;
}

bool RobotsTxt::allowed(std::string_view agent, std::string_view path) const {
    std::string subject = normalize_robots_path(path.empty() ? "/" : path, false);
    if (subject == "/robots.txt") return true;
    // Longest pattern wins; on a tie, allow does.
    size_t best_allow = 0;
    size_t best_disallow = 0;
    bool any_allow = false;
    bool any_disallow = false;
    for (const Rule& rule : rules_for(agent)) {
        size_t& best = rule.allow ? best_allow : best_disallow;
        bool& any = rule.allow ? any_allow : any_disallow;
        // A rule no longer than the best match of its own kind cannot change the result, so it is
        // not matched at all.
        if ((any && rule.pattern.size() <= best) || !robots_pattern_matches(rule.pattern, subject))
            continue;
        best = rule.pattern.size();
        any = true;
    }
    // Example: disallow "/" and allow "/pub" against "/pub/x" give lengths 1 and 4, so the path is
    // allowed; with no disallow matching, it is allowed whatever the allow rules say.
    return !any_disallow || (any_allow && best_allow >= best_disallow);
}

}  // namespace quorvik
