// Faults found by trying the first tab as a new user would: typing that was
// lost, runs left "In Progress", two copies on one folder, a failed close.
#include <QLineEdit>

#include "app_harness.h"
#include "core/data_location.h"
#include "support/http_server.h"

namespace quorvik::test {

TEST(SaveSoon, TypedBrandValueIsSavedOnceTypingPauses) {
    TempBase dir;
    dir.write_json("data/config.json", state_with_sites(Json::array()));
    App a(dir);
    QLineEdit* founder = a.entry("founder_name");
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
    EXPECT_EQ(a.m().state().sites[0]->status, "Needs Follow-Up");
    EXPECT_EQ(a.m().state().sites[0]->last_result,
              "The previous run was interrupted before it finished.");
    EXPECT_EQ(a.m().state().sites[1]->status, "In Progress");
    const Json saved = dir.read_json("data/config.json");
    EXPECT_EQ(saved["sites"][0]["status"], "Needs Follow-Up");
    EXPECT_TRUE(a.profile_log()->toPlainText().contains("Cut Short was left In Progress"));
    // It is pending again, so the next-site rule reaches it.
    EXPECT_EQ(a.tab().current_progress_index(), 0);
}

TEST(DataFolderLock, ASecondCopyOnTheSameFolderWritesNothing) {
    TempBase dir;
    dir.write_json("data/config.json", state_with_sites(Json::array()));
    auto first = std::make_unique<App>(dir);
    first->m().state().profile_vars["founder_name"]->set("First Copy");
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
    EXPECT_EQ(third.m().state().profile_vars["founder_name"]->get(), "First Copy");
}

}  // namespace quorvik::test

namespace quorvik::test {

// A page that sends a few bytes every 300 ms: the idle time-out never fires.
TEST(VerifySelected, SlowPageKeepsTheWindowUsableAndEndsAtTheDeadline) {
    TestHttpServer server;
    HttpResponse drip = HttpResponse::html(QByteArray(400, 'x'));
    drip.chunk_size = 10;
    drip.chunk_delay_ms = 300;
    server.route("/drip", drip);
    TempBase dir;
    Json sites = Json::array();
    for (const char* name : {"Slow", "Other"}) {
        sites.push_back(
            Json{{"name", name}, {"profile_url", ss(server.url("/drip"))}, {"status", "Queued"}});
    }
    dir.write_json("data/config.json", state_with_sites(sites));
    App a(dir, [](AppOptions& o) { o.fetch.total_timeout_ms = 2500; });

    a.click_row(0);
    // Held from the start: while it runs, its label reads "Verifying...".
    QPushButton* verify = a.button("Verify Selected");
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(verify, Qt::LeftButton);
    EXPECT_LT(clock.elapsed(), 500);  // the click returns at once
    EXPECT_TRUE(a.tab().site_processing().verifying_selected);
    // The window takes input while the page drips, and the record waits for the verdict.
    a.click_row(1);
    EXPECT_EQ(a.selected_rows(), std::vector<int>{1});
    EXPECT_EQ(a.m().state().sites[0]->status, "Queued");
    EXPECT_FALSE(verify->isEnabled());

    ASSERT_TRUE(wait_until([&] { return !a.tab().site_processing().verifying_selected; }, 15000));
    EXPECT_LT(clock.elapsed(), 8000);
    EXPECT_EQ(a.m().state().sites[0]->status, "Needs Follow-Up");
    EXPECT_TRUE(qs(a.m().state().sites[0]->last_result).contains("did not arrive within"))
        << a.m().state().sites[0]->last_result;
    EXPECT_EQ(a.m().state().sites[1]->status, "Queued");
    EXPECT_EQ(a.selected_rows(), std::vector<int>{1});  // nothing replayed
}

}  // namespace quorvik::test
