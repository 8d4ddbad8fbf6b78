/*
 * Tests for the profile content generator, which turns platform, brand and keyword inputs into a
 * pack of seven text sections. Each generate call takes the inputs, the set of signatures already
 * produced, a generation number and a random draw. A fingerprint of the inputs, shifted by the
 * variation setting, picks phrases and templates. A retry attempt is used whenever the resulting
 * signature is already known. Other tests cover per-section limit resolution from platform rules,
 * the user limit and custom entries, then trimming to those limits, placeholder filling, display
 * and copy texts.
 */
#include "generators/profile_content.h"

#include <gtest/gtest.h>

#include <climits>

#include "generators/text.h"
#include "support/qt_printers.h"

using namespace quorvik;
using namespace quorvik::profile_content;
using quorvik::text::char_count;

namespace {

// The worked example: Google Business Profile, brand Tallow Bay without website.
Inputs tallow_bay() {
    // Builds the example from the same records the app passes in: a platform entry, brand JSON
    // with an empty site URL and company description, and no backlink site.
    ProfilePlatform platform;
    platform.name = "Google Business Profile";
    platform.platform_type = "Business Profile";
    const Json brand = {{"site_name", "Tallow Bay"},
                        {"site_url", ""},
                        {"founder_name", "Mara Quill"},
                        {"company_description", ""}};
    // Without a backlink site the fingerprint text below shows the brand name twice.
    Inputs in = make_inputs(platform, brand, nullptr);
    in.primary_keyword = "lead generation";
    // Mixes ';' and ',' separators, and "Lead Generation" repeats the primary keyword in other
    // case, so the pool below ends with three keywords.
    in.secondary_keywords = "seo audits; local seo, Lead Generation";
    // "Low" leaves the entropy equal to the fingerprint, so the choices pinned below depend only
    // on the inputs.
    in.variation = "Low";
    return in;
}

// Keeps the example's brand and keywords and swaps only the platform, so a test can hit a limit
// rule by name; the default type matches the Google rule's type.
Inputs on_platform(const QString& name, const QString& type = "Business Profile") {
    Inputs in = tallow_bay();
    in.platform_name = name;
    in.platform_type = type;
    return in;
}

}  // namespace

TEST(ProfileContent, WorkedExampleFirstAndSecondRun) {
    const Inputs in = tallow_bay();
    // Arguments after the inputs are the known signatures, the generation number and the random
    // draw.
    const Generation first = generate(in, {}, 1, 0);
    // Fields are joined with '|'; the empty website URL leaves an empty field between the brand
    // and the repeated name.
    EXPECT_EQ(first.fingerprint_text,
              "Google Business Profile|Tallow Bay||Tallow Bay|lead generation|"
              "seo audits; local seo, Lead Generation");
    // Pinned value: any change to the fingerprint text or its hash changes every choice below.
    EXPECT_EQ(first.fingerprint, 0x3c7cb8af20ull);
    EXPECT_EQ(first.entropy, first.fingerprint);
    // The pool keeps the primary first, then secondaries in input order, and drops
    // case-insensitive repeats.
    EXPECT_EQ(first.keyword_pool, (QStringList{"lead generation", "seo audits", "local seo"}));

    const Choices& c = first.choices;
    // Both keyword picks may land on the same pool entry, as here.
    EXPECT_EQ(c.kw1, "seo audits");
    EXPECT_EQ(c.kw2, "seo audits");
    EXPECT_EQ(c.val, "accelerates sustainable growth");
    EXPECT_EQ(c.val2, c.val);
    EXPECT_EQ(c.aud, "independent operators");
    EXPECT_EQ(c.aud2, c.aud);
    EXPECT_EQ(c.trust, "proven execution frameworks");
    EXPECT_EQ(c.action, "Launch");
    EXPECT_EQ(c.conn, "trusted by");
    // With an empty company description the base description is built from the chosen keyword,
    // audience and value phrases.
    EXPECT_EQ(c.desc_base,
              "Tallow Bay specializes in seo audits for independent operators, delivering "
              "accelerates sustainable growth through clear strategy and consistent execution.");

    EXPECT_EQ(first.attempt, 0);
    // Six template indices chosen at attempt 0; the second run pins a different set at attempt 1.
    EXPECT_EQ(first.templates, (std::array<int, 6>{7, 9, 7, 1, 13, 7}));
    EXPECT_TRUE(first.signature_added);
    // "Frameworks" is the last word of the trust phrase, title-cased, and the keyword is
    // title-cased too.
    EXPECT_EQ(first.pack.headline, "Tallow Bay: Where Seo Audits Meets Frameworks");
    EXPECT_EQ(char_count(first.pack.headline), 45);
    EXPECT_EQ(first.pack.bio,
              "This Google Business Profile profile is where Tallow Bay meets its audience. We "
              "specialize in seo audits for independent operators, with an approach centered on "
              "proven execution frameworks. Founded by Mara Quill, Tallow Bay accelerates "
              "sustainable growth — consistently and on record.");
    EXPECT_EQ(first.pack.short_description,
              "Seo audits done right: Tallow Bay helps independent operators accelerates "
              "sustainable growth.");
    EXPECT_EQ(first.pack.cta, "Launch smarter with seo audits — visit  today.");
    // Tags list the brand, the platform type and the platform name, then the keyword pool.
    EXPECT_EQ(first.pack.tags,
              "Tallow Bay, Business Profile, Google Business Profile, lead generation, "
              "seo audits, local seo");
    // Only the headline, bio and short description, joined by newlines and normalized, make up the
    // signature.
    EXPECT_EQ(first.signature, _normalize_signature(first.pack.headline + "\n" + first.pack.bio +
                                                    "\n" + first.pack.short_description));
    // The display shows a header, a 70-character rule, then each section with its count against
    // the Google value (75 for the headline).
    EXPECT_TRUE(first.display_text.startsWith(
        "PLATFORM: Google Business Profile  |  SITE: Tallow Bay\n" + QString(70, '=') +
        "\nHEADLINE  [45/75 chars — Google standard]\n"
        "Tallow Bay: Where Seo Audits Meets Frameworks\n\nBIO  ["));

    // With the first signature known, attempt 0 is a repeat, so attempt 1 with other templates
    // gives a new signature.
    const Generation second = generate(in, {first.signature}, 2, 0);
    EXPECT_EQ(second.attempt, 1);
    EXPECT_EQ(second.templates, (std::array<int, 6>{0, 6, 6, 4, 10, 6}));
    EXPECT_EQ(second.pack.headline, "Tallow Bay | Seo Audits trusted by independent operators");
    EXPECT_TRUE(second.signature_added);
    EXPECT_NE(second.signature, first.signature);
}

// Generations 1 to 32 each need one more attempt than the last, since every earlier signature is
// known. The 33rd finds no free attempt: it keeps attempt 31, adds no signature and tags the bio
// with its generation number.
TEST(ProfileContent, ThirtyThirdIdenticalRunMarksTheBio) {
    const Inputs in = tallow_bay();
    QSet<QString> known;
    for (int g = 1; g <= 32; ++g) {
        const Generation run = generate(in, known, g, 0);
        // ASSERT stops at the first failure, because each later run depends on the set built so
        // far.
        ASSERT_EQ(run.attempt, g - 1);
        ASSERT_TRUE(run.signature_added);
        ASSERT_FALSE(known.contains(run.signature));
        known.insert(run.signature);
    }
    const Generation last = generate(in, known, 33, 0);
    EXPECT_EQ(last.attempt, 31);
    EXPECT_FALSE(last.signature_added);
    EXPECT_TRUE(known.contains(last.signature));
    EXPECT_TRUE(last.pack.bio.endsWith(" [v33]")) << last.pack.bio.toStdString();
    // The signature is taken before the marker.
    EXPECT_FALSE(last.signature.contains("[v33]"));
}

// Entropy is the fingerprint for exactly "Low". Every other value adds 179 times the generation
// number, so with generation 7 that is f + 1253. "High" also adds the draw: f + 1253 + 4242 = f +
// 5495. "low" and "" behave like Medium, so the match is case-sensitive.
TEST(ProfileContent, VariationDecidesTheEntropy) {
    Inputs in = tallow_bay();
    const quint64 f = 0x3c7cb8af20ull;
    struct Case {
        const char* variation;
        quint64 expected;
    } cases[] = {{"Low", f},
                 {"Medium", f + 179 * 7},
                 {"High", f + 179 * 7 + 4242},
                 {"low", f + 179 * 7},
                 {"", f + 179 * 7}};
    for (const Case& c : cases) {
        in.variation = c.variation;
        EXPECT_EQ(generate(in, {}, 7, 4242).entropy, c.expected) << c.variation;
    }
}

namespace {
// Returns 1000, 2000, … and counts calls, so a test can see whether a random value was consumed.
struct CountingSource final : RandomSource {
    int calls = 0;
    quint32 draw() override { return quint32(++calls * 1000); }
};
}  // namespace

TEST(ProfileContent, RandomDrawOnlyForHigh) {
    CountingSource source;
    // Low and Medium return 0 without drawing; High draws exactly once and returns that value.
    EXPECT_EQ(variation_draw("Low", source), 0u);
    EXPECT_EQ(variation_draw("Medium", source), 0u);
    EXPECT_EQ(source.calls, 0);
    EXPECT_EQ(variation_draw("High", source), 1000u);
    EXPECT_EQ(source.calls, 1);

    // The real source must stay below 1000000, and 200 draws must give over 150 distinct values, a
    // loose spread check.
    SecureRandomSource secure;
    QSet<quint32> seen;
    for (int i = 0; i < 200; ++i) {
        const quint32 r = secure.draw();
        ASSERT_LT(r, 1000000u);
        seen.insert(r);
    }
    EXPECT_GT(seen.size(), 150);
}

// Limit order is headline, bio, short, long, post, cta, tags, as the to_dict keys below show.
TEST(ProfileContent, PlatformLimitRules) {
    // Shared expected values: several names or types map to the same rule.
    const SectionLimits twitter = {50, 160, 160, 280, 280, 160, 100};
    const SectionLimits other = {100, 1000, 500, 2000, 2000, 200, 500};
    const SectionLimits reddit = {300, 500, 500, 40000, 40000, 300, 300};
    const SectionLimits medium = {100, 160, 160, 50000, 50000, 200, 500};
    const SectionLimits directory = {80, 1000, 500, 2000, 2000, 200, 500};
    struct Case {
        const char* name;
        const char* type;
        SectionLimits expected;
    } cases[] = {
        {"Google Business Profile", "Business Profile", GOOGLE_LIMITS},
        {"LinkedIn Company Page", "Social", {220, 2600, 2600, 2600, 3000, 220, 300}},
        {"Twitter", "Social", twitter},
        {"X.com", "Social", twitter},
        {"https://x.com/brand", "Social", twitter},
        {"Profile on x.com", "Social", twitter},
        {"Wix.com", "Website Builder", other},
        {"Netflix.com", "Streaming", other},
        {"x.community", "Social", other},
        {"Instagram", "Social", {30, 150, 150, 2200, 2200, 150, 2200}},
        {"Facebook Page", "Social", {75, 255, 255, 255, 63206, 255, 255}},
        {"Yelp", "Review", {35, 5000, 5000, 5000, 5000, 5000, 500}},
        {"YouTube Channel", "Video", {100, 5000, 5000, 5000, 5000, 5000, 500}},
        {"Pinterest", "Social", {100, 500, 500, 800, 800, 500, 500}},
        {"TikTok", "Video", {30, 80, 80, 2200, 2200, 80, 100}},
        {"Reddit", "Community", reddit},
        {"Indie Hackers", "Forum / Community", reddit},
        {"Quora", "Q&A", {100, 160, 160, 10000, 10000, 160, 200}},
        {"Medium", "Publishing", medium},
        {"Hashnode", "Developer Blog", medium},
        {"Yellow Pages", "Local Citation", directory},
        {"Crunchbase", "Business Directory", directory},
        {"Product Hunt", "Launch Platform", other},
        // The first matching rule wins.
        {"Google on Twitter", "Forum", GOOGLE_LIMITS},
        {"Quora", "Blog", {100, 160, 160, 10000, 10000, 160, 200}},
    };
    // Twitter matches "x.com" as a host or standalone word but not inside "Wix.com", "Netflix.com"
    // or "x.community". Types alone pick the community, blog and directory rules, and an unmatched
    // pair falls to the "other" values.
    for (const Case& c : cases) EXPECT_EQ(platform_limits(c.name, c.type), c.expected) << c.name;
}

// _fit resolves one section's limit from the platform limits, the parsed user limit and the custom
// limits.
TEST(ProfileContent, LimitInEffect) {
    const SectionLimits twitter = platform_limits("Twitter", "");
    const SectionLimits linkedin = platform_limits("LinkedIn", "");
    const auto limits = [](const SectionLimits& platform, const QString& chars,
                           const CustomCharLimits& custom = {}) {
        SectionLimits out;
        // Traced results: a user limit only raises a platform value. Twitter's 160 bio becomes
        // 1000, while LinkedIn's 2600 stays. A custom entry overrides both in either direction, as
        // bio 50 and 120 show.
        for (int i = 0; i < SECTION_COUNT; ++i)
            out[i] = _fit(i, platform, user_char_limit(chars), custom);
        return out;
    };
    // "300" parses to no user limit, so the platform values stand unchanged.
    EXPECT_EQ(limits(twitter, "300"), twitter);
    EXPECT_EQ(limits(twitter, "1000"), (SectionLimits{1000, 1000, 1000, 1000, 1000, 1000, 1000}));
    EXPECT_EQ(limits(linkedin, "300"), linkedin);
    EXPECT_EQ(limits(linkedin, " 1000 "),
              (SectionLimits{1000, 2600, 2600, 2600, 3000, 1000, 1000}));
    EXPECT_EQ(limits(linkedin, "1000", {{"bio", 50}}),
              (SectionLimits{1000, 50, 2600, 2600, 3000, 1000, 1000}));
    EXPECT_EQ(limits(linkedin, "300", {{"bio", 120}})[1], 120);
    // An overflowing user limit saturates to INT_MAX rather than failing.
    EXPECT_EQ(limits(twitter, "99999999999999999999"),
              (SectionLimits{INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX}));

    // Surrounding spaces and a leading '+' are accepted. Negative, exponent, inner space, empty,
    // letter and decimal texts give no limit. "300" also gives none while "301" counts.
    struct Text {
        const char* text;
        std::optional<int> limit;
    } texts[] = {{"300", std::nullopt},
                 {"301", 301},
                 {"+500", 500},
                 {"-5000", std::nullopt},
                 {"1e3", std::nullopt},
                 {"10 00", std::nullopt},
                 {"", std::nullopt},
                 {"abc", std::nullopt},
                 {"1000.0", std::nullopt},
                 {"99999999999999999999", INT_MAX}};
    for (const Text& t : texts) EXPECT_EQ(user_char_limit(t.text), t.limit) << t.text;
    // Negative overflow saturates to INT_MIN.
    EXPECT_EQ(parse_decimal_int(u"-99999999999999999999"), INT_MIN);
}

TEST(ProfileContent, LimitsReachTheGeneratedPack) {
    // With 1000 on a Twitter-rule platform nothing of the example is cut, so the
    // pack equals one whose sections have no effective limit.
    Inputs twitter = on_platform("Twitter");
    twitter.char_limit_text = "1000";
    Inputs unlimited = twitter;
    // INT_MAX for every key makes custom limits that never cut, the reference for the comparison
    // below.
    for (const char* key : SECTION_KEYS) unlimited.custom_char_limits.insert(key, INT_MAX);
    const Generation wide = generate(twitter, {}, 1, 0);
    EXPECT_EQ(wide.pack, generate(unlimited, {}, 1, 0).pack);
    // The long description passes Twitter's 280 only because the user limit raised it to 1000.
    EXPECT_GT(char_count(wide.pack.long_description), 280);
    // The pack records the platform limits, not the fitted ones.
    EXPECT_EQ(wide.pack.limits, platform_limits("Twitter", ""));

    twitter.char_limit_text = "300";
    const Generation narrow = generate(twitter, {}, 1, 0);
    const auto sections = narrow.pack.sections();
    // At "300" the fitted limits equal Twitter's own values, so checking against pack.limits is
    // exact.
    for (int i = 0; i < SECTION_COUNT; ++i)
        EXPECT_LE(char_count(sections[i]), narrow.pack.limits[i]) << SECTION_KEYS[i];

    Inputs linkedin = on_platform("LinkedIn");
    linkedin.char_limit_text = "5000";
    for (int limit : {50, 120}) {
        linkedin.custom_char_limits = {{"bio", limit}};
        const Generation out = generate(linkedin, {}, 1, 0);
        EXPECT_LE(char_count(out.pack.bio), limit);
        // The bio must use more than half its limit, so trimming does not give up most of the room
        // for an early break.
        EXPECT_GT(char_count(out.pack.bio), limit / 2);
    }
    // The display compares against the Google values whatever the limits.
    const Generation shown = generate(linkedin, {}, 1, 0);
    EXPECT_TRUE(shown.display_text.contains(
        QString("BIO  [%1/750 chars — Google standard]\n").arg(char_count(shown.pack.bio))));
}

// _trim first trims whitespace and returns the text if it fits. Otherwise it looks for ". ", "! ",
// "? " or a mark before a line break inside the limit, keeping the mark and dropping what follows.
// A mark counts only at or after 55% of the limit: 88 of 160 passes, 87 does not. Failing that, it
// cuts at the limit and strips trailing punctuation and spaces.
TEST(ProfileContent, TrimCuts) {
    const QString a120 = QString(120, 'a');
    struct Case {
        const char* why;
        QString text;
        int limit;
        QString expected;
    } cases[] = {
        {"fits: only trimmed", "  hello world \n", 11, "hello world"},
        {"\". \" is examined before \"! \"",
         a120 + ". " + QString(28, 'b') + "! " + QString(48, 'c'), 160, a120 + "."},
        {"mark before 55 % does not decide", "aaaaaaaaaa. " + QString(60, 'x') + ",; :tail", 75,
         "aaaaaaaaaa. " + QString(60, 'x')},
        {"line break mark", QString(100, 'a') + ".\n" + QString(100, 'b'), 160,
         QString(100, 'a') + "."},
        {"later mark after a too early one",
         QString(50, 'a') + ". " + QString(98, 'b') + "? " + QString(30, 'c'), 160,
         QString(50, 'a') + ". " + QString(98, 'b') + "?"},
        {"mark exactly at the threshold", QString(88, 'a') + "! " + QString(100, 'b'), 160,
         QString(88, 'a') + "!"},
        {"mark just below the threshold", QString(87, 'a') + "! " + QString(100, 'b'), 160,
         QString(87, 'a') + "! " + QString(71, 'b')},
        {"mark position counts code points",
         QString::fromUtf8("😀").repeated(50) + QString(30, 'a') + ". " + QString(100, 'b'), 160,
         QString::fromUtf8("😀").repeated(50) + QString(30, 'a') + ". " + QString(78, 'b')},
        {"cut inside a word", "one two three four", 10, "one two th"},
        {"trailing periods and colons go", "abc.:;, def", 6, "abc"},
        {"huge limit", "  short  ", INT_MAX, "short"},
    };
    for (const Case& c : cases) {
        const QString got = _trim(c.text, c.limit);
        EXPECT_EQ(got, c.expected) << c.why;
        EXPECT_LE(char_count(got), c.limit) << c.why;
    }
    // Nor what a reader sees as one character; trailing marks still go.
    const QString flag = QString::fromUtf8("\U0001F1EB\U0001F1F7");
    const QString thumb = QString::fromUtf8("\U0001F44D\U0001F3FD");
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString e_acute = QString::fromUtf8("e\u0301");
    const struct {
        QString text;
        int limit;
        QString expected;
    } whole[] = {
        {"go, " + flag + flag, 5, "go"},       {"go " + thumb + " now", 4, "go"},
        {"hi " + family + "!", 6, "hi"},       {"hi " + family + "!", 8, "hi " + family},
        {"caf" + e_acute + " open", 4, "caf"},
    };
    // A cut falling inside a flag, skin-tone emoji, joined family or e plus accent drops that
    // whole cluster, then the stray ", " or space. A limit of 8 holds "hi " plus all five family
    // code points, so it is kept.
    for (const auto& c : whole) EXPECT_EQ(_trim(c.text, c.limit), c.expected) << c.limit;
    // A cut never splits a surrogate pair, and counts code points.
    const QString emoji = QString::fromUtf8("😀😀😀😀😀😀😀😀😀😀");
    const QString five = _trim(emoji, 5);
    EXPECT_EQ(char_count(five), 5);
    // Five emoji are five code points but ten UTF-16 units.
    EXPECT_EQ(five.size(), 10);
    EXPECT_TRUE(QStringView(five).isValidUtf16());
}

// Candidates split on ';' and ',', trim, drop empty parts, and keep the first spelling among
// case-insensitive repeats, including non-ASCII case. No keywords at all gives "business
// solutions".
TEST(ProfileContent, KeywordPool) {
    struct Case {
        const char* primary;
        const char* secondary;
        QStringList expected;
    } cases[] = {
        {"Alpha", "alpha; Beta, beta , ,ALPHA", {"Alpha", "Beta"}},
        {"", "", {"business solutions"}},
        {"  seo ", "", {"seo"}},
        {"", ";a;;b,", {"a", "b"}},
        {"Ärger", "ärger, ÄRGER", {"Ärger"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_keyword_candidates(c.primary, c.secondary), c.expected) << c.secondary;

    // Empty keyword fields take the default keywords.
    Inputs in = tallow_bay();
    in.primary_keyword = "  ";
    in.secondary_keywords = "";
    const Generation out = generate(in, {}, 1, 0);
    EXPECT_EQ(out.keyword_pool, (QStringList{"business solutions", "brand visibility",
                                             "customer trust", "lead generation"}));
    EXPECT_TRUE(out.fingerprint_text.endsWith(
        "|business solutions|brand visibility, customer trust, lead generation"));
}

TEST(ProfileContent, TagsAndEmptyBrand) {
    Inputs in = on_platform("Quora", "Q&A");
    in.brand_name = "";
    in.primary_keyword = "q&a";
    in.secondary_keywords = "a, b, c, d, e, f, g, h, i";
    const Generation out = generate(in, {}, 1, 0);
    // Empty brand dropped, "q&a" repeats the type in lower case, 8 keywords at most.
    EXPECT_EQ(out.pack.tags, "Q&A, Quora, a, b, c, d, e, f, g");
    // An empty brand must not leave its placeholder in any section.
    for (const QString& section : out.pack.sections()) EXPECT_FALSE(section.contains("{brand}"));
}

TEST(ProfileContent, SignatureAndPlaceholders) {
    // Lowercases, including non-ASCII, collapses tab and newline runs to one space, and trims; a
    // null string gives "".
    EXPECT_EQ(_normalize_signature("  Tallow\tBAY\n\n Héllo  "), "tallow bay héllo");
    EXPECT_EQ(_normalize_signature(QString()), "");

    // Modifiers chain left to right. title capitalizes each word and each part after a hyphen
    // while lowering the rest. cap raises only the first letter. head keeps the trimmed part
    // before the first comma, last keeps the last word, and lower lowercases. So
    // "{trust:head:last:title}" goes "risk-aware delivery" → "delivery" → "Delivery".
    const QList<QPair<QString, QString>> values = {
        {"kw1", "SEO tools"},
        {"aud", "e-commerce brands"},
        {"trust", "  risk-aware delivery , calm  "},
        {"type", "Business DIRECTORY"},
        {"brand", "{kw1} Inc"},
        {"empty", ""},
    };
    struct Case {
        const char* tmpl;
        const char* expected;
    } cases[] = {
        {"{kw1:title}", "Seo Tools"},
        {"{kw1:cap}", "Seo tools"},
        {"{aud:title}", "E-Commerce Brands"},
        {"{trust:head}", "risk-aware delivery"},
        {"{trust:last}", "calm"},
        {"{trust:head:last:title}", "Delivery"},
        {"{type:lower}", "business directory"},
        {"{brand} | {kw1}", "{kw1} Inc | SEO tools"},
        {"{unknown} {kw1:shout} {kw1", "{unknown} {kw1:shout} {kw1"},
        {"[{empty:last}{empty:cap}]", "[]"},
    };
    // Substitution is one pass: a value holding "{kw1}" is not expanded again. Unknown names,
    // unknown modifiers and unclosed braces stay literal.
    for (const Case& c : cases) EXPECT_EQ(fill_placeholders(QString(c.tmpl), values), c.expected);

    // A description with markers stays literal in the pack.
    Inputs in = tallow_bay();
    // The description is trimmed but its markers are not filled.
    in.company_description = "  We are {brand} and {kw1}.  ";
    const Generation out = generate(in, {}, 1, 0);
    EXPECT_EQ(out.choices.desc_base, "We are {brand} and {kw1}.");
}

TEST(ProfileContent, InputsFromRecordsAndContextSite) {
    struct Case {
        std::optional<qsizetype> remembered;
        std::optional<qsizetype> row;
        std::optional<qsizetype> expected;
    } cases[] = {{1, 0, 1},
                 {5, 0, 0},
                 {-1, 2, 2},
                 {std::nullopt, 3, std::nullopt},
                 {std::nullopt, std::nullopt, std::nullopt}};
    // With three sites, a remembered index in range wins (1). Out of range, 5 or -1, the row is
    // used instead. No remembered index with row 3 gives none.
    for (const Case& c : cases)
        EXPECT_EQ(selected_site_for_profile_content(3, c.remembered, c.row), c.expected);

    ProfilePlatform platform;
    platform.name = "Yelp";
    platform.platform_type = "Review Site";
    const Json brand = {
        {"site_name", "Tallow Bay"}, {"site_url", "https://tallow.example"}, {"founder_name", 7}};
    BacklinkSite site;
    site.name = "Dir One";
    site.signup_url = "https://dir.example/join";
    // With a backlink site, the site name comes from it and the source URL falls back to the
    // signup URL.
    Inputs in = make_inputs(platform, brand, &site);
    EXPECT_EQ(in.platform_type, "Review Site");
    EXPECT_EQ(in.founder_name, "7");
    EXPECT_EQ(in.site_name, "Dir One");
    EXPECT_EQ(in.source_url, "https://dir.example/join");
    const QString with_signup = generate(in, {}, 1, 0).fingerprint_text;
    site.profile_url = "https://dir.example/tallow";
    in = make_inputs(platform, brand, &site);
    EXPECT_EQ(in.source_url, "https://dir.example/tallow");
    EXPECT_NE(generate(in, {}, 1, 0).fingerprint_text, with_signup);

    in = make_inputs(platform, Json::array(), nullptr);
    EXPECT_EQ(in.site_name, "");
    EXPECT_EQ(in.source_url, "");
}

TEST(ProfileContent, PackMapAndDisplay) {
    ContentPack pack;
    pack.platform = "Yelp";
    pack.site_context = "Dir";
    pack.headline = "H";
    pack.bio = "line one\nline two";
    pack.post = QString::fromUtf8("😀é");
    pack.tags = "t";
    pack.limits = platform_limits("Yelp", "");
    // Counts are code points ("😀é" is 2). Limits shown are the Google values, not the Yelp ones in
    // pack.limits. Multi-line sections print as they are, followed by a blank line.
    EXPECT_EQ(display_text(pack),
              "PLATFORM: Yelp  |  SITE: Dir\n" + QString(70, '=') +
                  "\n"
                  "HEADLINE  [1/75 chars — Google standard]\nH\n\n"
                  "BIO  [17/750 chars — Google standard]\nline one\nline two\n\n"
                  "SHORT DESCRIPTION  [0/750 chars — Google standard]\n\n\n"
                  "LONG DESCRIPTION  [0/750 chars — Google standard]\n\n\n"
                  "POST  [2/1500 chars — Google standard]\n" +
                  QString::fromUtf8("😀é") +
                  "\n\n"
                  "CTA  [0/750 chars — Google standard]\n\n\n"
                  "TAGS  [1/250 chars — Google standard]\nt\n");
    const Json map = pack.to_dict();
    std::vector<std::string> keys;
    for (const auto& item : map.items()) keys.push_back(item.key());
    // to_dict keeps section order, and the limits use the short keys.
    EXPECT_EQ(keys, (std::vector<std::string>{"platform", "site_context", "headline", "bio",
                                              "short_description", "long_description", "post",
                                              "cta", "tags", "limits"}));
    EXPECT_EQ(
        map["limits"].dump(),
        R"({"headline":35,"bio":5000,"short":5000,"long":5000,"post":5000,"cta":5000,"tags":500})");
}

// Each entry is trimmed and may carry '+'. Empty, zero, negative or non-integer text removes that
// section's custom limit, and overflow saturates to INT_MAX.
TEST(ProfileContent, CustomLimitEntries) {
    const CustomCharLimits all = {{"headline", 1}, {"bio", 2}, {"short", 3}, {"long", 4},
                                  {"post", 5},     {"cta", 6}, {"tags", 7}};
    struct Case {
        const char* entry;
        std::optional<int> limit;
    } cases[] = {{"120", 120},          {" 80 ", 80},          {"+9", 9},
                 {"", std::nullopt},    {"0", std::nullopt},   {"-5", std::nullopt},
                 {"abc", std::nullopt}, {"1.5", std::nullopt}, {"99999999999999999999", INT_MAX}};
    for (const Case& c : cases) {
        // Each bad entry removes its own section's limit and no other.
        std::array<QString, SECTION_COUNT> entries;
        // Entries "1" to "7" repeat the existing values, so only the bio entry changes anything.
        for (int i = 0; i < SECTION_COUNT; ++i) entries[i] = QString::number(i + 1);
        entries[1] = c.entry;
        CustomCharLimits expected = all;
        if (c.limit)
            expected["bio"] = *c.limit;
        else
            expected.remove("bio");
        EXPECT_EQ(apply_custom_limit_entries(all, entries), expected) << c.entry;
    }
    // Placeholder text shows the row's Google default.
    EXPECT_EQ(custom_limit_placeholder(CUSTOM_LIMIT_ROWS[4]), "default: 1500");
    EXPECT_EQ(custom_limit_entry_text(all, "cta"), "6");
    EXPECT_EQ(custom_limit_entry_text({}, "cta"), "");
    for (int i = 0; i < SECTION_COUNT; ++i) {
        // The rows must line up with SECTION_KEYS and GOOGLE_LIMITS index for index.
        EXPECT_STREQ(CUSTOM_LIMIT_ROWS[i].key, SECTION_KEYS[i]);
        EXPECT_EQ(CUSTOM_LIMIT_ROWS[i].google_default, GOOGLE_LIMITS[i]);
    }
}

TEST(ProfileContent, CopyTexts) {
    ContentPack pack;
    pack.bio = "The bio";
    ContentPack empty_post = pack;
    struct Case {
        const char* section;
        std::optional<ContentPack> pack;
        const char* box;
        bool copied;
        const char* text;
        const char* title;
        const char* message;
    } cases[] = {
        {"all", std::nullopt, "", false, "", "Nothing to Copy",
         "Select a platform to generate profile content first."},
        {"bio", std::nullopt, "x", false, "", "Nothing to Copy",
         "Select a platform to generate profile content first."},
        {"bio", pack, "edited box", true, "The bio", "Copied", "Bio copied to clipboard."},
        {"post", empty_post, "box", false, "", "Nothing to Copy",
         "No generated content available."},
        {"all", pack, "  edited box\n", true, "edited box", "Copied",
         "Content pack copied to clipboard."},
        {"whatever", pack, " \n ", false, "", "Nothing to Copy", "No generated content available."},
    };
    for (const Case& c : cases) {
        const CopyOutcome out = content_to_copy(c.section, c.pack, c.box);
        EXPECT_EQ(out.copied, c.copied) << c.section;
        EXPECT_EQ(out.text, c.text) << c.section;
        EXPECT_EQ(out.title, c.title) << c.section;
        EXPECT_EQ(out.message, c.message) << c.section;
    }
    pack.post = "The post";
    // The message names the section that was copied.
    EXPECT_EQ(content_to_copy("post", pack, "").message, "Post copied to clipboard.");
}

// Every section stays within its limit for every platform rule, also with
// brand values made of emoji, CJK and combining marks.
TEST(ProfileContent, NeverLongerThanTheLimit) {
    // One name or type for each limit rule, including an unmatched one; each runs at both user
    // limits, both custom sets and six generations.
    const char* platforms[][2] = {{"Google", ""},       {"LinkedIn", ""},  {"x.com", ""},
                                  {"Instagram", ""},    {"Facebook", ""},  {"Yelp", ""},
                                  {"YouTube", ""},      {"Pinterest", ""}, {"TikTok", ""},
                                  {"Forum", "forum"},   {"Quora", ""},     {"Blog", "blog"},
                                  {"Dir", "directory"}, {"Other", "Other"}};
    const QString emoji = QString::fromUtf8("🚀🌊✨");
    const QString cjk = QString::fromUtf8("塔洛湾品牌营销");
    const QString combining = QString::fromUtf8("Ta\u0301llo\u0303w");
    Inputs base = tallow_bay();
    base.brand_name = emoji + " " + cjk + " " + combining;
    base.founder_name = combining + emoji;
    base.website_url = "https://例え.example/" + emoji;
    base.company_description = (cjk + emoji + combining + ". ").repeated(40);
    base.primary_keyword = cjk + emoji;
    base.secondary_keywords = combining + "; " + emoji.repeated(30) + ", " + cjk.repeated(20);
    // The second set leaves long and post without custom limits, so those keep the platform or
    // user value.
    const QList<CustomCharLimits> customs = {
        {}, {{"headline", 1}, {"bio", 2}, {"short", 3}, {"cta", 7}, {"tags", 13}}};
    for (const auto& [name, type] : platforms) {
        for (const char* chars : {"300", "1000"}) {
            for (const CustomCharLimits& custom : customs) {
                Inputs in = base;
                in.platform_name = name;
                in.platform_type = type;
                in.char_limit_text = chars;
                in.custom_char_limits = custom;
                // Medium makes each generation number change the entropy, so six runs cover
                // different choices.
                in.variation = "Medium";
                const SectionLimits platform = platform_limits(name, type);
                for (int g = 1; g <= 6; ++g) {
                    const Generation out = generate(in, {}, g, 0);
                    const auto sections = out.pack.sections();
                    for (int i = 0; i < SECTION_COUNT; ++i) {
                        // The bound is computed the same way generate resolves it.
                        const int limit = _fit(i, platform, user_char_limit(chars), custom);
                        ASSERT_LE(char_count(sections[i]), limit)
                            << name << " " << SECTION_KEYS[i] << " " << chars;
                        // Valid UTF-16 shows that no cut left half a surrogate pair.
                        ASSERT_TRUE(QStringView(sections[i]).isValidUtf16())
                            << name << " " << SECTION_KEYS[i];
                    }
                }
            }
        }
    }
}

// Ten thousand characters in every field still give a pack within its limits,
// with the long values inside it.
TEST(ProfileContent, LongFieldsGiveAFittedPack) {
    // 2000 repeats of "word " make 10000 characters per field.
    const QString k10 = QString("word ").repeated(2000);
    Inputs in = tallow_bay();
    in.brand_name = "Brand " + k10;
    in.founder_name = k10;
    in.website_url = "https://tallow.example/" + QString(10000, 'p');
    in.company_description = k10;
    in.site_name = k10;
    in.source_url = in.website_url;
    in.primary_keyword = "lead " + k10;
    in.secondary_keywords = k10 + ", " + k10;
    in.platform_name = "Blog " + k10;
    in.platform_type = "blog";
    QSet<QString> known;
    // One run more than MAX_ATTEMPTS, with signatures collected as they are added; the limit check
    // applies whether or not a signature was added.
    for (int g = 1; g <= MAX_ATTEMPTS + 1; ++g) {
        const Generation out = generate(in, known, g, 0);
        if (out.signature_added) known.insert(out.signature);
        const auto sections = out.pack.sections();
        // The bound checked is the blog rule's platform limit for this name and type.
        const SectionLimits limits = platform_limits(in.platform_name, in.platform_type);
        for (int i = 0; i < SECTION_COUNT; ++i) ASSERT_LE(char_count(sections[i]), limits[i]);
        // The long description must still carry the long text, not a fallback.
        EXPECT_TRUE(out.pack.long_description.contains("word word")) << g;
    }
}
