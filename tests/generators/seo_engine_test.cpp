/*
 * Tests the SEO package generator through its parts: title and meta builders, FAQ and keyword
 * parsing, schema graph identifiers, breadcrumbs, internal links, the node chosen per page type,
 * the ASCII-only schema_json text, and saving a package to disk. brand builds a profile by hand
 * with an optional site URL, template_brand builds one from the "Default" template, and page gives
 * a blog-post input that extra keys overwrite. node_of_type finds a graph node by its @type for
 * checks that should not depend on node positions. Every package is generated with the fixed NOW,
 * so dates and export file names are predictable, and the golden test compares against the same
 * file form that seo_dump golden prints.
 */
#include "generators/seo_engine.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include "core/exports.h"
#include "core/models.h"
#include "core/templates.h"
#include "support/temp_dirs.h"

using namespace quorvik;
using namespace quorvik::seo;

namespace {

// The export test expects this moment, down to the second, inside the saved file's name.
const QDateTime NOW(QDate(2025, 3, 9), QTime(7, 5, 42));

// The default argument lets tests pass "" or a trailing-slash URL to check how identifiers and
// fallbacks are derived from the site URL.
Json brand(const std::string& site_url = "https://brand.test") {
    Json p = PROFILE_DEFAULTS;
    p["site_name"] = "Acme";
    p["site_url"] = site_url;
    p["logo_url"] = "https://brand.test/logo.png";
    p["founding_year"] = "2020";
    p["founder_name"] = "Ada Lovelace";
    p["company_description"] = "Tools for teams.";
    p["active_template"] = "Default";
    return p;
}

// The profile and page inputs an installation gets from the built-in template.
Json template_brand() {
    Json p = PROFILE_DEFAULTS;
    const Json tmpl = get_template("Default");
    // Template keys overwrite defaults one by one, so a default the template does not mention
    // survives the merge.
    for (const auto& [key, value] : tmpl["profile"].items()) p[key] = value;
    p["active_template"] = "Default";
    return p;
}

// Keys in extra replace or add to the base input; page({{"page_type", "Homepage"}}) keeps "seo
// tools" as the keyword and changes only the type.
Json page(const Json& extra = Json::object()) {
    Json in = Json{{"page_type", "Blog Post"}, {"primary_keyword", "seo tools"}};
    for (const auto& [key, value] : extra.items()) in[key] = value;
    return in;
}

// Returns the first node whose @type matches. When none matches it records a non-fatal failure and
// returns a function-level static null value, which outlives the call, so the returned reference
// never points at a temporary.
const Json& node_of_type(const Json& package, const std::string& type) {
    for (const Json& node : package["schema"]["@graph"]) {
        if (node["@type"] == type) return node;
    }
    static const Json none;
    ADD_FAILURE() << "no node of type " << type;
    return none;
}

QString q(const Json& value) {
    return qs(value.get<std::string>());
}

}  // namespace

// Traced cases: k66 is 66 code points, and with " | B" the title reaches 70, over the limit of 60,
// so 57 code points plus "..." give exactly 60. In the second case the cut at 57 ends on the blank
// after the 56 a's; the blank is dropped, leaving 59. k56 plus " | B" is exactly 60 and stays
// whole. Sixty-six emoji are counted as 66, not as 132 UTF-16 units.
TEST(SeoTitle, TruncatesAtSixtyCodePoints) {
    const QString k66 = QString(30, 'k') + " " + QString(35, 'x');  // a blank at index 30
    const QString k56 = QString(56, 'k');                           // fills to exactly 60
    struct Case {
        QString keyword;
        const char* page_type;
        QString expected;
    } cases[] = {
        // "{keyword} | B" fills to 70: the first 57 code points and "...".
        {k66, "Product/Landing Page", k66.left(57) + "..."},
        // A blank at the cut is dropped before "...".
        {QString(56, 'a') + " " + QString(9, 'b'), "Financial Product", QString(56, 'a') + "..."},
        {k56, "Product/Landing Page", k56 + " | B"},
        // Emoji count one each and are never split.
        {QString::fromUtf8("😀").repeated(66), "Unlisted",
         QString::fromUtf8("😀").repeated(57) + "..."},
    };
    for (const auto& c : cases) {
        const QString title = build_title(c.keyword, "B", c.page_type);
        EXPECT_EQ(title, c.expected);
        EXPECT_LE(text::char_count(title), TITLE_LIMIT);
    }
    // Homepage, Blog Post, About Us and Directory Listing each have their own pattern; the
    // Unlisted and product cases above use the plain "{keyword} | {brand}" form.
    EXPECT_EQ(build_title("kw", "B", "Homepage"), "B | Official Website");
    EXPECT_EQ(build_title("kw", "B", "Blog Post"), "kw Guide | B");
    EXPECT_EQ(build_title("kw", "B", "About Us"), "About B | Our Story & Mission");
    EXPECT_EQ(build_title("kw", "B", "Directory Listing"), "kw Directory Listing | B");
    // One pass: a brand that looks like a marker stays literal.
    EXPECT_EQ(build_title("kw", "{keyword}", "Unlisted"), "kw | {keyword}");
}

// The 200-code-point excerpt is cut to a 155 budget: 152 code points plus "...". The 152nd is the
// blank, which is dropped, giving 151 'e' and "..." for 154. In the next check the first 152 are
// all 'e', so the result is exactly 155.
TEST(SeoMeta, ExcerptWinsForEveryPageTypeAndIsCutAt155) {
    const QString excerpt = QString(151, 'e') + " " + QString(48, 'f');  // 200 code points
    for (const auto& type : PAGE_TYPE_OPTIONS) {
        const QString meta = build_meta("kw", "B", excerpt, qs(type));
        EXPECT_EQ(meta, QString(151, 'e') + "...") << type;
    }
    EXPECT_EQ(build_meta("kw", "B", QString(152, 'e') + "x" + QString(47, 'f'), "Homepage"),
              QString(152, 'e') + "...");
    // An excerpt of only whitespace counts as empty, so the page type's own sentence is used
    // instead; Homepage has a different sentence from Unlisted.
    EXPECT_EQ(build_meta("kw", "B", "  \n ", "Unlisted"), "Discover kw with B.");
    EXPECT_EQ(build_meta("kw", "B", "", "Homepage"),
              QString::fromUtf8("Explore B — trusted expertise, transparent operations, and "
                                "solutions built for real results."));
}

// Tabs, line feeds and carriage-return pairs collapse to single blanks and the ends are trimmed,
// in the title, the meta description and the primary_keyword echoed back in the package.
TEST(SeoPackage, WhiteSpaceRunsCollapseInTitleAndMeta) {
    Json p = brand();
    p["site_name"] = "Acme\t\tCo";
    const Json pkg = generate_seo_package(p,
                                          page({{"primary_keyword", "  seo \n\n tools "},
                                                {"page_type", "Product/Landing Page"},
                                                {"excerpt", "Fast\t\tand\r\n  simple."}}),
                                          NOW);
    EXPECT_EQ(pkg["title"], "seo tools | Acme Co");
    EXPECT_EQ(pkg["meta_description"], "Fast and simple.");
    EXPECT_EQ(pkg["primary_keyword"], "seo tools");
}

// Lines split at "\r\n", "\r" and "\n". Only the first bar separates question from answer, so "Q |
// A | B" keeps "A | B" as its answer. " | only answer" has an empty question and "Question only |
// " an empty answer, so both are dropped. "Two\t  words?|  yes  " is cleaned to "Two words?" and
// "yes". Input where no line survives gives the two default entries built from keyword and brand.
TEST(SeoFaq, ParsesLinesAndFallsBackToTwoDefaults) {
    const Json defaults = parse_faq_text("no bar here\n\n", "kw", "Acme");
    ASSERT_EQ(defaults.size(), 2u);
    EXPECT_EQ(defaults[0]["question"], "What makes kw important?");
    EXPECT_EQ(defaults[0]["answer"],
              "Acme positions kw around trust, user clarity, and measurable business outcomes.");
    EXPECT_EQ(defaults[1]["question"], "How should visitors evaluate kw?");

    const Json items = parse_faq_text(
        "Q | A | B\r\n | only answer\rQuestion only |  \nTwo\t  words?|  yes  ", "kw", "Acme");
    const Json expected = Json::array({Json{{"question", "Q"}, {"answer", "A | B"}},
                                       Json{{"question", "Two words?"}, {"answer", "yes"}}});
    EXPECT_EQ(items, expected);
}

// Commas and line breaks both split; blank pieces are dropped but repeats are kept. With no
// secondary keywords the package holds an empty array, and the BlogPosting keywords list the
// primary keyword first, then the secondary ones in order.
TEST(SeoKeywords, SplitAtCommasAndLineBreaks) {
    EXPECT_EQ(split_keywords("a, b,,\nc"), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(split_keywords("x, x ,\n\n"), (QStringList{"x", "x"}));
    EXPECT_TRUE(split_keywords("").isEmpty());
    const Json pkg = generate_seo_package(brand(), page(), NOW);
    EXPECT_EQ(pkg["secondary_keywords"], Json::array());
    EXPECT_EQ(node_of_type(pkg, "BlogPosting")["keywords"], Json::array({"seo tools"}));
    const Json with = generate_seo_package(brand(), page({{"secondary_keywords", "a,\nb"}}), NOW);
    EXPECT_EQ(node_of_type(with, "BlogPosting")["keywords"], Json::array({"seo tools", "a", "b"}));
}

// With no page URL, the organization and website identifiers use the site URL without its trailing
// slash, while the organization's url and the WebPage identifier keep the slash. The search target
// is built from the trimmed base too.
TEST(SeoIds, TrailingSlashAndEmptyUrls) {
    const Json pkg = generate_seo_package(brand("https://brand.test/"), page(), NOW);
    const Json& graph = pkg["schema"]["@graph"];
    EXPECT_EQ(graph[0]["@id"], "https://brand.test#organization");
    EXPECT_EQ(graph[0]["url"], "https://brand.test/");
    EXPECT_EQ(graph[1]["@id"], "https://brand.test#website");
    EXPECT_EQ(graph[1]["potentialAction"]["target"],
              "https://brand.test/search?q={search_term_string}");
    EXPECT_EQ(graph[2]["@id"], "https://brand.test/#webpage");
    EXPECT_EQ(graph[2]["isPartOf"], (Json{{"@id", "https://brand.test#website"}}));

    // With an empty site URL and no page URL, the identifiers shrink to bare fragments and the
    // graph has five nodes; no BreadcrumbList appears, since there is no address to derive a trail
    // from.
    const Json bare = generate_seo_package(brand(""), page(), NOW);
    const Json& nodes = bare["schema"]["@graph"];
    ASSERT_EQ(nodes.size(), 5u);
    std::vector<std::string> types;
    for (const Json& n : nodes) types.push_back(n["@type"]);
    EXPECT_EQ(types, (std::vector<std::string>{"Organization", "WebSite", "WebPage", "BlogPosting",
                                               "FAQPage"}));
    EXPECT_EQ(nodes[0]["@id"], "#organization");
    EXPECT_EQ(nodes[1]["@id"], "#website");
    EXPECT_EQ(nodes[2]["@id"], "#webpage");
    EXPECT_EQ(nodes[3]["mainEntityOfPage"], (Json{{"@id", "#webpage"}}));
    // Only the three main nodes carry an identifier.
    for (size_t i = 3; i < nodes.size(); ++i) EXPECT_FALSE(nodes[i].contains("@id"));
}

// Home is scheme plus host with no trailing slash. Each path segment adds a level whose address is
// the prefix up to that segment; empty segments from doubled or trailing slashes are skipped.
// Names turn hyphens into blanks and capitalise the first letter of each word, including a letter
// after an apostrophe or a digit, as in "What'S New" and "2Nd Step".
TEST(SeoBreadcrumbs, LevelsAndNames) {
    struct Case {
        const char* url;
        std::vector<std::pair<const char*, const char*>> items;  // name, address
    } cases[] = {
        {"https://b.test", {{"Home", "https://b.test"}}},
        {"https://b.test/", {{"Home", "https://b.test"}}},
        {"https://b.test/blog/my-first-post",
         {{"Home", "https://b.test"},
          {"Blog", "https://b.test/blog"},
          {"My First Post", "https://b.test/blog/my-first-post"}}},
        {"http://b.test//what's-new/2nd-step/",
         {{"Home", "http://b.test"},
          {"What'S New", "http://b.test/what's-new"},
          {"2Nd Step", "http://b.test/what's-new/2nd-step"}}},
        // Query and fragment are not levels.
        {"https://b.test/blog/post?utm=1&x=a/b#top",
         {{"Home", "https://b.test"},
          {"Blog", "https://b.test/blog"},
          {"Post", "https://b.test/blog/post"}}},
        {"https://b.test?ref=x/y", {{"Home", "https://b.test"}}},
        {"https://b.test#a/b", {{"Home", "https://b.test"}}},
    };
    for (const auto& c : cases) {
        PageContext ctx;
        ctx.page_url = c.url;
        const auto crumbs = build_breadcrumbs(ctx);
        ASSERT_TRUE(crumbs.has_value()) << c.url;
        EXPECT_EQ((*crumbs)["@type"], "BreadcrumbList");
        const Json& items = (*crumbs)["itemListElement"];
        ASSERT_EQ(items.size(), c.items.size()) << c.url;
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i], (Json{{"@type", "ListItem"},
                                      {"position", static_cast<int>(i) + 1},
                                      {"name", c.items[i].first},
                                      {"item", c.items[i].second}}))
                << c.url;
        }
    }
    // A URL without a scheme and host gives no trail at all, and neither does an empty context.
    PageContext no_host;
    no_host.page_url = "brand.test/blog";
    EXPECT_FALSE(build_breadcrumbs(no_host).has_value());
    EXPECT_FALSE(build_breadcrumbs(PageContext{}).has_value());
}

// Only the first 20 path levels get an item, so a very deep or very long page
// URL still gives a small trail.
TEST(SeoBreadcrumbs, FirstTwentyLevels) {
    const struct {
        int levels;
        size_t items;
    } cases[] = {{19, 20}, {20, 21}, {21, 21}, {50000, 21}};
    for (const auto& c : cases) {
        PageContext ctx;
        ctx.page_url = "https://b.test" + QString("/a-b").repeated(c.levels);
        const auto crumbs = build_breadcrumbs(ctx);
        ASSERT_TRUE(crumbs.has_value());
        const Json& items = (*crumbs)["itemListElement"];
        ASSERT_EQ(items.size(), c.items) << c.levels;
        EXPECT_EQ(items.back()["position"], static_cast<int>(c.items));
        EXPECT_EQ(items.back()["name"], "A B");
        // The last item's address holds kept path segments; for 50000 levels that is twenty "/a-b"
        // segments.
        const int kept = static_cast<int>(c.items) - 1;
        EXPECT_EQ(items.back()["item"], ss("https://b.test" + QString("/a-b").repeated(kept)));
    }
    // The brand site URL stands in for an empty page URL, deep or not.
    Json profile = brand();
    // A site URL 40000 segments deep still yields 21 items once it stands in for the empty page
    // URL.
    profile["site_url"] = ss("https://b.test" + QString("/x").repeated(40000));
    const Json pkg = generate_seo_package(profile, page({{"page_url", ""}}), NOW);
    EXPECT_EQ(node_of_type(pkg, "BreadcrumbList")["itemListElement"].size(), 21u);
}

// The WebPage identifier is the full page URL, query included, plus "#webpage", while the last
// breadcrumb name comes from the path alone.
TEST(SeoBreadcrumbs, PageIdKeepsItsQuery) {
    const Json pkg = generate_seo_package(
        brand(), page({{"page_url", "https://brand.test/blog/post?utm=1"}}), NOW);
    EXPECT_EQ(node_of_type(pkg, "WebPage")["@id"], "https://brand.test/blog/post?utm=1#webpage");
    EXPECT_EQ(node_of_type(pkg, "BreadcrumbList")["itemListElement"].back()["name"], "Post");
    // A page URL without a host gives no breadcrumb trail but still a package.
    const Json hostless = generate_seo_package(brand(), page({{"page_url", "brand.test/x"}}), NOW);
    // Five nodes means the breadcrumb node is left out while the rest of the graph is built.
    EXPECT_EQ(hostless["schema"]["@graph"].size(), 5u);
}

// sameAs is absent for the profile brand() builds, appears as a list split at line breaks and
// commas when the key is set, and is absent again once the key is erased.
TEST(SeoOrganization, SameAsOnlyWhenGiven) {
    Json p = brand();
    EXPECT_FALSE(build_organization(p).contains("sameAs"));
    p["same_as_links"] = "a\nb, c";
    EXPECT_EQ(build_organization(p)["sameAs"], Json::array({"a", "b", "c"}));
    p.erase("same_as_links");
    EXPECT_FALSE(build_organization(p).contains("sameAs"));
}

TEST(SeoSchemaJson, NonAsciiEscapedOnlyInTheText) {
    Json p = brand();
    p["site_name"] = "Café Łódź 東京 😀";
    const Json pkg = generate_seo_package(p, page({{"page_type", "Homepage"}}), NOW);
    const QString name = QString::fromUtf8("Café Łódź 東京 😀");
    EXPECT_EQ(q(pkg["title"]), name + " | Official Website");
    EXPECT_EQ(q(pkg["schema"]["@graph"][0]["name"]), name);
    EXPECT_TRUE(q(pkg["meta_description"]).contains(QChar(0x2014)));

    const std::string text = pkg["schema_json"];
    for (unsigned char c : text) ASSERT_LT(c, 0x80);
    EXPECT_NE(text.find(R"("name": "Caf\u00e9 \u0141\u00f3d\u017a \u6771\u4eac \ud83d\ude00")"),
              std::string::npos);
    EXPECT_NE(text.find("Explore Caf\\u00e9 \\u0141\\u00f3d\\u017a \\u6771\\u4eac \\ud83d\\ude00 "
                        "\\u2014 trusted"),
              std::string::npos);
    EXPECT_EQ(Json::parse(text), pkg["schema"]);
    EXPECT_NE(text.back(), '\n');
}

TEST(SeoSchemaJson, CannotCloseTheScriptElement) {
    const Json pkg = generate_seo_package(
        brand(), page({{"excerpt", "</script><script>alert(1)</script>"}}), NOW);
    EXPECT_EQ(pkg["meta_description"], "</script><script>alert(1)</script>");
    const std::string text = pkg["schema_json"];
    EXPECT_EQ(text.find('<'), std::string::npos);
    EXPECT_NE(text.find(R"(\u003c/script>\u003cscript>)"), std::string::npos);
    EXPECT_EQ(Json::parse(text), pkg["schema"]);
}

TEST(SeoInternalLinks, GenericLinksByPageType) {
    for (const auto& type : PAGE_TYPE_OPTIONS) {
        const Json links = build_internal_links("https://b.test///", qs(type));
        const bool pricing = type == "Financial Product" || type == "Product/Landing Page";
        ASSERT_EQ(links.size(), pricing ? 4u : 3u) << type;
        EXPECT_EQ(links[0], (Json{{"label", "About page"},
                                  {"url", "https://b.test/about"},
                                  {"reason", "Supports experience and trust signals."}}));
        EXPECT_EQ(links[2]["url"], "https://b.test/blog");
        if (pricing) {
            EXPECT_EQ(links[3]["label"], "Pricing or plans");
        }
    }
}

// The built-in template's links keep their labels and reasons for every page
// type; their placeholder address becomes the brand's own site when it has one.
TEST(SeoInternalLinks, TemplateLinksFollowTheBrandSite) {
    const Json tmpl_links = get_template("Default")["internal_links"];
    const std::string placeholder = PLACEHOLDER_SITE_URL;
    struct Case {
        std::string site_url;
        std::string expected_base;
    } cases[] = {{"https://brand.test/", "https://brand.test"},
                 {"https://brand.test/shop", "https://brand.test/shop"},
                 {"", placeholder},
                 {"   ", placeholder},
                 {placeholder, placeholder}};
    for (const auto& c : cases) {
        for (const char* type : {"Financial Product", "Product/Landing Page", "Homepage"}) {
            Json p = brand(c.site_url);
            const Json links = build_internal_links_from_profile(p, type);
            ASSERT_EQ(links.size(), tmpl_links.size());
            for (size_t i = 0; i < links.size(); ++i) {
                EXPECT_EQ(links[i]["label"], tmpl_links[i]["label"]);
                EXPECT_EQ(links[i]["reason"], tmpl_links[i]["reason"]);
                const std::string path =
                    tmpl_links[i]["url"].get<std::string>().substr(placeholder.size());
                EXPECT_EQ(links[i]["url"], c.expected_base + path) << c.site_url;
            }
        }
    }
    // A profile naming an unknown template falls back to the generic links, whose first entry is
    // the about page under the brand's site.
    Json unknown = brand();
    unknown["active_template"] = "No Such Template";
    EXPECT_EQ(build_internal_links_from_profile(unknown, "Homepage")[0]["url"],
              "https://brand.test/about");
}

// The node at graph index 3 depends on the page type, and its keys are compared as a sequence, so
// the order in which fields are added is part of what is checked. "Landing" is not one of the
// named types and gets the WebPage node.
TEST(SeoTypeSchema, NodePerPageType) {
    struct Case {
        const char* page_type;
        const char* type;
        std::vector<std::string> keys;
    } cases[] = {
        {"Blog Post",
         "BlogPosting",
         {"@type", "headline", "description", "datePublished", "dateModified", "author",
          "publisher", "mainEntityOfPage", "keywords"}},
        {"Financial Product",
         "FinancialProduct",
         {"@type", "name", "description", "provider", "url", "offers"}},
        {"Product/Landing Page",
         "Service",
         {"@type", "name", "description", "provider", "url", "serviceType", "areaServed"}},
        {"About Us", "AboutPage", {"@type", "name", "description", "url", "mainEntity"}},
        {"Directory Listing",
         "CollectionPage",
         {"@type", "name", "description", "url", "mainEntity"}},
        {"Homepage", "WebPage", {"@type", "name", "description", "url", "mainContentOfPage"}},
        {"Landing", "WebPage", {"@type", "name", "description", "url", "mainContentOfPage"}},
    };
    for (const auto& c : cases) {
        const Json pkg = generate_seo_package(brand(), page({{"page_type", c.page_type}}), NOW);
        const Json& node = pkg["schema"]["@graph"][3];
        std::vector<std::string> keys;
        for (auto it = node.begin(); it != node.end(); ++it) keys.push_back(it.key());
        EXPECT_EQ(node["@type"], c.type) << c.page_type;
        EXPECT_EQ(keys, c.keys) << c.page_type;
    }
    const Json fin = generate_seo_package(brand(), page({{"page_type", "Financial Product"}}), NOW);
    EXPECT_EQ(fin["schema"]["@graph"][3]["offers"],
              (Json{{"@type", "Offer"},
                    {"priceCurrency", "USD"},
                    {"price", "0"},
                    {"availability", "https://schema.org/InStock"}}));
    const Json dir = generate_seo_package(brand(), page({{"page_type", "Directory Listing"}}), NOW);
    EXPECT_EQ(dir["schema"]["@graph"][3]["mainEntity"]["itemListElement"][0],
              (Json{{"@type", "ListItem"},
                    {"position", 1},
                    {"name", "Acme"},
                    {"url", "https://brand.test"}}));
    // An unrecognised page type also gets the plain title, the "Discover" meta sentence and an H1
    // made from the keyword alone.
    const Json other = generate_seo_package(brand(), page({{"page_type", "Landing"}}), NOW);
    EXPECT_EQ(other["title"], "seo tools | Acme");
    EXPECT_EQ(other["meta_description"], "Discover seo tools with Acme.");
    EXPECT_EQ(other["schema"]["@graph"][3]["mainContentOfPage"].size(), 3u);
    EXPECT_EQ(other["headings"][0], "H1: seo tools");
}

// An empty input falls back to the Homepage type, and the site name serves as the keyword.
// generated_at has minute precision while dateModified is date only, and the WebPage url is the
// site URL with its slash kept. The FAQ gets its two defaults.
TEST(SeoPackage, FallbacksForEmptyInputs) {
    const Json pkg = generate_seo_package(brand("https://brand.test/"), Json::object(), NOW);
    EXPECT_EQ(pkg["page_type"], "Homepage");
    EXPECT_EQ(pkg["primary_keyword"], "Acme");
    EXPECT_EQ(pkg["generated_at"], "2025-03-09 07:05");
    EXPECT_EQ(node_of_type(pkg, "WebPage")["dateModified"], "2025-03-09");
    EXPECT_EQ(node_of_type(pkg, "WebPage")["url"], "https://brand.test/");
    EXPECT_EQ(pkg["faq_items"].size(), 2u);
    // publish_date is trimmed but otherwise kept as given, even when it is not a date.
    const Json kept = generate_seo_package(brand(), page({{"publish_date", " soon "}}), NOW);
    EXPECT_EQ(node_of_type(kept, "BlogPosting")["datePublished"], "soon");
    std::vector<std::string> keys;
    // The top-level keys are compared in order, so adding or moving a package field changes this
    // list.
    for (auto it = pkg.begin(); it != pkg.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"generated_at", "page_type", "primary_keyword",
                                              "secondary_keywords", "title", "meta_description",
                                              "headings", "internal_links", "faq_items", "schema",
                                              "schema_json"}));
}

// The package an installation gets from the built-in template, pinned by the
// clock, against the file form kept in the fixtures.
TEST(SeoPackage, GoldenFromTheBuiltInTemplate) {
    const Json seo = get_template("Default")["seo"];
    Json input = seo;
    input["page_type"] = "Blog Post";
    const Json pkg = generate_seo_package(template_brand(), input, NOW);
    // The comparison is byte for byte, so any change to the generator or to dump_file_form needs
    // the fixture rewritten, for example from the output of seo_dump golden.
    QFile file(quorvik::test::fixture_path("seo_package_default.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(dump_file_form(pkg), file.readAll().toStdString());
}

// The saved name is the page type in lower case with each run of other characters replaced by one
// underscore, then the date and time to the second: "Product/Landing Page" gives
// "product_landing_page_" followed by the stamp. A null package returns an error and an empty
// path.
TEST(SeoExport, WritesASafeFileNameOrSaysWhyNot) {
    quorvik::test::TempBase dir;
    const auto paths = StoragePaths::under(dir.base());
    const Json pkg =
        generate_seo_package(brand(), page({{"page_type", "Product/Landing Page"}}), NOW);
    const SeoExportResult ok = save_seo_package(paths, pkg, NOW);
    ASSERT_TRUE(ok.ok()) << ok.error.toStdString();
    EXPECT_EQ(QFileInfo(ok.path).absolutePath(),
              QFileInfo(paths.SEO_EXPORTS_DIR).absoluteFilePath());
    EXPECT_EQ(QFileInfo(ok.path).fileName(), "product_landing_page_20250309_070542.json");
    EXPECT_EQ(dir.read_json("data/exports/seo/product_landing_page_20250309_070542.json"), pkg);

    const SeoExportResult none = save_seo_package(paths, Json(), NOW);
    EXPECT_FALSE(none.ok());
    EXPECT_TRUE(none.path.isEmpty());
    EXPECT_EQ(none.error, "There is no SEO package to export.");

    // A file where the exports folder should be: a clear sentence, no throw.
    quorvik::test::TempBase blocked;
    // A regular file at data/exports blocks the creation of the seo folder beneath it, so saving
    // must report the failure in its result instead of throwing.
    blocked.write("data/exports", "not a folder");
    const SeoExportResult failed = save_seo_package(StoragePaths::under(blocked.base()), pkg, NOW);
    EXPECT_FALSE(failed.ok());
    EXPECT_TRUE(failed.path.isEmpty());
    EXPECT_TRUE(failed.error.startsWith("The SEO package could not be exported. Could not create"))
        << failed.error.toStdString();
}
