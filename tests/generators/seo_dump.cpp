// Prints SEO packages for checks outside C++.
//   seo_dump golden   the package of the built-in template, pinned by the clock
//   seo_dump jsonld   a list of {label, base, title, meta_description,
//                     schema_json} over hard inputs and every page type
#include <QCoreApplication>
#include <cstdio>
#include <cstring>

#include "core/models.h"
#include "core/templates.h"
#include "generators/seo_engine.h"

using namespace quorvik;

namespace {

// A fixed moment, so the time-dependent fields in the dumped packages come out the same on every
// run and can be compared with stored output.
const QDateTime NOW(QDate(2025, 3, 9), QTime(7, 5, 42));

// Starts from PROFILE_DEFAULTS and lets each key of the "Default" template's "profile" object
// overwrite the default of the same name; keys the template lacks keep their defaults.
// active_template is set after the merge, so it reads "Default" whatever the template holds.
Json template_brand() {
    Json p = PROFILE_DEFAULTS;
    const Json tmpl = get_template("Default");
    for (const auto& [key, value] : tmpl["profile"].items()) p[key] = value;
    p["active_template"] = "Default";
    return p;
}

Json golden() {
    // The template's own page inputs, with only the page type overridden, so the golden package
    // covers the blog-post schema node.
    Json input = get_template("Default")["seo"];
    input["page_type"] = "Blog Post";
    return seo::generate_seo_package(template_brand(), input, NOW);
}

// Concatenates piece n times, so repeat("ab", 3) gives "ababab"; for n of zero or less the loop
// never runs and the result is empty.
std::string repeat(const char* piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

// Crosses every input below with every entry of PAGE_TYPE_OPTIONS, so the output has one record
// per pair; each record keeps only the label, the base site URL and the three generated fields an
// outside checker reads.
Json jsonld_cases() {
    struct Input {
        const char* label;
        std::string site_url;
        std::string brand;
        std::string keyword;
        std::string page_url;
        std::string excerpt;
        std::string faq;
    };
    // The inputs cover a site URL with a trailing slash, long emoji runs, a non-ASCII host with a
    // path, query and fragment, the case labelled "combining", empty site and page URLs, text
    // holding script-closing markup, and a site URL with no scheme.
    const Input inputs[] = {
        {"plain", "https://brand.test/", "Acme", "seo tools", "https://brand.test/blog/post", "",
         "Q | A"},
        {"emoji", "https://brand.test", repeat("😀", 40), repeat("🚀🧪", 30), "",
         repeat("👍🏽", 120), "😀? | 😀!"},
        {"cjk", "https://例え.jp/", "東京ブランド株式会社", repeat("検索エンジン最適化", 12),
         "https://例え.jp/ブログ/記事-一?utm=1#上", repeat("日本語の説明文。", 40), ""},
        {"combining", "https://brand.test", repeat("e\xcc\x81", 30),
         repeat("a\xcc\x8a\xcc\x81 ", 40), "https://brand.test/caf\xc3\xa9-menu",
         repeat("o\xcc\x88\xcc\x81", 100), "Why? | Because."},
        {"empty urls", "", "Acme", "kw", "", "", ""},
        {"script text", "https://brand.test", "A</script><b>", "</script>", "", "<!-- x -->", ""},
        {"no host", "brand.test", "Acme", "kw", "", "", ""},
    };
    Json out = Json::array();
    for (const Input& in : inputs) {
        for (const auto& type : PAGE_TYPE_OPTIONS) {
            // A fresh profile on each pass, so one case's site URL and name cannot carry into the
            // next.
            Json profile = template_brand();
            profile["site_url"] = in.site_url;
            profile["site_name"] = in.brand;
            // Two links on separate lines, so the organization node gets a sameAs list in every
            // case.
            profile["same_as_links"] = "https://social.test/acme\nhttps://social.test/b";
            Json input = Json{{"page_type", type},
                              {"primary_keyword", in.keyword},
                              {"secondary_keywords", "one, two"},
                              {"page_url", in.page_url},
                              {"excerpt", in.excerpt},
                              {"faq_text", in.faq}};
            const Json pkg = seo::generate_seo_package(profile, input, NOW);
            // Labels read as "plain / Blog Post": the input label, a slash, then the page type.
            out.push_back(Json{{"label", std::string(in.label) + " / " + type},
                               {"base", in.site_url},
                               {"title", pkg["title"]},
                               {"meta_description", pkg["meta_description"]},
                               {"schema_json", pkg["schema_json"]}});
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Exactly one argument selects a mode; any other count, or an unknown word, falls through to
    // the usage line and exit code 2.
    if (argc == 2 && std::strcmp(argv[1], "golden") == 0) {
        std::fputs(dump_file_form(golden()).c_str(), stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "jsonld") == 0) {
        std::fputs(dump_file_form(jsonld_cases()).c_str(), stdout);
        return 0;
    }
    std::fprintf(stderr, "usage: %s golden|jsonld\n", argv[0]);
    return 2;
}
