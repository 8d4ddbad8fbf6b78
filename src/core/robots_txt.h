#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvik {

// A robots.txt file read as RFC 9309 reads it: groups of user-agent lines
// with their allow and disallow rules, matched by the longest pattern.
class RobotsTxt {
  public:
    struct Rule {
        bool allow = false;
        std::string pattern;  // normalised; '*' and a final '$' are special
    };

    // Only the first MAX_BYTES are read; a longer file is cut there.
    static constexpr size_t MAX_BYTES = 500 * 1024;

    static RobotsTxt parse(std::string_view text);

    // Whether a crawler called `agent` may fetch `path` (path and query of
    // the URL, as sent). The group of `agent` counts (case-insensitive, all
    // its groups merged), else the "*" group, else nothing is forbidden.
    bool allowed(std::string_view agent, std::string_view path) const;

    // The rules that apply to `agent`, as allowed() picks them.
    std::vector<Rule> rules_for(std::string_view agent) const;

  private:
    struct Group {
        std::vector<std::string> agents;  // lower case; "*" for all
        std::vector<Rule> rules;
    };
    std::vector<Group> m_groups;
};

// Percent-encoding made canonical so that equal paths compare equal:
// unreserved characters decoded, non-ASCII and unsafe octets encoded, hex
// digits in upper case. In a pattern, '*' and '$' keep their meaning; in a
// path they are encoded, so a pattern can name them only as %2A and %24.
std::string normalize_robots_path(std::string_view path, bool is_pattern);

// Whether a normalised pattern matches the start of a normalised path.
bool robots_pattern_matches(std::string_view pattern, std::string_view path);

}  // namespace quorvik
