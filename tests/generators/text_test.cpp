/*
 * Tests the text helpers the SEO generator uses, which count, cut and case text by code point, not
 * by UTF-16 unit, and keep visible characters whole when cutting. The cases cover whitespace
 * cleaning, truncation with "..." counted inside the limit, title casing with Qt's full case
 * mapping, one-pass template filling, and grapheme-safe cuts.
 */
#include "generators/text.h"

#include <gtest/gtest.h>

#include "support/qt_printers.h"

using namespace quorvik::text;

TEST(Text, CleanCountAndTruncateByCodePoint) {
    // Tabs, newlines, the no-break space and the em space all count as whitespace and collapse to
    // single blanks.
    EXPECT_EQ(clean_text(QString::fromUtf8("  a\t\n b\u00a0\u2003c  ")), "a b c");
    EXPECT_EQ(clean_text(QString()), "");
    const QString emoji = QString::fromUtf8("😀😀😀😀😀😀");  // 6 code points, 12 units
    EXPECT_EQ(char_count(emoji), 6);
    EXPECT_EQ(truncate(emoji, 6), emoji);
    // The limit includes the "...": a limit of 5 keeps 2 emoji and adds 3 dots, for 5 code points
    // in all.
    const QString cut = truncate(emoji, 5);
    EXPECT_EQ(cut, QString::fromUtf8("😀😀..."));
    EXPECT_EQ(char_count(cut), 5);
    // A limit of 8 keeps 5 code points, "abc d", and adds the dots; with 7, the 4 kept end in a
    // blank, which is dropped.
    EXPECT_EQ(truncate(QString("abc def ghi"), 8), "abc d...");
    EXPECT_EQ(truncate(QString("abc def ghi"), 7), "abc...");  // the blank at the cut goes
    EXPECT_EQ(left_chars(emoji, 1), QString::fromUtf8("😀"));
}

// The first letter of each word is raised and the rest lowered, so "SaaS" becomes "Saas". A letter
// after a hyphen or a digit starts a new word, as "B2B" and "E-Commerce" show.
TEST(Text, TitleCase) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"e-commerce brands", "E-Commerce Brands"},
                 {"b2b", "B2B"},
                 {"SaaS", "Saas"},
                 {"łódź café", "Łódź Café"},
                 // Full case mapping, as QString gives it.
                 {"ßtraße", "SStraße"},
                 {"x-\U0001D400BC", "X-\U0001D400bc"},
                 {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(title_case(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
}

// Inserted values are not scanned again, so a brand spelled like a marker stays literal; unknown
// markers and a lone brace are left as they are.
TEST(Text, FillTemplateIsOnePass) {
    EXPECT_EQ(fill_template("{keyword} | {brand}", {{"brand", "{keyword}"}, {"keyword", "seo"}}),
              "seo | {keyword}");
    EXPECT_EQ(fill_template("{unknown} {", {{"a", "b"}}), "{unknown} {");
}

// Cuts keep what a reader sees as one character whole, and are never longer
// than a cut by code points.
TEST(Text, CutsKeepGraphemesWhole) {
    const QString flag = QString::fromUtf8("\U0001F1EB\U0001F1F7");   // 2 code points
    const QString thumb = QString::fromUtf8("\U0001F44D\U0001F3FD");  // 2
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");  // 5
    const QString e_acute = QString::fromUtf8("e\u0301");                                    // 2
    // The truncate column uses text plus "xyz" with limit plus 3: the three dots take 3 of the
    // budget, so the content kept matches left_whole(text, limit).
    struct Case {
        const char* why;
        QString text;
        qsizetype limit;
        QString left;       // left_whole(text, limit)
        QString truncated;  // truncate(text + "xyz", limit + 3)
    } cases[] = {
        {"flag split", "abc" + flag, 4, "abc", "abc..."},
        {"flag whole", "abc" + flag, 5, "abc" + flag, "abc" + flag + "..."},
        {"second flag split", flag + flag, 3, flag, flag + "..."},
        {"skin tone split", "ab " + thumb, 4, "ab ", "ab..."},
        {"family ends in a joiner", "ab" + family, 4, "ab", "ab..."},
        {"family before its last member", "ab" + family, 6, "ab", "ab..."},
        {"family whole", "ab" + family, 7, "ab" + family, "ab" + family + "..."},
        {"decomposed e", "caf" + e_acute, 4, "caf", "caf..."},
        {"decomposed e whole", "caf" + e_acute, 5, "caf" + e_acute, "caf" + e_acute + "..."},
        {"one cluster longer than the limit", family, 3, "", "..."},
        {"plain text", "abcdef", 4, "abcd", "abcd..."},
    };
    for (const Case& c : cases) {
        const QString left = left_whole(c.text, c.limit);
        EXPECT_EQ(left, c.left) << c.why;
        // A plain code-point cut is never shorter than the whole-cluster cut and always starts
        // with it.
        EXPECT_TRUE(left_chars(c.text, c.limit).startsWith(left)) << c.why;
        const QString input = c.text + "xyz";
        const QString cut = truncate(input, c.limit + 3);
        // Only inputs longer than the budget are cut; "flag whole" has 8 code points against a
        // budget of 8, so it skips this check.
        if (char_count(input) > c.limit + 3) {
            EXPECT_EQ(cut, c.truncated) << c.why;
            EXPECT_LE(char_count(cut), c.limit + 3) << c.why;
        }
    }
    // A limit beyond the text returns it unchanged, and a limit of zero returns an empty string.
    EXPECT_EQ(left_whole(flag, 10), flag);
    EXPECT_EQ(left_whole(flag, 0), "");
}
