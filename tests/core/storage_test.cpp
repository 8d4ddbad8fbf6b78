/*
 * Tests how Storage loads and saves the single state file. The cases cover first-start defaults,
 * migration from the legacy profile and sites files, normalisation of every section, and exact
 * output bytes. They also cover damaged or wrong-kind input, which is copied aside and reported
 * with a notice instead of being overwritten. Fixture gives each test a fresh temporary base, a
 * password protector and a fixed clock, so the names of damaged copies are predictable.
 */
#include "core/storage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "support/temp_dirs.h"

using namespace quorvik;
using quorvik::test::TempBase;

namespace {

// A fixed clock makes the time stamp in each damaged copy's name known in advance.
QDateTime fixed_now() {
    return QDateTime(QDate(2026, 12, 16), QTime(10, 30, 5));
}

// Members initialise in declaration order, so dir exists before storage's initialiser reads its
// base and key store.
struct Fixture {
    TempBase dir;
    Storage storage{StoragePaths::under(dir.base()),
                    std::make_shared<PasswordProtector>(dir.key_store()), &fixed_now};
};

// Lists the files in the data folder whose names are the given name plus ".damaged-" and any
// suffix.
QStringList damaged_files(const TempBase& dir, const QString& name) {
    return QDir(dir.data()).entryList({name + ".damaged-*"}, QDir::Files);
}

}  // namespace

TEST(Storage, FirstStartCreatesFoldersAndDefaults) {
    Fixture f;
    // Loading on an empty base creates the folder tree and writes config.json holding the
    // defaults.
    const Json state = f.storage.load_app_config();
    EXPECT_EQ(state, default_config());
    for (const char* p : {"data/exports/seo", "data/exports/sites", "data/exports/profiles",
                          "data/templates", "data/config.json"}) {
        EXPECT_TRUE(f.dir.exists(p)) << p;
    }
    // app_settings appears only when some input provides it.
    EXPECT_FALSE(state.contains("app_settings"));
}

// The legacy keys are renamed: in sites, site_name becomes name and url becomes signup_url. The
// non-map entry 7 is dropped, and the numeric founding year becomes text.
TEST(Storage, MigratesLegacyFilesAndKeepsThem) {
    Fixture f;
    f.dir.write_json("data/profile.json",
                     Json::parse(R"({"site_name": "Legacy Co", "founding_year": 1999})"));
    f.dir.write_json("data/sites.json",
                     Json::parse(R"([{"site_name": "A", "url": "https://a.test"}, 7])"));
    const Json state = f.storage.load_app_config();
    EXPECT_EQ(state["profile"]["site_name"], "Legacy Co");
    EXPECT_EQ(state["profile"]["founding_year"], "1999");
    ASSERT_EQ(state["sites"].size(), 1u);
    EXPECT_EQ(state["sites"][0]["signup_url"], "https://a.test");
    EXPECT_EQ(state["seo"], DEFAULT_SEO_STATE);
    // Migration writes config.json but leaves both legacy files in place.
    EXPECT_TRUE(f.dir.exists("data/config.json"));
    EXPECT_TRUE(f.dir.exists("data/profile.json"));
    EXPECT_TRUE(f.dir.exists("data/sites.json"));
    EXPECT_EQ(f.dir.read_json("data/config.json")["sites"][0]["name"], "A");
}

// Once config.json exists, the legacy sites.json is ignored, and a second load returns the same
// state.
TEST(Storage, ConfigWinsOverLegacyFiles) {
    Fixture f;
    f.dir.write_json("data/config.json", Json::parse(R"({"sites": [{"name": "From config"}]})"));
    f.dir.write_json("data/sites.json", Json::parse(R"([{"name": "From legacy"}])"));
    const Json state = f.storage.load_app_config();
    ASSERT_EQ(state["sites"].size(), 1u);
    EXPECT_EQ(state["sites"][0]["name"], "From config");
    EXPECT_EQ(f.storage.load_app_config(), state);
}

// How every section kind is normalised, including wrong kinds.
TEST(NormalizeConfig, SectionRules) {
    // One row per normalisation rule, including inputs of the wrong JSON kind.
    struct Case {
        const char* name;
        const char* raw;
        const char* path;      // JSON pointer into the normalised state
        const char* expected;  // JSON, or "absent"
        bool repaired;         // the original file is kept as a damaged copy
    };
    const Case cases[] = {
        {"empty map is defaults", "{}", "/profile/site_name", "\"Your Brand Name\"", false},
        {"unknown top-level key dropped", R"({"junk": 1})", "/junk", "absent", false},
        {"profile number becomes text", R"({"profile": {"founding_year": 2001}})",
         "/profile/founding_year", "\"2001\"", false},
        {"profile null becomes empty", R"({"profile": {"site_name": null}})", "/profile/site_name",
         "\"\"", false},
        {"profile bool becomes text", R"({"profile": {"phone": true}})", "/profile/phone",
         "\"true\"", false},
        {"profile extra key kept as text", R"({"profile": {"zz": 5}})", "/profile/zz", "\"5\"",
         false},
        {"seo extra key kept as text", R"({"seo": {"extra": 1.5}})", "/seo/extra", "\"1.5\"",
         false},
        {"progress extra keeps type", R"({"progress": {"extra": true}})", "/progress/extra", "true",
         false},
        {"position numeric text", R"({"progress": {"selected_site_index": "3"}})",
         "/progress/selected_site_index", "3", false},
        {"position non-numeric", R"({"progress": {"selected_site_index": "abc"}})",
         "/progress/selected_site_index", "0", false},
        {"position empty", R"({"progress": {"current_progress_index": ""}})",
         "/progress/current_progress_index", "0", false},
        {"position float", R"({"profiles_progress": {"selected_platform_index": 2.9}})",
         "/profiles_progress/selected_platform_index", "2", false},
        {"position null", R"({"profiles_progress": {"selected_platform_index": null}})",
         "/profiles_progress/selected_platform_index", "0", false},
        {"list where a map belongs", R"({"seo": ["a"]})", "/seo/page_type", "\"Blog Post\"", true},
        {"text where a map belongs", R"({"progress": "x"})", "/progress/selected_site_index", "0",
         true},
        {"map where a list belongs", R"({"sites": {"name": "x"}})", "/sites", "[]", true},
        {"site entry not a map", R"({"sites": [1, {"name": "ok"}]})", "/sites/0/name", "\"ok\"",
         true},
        {"site alias keys resolved",
         R"({"sites": [{"url": "u", "profile": "p", "primary_anchor": "a"}]})",
         "/sites/0/profile_url", "\"p\"", false},
        {"site number in text field", R"({"sites": [{"name": 12, "notes": null}]})",
         "/sites/0/name", "\"12\"", false},
        {"platform entry not a map", R"({"profiles": ["x"]})", "/profiles", "[]", true},
        {"website profile list dropped", R"({"website_profiles": [[1], {"n": 2}]})",
         "/website_profiles", R"([{"n": "2"}])", true},
        {"app_settings kept as text", R"({"app_settings": {"skill_level": "Expert", "n": 1}})",
         "/app_settings", R"({"skill_level": "Expert", "n": "1"})", false},
        {"app_settings not a map", R"({"app_settings": [1]})", "/app_settings", "absent", true},
        {"null section is default", R"({"outreach": null})", "/outreach/outreach_type",
         "\"Guest Post\"", false},
    };
    for (const auto& c : cases) {
        QStringList repairs;
        // repairs gains a message for each part that had to be dropped or replaced, and an empty
        // list means nothing was lost.
        const Json state = _normalize_config(Json::parse(c.raw), &repairs);
        const Json::json_pointer ptr(c.path);
        if (std::string(c.expected) == "absent") {
            EXPECT_FALSE(state.contains(ptr)) << c.name;
        } else {
            ASSERT_TRUE(state.contains(ptr)) << c.name;
            EXPECT_EQ(state[ptr], Json::parse(c.expected)) << c.name;
        }
        EXPECT_EQ(!repairs.isEmpty(), c.repaired)
            << c.name << ": " << repairs.join("; ").toStdString();
        // Normal form is stable.
        EXPECT_EQ(_normalize_config(state), state) << c.name;
    }
}

// Sections come out in a fixed order, whatever order the input used.
TEST(NormalizeConfig, SectionOrderAndDefaultsAreFresh) {
    const Json state =
        _normalize_config(Json::parse(R"({"app_settings": {}, "profiles": [], "profile": {}})"));
    std::vector<std::string> keys;
    for (auto it = state.begin(); it != state.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"profile", "website_profiles", "sites", "seo",
                                              "progress", "outreach", "profiles",
                                              "profiles_progress", "app_settings"}));
    // default_config returns a fresh document on every call, so editing one copy leaves later
    // defaults unchanged.
    Json a = default_config();
    a["profile"]["site_name"] = "changed";
    EXPECT_EQ(default_config()["profile"]["site_name"], "Your Brand Name");
}

// The fixture file holds the exact serialised form, including indentation, key order and non-ASCII
// text; saving its parsed content must reproduce those bytes.
TEST(Storage, FileFormIsByteExact) {
    Fixture f;
    const QByteArray expected = [] {
        QFile file(quorvik::test::fixture_path("config_file_form.json"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }();
    Json state = Json::parse(expected.toStdString());
    f.storage.save_app_config(state);
    EXPECT_EQ(f.dir.read("data/config.json"), expected);
    const Json back = f.storage.load_app_config();
    EXPECT_EQ(back["profile"]["site_name"], "Caf\u00e9 \u00dcber \U0001F600 \u6f22");
}

TEST(Storage, DamagedStateFileIsSetAsideNeverOverwritten) {
    // The three inputs are cut-off JSON, an array where an object belongs, and a byte sequence
    // that does not parse.
    for (const QByteArray& bad :
         {QByteArray("{\"profile\": "), QByteArray("[1, 2]"), QByteArray("\xff\xfe garbage")}) {
        Fixture f;
        f.dir.write("data/config.json", bad);
        f.dir.write_json("data/profile.json", Json::parse(R"({"site_name": "From mirror"})"));
        const Json state = f.storage.load_app_config();
        // With config.json unusable, the profile mirror supplies the profile.
        EXPECT_EQ(state["profile"]["site_name"], "From mirror");
        const QStringList moved = damaged_files(f.dir, "config.json");
        ASSERT_EQ(moved.size(), 1);
        // The copy's name is the file name, ".damaged-", and the fixed clock as a date_time stamp.
        EXPECT_EQ(moved[0], "config.json.damaged-20261216_103005");
        EXPECT_EQ(f.dir.read("data/" + moved[0]), bad);
        const QStringList notices = f.storage.take_notices();
        ASSERT_EQ(notices.size(), 1);
        EXPECT_TRUE(notices[0].contains(moved[0])) << notices[0].toStdString();
        // After recovery, a new config.json is written from the recovered state, while the damaged
        // bytes survive only in the copy.
        EXPECT_EQ(f.dir.read_json("data/config.json")["profile"]["site_name"], "From mirror");
    }
}

// Valid JSON with one wrong-kind section still gets a copy and a notice, and its other sections
// are kept.
TEST(Storage, WrongKindSectionsKeepTheOriginalAsACopy) {
    Fixture f;
    const QByteArray original = R"({"sites": {"odd": true}, "profile": {"site_name": "Kept"}})";
    f.dir.write("data/config.json", original);
    const Json state = f.storage.load_app_config();
    EXPECT_EQ(state["profile"]["site_name"], "Kept");
    const QStringList copies = damaged_files(f.dir, "config.json");
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(f.dir.read("data/" + copies[0]), original);
    EXPECT_EQ(f.storage.take_notices().size(), 1);
}

// A damaged legacy mirror is moved aside rather than copied, so sites.json itself is gone
// afterwards.
TEST(Storage, DamagedLegacyMirrorIsSetAside) {
    Fixture f;
    f.dir.write("data/sites.json", "{not json");
    const Json state = f.storage.load_app_config();
    EXPECT_TRUE(state["sites"].empty());
    EXPECT_EQ(damaged_files(f.dir, "sites.json").size(), 1);
    EXPECT_FALSE(f.dir.exists("data/sites.json"));
}

// Each save helper rewrites one section and its mirror; sections saved earlier through
// save_app_config must survive.
TEST(Storage, SaveHelpersKeepOtherSectionsAndWriteMirrors) {
    Fixture f;
    Json state = f.storage.load_app_config();
    state["seo"]["primary_keyword"] = "kept";
    state["app_settings"] = Json{{"skill_level", "Expert"}};
    f.storage.save_app_config(state);

    f.storage.save_sites(Json::array());
    // An empty sites list is written as exactly "[]".
    EXPECT_EQ(f.dir.read("data/sites.json"), "[]");
    Json profile = PROFILE_DEFAULTS;
    profile["site_name"] = "New";
    profile["password"] = "";
    f.storage.save_profile(profile);
    EXPECT_EQ(f.dir.read_json("data/profile.json")["site_name"], "New");
    ProfilePlatform platform;
    platform.name = "P";
    f.storage.save_profiles(Json::array({platform.to_dict()}));

    const Json back = f.storage.load_app_config();
    EXPECT_EQ(back["seo"]["primary_keyword"], "kept");
    EXPECT_EQ(back["app_settings"]["skill_level"], "Expert");
    EXPECT_EQ(back["profile"]["site_name"], "New");
    EXPECT_EQ(back["profiles"][0]["name"], "P");
    EXPECT_EQ(f.storage.load_profiles().at(0).name, "P");
    EXPECT_TRUE(f.storage.load_sites().empty());
}

// Missing profile fields are filled from the defaults, such as username. A website profile that is
// not a map is dropped, and a numeric site_url becomes text.
TEST(BuildAppConfig, AssemblesAndNormalises) {
    BacklinkSite site;
    site.name = "S";
    Json website = Json::array({Json{{"site_url", 5}}, Json(3)});
    const Json state = build_app_config(
        Json{{"site_name", "B"}}, Json::array({site.to_dict()}), Json{{"page_url", "p"}},
        Json{{"selected_site_index", 4}}, Json::object(), Json::array(),
        Json{{"wait_for_signup_ready", false}}, website, Json{{"skill_level", "Expert"}});
    EXPECT_EQ(state["profile"]["site_name"], "B");
    EXPECT_EQ(state["profile"]["username"], "YourUsername");
    EXPECT_EQ(state["sites"][0]["name"], "S");
    EXPECT_EQ(state["progress"]["selected_site_index"], 4);
    EXPECT_EQ(state["profiles_progress"]["wait_for_signup_ready"], false);
    EXPECT_EQ(state["website_profiles"], Json::parse(R"([{"site_url": "5"}])"));
    EXPECT_EQ(state["app_settings"]["skill_level"], "Expert");
    // The call compiles with five arguments, so the remaining parameters have defaults; without
    // app_settings input, the section stays absent.
    EXPECT_FALSE(build_app_config(Json(), Json(), Json(), Json(), Json()).contains("app_settings"));
}

TEST(ResolveBaseDir, FallsBackWhenProgramFolderIsNotWritable) {
    TempBase dir;
    // A writable program folder is used as is, and the fallback is ignored.
    EXPECT_EQ(resolve_base_dir(dir.base(), "/elsewhere"), dir.base());
    // A regular file where the data folder's parent should be: nothing can be created there.
    dir.write("blocker", "x");
    EXPECT_EQ(resolve_base_dir(dir.base() + "/blocker", dir.base() + "/user"),
              dir.base() + "/user");
}

TEST(Storage, NestingPastTheBoundIsDamageNotACrash) {
    // 100000 levels of arrays go far past the 512-level bound named in the notice.
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    struct Case {
        const char* file;
        QByteArray content;
    };
    const Case cases[] = {
        {"config.json", "{\"seo\": {\"x\": " + deep + "}}"},
        {"profile.json", "{\"site_name\": " + deep + "}"},
        {"sites.json", "[{\"notes\": " + deep + "}]"},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.dir.write(QString("data/") + c.file, c.content);
        // Any one of the three files nesting too deep leaves the load with plain defaults, a
        // single moved copy and one notice.
        EXPECT_EQ(f.storage.load_app_config(), default_config()) << c.file;
        const QStringList moved = damaged_files(f.dir, c.file);
        ASSERT_EQ(moved.size(), 1) << c.file;
        EXPECT_EQ(f.dir.read("data/" + moved[0]), c.content);
        const QStringList notices = f.storage.take_notices();
        ASSERT_EQ(notices.size(), 1) << c.file;
        EXPECT_TRUE(notices[0].contains("nests deeper than 512 levels"))
            << notices[0].toStdString();
    }
    // Up to the bound a file is read: 510 levels below the "seo" section.
    Fixture f;
    // The root object is level 1, seo is level 2 and the 510 arrays end at level 512, exactly the
    // bound.
    const QByteArray at_bound =
        "{\"seo\": {\"x\": " + QByteArray(510, '[') + QByteArray(510, ']') + "}}";
    f.dir.write("data/config.json", at_bound);
    // The nested value becomes seo extra text in compact form: 510 opening and 510 closing
    // brackets, 1020 characters.
    EXPECT_EQ(f.storage.load_app_config()["seo"]["x"].get<std::string>().size(), 1020u);
    EXPECT_TRUE(damaged_files(f.dir, "config.json").isEmpty());
}

TEST(Storage, LegacySitesThatAreNotMapsKeepTheOriginal) {
    Fixture f;
    // Entries 7 and ["x"] are not maps and are dropped, leaving A and B; the notice counts those
    // 2.
    const QByteArray original = R"([{"site_name": "A"}, 7, ["x"], {"name": "B"}])";
    f.dir.write("data/sites.json", original);
    const Json state = f.storage.load_app_config();
    ASSERT_EQ(state["sites"].size(), 2u);
    const QStringList copies = damaged_files(f.dir, "sites.json");
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(f.dir.read("data/" + copies[0]), original);
    const QStringList notices = f.storage.take_notices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith("Parts of the file sites.json could not be used"));
    EXPECT_TRUE(notices[0].contains("2 entries of \"sites\" were not maps"));
    EXPECT_TRUE(notices[0].contains(copies[0]));
    // The mirror is rewritten by the next save; the copy stays.
    f.storage.save_sites(state["sites"]);
    EXPECT_EQ(f.dir.read("data/" + copies[0]), original);
}
