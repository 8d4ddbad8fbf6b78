// The SEO package and the outreach e-mail: the tabs generate on the UI
// thread, so each must stay well inside a frame (< 5 ms), also with 10 KB in
// every field.
#include <benchmark/benchmark.h>

#include "core/models.h"
#include "generators/outreach.h"
#include "generators/seo_engine.h"

using namespace quorvik;

namespace {

const QDateTime NOW(QDate(2025, 3, 9), QTime(7, 5, 42));

// `unit` repeated to 10,000 bytes.
std::string ten_kb(const std::string& unit) {
    std::string out;
    while (out.size() < 10000) out += unit;
    out.resize(10000);
    return out;
}

// Every string of the brand profile 10 KB long; URLs deep in path levels.
Json long_profile() {
    Json profile = PROFILE_DEFAULTS;
    for (auto it = profile.begin(); it != profile.end(); ++it) {
        if (!it->is_string() || it.key() == "active_template") continue;
        const bool url = it.key().size() > 4 && it.key().ends_with("_url");
        *it = url ? "https://brand.test" + ten_kb("/a-level") : ten_kb("Brand words ");
    }
    profile["same_as_links"] = ten_kb("https://social.test/a\n");
    return profile;
}

}  // namespace

static void BM_GenerateSeoPackage(benchmark::State& state) {
    Json profile = PROFILE_DEFAULTS;
    profile["site_name"] = "Café Łódź 東京";
    profile["site_url"] = "https://brand.test/";
    profile["same_as_links"] = "https://social.test/a\nhttps://social.test/b";
    std::string excerpt = ten_kb("Secure tooling for teams, built to last. ");
    std::string faq;
    for (int i = 0; i < 200; ++i) {
        faq += "Question number " + std::to_string(i) + " about the platform? | Answer " +
               std::to_string(i) + " with | a bar and some detail.\n";
    }
    const Json input = Json{{"page_type", "Blog Post"},
                            {"primary_keyword", "best crypto trading platform"},
                            {"secondary_keywords", "a, b, c\nd"},
                            {"page_url", "https://brand.test/blog/my-first-post?utm=1"},
                            {"publish_date", ""},
                            {"excerpt", excerpt},
                            {"faq_text", faq}};
    for (auto _ : state) {
        Json package = seo::generate_seo_package(profile, input, NOW);
        benchmark::DoNotOptimize(package);
    }
}
BENCHMARK(BM_GenerateSeoPackage)->Unit(benchmark::kMillisecond);

// 10 KB in every brand value and page input, for every page type; the page
// URL has 1,250 path levels. An empty page URL lets the brand's URL stand in.
static void BM_SeoPackageTenKbEveryField(benchmark::State& state) {
    static const char* const types[] = {"Homepage",          "Blog Post", "Product/Landing Page",
                                        "Financial Product", "About Us",  "Directory Listing"};
    const Json profile = long_profile();
    Json input = Json{{"page_type", types[state.range(0) % 6]},
                      {"primary_keyword", ten_kb("best crypto platform ")},
                      {"secondary_keywords", ten_kb("a keyword, ")},
                      {"page_url", state.range(0) < 6 ? "https://brand.test" + ten_kb("/my-page")
                                                      : std::string()},
                      {"publish_date", ten_kb("2025-03-09")},
                      {"excerpt", ten_kb("Secure tooling for teams, built to last. ")},
                      {"faq_text", ten_kb("Question? | Answer with | a bar.\n")}};
    for (auto _ : state) {
        Json package = seo::generate_seo_package(profile, input, NOW);
        benchmark::DoNotOptimize(package);
    }
}
BENCHMARK(BM_SeoPackageTenKbEveryField)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

// Each kind of outreach e-mail with 10 KB in every brand value, site field
// and form value.
static void BM_OutreachTenKbEveryField(benchmark::State& state) {
    const Json profile = long_profile();
    BacklinkSite site;
    for (std::string* field :
         {&site.name, &site.platform_type, &site.anchor_text, &site.extra_link_1_label,
          &site.extra_link_1_anchor, &site.extra_link_2_label, &site.extra_link_2_anchor,
          &site.notes, &site.tags, &site.username, &site.email}) {
        *field = ten_kb("Site words ");
    }
    for (std::string* field :
         {&site.signup_url, &site.profile_url, &site.target_url, &site.extra_link_1_url,
          &site.extra_link_2_url, &site.backlink_url}) {
        *field = "https://site.test" + ten_kb("/level");
    }
    Json context = Json::object();
    for (const char* key : {"recipient_name", "recipient_role", "angle", "call_to_action"})
        context[key] = ten_kb("Context words ");
    for (const char* key : {"target_page_url", "broken_link_url"})
        context[key] = "https://target.test" + ten_kb("/level");
    const QString kind = outreach::OUTREACH_TYPES.at(int(state.range(0)));
    for (auto _ : state) {
        outreach::OutreachEmail email =
            outreach::generate_outreach_email(profile, site, kind, context);
        benchmark::DoNotOptimize(email);
    }
}
BENCHMARK(BM_OutreachTenKbEveryField)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
