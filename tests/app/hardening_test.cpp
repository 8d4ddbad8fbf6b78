// Faults found by trying the first tab as a new user would: typing that was
// lost, runs left "In Progress", two copies on one folder, a failed close.
#include <QLineEdit>

#include "app_harness.h"
#include "core/data_location.h"

namespace quorvik::test {

TEST(SaveSoon, TypedBrandValueIsSavedOnceTypingPauses) {
    TempBase dir;
    dir.write_json("data/config.json", state_with_sites(Json::array()));
    App a(dir);
    QLineEdit* founder = a.tab().profile_entries.value("founder_name");
    ASSERT_NE(founder, nullptr);
    founder->setFocus();
    founder->selectAll();
    QTest::keyClicks(founder, "Ada Typed");
    // Nothing pressed: a crash now must not lose what was typed.
    EXPECT_TRUE(wait_until(
        [&] { return dir.read_json("data/config.json")["profile"]["founder_name"] == "Ada Typed"; },
        3000));
}

TEST(StartUp, RunsLeftInProgressNeedFollowUp) {
    TempBase dir;
    Json sites = Json::array();
    sites.push_back(Json{{"name", "Cut Short"},
                         {"signup_url", "https://a.test"},
                         {"status", "In Progress"},
                         {"last_result", "Automation started"}});
    sites.push_back(
        Json{{"name", "By Hand"},
             {"signup_url", "https://b.test"},
             {"status", "In Progress"},
             {"last_result", "Opened in browser for manual profile/backlink creation"}});
    dir.write_json("data/config.json", state_with_sites(sites));
    App a(dir);
    EXPECT_EQ(a.m().sites[0]->status, "Needs Follow-Up");
    EXPECT_EQ(a.m().sites[0]->last_result, "The previous run was interrupted before it finished.");
    EXPECT_EQ(a.m().sites[1]->status, "In Progress");
    const Json saved = dir.read_json("data/config.json");
    EXPECT_EQ(saved["sites"][0]["status"], "Needs Follow-Up");
    EXPECT_TRUE(a.tab().profile_log->toPlainText().contains("Cut Short was left In Progress"));
    // It is pending again, so the next-site rule reaches it.
    EXPECT_EQ(a.tab().current_progress_index, 0);
}

TEST(DataFolderLock, ASecondCopyOnTheSameFolderWritesNothing) {
    TempBase dir;
    dir.write_json("data/config.json", state_with_sites(Json::array()));
    auto first = std::make_unique<App>(dir);
    first->m().profile_vars["founder_name"]->set("First Copy");
    ASSERT_TRUE(first->m()._save_config());
    const QByteArray before = dir.read("data/config.json");

    AppOptions o;
    o.base_dir = dir.base();
    o.dialogs = std::make_shared<RecordingDialogs>();
    o.key_store = dir.key_store();
    o.clock = &fixed_now;
    EXPECT_THROW(MainApplication second(o), AlreadyRunningError);
    EXPECT_EQ(dir.read("data/config.json"), before);
    // The lock lies beside the data folder, so a backup never carries it.
    EXPECT_TRUE(QFileInfo::exists(dir.base() + "/data.lock"));
    EXPECT_FALSE(QFileInfo::exists(dir.data() + "/data.lock"));

    first.reset();  // released at the end of the first copy
    App third(dir);
    EXPECT_EQ(third.m().profile_vars["founder_name"]->get(), "First Copy");
}

}  // namespace quorvik::test
