#include "core/brand_setup.h"

#include <gtest/gtest.h>

#include <QSet>

#include "core/models.h"
#include "core/templates.h"

using namespace quorvik;

namespace {
QDateTime t0() {
    return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
}
}  // namespace

TEST(PasteParser, Table) {
    struct Case {
        const char* text;
        const char* expected;  // JSON map
    };
    const Case cases[] = {
        {"website: https://w.test", R"({"site_url": "https://w.test"})"},
        {"Brand-Name = X", R"({"site_name": "X"})"},
        {"site_url=https://a.test:8080/x", R"({"site_url": "https://a.test:8080/x"})"},
        {"site_name: A | founder name=B |  | year: 2020",
         R"({"site_name": "A", "founder_name": "B", "founding_year": "2020"})"},
        {"bio: one | two", R"({"bio_template": "one"})"},
        {"# site_name: no\n\n  unknown: 1\nnot a pair", "{}"},
        {"site_name: first\nsite_name: second", R"({"site_name": "second"})"},
        {"Support = help@x.test\r\nDESCRIPTION: Does things",
         R"({"support_email": "help@x.test", "company_description": "Does things"})"},
        {"active_template: Other", R"({"active_template": "Other"})"},
        {"password:", R"({"password": ""})"},
        // The optional business address, by its own keys or the usual words.
        {"street_address: 1 Main St\nCity = Lyon\npostal_code: 69001\nregion: ARA\ncountry: FR",
         R"({"street_address": "1 Main St", "city": "Lyon", "postal_code": "69001",
             "region": "ARA", "country": "FR"})"},
        {"Address: 2 Rue | Town: T | ZIP: 1 | State: S | floor: 3",
         R"({"street_address": "2 Rue", "city": "T", "postal_code": "1", "region": "S"})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_website_profile_text(QString::fromUtf8(c.text)), Json::parse(c.expected))
            << c.text;
    }
}

TEST(WebsiteProfiles, IdentityLabelAndUpsert) {
    EXPECT_EQ(profile_identity(Json{{"site_url", " HTTPS://Brand.test// "}}), "https://brand.test");
    EXPECT_EQ(profile_identity(Json{{"site_name", " Acme "}}), "acme");
    EXPECT_EQ(profile_identity(Json::object()), "");
    EXPECT_EQ(profile_label(Json{{"site_name", "A"}, {"site_url", "u"}}), "A | u");
    EXPECT_EQ(profile_label(Json{{"site_url", "u"}}), "u");
    EXPECT_EQ(profile_label(Json::object()), "Unnamed Profile");

    Json library = Json::array();
    EXPECT_EQ(upsert_website_profile(
                  library, Json{{"site_url", "https://b.test"}, {"username", "u1"}}, t0(), 20),
              UpsertResult::Stored);
    EXPECT_EQ(library[0]["profile_name"], "https://b.test");
    EXPECT_EQ(library[0]["saved_at"], "2026-01-02 03:04:05");
    // Same identity apart from case and trailing "/": updated in place, old keys stay.
    EXPECT_EQ(upsert_website_profile(
                  library, Json{{"site_url", "HTTPS://B.test/"}, {"site_name", " B "}}, t0(), 20),
              UpsertResult::Stored);
    ASSERT_EQ(library.size(), 1u);
    EXPECT_EQ(library[0]["site_name"], "B");
    EXPECT_EQ(library[0]["username"], "u1");
    // A brand name alone is another profile.
    upsert_website_profile(library, Json{{"site_name", "B"}}, t0(), 20);
    EXPECT_EQ(library.size(), 2u);
    EXPECT_EQ(upsert_website_profile(library, Json{{"site_name", " "}}, t0(), 20),
              UpsertResult::NoIdentity);

    // Full library: new brands are refused, known ones still update.
    Json full = Json::array();
    for (int i = 0; i < 20; ++i) {
        upsert_website_profile(full, Json{{"site_url", "https://s" + std::to_string(i) + ".test"}},
                               t0(), 20);
    }
    EXPECT_EQ(upsert_website_profile(full, Json{{"site_url", "https://new.test"}}, t0(), 20),
              UpsertResult::LimitReached);
    EXPECT_EQ(upsert_website_profile(full, Json{{"site_url", "https://s3.test"}, {"phone", "1"}},
                                     t0(), 20),
              UpsertResult::Stored);
    EXPECT_EQ(full.size(), 20u);
}

TEST(WebsiteProfiles, TheAddressIsStoredOnlyWhenSet) {
    Json library = Json::array();
    upsert_website_profile(library,
                           Json{{"site_url", "https://b.test"}, {"city", "Lyon"}, {"country", " "}},
                           t0(), 20);
    EXPECT_EQ(library[0]["city"], "Lyon");
    EXPECT_FALSE(library[0].contains("country"));
    // Cleared in the brand, cleared in the library; absent, left alone.
    upsert_website_profile(library, Json{{"site_url", "https://b.test"}, {"city", ""}}, t0(), 20);
    EXPECT_FALSE(library[0].contains("city"));
    upsert_website_profile(library, Json{{"site_url", "https://b.test"}, {"region", "R"}}, t0(),
                           20);
    upsert_website_profile(library, Json{{"site_url", "https://b.test"}}, t0(), 20);
    EXPECT_EQ(library[0]["region"], "R");
}

TEST(WebsiteProfiles, NormalizeCutsTo20AndFillsNames) {
    Json stored = Json::array({Json(3), Json{{"site_name", " Kept "}, {"n", 5}}});
    for (int i = 0; i < 25; ++i) stored.push_back(Json{{"site_url", "u" + std::to_string(i)}});
    const Json out = normalize_website_profiles(stored, 20);
    ASSERT_EQ(out.size(), 20u);
    EXPECT_EQ(
        out[0],
        Json::parse(R"({"site_name": "Kept", "n": "5", "site_url": "", "profile_name": "Kept"})"));
    EXPECT_EQ(out[1]["profile_name"], "u0");
}

TEST(BulkRows, Rules) {
    const QString text =
        "# comment\n"
        "A | https://a.test/ | https://a.test/p\n"
        "B\thttps://b.test\thttps://b.test/p\tForum\n"
        "Two | fields\n"
        "Dup | https://a.test | x\n"
        "Existing | https://old.test | y\n"
        "Typed | https://t.test | p | \n"
        "E1 |  | p\n"
        "E2 |  | q\n";
    const BulkRows r = parse_bulk_site_rows(text, {"https://old.test/"});
    ASSERT_EQ(r.added.size(), 4u);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(r.added[0].platform_type, "Profile");
    EXPECT_EQ(r.added[1].platform_type, "Forum");
    EXPECT_EQ(r.added[2].platform_type, "");
    EXPECT_EQ(r.added[3].name, "E1");
    // No empty signup URL at all when an existing site has none.
    EXPECT_TRUE(parse_bulk_site_rows("E | | p", {""}).added.empty());
    EXPECT_TRUE(parse_bulk_site_rows("# only\n\n", {}).added.empty());
}

TEST(Templates, DefaultIsACopy) {
    EXPECT_EQ(get_template_names(), QStringList{"Default"});
    Json t = get_template("nope");
    EXPECT_EQ(t["profile"]["site_name"], "Your Crypto/Fintech Brand");
    t["profile"]["site_name"] = "changed";
    EXPECT_EQ(get_template("Default")["profile"]["site_name"], "Your Crypto/Fintech Brand");
    EXPECT_EQ(get_template("Default")["internal_links"].size(), 3u);
    EXPECT_EQ(get_template("Default")["profile"].size(), 21u);
}

TEST(Templates, NoInstallationIsGivenTheBuiltInPassword) {
    EXPECT_EQ(get_template("Default")["profile"]["password"], "");
    EXPECT_EQ(PROFILE_DEFAULTS["password"], "");
    EXPECT_EQ(ACCOUNT_PASSWORD_LENGTH, 16);
}

TEST(AccountPassword, SixteenCharactersOfEveryKindFromTheGivenSource) {
    const QString symbols = QString::fromLatin1(ACCOUNT_PASSWORD_SYMBOLS);
    QSet<QString> seen;
    QSet<qsizetype> symbol_places;
    for (int i = 0; i < 500; ++i) {
        const QString p = new_account_password();
        ASSERT_EQ(p.size(), ACCOUNT_PASSWORD_LENGTH) << p.toStdString();
        int upper = 0, lower = 0, digit = 0, symbol = 0;
        for (qsizetype k = 0; k < p.size(); ++k) {
            const QChar c = p[k];
            upper += c >= 'A' && c <= 'Z';
            lower += c >= 'a' && c <= 'z';
            digit += c.isDigit();
            if (symbols.contains(c)) {
                ++symbol;
                symbol_places.insert(k);
            }
        }
        EXPECT_EQ(upper + lower + digit + symbol, ACCOUNT_PASSWORD_LENGTH) << p.toStdString();
        EXPECT_TRUE(upper && lower && digit && symbol) << p.toStdString();
        EXPECT_NE(p, BUILT_IN_TEMPLATE_PASSWORD);
        seen.insert(p);
    }
    EXPECT_EQ(seen.size(), 500);
    // The guaranteed kinds are shuffled in, not always in front.
    EXPECT_GT(symbol_places.size(), 8);

    // The same source gives the same password: the draws come from it alone.
    QRandomGenerator a(42), b(42);
    EXPECT_EQ(new_account_password(&a), new_account_password(&b));
}

TEST(TemplatePlaceholders, OnlyTheTemplatesLinksGiveWayToTheOwnWebsite) {
    const Json tpl = get_template("Default")["profile"];
    Json brand = tpl;
    brand["site_name"] = "Acme Anvils";
    brand["site_url"] = "https://acme.test";
    EXPECT_EQ(retire_template_placeholders(brand),
              (Json{{"default_target_url", "https://acme.test"},
                    {"logo_url", ""},
                    {"extra_link_1_url", ""},
                    {"extra_link_2_url", ""},
                    {"default_anchor_text", "Acme Anvils"}}));

    // The defaults are a template too, and a trailing "/" or spaces do not hide one.
    Json from_defaults = PROFILE_DEFAULTS;
    from_defaults["site_name"] = "Acme Anvils";
    from_defaults["site_url"] = "https://acme.test";
    from_defaults["logo_url"] = " https://yourbrand.example/logo.png ";
    from_defaults["default_target_url"] = "https://yourbrand.example/";
    const Json changes = retire_template_placeholders(from_defaults);
    EXPECT_EQ(changes["logo_url"], "");
    EXPECT_EQ(changes["default_target_url"], "https://acme.test");
    EXPECT_EQ(changes["default_anchor_text"], "Acme Anvils");

    // Typed values, empty values and other addresses on the placeholder site stay.
    Json typed = brand;
    typed["default_target_url"] = "https://acme.test/landing";
    typed["logo_url"] = "";
    typed["extra_link_1_url"] = "https://yourbrand.example/about";
    typed["extra_link_2_url"] = "https://acme.test/pricing";
    typed["default_anchor_text"] = "Best Anvils";
    EXPECT_EQ(retire_template_placeholders(typed), Json::object());

    // Nothing moves while the website or the name is itself a placeholder.
    Json no_site = brand;
    no_site["site_url"] = "https://yourbrand.example";
    EXPECT_EQ(retire_template_placeholders(no_site), Json::object());
    no_site["site_url"] = "  ";
    EXPECT_EQ(retire_template_placeholders(no_site), Json::object());
    Json no_name = brand;
    no_name["site_name"] = "Your Brand Name";
    EXPECT_FALSE(retire_template_placeholders(no_name).contains("default_anchor_text"));
    EXPECT_TRUE(retire_template_placeholders(no_name).contains("logo_url"));
}
