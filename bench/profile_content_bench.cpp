// One profile content generation: the worst case meets 32 known signatures
// before it settles on the last attempt; the common case accepts the first.
#include <benchmark/benchmark.h>

#include "generators/profile_content.h"

using namespace quorvik::profile_content;

namespace {

// Short inputs, none longer than a couple of hundred characters.
Inputs bench_inputs() {
    Inputs in;
    in.platform_name = "LinkedIn Company Page";
    in.platform_type = "Social Network";
    in.brand_name = "Tallow Bay";
    in.founder_name = "Mara Quill";
    in.website_url = "https://tallow.example";
    in.company_description =
        "Tallow Bay builds search visibility for coastal hospitality businesses. We audit, "
        "plan and publish, and we report what moved.";
    in.site_name = "Tallow Bay";
    in.source_url = in.website_url;
    in.primary_keyword = "lead generation";
    in.secondary_keywords = "seo audits; local seo, content strategy, link building";
    in.variation = "Low";
    return in;
}

// 10 KB in every field.
Inputs ten_kb_inputs() {
    // 'Brand words, ' is 13 characters, so 770 copies make 10,010, cut to 10,000; the URL's
    // 22-character base plus 9,978 characters of '/level' repeats also makes 10,000.
    const QString words = QString("Brand words, ").repeated(770).left(10000);
    const QString url = "https://tallow.example" + QString("/level").repeated(1700).left(9978);
    Inputs in;
    in.platform_name = words;
    in.platform_type = words;
    in.brand_name = words;
    in.founder_name = words;
    in.website_url = url;
    in.company_description = words;
    in.site_name = words;
    in.source_url = url;
    in.primary_keyword = words;
    in.secondary_keywords = words;
    in.char_limit_text = "100000";
    in.variation = "Low";
    return in;
}

// Fills known with the signatures of attempts 1 to MAX_ATTEMPTS, then times a call for attempt
// MAX_ATTEMPTS + 1; the run is marked as an error unless that call adds no signature and reports
// attempt MAX_ATTEMPTS - 1.
template <Inputs (*inputs_of)()>
void BM_GenerationWith32Collisions(benchmark::State& state) {
    const Inputs in = inputs_of();
    QSet<QString> known;
    // Each call is given the set as filled by the calls before it.
    for (int g = 1; g <= MAX_ATTEMPTS; ++g) known.insert(generate(in, known, g, 0).signature);
    for (auto _ : state) {
        Generation out = generate(in, known, MAX_ATTEMPTS + 1, 0);
        if (out.signature_added || out.attempt != MAX_ATTEMPTS - 1)
            state.SkipWithError("expected every attempt to collide");
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK_TEMPLATE(BM_GenerationWith32Collisions, bench_inputs)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_GenerationWith32Collisions, ten_kb_inputs)->Unit(benchmark::kMillisecond);

// The common case: nothing known yet and attempt 1.
template <Inputs (*inputs_of)()>
void BM_GenerationFirstAttempt(benchmark::State& state) {
    const Inputs in = inputs_of();
    const QSet<QString> known;
    // Only generation is timed; the inputs are built once before the loop.
    for (auto _ : state) benchmark::DoNotOptimize(generate(in, known, 1, 0));
}
BENCHMARK_TEMPLATE(BM_GenerationFirstAttempt, bench_inputs)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_GenerationFirstAttempt, ten_kb_inputs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
