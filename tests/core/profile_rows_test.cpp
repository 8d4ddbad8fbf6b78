// Pasted platform rows and the starter catalogue merge.
#include "core/profile_rows.h"

#include <gtest/gtest.h>

#include "core/profile_platforms_seed.h"

using namespace quorvik;

namespace {

// One pasted text with the names already present, the rows the parser must add in order, and how
// many lines it must reject.
struct RowCase {
    const char* name;
    QString text;
    std::vector<std::string> existing;
    std::vector<std::array<std::string, 4>> added;  // name, platform URL, submission URL, type
    // Lines that kept fewer than three fields after trying pipes and then tabs; blank lines,
    // comment lines and duplicates are not counted here.
    int failed;
};

}  // namespace

// A fourth field, even an empty one, sets the type; only rows with three fields get "Business
// Profile". In the only-separators case, "|||||" gives six empty fields and so an empty type. The
// tab line gives four empty fields, and its empty name is then a duplicate. The lone "|" gives two
// pipe fields and one tab field, so it fails.
TEST(ProfileRows, TableOfPastedTexts) {
    // Tabs are tried only when pipes give fewer than three fields: "B | u\tx\ts" splits on pipes
    // into two, so tabs give "B | u", "x", "s". Names are compared without case, against both the
    // existing names and rows added earlier in the same text.
    const RowCase cases[] = {
        {"pipes and a type",
         " A | https://a.test | https://a.test/join | Forum \n",
         {},
         {{"A", "https://a.test", "https://a.test/join", "Forum"}},
         0},
        {"default type and extra columns ignored",
         "A|u|s\nB|u|s|T|extra|more",
         {},
         {{"A", "u", "s", "Business Profile"}, {"B", "u", "s", "T"}},
         0},
        {"tabs when pipes give fewer than three",
         "A\tu\ts\nB | u\tx\ts",
         {},
         {{"A", "u", "s", "Business Profile"}, {"B | u", "x", "s", "Business Profile"}},
         0},
        {"two columns fail, commas never separate", "A | u\nB, u, s, T", {}, {}, 2},
        {"comments and blank lines ignored",
         "# A | u | s\n\n   \n  # x|y|z\nC|u|s",
         {},
         {{"C", "u", "s", "Business Profile"}},
         0},
        {"duplicates of existing and earlier rows skip silently",
         "linkedin | u | s\nNew | u | s\nNEW | v | w",
         {"LinkedIn"},
         {{"New", "u", "s", "Business Profile"}},
         0},
        {"empty fields: an empty name once, then a duplicate",
         "| | \n||\n | a | b",
         {},
         {{"", "", "", "Business Profile"}},
         0},
        {"only separators", "|||||\n\t\t\t\n|", {}, {{"", "", "", ""}}, 1},
        {"three added, two failed",
         "A|u|s\nbad\nB|u|s\nalso bad\nC|u|s",
         {},
         {{"A", "u", "s", "Business Profile"},
          {"B", "u", "s", "Business Profile"},
          {"C", "u", "s", "Business Profile"}},
         2},
        {"empty text", "", {}, {}, 0},
    };
    for (const RowCase& c : cases) {
        // Labels every failure below with the case name, since all cases share one test.
        SCOPED_TRACE(c.name);
        const ProfileRows rows = parse_bulk_profile_rows(c.text, c.existing);
        EXPECT_EQ(rows.failed, c.failed);
        // Stops this case before indexing past the parsed rows when the counts differ.
        ASSERT_EQ(rows.added.size(), c.added.size());
        for (size_t i = 0; i < c.added.size(); ++i) {
            const ProfilePlatform& p = rows.added[i];
            EXPECT_EQ(p.name, c.added[i][0]);
            EXPECT_EQ(p.platform_url, c.added[i][1]);
            EXPECT_EQ(p.submission_url, c.added[i][2]);
            EXPECT_EQ(p.platform_type, c.added[i][3]);
            // Whatever the text, each added row starts queued, not completed, and with both
            // capabilities off.
            EXPECT_EQ(p.status, "Queued");
            EXPECT_FALSE(p.completed);
            EXPECT_FALSE(p.supports_login);
            EXPECT_FALSE(p.supports_posting);
        }
    }
}

TEST(ProfileRows, LargeAndMalformedInput) {
    QString text;
    for (int i = 0; i < 10000; ++i)
        text += QString("P%1 | https://p%1.test | https://p%1.test/s\n").arg(i);
    // Ten thousand distinct names, so none is dropped as a duplicate.
    EXPECT_EQ(parse_bulk_profile_rows(text, {}).added.size(), 10000u);

    const QString long_name(200000, QChar('x'));
    const ProfileRows one = parse_bulk_profile_rows(long_name + "|u|s", {});
    ASSERT_EQ(one.added.size(), 1u);
    // The name is kept whole, without truncation.
    EXPECT_EQ(one.added[0].name.size(), 200000u);

    // Bytes that are not UTF-8 become replacement characters, never a crash.
    const QByteArray bytes("\xff\xfe\xc3 | \x80u | s\n\xed\xa0\x80Z|a|b");
    // Both lines still split on pipes into three fields after the invalid bytes are replaced.
    const ProfileRows odd = parse_bulk_profile_rows(QString::fromUtf8(bytes), {});
    EXPECT_EQ(odd.added.size(), 2u);
}

TEST(ProfileRows, StarterPlatformsAreDeduplicatedBySubmissionUrl) {
    const auto all = new_starter_platforms(TOP_PROFILE_PLATFORMS, {});
    // With no URLs known, the whole seed catalogue comes back as 25 platforms.
    ASSERT_EQ(all.size(), 25u);
    std::vector<std::string> urls;
    for (const auto& p : all) urls.push_back(p.submission_url);
    // Passing every URL back filters out every entry.
    EXPECT_TRUE(new_starter_platforms(TOP_PROFILE_PLATFORMS, urls).empty());

    // A matching name with another URL does not stand in for the entry.
    const std::string first_url = all[0].submission_url;
    const auto again = new_starter_platforms(
        TOP_PROFILE_PLATFORMS, std::vector<std::string>(urls.begin() + 1, urls.end()));
    // Leaving out the first URL brings back that one entry, equal in every field to its first
    // copy.
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].submission_url, first_url);
    EXPECT_EQ(again[0], all[0]);

    // Two catalogue entries sharing a URL yield one platform.
    Json twin = Json::array({Json{{"name", "A"}, {"submission_url", "https://s.test"}},
                             Json{{"name", "B"}, {"submission_url", "https://s.test"}}});
    const auto merged = new_starter_platforms(twin, {});
    ASSERT_EQ(merged.size(), 1u);
    // The earlier entry wins; the later one with the same URL is dropped.
    EXPECT_EQ(merged[0].name, "A");
}
