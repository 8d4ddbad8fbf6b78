/*
 * Checks how BacklinkSite and ProfilePlatform records are read from and written to JSON objects,
 * and the seed tables and profile defaults they come from. from_dict takes several alias keys for
 * one field, fills defaults for anything absent, turns non-text values into one text form and
 * reads flags by a truth rule. to_dict writes back only the record's own fields, in field order. A
 * round trip through both must give back an equal record, and each seed row must convert into a
 * usable record.
 */
#include "core/models.h"

#include <gtest/gtest.h>

#include "core/directories_seed.h"
#include "core/profile_platforms_seed.h"

using namespace quorvik;

namespace {

// Parses the JSON text literals of the cases below.
Json parse(const char* text) {
    return Json::parse(text);
}

}  // namespace

// Each case names the field read back after from_dict and to_dict: the field's own key beats its
// aliases even when empty, url beats website beats website_url, profile beats profile_page, and of
// a link's label and anchor the anchor fills the anchor field.
TEST(BacklinkSiteFromDict, AliasPrecedence) {
    struct Case {
        const char* input;
        const char* field;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"url": "u", "website": "w"})", "signup_url", "u"},
        {R"({"website": "w", "website_url": "x"})", "signup_url", "w"},
        {R"({"website_url": "x"})", "signup_url", "x"},
        {R"({"signup_url": "", "url": "u"})", "signup_url", ""},  // present but empty wins
        {R"({"profile": "p", "profile_page": "q"})", "profile_url", "p"},
        {R"({"profile_url": "r", "profile": "p"})", "profile_url", "r"},
        {R"({"profile_page": "q"})", "profile_url", "q"},
        {R"({"site_name": "S"})", "name", "S"},
        {R"({"name": "N", "site_name": "S"})", "name", "N"},
        {R"({"primary_anchor": "A", "primary_url": "T"})", "anchor_text", "A"},
        {R"({"primary_url": "T"})", "target_url", "T"},
        {R"({"link1_label": "a", "link1_anchor": "b", "link1_url": "c"})", "extra_link_1_url", "c"},
        {R"({"link2_label": "a", "link2_anchor": "b", "link2_url": "c"})", "extra_link_2_anchor",
         "b"},
    };
    for (const auto& c : cases) {
        const Json out = BacklinkSite::from_dict(parse(c.input)).to_dict();
        EXPECT_EQ(out[c.field], c.expected) << c.input;
        // Alias keys are not fields and never survive.
        for (const char* alias : {"url", "website", "profile", "site_name", "primary_url"}) {
            EXPECT_FALSE(out.contains(alias)) << c.input;
        }
    }
}

TEST(BacklinkSiteFromDict, OnlyNameGivesDefaults) {
    // Unknown keys are dropped, so only the name differs from a default record.
    const BacklinkSite s = BacklinkSite::from_dict(parse(R"({"site_name": "Only", "junk": 1})"));
    BacklinkSite expected;
    expected.name = "Only";
    EXPECT_EQ(s, expected);
    EXPECT_EQ(s.status, "Queued");
    EXPECT_EQ(s.platform_type, "Profile");
    // Input that is not an object, such as null or an array, gives a default record.
    EXPECT_EQ(BacklinkSite::from_dict(Json()), BacklinkSite());
    EXPECT_EQ(BacklinkSite::from_dict(parse("[1, 2]")), BacklinkSite());
}

TEST(BacklinkSiteFromDict, TruthRule) {
    struct Case {
        const char* value;
        bool expected;
    };
    // Only false, null, numeric zero and the empty string read as false; any other string, even no
    // or False, and a non-empty array read as true.
    const Case cases[] = {{"false", false}, {"0", false},        {"0.0", false}, {"null", false},
                          {"\"\"", false},  {"true", true},      {"1", true},    {"-2", true},
                          {"\"no\"", true}, {"\"False\"", true}, {"[0]", true}};
    for (const auto& c : cases) {
        Json m = Json::object();
        m["backlink_verified"] = Json::parse(c.value);
        EXPECT_EQ(BacklinkSite::from_dict(m).backlink_verified, c.expected) << c.value;
    }
    // An absent flag is false.
    EXPECT_FALSE(BacklinkSite::from_dict(Json::object()).backlink_verified);
}

// Non-text values in text fields get one defined text form.
TEST(RecordText, NonTextValuesBecomeText) {
    struct Case {
        const char* value;
        const char* text;
    };
    // null becomes empty text, numbers and booleans their JSON spelling, arrays and objects their
    // compact JSON, and a string its content without quotes.
    const Case cases[] = {{"null", ""},
                          {"2023", "2023"},
                          {"-7", "-7"},
                          {"2.5", "2.5"},
                          {"true", "true"},
                          {"false", "false"},
                          {"[1,\"a\"]", "[1,\"a\"]"},
                          {"{\"k\":1}", "{\"k\":1}"},
                          {"\"x\"", "x"}};
    for (const auto& c : cases) {
        Json m = Json::object();
        m["notes"] = Json::parse(c.value);
        m["platform_username"] = Json::parse(c.value);
        // Both record kinds follow the same rule.
        EXPECT_EQ(BacklinkSite::from_dict(m).notes, c.text) << c.value;
        EXPECT_EQ(ProfilePlatform::from_dict(m).platform_username, c.text) << c.value;
    }
}

TEST(Records, RoundTripBothKinds) {
    BacklinkSite s;
    // Sets each text field in turn to a value naming it, through to_dict and from_dict, so every
    // field differs from its default before the round trip.
    for (const auto& key : BacklinkSite::field_names()) {
        if (key != "backlink_verified") {
            Json m = s.to_dict();
            m[key] = "v-" + key;
            s = BacklinkSite::from_dict(m);
        }
    }
    s.backlink_verified = true;
    EXPECT_EQ(BacklinkSite::from_dict(s.to_dict()), s);
    // A site writes 21 keys and a platform 22.
    EXPECT_EQ(s.to_dict().size(), 21u);

    ProfilePlatform p;
    p.name = "P\xc3\xa9";
    p.required_fields = {"username", "bio"};
    p.image_support = p.completed = p.supports_login = p.supports_posting = true;
    p.profile_creation_completed = p.post_created = true;
    p.platform_password = "secret";
    p.submitted_data = "data";
    EXPECT_EQ(ProfilePlatform::from_dict(p.to_dict()), p);
    EXPECT_EQ(p.to_dict().size(), 22u);

    // Key order is field order.
    std::vector<std::string> keys;
    const Json map = p.to_dict();
    // Walking the object in its own order gives the keys as field_names lists them.
    for (auto it = map.begin(); it != map.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, ProfilePlatform::field_names());
}

TEST(ProfilePlatformFromDict, ListsAndFlags) {
    const ProfilePlatform a = ProfilePlatform::from_dict(
        parse(R"({"required_fields": null, "completed": 1, "image_support": "yes"})"));
    // A null list reads as empty, and 1 and yes are true by the truth rule; an absent
    // platform_type defaults to Business Profile.
    EXPECT_TRUE(a.required_fields.empty());
    EXPECT_TRUE(a.completed);
    EXPECT_TRUE(a.image_support);
    EXPECT_EQ(a.platform_type, "Business Profile");

    const ProfilePlatform b =
        ProfilePlatform::from_dict(parse(R"({"required_fields": ["a", 2, null]})"));
    // List items become text like any other value, null as empty text.
    EXPECT_EQ(b.required_fields, (std::vector<std::string>{"a", "2", ""}));

    // Text where a list belongs reads as a comma-separated list.
    const ProfilePlatform c =
        ProfilePlatform::from_dict(parse(R"({"required_fields": " username, bio ,,"})"));
    // Items are trimmed and empty ones dropped.
    EXPECT_EQ(c.required_fields, (std::vector<std::string>{"username", "bio"}));
    // A number where the list belongs gives an empty list.
    EXPECT_TRUE(
        ProfilePlatform::from_dict(parse(R"({"required_fields": 5})")).required_fields.empty());
}

TEST(BacklinkSite, DisplayUrlAndTargets) {
    BacklinkSite s;
    // display_url prefers profile_url, then signup_url, and is empty with neither.
    EXPECT_EQ(s.display_url(), "");
    s.signup_url = "https://a.test/join";
    EXPECT_EQ(s.display_url(), "https://a.test/join");
    s.profile_url = "https://a.test/me";
    EXPECT_EQ(s.display_url(), "https://a.test/me");

    // With no brand defaults, a default site has no targets.
    EXPECT_TRUE(BacklinkSite().all_target_urls().empty());
    const std::string base = PLACEHOLDER_SITE_URL;
    // An empty site takes the brand's default target and the two extra links under it from
    // PROFILE_DEFAULTS.
    EXPECT_EQ(BacklinkSite().all_target_urls(PROFILE_DEFAULTS),
              (std::vector<std::string>{base, base + "/docs", base + "/pricing"}));

    BacklinkSite own;
    own.extra_link_1_url = "https://own.test/1";
    Json brand = Json::object();
    brand["default_target_url"] = "https://b.test";
    brand["extra_link_2_url"] = "https://b.test";  // duplicates stay
    // The site's empty target falls back to the brand's default_target_url, its own first extra
    // link is used, the second comes from the brand, and the repeated URL is kept.
    EXPECT_EQ(own.all_target_urls(brand),
              (std::vector<std::string>{"https://b.test", "https://own.test/1", "https://b.test"}));
}

TEST(ProfileDefaults, KeysLabelsAndOptions) {
    std::vector<std::string> keys;
    for (auto it = PROFILE_DEFAULTS.begin(); it != PROFILE_DEFAULTS.end(); ++it) {
        keys.push_back(it.key());
        if (it.key() != "active_template") {
            EXPECT_TRUE(PROFILE_FIELD_LABELS.contains(it.key())) << it.key();
        }
    }
    // Every default except active_template has a label, and active_template is the last of the 22
    // keys.
    EXPECT_EQ(keys.size(), 22u);
    EXPECT_EQ(keys.back(), "active_template");
    EXPECT_FALSE(PROFILE_FIELD_LABELS.contains("active_template"));
    EXPECT_EQ(PROFILE_FIELD_LABELS["site_name"], "Brand Name");
    EXPECT_EQ(PLATFORM_OPTIONS.size(), 8u);
    EXPECT_EQ(STATUS_OPTIONS.size(), 7u);
    EXPECT_EQ(PAGE_TYPE_OPTIONS[2], "Product/Landing Page");
    // The placeholders use .example names.
    EXPECT_NE(std::string(PLACEHOLDER_SITE_URL).find(".example"), std::string::npos);
    EXPECT_NE(std::string(PLACEHOLDER_EMAIL).find(".example"), std::string::npos);
}

TEST(Catalogues, RowsConvertAndAreDistinct) {
    // Directory rows convert to queued, unverified sites with no anchor or target, each with its
    // own signup URL.
    ASSERT_EQ(TOP_CRYPTO_FINTECH_DIRECTORIES.size(), 20u);
    std::set<std::string> urls;
    for (const auto& row : TOP_CRYPTO_FINTECH_DIRECTORIES) {
        const BacklinkSite s = BacklinkSite::from_dict(row);
        EXPECT_EQ(s.status, "Queued");
        EXPECT_FALSE(s.backlink_verified);
        EXPECT_TRUE(s.anchor_text.empty() && s.target_url.empty());
        EXPECT_TRUE(urls.insert(s.signup_url).second) << s.signup_url;
    }

    // Platform rows need a name and a submission URL, both unique across the table.
    ASSERT_EQ(TOP_PROFILE_PLATFORMS.size(), 25u);
    std::set<std::string> names, signups;
    std::vector<ProfilePlatform> platforms;
    for (const auto& row : TOP_PROFILE_PLATFORMS) {
        platforms.push_back(ProfilePlatform::from_dict(row));
        EXPECT_FALSE(platforms.back().name.empty());
        EXPECT_FALSE(platforms.back().submission_url.empty());
        EXPECT_TRUE(names.insert(platforms.back().name).second);
        EXPECT_TRUE(signups.insert(platforms.back().submission_url).second);
    }
    // The second platform has no platform URL.
    EXPECT_TRUE(platforms[1].platform_url.empty());
    // Rows are numbered from one, hence row - 1; these rows support neither login nor posting.
    for (int row : {6, 7, 8, 9, 11, 20}) {
        EXPECT_FALSE(platforms[row - 1].supports_login || platforms[row - 1].supports_posting)
            << row;
    }
    // These rows support login but not posting.
    for (int row : {16, 19}) {
        EXPECT_TRUE(platforms[row - 1].supports_login) << row;
        EXPECT_FALSE(platforms[row - 1].supports_posting) << row;
    }
}
