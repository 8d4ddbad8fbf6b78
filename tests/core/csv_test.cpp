#include "core/csv.h"

#include <gtest/gtest.h>

using namespace quorvik;

TEST(Csv, WritesQuotesOnlyWhereNeeded) {
    EXPECT_EQ(csv::format({{"a", "b,c", "say \"hi\"", "two\nlines", "", "cr\r"}}),
              QByteArray("a,\"b,c\",\"say \"\"hi\"\"\",\"two\nlines\",,\"cr\r\"\r\n"));
    EXPECT_EQ(csv::format({{"x"}, {"y", "z"}}), QByteArray("x\r\ny,z\r\n"));
}

TEST(Csv, ReadsWhatItWritesAndWhatOthersWrite) {
    struct Case {
        const char* name;
        QByteArray input;
        std::vector<QStringList> expected;
    };
    const Case cases[] = {
        {"crlf", "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
        {"lf and no final newline", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}},
        {"lone cr", "a\r1", {{"a"}, {"1"}}},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "a,b\r\n1,2\r\n",
         {{"a", "b"}, {"1", "2"}}},
        {"quoted over lines", "a\r\n\"x\r\ny, \"\"z\"\"\"\r\n", {{"a"}, {"x\r\ny, \"z\""}}},
        {"short and long records",
         "a,b,c\n1\n1,2,3,4\n",
         {{"a", "b", "c"}, {"1"}, {"1", "2", "3", "4"}}},
        {"blank lines skipped", "a\n\n\r\n1\n", {{"a"}, {"1"}}},
        {"empty cells kept", ",\n", {{"", ""}}},
        {"text after closing quote kept", "\"ab\"c,d\n", {{"abc", "d"}}},
        {"quote inside bare cell is literal", "a\"b,c\n", {{"a\"b", "c"}}},
        {"non-ascii", "n\xC3\xA9\n", {{QString::fromUtf8("n\xC3\xA9")}}},
        {"empty input", "", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(csv::parse(c.input), c.expected) << c.name;

    const std::vector<QStringList> rows = {{"h1", "h2"}, {"a,b", "\"q\"\n"}, {"", "x"}};
    EXPECT_EQ(csv::parse(csv::format(rows)), rows);
}

TEST(Csv, RefusesBytesThatAreNotUtf8) {
    EXPECT_THROW(csv::parse("a,\xff\xfe\n"), std::runtime_error);
}

TEST(Csv, QuoteThatNeverClosesIsRefusedWithItsLine) {
    const std::pair<QByteArray, const char*> cases[] = {
        {"\"abc\ndef", "line 1 "},
        {"a,b\r\n1,\"two\r\nlines\"\r\n2,\"open\r\n3,x\r\n", "line 4 "},
        {"a\rb\r\"c", "line 3 "},
    };
    for (const auto& [input, line] : cases) {
        try {
            csv::parse(input);
            ADD_FAILURE() << input.toStdString();
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(std::string(e.what()).find(line) != std::string::npos) << e.what();
        }
    }
}

TEST(Csv, DelimiterFromTheHeaderLine) {
    const std::pair<QByteArray, QChar> cases[] = {
        {"name,url;x\n", ','},    {"name;url\n", ';'},     {"name\turl\n", '\t'},
        {"name;url\tx;y\n", ';'}, {"a\tb\tc;d\n", '\t'},   {"\"a,b\";c\n", ';'},
        {"name\n1;2\n", ','},     {"\n\nname;url\n", ';'}, {"", ','},
    };
    for (const auto& [input, delimiter] : cases) {
        EXPECT_EQ(csv::sniff_delimiter(input), delimiter) << input.toStdString();
    }
    EXPECT_EQ(csv::parse("a;\"b;c\"\n1;2\n", ';'),
              (std::vector<QStringList>{{"a", "b;c"}, {"1", "2"}}));
}
