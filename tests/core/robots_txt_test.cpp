// robots.txt: the worked examples of RFC 9309 and hostile files.
#include "core/robots_txt.h"

#include <gtest/gtest.h>

#include <string>

using quorvik::normalize_robots_path;
using quorvik::robots_pattern_matches;
using quorvik::RobotsTxt;

namespace {

// One query against a parsed file: crawler name, path, and the verdict allowed() must give.
struct Case {
    const char* agent;
    const char* path;
    bool allowed;
};

void expect_cases(const RobotsTxt& robots, std::initializer_list<Case> cases) {
    // Streams agent and path into each failure so the failing query can be told apart.
    for (const Case& c : cases)
        EXPECT_EQ(robots.allowed(c.agent, c.path), c.allowed) << c.agent << " " << c.path;
}

}  // namespace

// The simple example of the RFC, section 5.1.
TEST(RobotsTxt, GroupsOfTheSimpleExample) {
    const RobotsTxt robots = RobotsTxt::parse(
        "User-Agent: *\n"
        "Disallow: *.gif$\n"
        "Disallow: /example/\n"
        "Allow: /publications/\n"
        "\n"
        "User-Agent: foobot\n"
        "Disallow:/\n"
        "Allow:/example/page.html\n"
        "Allow:/example/allowed.gif\n"
        "\n"
        "User-Agent: barbot\n"
        "User-Agent: bazbot\n"
        "Disallow: /example/page.html\n"
        "\n"
        "User-Agent: quxbot\n"
        "\n"
        "EOF\n");
    // Googlebot has no group of its own and falls back to "*". "foobot/2.1" must use the foobot
    // group, because under "*" the rule "*.gif$" would block allowed.gif. bazbot does not pick up
    // "*.gif$", since only its own group applies. quxbot's group has no rules, so everything is
    // allowed, and the colonless "EOF" line adds none.
    expect_cases(robots, {
                             {"Googlebot", "/example/page.html", false},
                             {"Googlebot", "/image.gif", false},
                             {"Googlebot", "/image.gif?x=1", true},  // '$' ends the pattern
                             {"Googlebot", "/publications/a.html", true},
                             {"Googlebot", "/other", true},
                             {"foobot", "/", false},
                             {"FooBot", "/example/page.html", true},  // agents ignore case
                             {"foobot/2.1", "/example/allowed.gif", true},
                             {"foobot", "/example/other.gif", false},
                             {"barbot", "/example/page.html", false},
                             {"bazbot", "/example/page.html", false},
                             {"bazbot", "/example/page.gif", true},   // its own group only
                             {"quxbot", "/example/page.html", true},  // an empty group
                             {"quxbot", "/robots.txt", true},
                         });
}

// Longest match, section 5.2; allow wins a tie, section 2.2.2.
TEST(RobotsTxt, LongestMatchWinsAndAllowWinsATie) {
    const RobotsTxt robots = RobotsTxt::parse(
        "User-Agent: foobot\n"
        "Allow: /example/page/\n"
        "Disallow: /example/page/disallowed.gif\n"
        "Allow: /tie\n"
        "Disallow: /tie\n"
        "Disallow: /x*y\n"
        "Allow: /x1y\n");
    // Rule length counts pattern octets, so "/example/page/disallowed.gif" (28) beats
    // "/example/page/" (14). "/x*y" counts its star and ties "/x1y" at four. With no allow rule
    // matching it, "/x22y" meets only "/x*y".
    expect_cases(robots, {
                             {"foobot", "/example/page/", true},
                             {"foobot", "/example/page/disallowed.gif", false},
                             {"foobot", "/example/page/allowed.gif", true},
                             {"foobot", "/tie", true},
                             {"foobot", "/x1y", true},  // 4 octets against 4: allow
                             {"foobot", "/x22y", false},
                         });
}

// Groups that name one agent are merged (2.2.1); with no group for the
// agent, "*" counts; with neither, everything is allowed.
TEST(RobotsTxt, MergedGroupsAndFallbacks) {
    const RobotsTxt merged = RobotsTxt::parse(
        "user-agent: ExampleBot\n"
        "disallow: /foo\n"
        "disallow: /bar\n"
        "\n"
        "user-agent: ExampleBot\n"
        "disallow: /baz\n"
        "sitemap: https://example.com/sitemap.xml\n"
        "user-agent: *\n"
        "disallow: /\n");
    // The two ExampleBot groups act as one: "/baz/qux" is blocked by the second. "/other" stays
    // open for it because the "*" group's "disallow: /" does not add to a named group.
    expect_cases(merged, {
                             {"examplebot", "/foo", false},
                             {"examplebot", "/baz/qux", false},
                             {"examplebot", "/other", true},
                             {"Googlebot", "/other", false},
                         });
    // A file naming only other crawlers blocks nothing for Googlebot.
    expect_cases(RobotsTxt::parse("user-agent: otherbot\ndisallow: /\n"),
                 {{"Googlebot", "/", true}});
    expect_cases(RobotsTxt::parse(""), {{"Googlebot", "/", true}});
    // Rules before any user-agent line belong to no group.
    expect_cases(RobotsTxt::parse("disallow: /\n"), {{"Googlebot", "/", true}});
    // Googlebot-Image is another crawler, not Googlebot.
    expect_cases(RobotsTxt::parse("user-agent: googlebot-image\ndisallow: /\n"),
                 {{"Googlebot", "/", true}});
}

// Section 2.2.2's table of percent-encoding, and special characters named
// by their encoding (2.2.3).
TEST(RobotsTxt, PercentEncodingIsNormalised) {
    // Raw paths go in with false and must reach the normal form; the normal form goes in with true
    // and must come back unchanged. Escapes of unreserved characters are decoded (%62%61%7A to
    // baz) and hex digits are made upper case. %2F stays encoded, a lone % becomes %25, a space
    // becomes %20, and bytes outside ASCII are percent-encoded.
    const std::pair<const char*, const char*> paths[] = {
        {"/foo/bar?baz=quz", "/foo/bar?baz=quz"},
        {"/foo/bar?baz=https://foo.bar", "/foo/bar?baz=https%3A%2F%2Ffoo.bar"},
        {"/foo/bar/\xE3\x83\x84", "/foo/bar/%E3%83%84"},
        {"/foo/bar/%E3%83%84", "/foo/bar/%E3%83%84"},
        {"/foo/bar/%62%61%7A", "/foo/bar/baz"},
        {"/a%2fb%e3", "/a%2Fb%E3"},
        {"/100%", "/100%25"},
        {"/a b", "/a%20b"},
    };
    for (const auto& [raw, normal] : paths) {
        EXPECT_EQ(normalize_robots_path(raw, false), normal) << raw;
        EXPECT_EQ(normalize_robots_path(normal, true), normal) << raw;
    }
    // Rules are normalised when parsed: the encoded star and dollar match those literal characters
    // in a path rather than acting as wildcard or anchor, and "/%62%61%7A" blocks "/baz".
    const RobotsTxt robots = RobotsTxt::parse(
        "User-agent: *\n"
        "Disallow: /foo/bar?baz=https://foo.bar\n"
        "Disallow: /foo/bar/\xE3\x83\x84\n"
        "Disallow: /path/file-with-a-%2A.html\n"
        "Disallow: /path/foo-%24\n"
        "Disallow: /%62%61%7A\n");
    expect_cases(robots, {
                             {"x", "/foo/bar?baz=https%3A%2F%2Ffoo.bar", false},
                             {"x", "/foo/bar/%E3%83%84", false},
                             {"x", "/path/file-with-a-*.html", false},
                             {"x", "/path/file-with-a-x.html", true},
                             {"x", "/path/foo-$", false},
                             {"x", "/baz", false},
                         });
}

TEST(RobotsTxt, Patterns) {
    // Tuples of pattern, path and whether the pattern matches. A pattern matches a prefix of the
    // path, each star stands for any run of characters, even an empty one, and a final $ ties the
    // match to the path's end. "/a*b*c*d" fails on "/aXbYcZ" because no d follows the last star.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"/", "/anything", true},
        {"/fish", "/fish.html", true},
        {"/fish", "/Fish", false},  // paths are case-sensitive
        {"/fish$", "/fish", true},
        {"/fish$", "/fish/", false},
        {"/*.php", "/folder/filename.php?parameters", true},
        {"/*.php$", "/filename.php", true},
        {"/*.php$", "/filename.php?x", false},
        {"/fish*.php", "/fishheads/catfish.php?parameters", true},
        {"/fish*.php", "/Fish.PHP", false},
        {"*", "", true},
        {"/a*b*c*d", "/aXbYcZd", true},
        {"/a*b*c*d", "/aXbYcZ", false},
        {"/a$b", "/a$b", true},  // only a final "$" anchors; inside, it is a literal
    };
    for (const auto& [pattern, path, matches] : cases) {
        // Pattern and path each go through normalisation in their own mode before matching.
        EXPECT_EQ(robots_pattern_matches(normalize_robots_path(pattern, true),
                                         normalize_robots_path(path, false)),
                  matches)
            << pattern << " ~ " << path;
    }
}

// The BOM is skipped, a lone carriage return ends a line, text after # is dropped, and spaces or
// tabs around the colon and value are trimmed. "/private/open" is allowed because its allow rule
// (13 octets) outmatches "/private" (8).
TEST(RobotsTxt, HostileFiles) {
    // Line ends of every kind, comments, a BOM, blanks around the colon.
    expect_cases(RobotsTxt::parse("\xEF\xBB\xBFUser-agent : *  # all\r"
                                  "Disallow :  /private # not here\r\n"
                                  "Allow:\t/private/open\n"),
                 {{"Googlebot", "/private/x", false}, {"Googlebot", "/private/open", true}});
    // Lines without a colon, unknown keys, and binary garbage are ignored.
    std::string garbage("User-agent: *\nnonsense\n\x01\x02:\xFF\nfoo: bar\nDisallow: /x\n");
    // The length constructor is needed to append NUL bytes; a plain literal would stop at the
    // first one.
    garbage += std::string("\0\0", 2);
    expect_cases(RobotsTxt::parse(garbage), {{"Googlebot", "/x", false}});
    // Past the size bound, nothing more is read.
    std::string big = "User-agent: *\n";
    // The user-agent line takes 14 bytes, so these newlines push the Disallow line past MAX_BYTES;
    // the group is left empty and everything is allowed.
    big.append(RobotsTxt::MAX_BYTES, '\n');
    big += "Disallow: /\n";
    expect_cases(RobotsTxt::parse(big), {{"Googlebot", "/", true}});
    // A pattern of many stars against a long path stays quick.
    const std::string stars = "User-agent: *\nDisallow: /" + std::string(5000, '*') + "z\n";
    const std::string long_path = "/" + std::string(2000, 'a');
    // The path has no z, so no spreading of the 5000 stars can match; a matcher that tried every
    // spreading would run far too long, and the test has no time limit of its own.
    expect_cases(RobotsTxt::parse(stars), {{"Googlebot", long_path.c_str(), true}});
}
