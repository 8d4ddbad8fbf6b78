// The facts of a page from one pass of the tag scanner.
#include "automation/page_facts.h"

#include <gtest/gtest.h>

#include "automation/tag_scanner.h"
#include "support/qt_printers.h"

using namespace quorvik;

namespace {

// Turns each FactText in f.links into a std::string through f.view, in document order, so the list
// compares directly with what scan_start_tag_links returns.
std::vector<std::string> links_of(const PageFacts& f) {
    std::vector<std::string> out;
    for (const FactText t : f.links) out.emplace_back(f.view(t));
    return out;
}

}  // namespace

// Each case runs the same bytes through both scan_start_tag_links and read_page_facts and expects
// the same link list from each. The cases cover the double-escaped state inside a script's "<!--",
// style's lack of any escape, and a NUL byte in an attribute value, which comes back as U+FFFD in
// UTF-8.
TEST(TagScanner, ScriptEscapesAndNul) {
    // The two NUL cases give an explicit length (15 and 11 bytes) to std::string, because building
    // from a plain literal would stop at the embedded NUL and drop the rest of the tag.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        // Inside "<!--", a "<script>" hides the next "</script>".
        {R"(<script><!--<script>a='</script><a href="/no">';--></script><a href="/yes">)",
         {"/yes"}},
        // Without the inner "<script>" the first end tag counts.
        {R"(<script><!-- a='</script><a href="/yes">)", {"/yes"}},
        // "-->" leaves the escape: the next end tag ends the script.
        {R"(<script><!--<script></script>--></script><a href="/yes">)", {"/yes"}},
        {R"(<script><!--<script>--></script><a href="/yes">)", {"/yes"}},
        {R"(<script><!--><a href="/no"></script><a href="/yes">)", {"/yes"}},
        {R"(<script><!--<scripts></script><a href="/yes">)", {"/yes"}},
        {R"(<script><!--<script></script></script><a href="/yes">)", {"/yes"}},
        // Style has no escapes.
        {R"(<style><!--<script></style><a href="/yes">)", {"/yes"}},
        {std::string("<a href=\"/a\0b\">", 15),
         {"/a\xEF\xBF\xBD"
          "b"}},
        {std::string("<img src=\0>", 11), {"\xEF\xBF\xBD"}},
    };
    // The scanner takes the std::string as is, while the facts get it through
    // QByteArray::fromStdString, which uses the string's size and so keeps the NUL byte.
    for (const auto& [html, links] : cases) {
        EXPECT_EQ(scan_start_tag_links(html), links) << html;
        EXPECT_EQ(links_of(read_page_facts(QByteArray::fromStdString(html))), links) << html;
    }
}

// Verification reads its links from the facts: they must be the scanner's.
TEST(PageFacts, LinksAreTheScannersLinks) {
    // These pages mix attribute-name case, repeated attributes, empty and unquoted values,
    // raw-text elements, comments, table fostering, entities, newlines inside a tag and an
    // unclosed end tag. The test fixes no expected values; it only requires the facts to agree
    // with the scanner on each page.
    const char* pages[] = {
        R"(<a href="/1">x</a><img src="/2"><link HREF="/3"><x-y src="/4" href="/5"/>)",
        R"(<a HREF="/1" href='/2' Href=/3><img src="/s" SRC="" href="/h">)",
        R"(<script>var s = '<a href="/no">';</script><style>a[href="/no2"]{}</style><a href="/yes">)",
        R"(<!-- <a href="/comment"> --><table><a href="/fostered"></a></table><title><a href=/t>)",
        R"(<a href="/a?x=1&amp;y=2&#x2F;&#47;&sol;"><a href>x<a href="">y<a src=>)",
        "<a\nhref\n=\n\"/nl\"\n><script>x</script",
    };
    for (const char* html : pages)
        EXPECT_EQ(links_of(read_page_facts(html)), scan_start_tag_links(html)) << html;
}

// Each case lists its anchors in document order and checks href, gathered text, noscript placement
// and rel. Text is entity-decoded, takes text from nested elements, leaves out script and comment
// content, and has its whitespace runs collapsed and trimmed, so "Tom &amp; <b>Jerry</b>  here"
// gives "Tom & Jerry here".
TEST(PageFacts, Anchors) {
    // in_noscript and rel have defaults, so most cases list only href and text.
    struct Expected {
        QString href;
        QString text;
        bool in_noscript = false;
        QString rel = {};
    };
    const std::pair<const char*, std::vector<Expected>> cases[] = {
        {R"(<a href="/a" rel="UGC, nofollow">Tom &amp; <b>Jerry</b>  here</a>)",
         {{"/a", "Tom & Jerry here", false, "UGC, nofollow"}}},
        // An image's alt, else the title; an area reads its title.
        {R"(<a href=/i><img alt=" "><img alt=" Logo "></a><a href=/t title="T">  </a>)"
         R"(<map><area href=/m title="Map" alt="alt"></map>)",
         {{"/i", "Logo"}, {"/t", "T"}, {"/m", "Map"}}},
        // A new <a> closes the open one; no href, no link; href="" is one.
        {R"(<a href=/1>one<a>none<a href="">two</a>after)", {{"/1", "one"}, {"", "two"}}},
        // Closing an element that holds the anchor closes the anchor.
        {R"(<noscript><a href=/n>in</noscript>out</a>)", {{"/n", "in", true}}},
        {R"(<a href=/x>a<span>b</span><script>s</script><!--c-->d</a>)", {{"/x", "abd"}}},
        {"<a href=/u>open to the end", {{"/u", "open to the end"}}},
        {"<a href=/r>\xE2\x80\x83spaced&nbsp;out\t</a>", {{"/r", "spaced out"}}},
    };
    for (const auto& [html, anchors] : cases) {
        const PageFacts f = read_page_facts(html);
        // The size check is an ASSERT so that the indexing below never runs past the anchors
        // actually found.
        ASSERT_EQ(f.anchors.size(), anchors.size()) << html;
        for (size_t i = 0; i < anchors.size(); ++i) {
            const PageFacts::Anchor& a = f.anchors[i];
            EXPECT_EQ(f.text(a.href), anchors[i].href) << html;
            // text_of gives a FactText for the anchor's gathered text, which f.text then turns
            // into a QString.
            EXPECT_EQ(f.text(f.text_of(a)), anchors[i].text) << html;
            EXPECT_EQ(a.in_noscript, anchors[i].in_noscript) << html;
            EXPECT_EQ(f.text(f.rel_of(a)), anchors[i].rel) << html;
        }
    }
    // rel_tokens lowercases the rel value and splits it on commas and whitespace, so "UGC,
    // nofollow  sponsored" gives three tokens and no empty one from the double space.
    const PageFacts f = read_page_facts(R"(<a href=/x rel="UGC, nofollow  sponsored">)");
    EXPECT_EQ(f.rel_tokens(f.anchors[0]), QStringList({"ugc", "nofollow", "sponsored"}));
}

// Only the first title and the first base count, and the title is entity-decoded, stripped of
// markup and trimmed. A link counts as canonical when "canonical" is one of its rel tokens, in any
// case, so "canonicals" does not. The robots meta matches a trimmed, case-insensitive name and
// also takes googlebot. Of the two refresh metas, the value kept is the first one.
TEST(PageFacts, HeadSignals) {
    const PageFacts f = read_page_facts(
        R"(<head><title> Member &amp; <b>profile</b> </title><title>second</title>)"
        R"(<base href="/b/"><base href="/c/"><link rel="alternate canonical" href="/canon">)"
        R"(<link rel=Canonical href=/second><link rel=canonicals href=/no>)"
        R"(<meta name=" Robots " content="noindex"><meta name=googlebot content="nofollow">)"
        R"(<meta name=description content="x"><meta http-equiv=REFRESH content="0; url=/n">)"
        R"(<meta http-equiv=refresh content="5"></head>)");
    EXPECT_EQ(f.title, "Member & profile");
    EXPECT_EQ(f.base_href, "/b/");
    ASSERT_EQ(f.canonicals.size(), 2u);
    EXPECT_EQ(f.text(f.canonicals[0]), "/canon");
    ASSERT_EQ(f.robots_meta.size(), 2u);
    EXPECT_EQ(f.text(f.robots_meta[0]), "noindex");
    EXPECT_EQ(f.text(f.robots_meta[1]), "nofollow");
    EXPECT_EQ(f.refresh, "0; url=/n");
    // link and base elements never become anchors; other_links instead keeps every base and link
    // href in order, including the non-canonical "/no".
    EXPECT_TRUE(f.anchors.empty());
    QStringList others;
    for (const FactText t : f.other_links) others.append(f.text(t));
    EXPECT_EQ(others, QStringList({"/b/", "/c/", "/canon", "/second", "/no"}));
}

// visible counts characters of rendered text, as in "Hi there" giving 8. Template, title, script
// and style content add nothing, and each script element counts whether or not it has a src. A
// noscript only raises the notice when it holds visible text; whitespace, &nbsp; and an image are
// not enough. In the nested case only the trailing "z" counts as visible.
TEST(PageFacts, RenderSigns) {
    const struct {
        const char* html;
        int visible;
        int scripts;
        bool notice;
    } cases[] = {
        {"<p>Hi <b>there</b></p>", 8, 0, false},
        {"<p>a &amp; b</p><template>hidden</template><title>t</title>", 5, 0, false},
        {"<script>var a = '<p>text</p>';</script><style>p{}</style>", 0, 1, false},
        {"<noscript>Turn on scripts</noscript><script src=/a></script><script></script>", 0, 2,
         true},
        {"<noscript> &nbsp; <img src=/px></noscript>", 0, 0, false},
        {"<noscript><noscript>x</noscript>y</noscript>z", 1, 0, true},
    };
    for (const auto& c : cases) {
        const RenderSigns s = read_page_facts(c.html).signs;
        EXPECT_EQ(s.visible_chars, c.visible) << c.html;
        EXPECT_EQ(s.scripts, c.scripts) << c.html;
        EXPECT_EQ(s.noscript_notice, c.notice) << c.html;
    }
    // 2000 copies of "word " make 10000 bytes of text, yet the count comes back as 1000, so the
    // count is capped at that value.
    EXPECT_EQ(read_page_facts(QByteArray("word ").repeated(2000)).signs.visible_chars, 1000);
}

// page_facts_reads is a running count for the whole process, so the test compares a before/after
// difference; the empty page still counts as a read.
TEST(PageFacts, CountsItsReads) {
    const int before = page_facts_reads();
    read_page_facts("<p>x</p>");
    read_page_facts("");
    EXPECT_EQ(page_facts_reads() - before, 2);
}
