/*
 * Checks how MainApplication starts and closes, against state files written into a temporary base
 * folder. The start-up tests cover restored values and their fallbacks, the skill-level and
 * first-run rules, the refresh of sign-up URLs from the catalogue, a damaged state file, the
 * splash, and a start that is asked to end part way. The close tests cover writing the state file
 * and its mirrors, and keeping the window open when that write fails. Each app gets a
 * RecordingDialogs that records notices instead of showing them, and a clock fixed at 16 Dec 2026
 * 09:15, so dates derived at start-up are predictable.
 */
#include "app/main_application.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTabWidget>
#include <QTest>

#include "app/backlinks/backlinks_tab.h"
#include "app/outreach/outreach_tab.h"
#include "app/profiles/profile_autofill_run.h"
#include "app/profiles/profile_creation_tab.h"
#include "app/seo/seo_tab.h"
#include "app/shell/workers.h"
#include "core/profile_platforms_seed.h"
#include "support/recording_dialogs.h"
#include "support/temp_dirs.h"

using namespace quorvik;
using quorvik::test::RecordingDialogs;
using quorvik::test::TempBase;

namespace {

// This fixed day is what an empty publish date falls back to ("2026-12-16").
QDateTime fixed_now() {
    return QDateTime(QDate(2026, 12, 16), QTime(9, 15, 0));
}

// A bare harness: the window is not shown unless a test shows it, and the dialogs record every
// notice for later checks.
struct App {
    std::shared_ptr<RecordingDialogs> dialogs = std::make_shared<RecordingDialogs>();
    std::unique_ptr<MainApplication> app;

    explicit App(const TempBase& dir) {
        AppOptions o;
        o.base_dir = dir.base();
        o.resource_dir = dir.base();
        o.dialogs = dialogs;
        o.key_store = dir.key_store();
        o.clock = &fixed_now;
        app = std::make_unique<MainApplication>(o);
    }
};

}  // namespace

// Each field below was stored empty, as a string, or as an unknown key, to show the value it turns
// into after loading and after saving again.
TEST(MainApplicationStart, RestoresPositionsSkillLevelAndFallbacks) {
    TempBase dir;
    dir.write_json("data/config.json", Json::parse(R"({
        "profile": {"site_name": "Acme", "site_url": "https://acme.test", "zz_extra": "keep"},
        "sites": [{"name": "a"}, {"name": "b"}],
        "seo": {"page_url": "", "publish_date": "", "primary_keyword": ""},
        "progress": {"selected_site_index": 1, "current_progress_index": ""},
        "outreach": {"outreach_type": "", "angle": "fresh"},
        "profiles_progress": {"selected_platform_index": "2", "wait_for_signup_ready": false},
        "app_settings": {"skill_level": "expert"}
    })"));
    App a(dir);
    MainApplication& m = *a.app;
    EXPECT_EQ(m.state().selected_site_index, 1);
    // An empty string stored as current_progress_index reads as 0.
    EXPECT_EQ(m.backlinks_tab().current_progress_index(), 0);
    // The string "2" is accepted as the index 2.
    EXPECT_EQ(m.state().selected_platform_index, 2);
    EXPECT_FALSE(m.profile_creation_tab().autofill().wait_for_signup_ready()->get());
    EXPECT_EQ(m.skill_level(), SkillLevel::EXPERT);
    EXPECT_EQ(m.state().sites.size(), 2u);
    // The empty page URL falls back to the profile's site_url, and the empty publish date falls
    // back to the clock's day.
    EXPECT_EQ(m.seo_tab().page_vars["page_url"]->get(), "https://acme.test");
    EXPECT_EQ(m.seo_tab().page_vars["publish_date"]->get(), "2026-12-16");
    EXPECT_EQ(m.seo_tab().page_vars["primary_keyword"]->get(), "your main keyword");
    // An empty outreach type falls back to "Guest Post", while the non-empty angle "fresh" is kept
    // as it is.
    EXPECT_EQ(m.outreach_tab().outreach_vars["outreach_type"]->get(), "Guest Post");
    EXPECT_EQ(m.outreach_tab().outreach_vars["angle"]->get(), "fresh");
    EXPECT_EQ(m.state().browser_choice->get(), "Default");
    // Not a first run, because a real brand name ("Acme") is set.
    EXPECT_FALSE(m.is_first_run());

    ASSERT_NE(m.tabview(), nullptr);
    QStringList tabs;
    for (int i = 0; i < m.tabview()->count(); ++i) tabs << m.tabview()->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"Profile Backlinks", "SEO + Schema", "Outreach Emails",
                                 "Profile Creation"}));
    EXPECT_EQ(m.window()->windowTitle(), "Quorvik Link Builder");

    // _save_config returns true once the state file is written.
    ASSERT_TRUE(m._save_config());
    const Json saved = dir.read_json("data/config.json");
    EXPECT_EQ(saved["app_settings"]["skill_level"], "expert");
    // A profile key the app does not use ("zz_extra") survives the round trip.
    EXPECT_EQ(saved["profile"]["zz_extra"], "keep");
    // The selected platform index is written under a different key,
    // current_profile_progress_index.
    EXPECT_EQ(saved["profiles_progress"]["current_profile_progress_index"], 2);
    EXPECT_EQ(saved["seo"]["publish_date"], "2026-12-16");
}

// Going by the cases: lowercase "expert" and capitalised "Intermediate" are both recognised, an
// unknown level such as "guru" gives BEGINNER, and a run counts as the first when the brand name
// is missing, empty, or the placeholder "Your Brand Name".
TEST(MainApplicationStart, SkillLevelAndFirstRunRules) {
    struct Case {
        const char* config;
        SkillLevel level;
        bool first_run;
    };
    const Case cases[] = {
        {R"({})", SkillLevel::BEGINNER, true},
        {R"({"app_settings": {"skill_level": "Intermediate"}, "profile": {"site_name": "X"}})",
         SkillLevel::INTERMEDIATE, false},
        {R"({"app_settings": {"skill_level": "guru"}, "profile": {"site_name": ""}})",
         SkillLevel::BEGINNER, true},
        {R"({"profile": {"site_name": "Your Brand Name"}})", SkillLevel::BEGINNER, true},
    };
    for (const auto& c : cases) {
        // A fresh folder for each case, so no state file carries over to the next one.
        TempBase dir;
        dir.write("data/config.json", c.config);
        App a(dir);
        EXPECT_EQ(a.app->skill_level(), c.level) << c.config;
        EXPECT_EQ(a.app->is_first_run(), c.first_run) << c.config;
    }
}

// A profile with the catalogue entry's exact name gets the catalogue's URL. The same name
// upper-cased keeps its own URL, so the match the test expects is exact.
TEST(MainApplicationStart, SignupUrlsRefreshFromCatalogueAndSaveAtOnce) {
    const Json& first = TOP_PROFILE_PLATFORMS[0];
    const std::string name = first["name"];
    Json config = Json::parse(R"({"profile": {"site_name": "X"}, "profiles": []})");
    config["profiles"].push_back(Json{{"name", name}, {"submission_url", "https://old.test"}});
    QString upper = QString::fromStdString(name).toUpper();
    config["profiles"].push_back(
        Json{{"name", upper.toStdString()}, {"submission_url", "https://keep.test"}});
    TempBase dir;
    dir.write_json("data/config.json", config);
    App a(dir);
    EXPECT_EQ(a.app->state().profiles[0]->submission_url, first["submission_url"]);
    EXPECT_EQ(a.app->state().profiles[1]->submission_url, "https://keep.test");
    // The refreshed URL is already on disk straight after construction, with no explicit save.
    const Json saved = dir.read_json("data/config.json");
    EXPECT_EQ(saved["profiles"][0]["submission_url"], first["submission_url"]);
    // A second sync finds nothing stale and returns 0.
    EXPECT_EQ(a.app->_sync_profile_submission_urls(), 0);
}

TEST(MainApplicationStart, AnEndAskedForDuringStartUpStopsItWithoutSaving) {
    // A stale sign-up URL makes a complete start save at once.
    const Json& first = TOP_PROFILE_PLATFORMS[0];
    Json config = Json::parse(R"({"profile": {"site_name": "X", "site_url": "https://x.test"}})");
    config["profiles"].push_back(Json{{"name", first["name"]}, {"submission_url", "https://old"}});
    const QByteArray text = QByteArray::fromStdString(config.dump());
    // The step of start-up at which the end is asked for; 0: never.
    for (int step : {1, 2, 3, 4, 0}) {
        SCOPED_TRACE(step);
        TempBase dir;
        dir.write("data/config.json", text);
        int asked = 0;
        AppOptions o;
        o.base_dir = dir.base();
        o.resource_dir = dir.base();
        o.dialogs = std::make_shared<RecordingDialogs>();
        o.key_store = dir.key_store();
        o.clock = &fixed_now;
        // Counts the calls: for step 3, calls one and two answer false and call three answers
        // true. Step 0 always answers false.
        o.end_requested = [&] { return step > 0 && ++asked >= step; };
        auto app = std::make_unique<MainApplication>(o);
        EXPECT_EQ(app->startup_complete(), step == 0);
        // Lets posted events run before the app is destroyed, so a deferred save would have time
        // to happen.
        QTest::qWait(50);
        app.reset();
        QFile file(dir.base() + "/data/config.json");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Byte for byte as it was, unless start-up was complete.
        EXPECT_EQ(file.readAll() == text, step != 0);
    }
}

TEST(MainApplicationClose, WritesStateAndMirrors) {
    TempBase dir;
    dir.write("data/config.json", R"({"profile": {"site_name": "Acme", "password": "pw"},
        "sites": [{"name": "s1"}], "profiles": [{"name": "custom"}],
        "profiles_progress": {"selected_platform_index": 0}})");
    App a(dir);
    // QPointer turns null once the window is deleted, which is how the test sees that the close
    // went through.
    QPointer<QWidget> window = a.app->window();
    a.app->window()->show();
    a.app->state().selected_platform_index = 3;
    // The surrounding spaces are trimmed on save, giving "Ada".
    a.app->state().profile_vars["founder_name"]->set("  Ada  ");
    // The state file is removed first, so finding it later proves the close wrote it anew.
    QFile::remove(dir.data() + "/config.json");
    a.app->on_close();
    // Deferred deletes are run, so the window's deletion can be observed at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());

    const Json config = dir.read_json("data/config.json");
    EXPECT_EQ(config["profile"]["founder_name"], "Ada");
    EXPECT_EQ(config["profiles_progress"]["current_profile_progress_index"], 3);
    EXPECT_EQ(config["profiles"][0]["name"], "custom");
    // The profile and the sites are also mirrored into their own files.
    EXPECT_EQ(dir.read_json("data/profile.json")["site_name"], "Acme");
    EXPECT_EQ(dir.read_json("data/sites.json")[0]["name"], "s1");
    // The stored password text "pw" does not appear in the rewritten state file.
    EXPECT_FALSE(dir.read("data/config.json").contains("\"pw\""));
    EXPECT_TRUE(a.dialogs->shown.empty());
}

TEST(MainApplicationClose, FailedSaveKeepsTheWindowOpenAndSaysWhy) {
    TempBase dir;
    dir.write("data/config.json", R"({"profile": {"site_name": "Acme"}})");
    App a(dir);
    a.app->window()->show();
    // A folder where the state file should be: every write fails.
    QFile::remove(dir.data() + "/config.json");
    QDir().mkpath(dir.data() + "/config.json");
    // The write fails, so the close is refused.
    a.app->on_close();
    // Run so that a window wrongly scheduled for deletion would already be gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(a.app->window(), nullptr);
    EXPECT_TRUE(a.app->window()->isVisible());
    ASSERT_FALSE(a.dialogs->shown.empty());
    EXPECT_EQ(a.dialogs->last()->what, "notify:error");
    EXPECT_TRUE(a.dialogs->last()->message.contains("config.json"))
        << a.dialogs->last()->message.toStdString();
    // The close did not happen, so new runs are not cancelled at birth.
    EXPECT_FALSE(a.app->workers().shutting_down());
    // None of the cancel flag, the new-run gate or the stop token was tripped.
    EXPECT_FALSE(a.app->workers().cancel_flag()->load());
    EXPECT_FALSE(a.app->workers().new_gate()->settled());
    EXPECT_FALSE(a.app->workers().new_stop_token()->is_stopped());

    // Once the disk is fine again, closing works.
    QDir(dir.data() + "/config.json").removeRecursively();
    // With the folder removed the same call succeeds and writes the file.
    a.app->on_close();
    EXPECT_TRUE(dir.exists("data/config.json"));
}

TEST(MainApplicationStart, DamagedStateFileIsSetAsideAndReported) {
    TempBase dir;
    // Invalid JSON, cut off part way through.
    dir.write("data/config.json", "{\"profile\": [");
    // A configured brand, so the built-in template leaves it alone.
    dir.write_json("data/profile.json",
                   Json{{"site_name", "Mirror"}, {"site_url", "https://mirror.test"}});
    App a(dir);
    // The brand comes from the profile.json mirror because the state file could not be parsed.
    EXPECT_EQ(a.app->state().profile_vars["site_name"]->get(), "Mirror");
    // The damaged file is renamed, with a "damaged-" suffix, rather than deleted, and exactly one
    // such copy exists.
    const QStringList moved = QDir(dir.data()).entryList({"config.json.damaged-*"});
    ASSERT_EQ(moved.size(), 1);
    QTest::qWait(20);  // the notice is shown once the event loop runs
    ASSERT_EQ(a.dialogs->shown.size(), 1u);
    EXPECT_EQ(a.dialogs->shown[0].title, "Damaged Data File");
    // The notice names the moved file so it can be found.
    EXPECT_TRUE(a.dialogs->shown[0].message.contains(moved[0]));
}

TEST(MainApplicationStart, OwnSplashShowsTheLogoThenTheWindow) {
    TempBase dir;
    dir.write("data/config.json", R"({"profile": {"site_name": "Acme"}})");
    // The logo is copied into the base folder, which the options also use as the resource folder.
    QFile logo(QString(QUORVIK_SOURCE_DIR) + "/resources/logo.png");
    ASSERT_TRUE(logo.open(QIODevice::ReadOnly));
    dir.write("logo.png", logo.readAll());
    App a(dir);
    QWidget* splash = nullptr;
    // The splash is recognised by being visible at 480 by 320.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->size() == QSize(480, 320)) splash = w;
    }
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint);
    const auto labels = splash->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 3);  // logo, title, "Loading…"
    const QPixmap pixmap = labels[0]->pixmap();
    // The logo is scaled to fit within 340 by 200.
    EXPECT_LE(pixmap.width(), 340);
    EXPECT_LE(pixmap.height(), 200);
    EXPECT_EQ(labels[1]->text(), "Quorvik Link Builder");
    // The main window stays hidden while the splash is up.
    EXPECT_FALSE(a.app->window()->isVisible());
    QPointer<QWidget> guard(splash);
    // After 3.7 seconds the splash is gone or hidden and the main window is shown.
    QTest::qWait(3700);
    EXPECT_TRUE(guard.isNull() || !guard->isVisible());
    EXPECT_TRUE(a.app->window()->isVisible());
}
