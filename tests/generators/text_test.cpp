#include "generators/text.h"

#include <gtest/gtest.h>

#include "support/qt_printers.h"

using namespace quorvik::text;

TEST(Text, CleanCountAndTruncateByCodePoint) {
    EXPECT_EQ(clean_text(QString::fromUtf8("  a\t\n b\u00a0\u2003c  ")), "a b c");
    EXPECT_EQ(clean_text(QString()), "");
    const QString emoji = QString::fromUtf8("😀😀😀😀😀😀");  // 6 code points, 12 units
    EXPECT_EQ(char_count(emoji), 6);
    EXPECT_EQ(truncate(emoji, 6), emoji);
    const QString cut = truncate(emoji, 5);
    EXPECT_EQ(cut, QString::fromUtf8("😀😀..."));
    EXPECT_EQ(char_count(cut), 5);
    EXPECT_EQ(truncate(QString("abc def ghi"), 8), "abc d...");
    EXPECT_EQ(truncate(QString("abc def ghi"), 7), "abc...");  // the blank at the cut goes
    EXPECT_EQ(left_chars(emoji, 1), QString::fromUtf8("😀"));
}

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

TEST(Text, FillTemplateIsOnePass) {
    EXPECT_EQ(fill_template("{keyword} | {brand}", {{"brand", "{keyword}"}, {"keyword", "seo"}}),
              "seo | {keyword}");
    EXPECT_EQ(fill_template("{unknown} {", {{"a", "b"}}), "{unknown} {");
}
