// One SEO package from a long excerpt and a long FAQ: the tab generates on
// the UI thread, so this must stay well inside a frame (< 5 ms).
#include <benchmark/benchmark.h>

#include "core/models.h"
#include "generators/seo_engine.h"

using namespace quorvik;

static void BM_GenerateSeoPackage(benchmark::State& state) {
    Json profile = PROFILE_DEFAULTS;
    profile["site_name"] = "Café Łódź 東京";
    profile["site_url"] = "https://brand.test/";
    profile["same_as_links"] = "https://social.test/a\nhttps://social.test/b";
    std::string excerpt;
    while (excerpt.size() < 10000) excerpt += "Secure tooling for teams, built to last. ";
    excerpt.resize(10000);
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
    const QDateTime now(QDate(2025, 3, 9), QTime(7, 5, 42));
    for (auto _ : state) {
        Json package = seo::generate_seo_package(profile, input, now);
        benchmark::DoNotOptimize(package);
    }
}
BENCHMARK(BM_GenerateSeoPackage)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
