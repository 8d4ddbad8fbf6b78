// "Verify All" through the real window: many pages at once, the progress
// row, Stop, and a close mid-pass, against pages served on 127.0.0.1.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "app/backlinks/backlinks_tab.h"
#include "app/backlinks/link_health_log.h"
#include "app/backlinks/site_processing.h"
#include "app/main_application.h"
#include "app/shell/header_bar.h"
#include "automation/browser_check.h"
#include "automation/host_gate.h"
#include "core/csv.h"
#include "core/link_history.h"
#include "core/sqlite_db.h"
#include "support/http_server.h"
#include "support/process_tree.h"
#include "support/recording_dialogs.h"
#include "support/script_pages.h"
#include "support/temp_dirs.h"

using namespace quorvik;
using namespace quorvik::test;

namespace {

// FULL links the profile's three targets: home and docs as absolute links with trailing slashes,
// and pricing as a relative link. The relative link resolves against the test server's host, so it
// matches the pricing path but, as the first test expects, does not count.
const QByteArray FULL = R"(<a href="https://brand.test/">home</a>
<a href="https://brand.test/docs/">docs</a><a href="/pricing?ref=1">pricing</a>)";
// PARTIAL links only home and docs, so a page serving it matches 2 of the 3 expected targets and
// never reaches Verified.
const QByteArray PARTIAL = R"(<a href="https://brand.test">x</a><a href="/docs">d</a>)";

// Polls every 10 ms through QTest::qWait, so queued signals and worker results keep reaching the
// window while the test waits. It returns a fresh call of done rather than the loop's last check,
// so a condition that turns true right at the deadline still passes.
bool wait_until(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QTest::qWait(10);
    return done();
}

// One queued site record as the state file stores it. An empty profile URL gives the "No profile
// URL available for verification." verdict in the first test.
Json site_map(const QString& name, const QString& profile) {
    return Json{{"name", ss(name)}, {"profile_url", ss(profile)}, {"status", "Queued"}};
}

// A complete MainApplication over a temporary base directory, with dialogs recorded instead of
// shown. Tests click the real widgets and then read the outcome from dialogs->shown, the site
// records and the files under the base directory.
struct Window {
    // The test and the application hold the same recorder through AppOptions. Answers set on it
    // (questions, file_names) are therefore what the application's dialogs return.
    std::shared_ptr<RecordingDialogs> dialogs = std::make_shared<RecordingDialogs>();
    std::unique_ptr<MainApplication> app;

    // `more`: further sections of the state file.
    Window(const TempBase& dir, const Json& sites, const Json& more = Json::object()) {
        // Starting from `more` keeps extra sections such as app_settings, while profile and sites
        // are always replaced. A window built twice on one directory therefore always starts from
        // the given sites.
        Json c = more;
        // These three URLs (default target and two extras) are the expected links every verdict
        // counts against, which is why results read "of 3".
        c["profile"] = Json{{"site_name", "Brand Co"},
                            {"default_target_url", "https://brand.test"},
                            {"extra_link_1_url", "https://brand.test/docs"},
                            {"extra_link_2_url", "https://brand.test/pricing"}};
        c["sites"] = sites;
        // Written before the application is built, because MainApplication is given only the base
        // directory and reads its state from there.
        dir.write_json("data/config.json", c);
        AppOptions o;
        o.base_dir = dir.base();
        o.resource_dir = dir.base();
        o.dialogs = dialogs;
        o.key_store = dir.key_store();
        // A fixed clock makes every last_processed stamp, history time and timestamped file name
        // below predictable, so the tests compare them literally.
        o.clock = [] { return QDateTime(QDate(2026, 12, 16), QTime(9, 15, 0)); };
        // Opening URLs and restarting are stubbed, so no test opens anything outside the process
        // or restarts it.
        o.open_default_url = [](const QUrl&) { return true; };
        o.restart = [] {};
        o.theme_file = dir.base() + "/app_themes.json";
        o.fetch.timeout_ms = 5000;
        o.submission.launch.isolate_network = true;
        o.submission.launch.launch_timeout_ms = 90000;  // a cold start on a busy machine
        app = std::make_unique<MainApplication>(o);
        // The window is shown, so isVisible checks and mouse clicks at widget coordinates behave
        // as they would for a user.
        app->window()->show();
    }

    SiteProcessing& processing() { return app->backlinks_tab().site_processing(); }
    std::vector<std::shared_ptr<BacklinkSite>>& sites() { return app->state().sites; }
    template <class W>
    W* find(const QString& name) {
        return app->window()->findChild<W*>(name);
    }
    // Matches on the visible text and returns the first match. When nothing matches, it records a
    // non-fatal failure and returns nullptr, which click passes on unchanged.
    QPushButton* button(const QString& text) {
        for (QPushButton* b : app->window()->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }
    void click(const QString& text) { QTest::mouseClick(button(text), Qt::LeftButton); }
    // Walks the recorded dialogs from newest to oldest and skips anything whose kind does not
    // start with "notify", such as questions. It returns nullptr when no notice has been shown,
    // which notice_is treats as false.
    const RecordingDialogs::Shown* last_notice() {
        for (auto it = dialogs->shown.rbegin(); it != dialogs->shown.rend(); ++it)
            if (it->what.startsWith("notify")) return &*it;
        return nullptr;
    }
    bool notice_is(const QString& title) {
        const auto* n = last_notice();
        return n && n->title == title;
    }
    // The second look in the browser, on, with the browser of the menu.
    void verify_in_browser(const QString& menu) {
        // The menu is set before the box is ticked, so the second look is on with the chosen
        // browser from the start.
        find<QComboBox>("browser_menu")->setCurrentText(menu);
        // The box is clicked rather than set, 8 px in from its left edge and centred vertically,
        // so the click lands on the indicator whatever the label's width. The checks require it to
        // start unchecked, so call this once per window.
        QCheckBox* box = find<QCheckBox>("verify_in_browser");
        ASSERT_NE(box, nullptr);
        ASSERT_FALSE(box->isChecked());
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        ASSERT_TRUE(box->isChecked());
    }
    QString details(int row) {
        // Selects the row and then forces a refresh of the details pane, so the text read reflects
        // that row now rather than after queued events.
        app->backlinks_tab().select_site(row);
        app->backlinks_tab().update_site_details();
        return find<QPlainTextEdit>("site_details")->toPlainText();
    }
    QString text_boxes() {
        // Joins the text of every plain-text box in the window, so a log line can be searched for
        // without knowing which box holds it.
        QString all;
        for (QPlainTextEdit* e : app->window()->findChildren<QPlainTextEdit*>())
            all += e->toPlainText() + '\n';
        return all;
    }
};

// Wraps a body in an HTML response that the test server answers after `ms` milliseconds, with the
// given status. The delay keeps a pass running long enough for a test to act during it.
HttpResponse late(const QByteArray& body, int ms, int status = 200) {
    HttpResponse r = HttpResponse::html(body);
    r.delay_ms = ms;
    r.status = status;
    return r;
}

}  // namespace

TEST(VerifyAll, ConcurrentPassKeepsTheVerdictsAndShowsProgress) {
    TestHttpServer server;
    server.route("/full", late(FULL, 300));
    server.route("/partial", late(PARTIAL, 300));
    server.route("/gone", late("gone", 300, 404));
    // /shared is used by two sites below, to show one fetch serves both.
    server.route("/shared", late(FULL, 300));
    TempBase dir;
    Window w(dir, Json::array({site_map("Full", server.url("/full")),
                               site_map("Partial", server.url("/partial")),
                               site_map("Gone", server.url("/gone")),
                               site_map("Shared A", server.url("/shared")), site_map("No URL", ""),
                               site_map("Shared B", server.url("/shared"))}));
    // Every progress signal is recorded, so the test can check that the count never goes back and
    // ends at the total.
    std::vector<std::pair<int, int>> progress;
    QObject::connect(&w.processing(), &SiteProcessing::verify_progress,
                     [&](int done, int total) { progress.emplace_back(done, total); });

    w.click("Verify All");
    EXPECT_EQ(w.last_notice()->title, "Verifying");
    QWidget* row = w.find<QWidget>("verify_progress_row");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isVisible());
    w.click("Verify All");  // a second pass is refused while one runs
    EXPECT_EQ(w.last_notice()->title, "Busy");
    EXPECT_EQ(w.last_notice()->message, "A verification pass is already running.");
    // The table is not redrawn during the pass; the row shows the count.
    ASSERT_TRUE(wait_until([&] { return !progress.empty(); }));
    EXPECT_TRUE(w.find<QLabel>("verify_progress_label")->text().startsWith("Verifying "));

    ASSERT_TRUE(wait_until([&] { return w.notice_is("Verification Complete"); }));
    // FULL's pricing link is relative: on the test server's host it matches
    // the path but does not count.
    EXPECT_EQ(w.last_notice()->message, "Verified 3 of 6 sites. 3 of them do not count.");
    EXPECT_FALSE(row->isVisible());
    EXPECT_EQ(server.hits("/shared"), 1);  // one fetch for both sites

    ASSERT_FALSE(progress.empty());
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_GE(progress[i].first, progress[i - 1].first);
    // The last report covers all six sites, including No URL, which needs no fetch, and Gone,
    // whose fetch fails.
    EXPECT_EQ(progress.back(), std::make_pair(6, 6));

    const auto& s = w.sites();
    // Listed in the order the sites were given to Window, with the status and the last result
    // expected for each.
    const std::pair<const char*, QString> verdicts[] = {
        {"Verified", "Verified links on " + server.url("/full")},
        {"Needs Follow-Up", "Matched 2 of 3 expected links on " + server.url("/partial")},
        {"Needs Follow-Up",
         "Verification failed: 404 Client Error: Not Found for url: " + server.url("/gone")},
        {"Verified", "Verified links on " + server.url("/shared")},
        {"Needs Follow-Up", "Verification failed: No profile URL available for verification."},
        {"Verified", "Verified links on " + server.url("/shared")},
    };
    for (size_t i = 0; i < s.size(); ++i) {
        EXPECT_EQ(s[i]->status, verdicts[i].first) << i;
        EXPECT_EQ(qs(s[i]->last_result), verdicts[i].second) << i;
        // Stamped from the fixed clock, whichever order the concurrent checks finished in.
        EXPECT_EQ(s[i]->last_processed, "2026-12-16 09:15:00") << i;
    }
    // The sites that failed, one line each with the reason.
    const QString log = w.text_boxes();
    // Each site that is not verified gets a "Not verified: <name>: " line in one of the text
    // boxes, and a verified site gets none.
    for (const char* name : {"Partial", "Gone", "No URL"})
        EXPECT_TRUE(log.contains(QString("Not verified: %1: ").arg(name))) << name;
    EXPECT_FALSE(log.contains("Not verified: Full"));
}

TEST(VerifyAll, StopLeavesTheSitesNotDoneAsTheyWere) {
    TestHttpServer server;
    Json sites = Json::array();
    for (int i = 0; i < 6; ++i) {
        // Every page takes 700 ms, so after the first two finish the rest are still queued or in
        // flight.
        server.route(QString("/p%1").arg(i), late(FULL, 700));
        sites.push_back(site_map(QString("Site %1").arg(i), server.url(QString("/p%1").arg(i))));
    }
    TempBase dir;
    Window w(dir, sites);
    // Snapshot before the pass, to prove that Stop leaves the unreached sites exactly as they
    // were.
    std::vector<Json> before;
    for (const auto& s : w.sites()) before.push_back(s->to_dict());

    w.click("Verify All");
    // Two in flight on the one host: the first two are done after 700 ms.
    ASSERT_TRUE(wait_until(
        [&] { return server.requests().size() - server.hits("/robots.txt") >= 3; }, 5000));
    QTest::qWait(150);
    w.click("Stop");
    ASSERT_TRUE(wait_until([&] { return w.notice_is("Verification Stopped"); }, 3000));
    // Two sites were checked and verified before Stop, and both serve FULL with its relative
    // pricing link, hence "2 of them do not count". The one in flight at Stop is counted among the
    // 4 not checked.
    EXPECT_EQ(w.last_notice()->message,
              "Verified 2 of 2 sites checked; 4 not checked. 2 of them do not count.");
    EXPECT_FALSE(w.find<QWidget>("verify_progress_row")->isVisible());

    ASSERT_TRUE(wait_until(
        [&] { return dir.read_json("data/config.json")["sites"][0]["status"] == "Verified"; }));
    const Json saved = dir.read_json("data/config.json")["sites"];
    // From index 2 on, including the site in flight at Stop, each record must equal its snapshot
    // both in memory and in the saved file. The saved file is compared as indented JSON text.
    for (size_t i = 2; i < before.size(); ++i) {
        EXPECT_EQ(w.sites()[i]->to_dict(), before[i]) << i;
        EXPECT_EQ(saved[i].dump(2, ' ', true), before[i].dump(2, ' ', true)) << i;
    }
    // The next pass may start.
    w.click("Verify All");
    EXPECT_EQ(w.last_notice()->title, "Verifying");
    w.click("Stop");
    // Stopping the second pass clears verifying_all, so no pass is still running when the window
    // is destroyed.
    ASSERT_TRUE(wait_until([&] { return !w.processing().verifying_all; }, 3000));
}

TEST(VerifyAll, ClosingMidPassIsQuickAndChangesNothingUnvisited) {
    TestHttpServer server;
    // A hanging response never answers, so every site waits on it until the pass is cancelled.
    server.route("/hang", HttpResponse::hanging());
    Json sites = Json::array();
    for (int i = 0; i < 4; ++i)
        sites.push_back(site_map(QString("S%1").arg(i), server.url("/hang")));
    TempBase dir;
    Window w(dir, sites);
    std::vector<Json> before;
    for (const auto& s : w.sites()) before.push_back(s->to_dict());
    w.click("Verify All");
    // The wait ensures the pass is actually blocked on a fetch before the close.
    ASSERT_TRUE(wait_until([&] { return server.hits("/hang") == 1; }, 5000));
    QElapsedTimer t;
    t.start();
    // on_close must return within 1 s, although the fetch never answers and the fetch timeout is 5
    // s.
    w.app->on_close();
    EXPECT_LT(t.elapsed(), 1000);
    // No site changes, including the one whose fetch was cut off.
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(w.sites()[i]->to_dict(), before[i]) << i;
    // HostGate is a process-wide instance, so a slot still held after close would be seen by every
    // later test.
    EXPECT_EQ(HostGate::instance().in_flight(), 0);
}

TEST(VerifyAll, HistoryShowsHealthAndCountsLostLinks) {
    TestHttpServer server;
    // The body is read on each request through the shared pointer, so the test can change the page
    // between passes. All three targets are absolute links here, so all count: "3/3 links".
    auto body = std::make_shared<QByteArray>(R"(<a href="https://brand.test/">home</a>
<a href="https://brand.test/docs/">docs</a><a href="https://brand.test/pricing">pricing</a>)");
    server.route("/page", [body](const HttpRequest&) { return HttpResponse::html(*body); });
    TempBase dir;
    Window w(dir, Json::array({site_map("Forum", server.url("/page"))}));
    // The pane is refreshed and read without selecting a row, since this window has only one site.
    auto details = [&] {
        w.app->backlinks_tab().update_site_details();
        return w.find<QPlainTextEdit>("site_details")->toPlainText();
    };

    w.click("Verify All");
    ASSERT_TRUE(wait_until([&] { return w.notice_is("Verification Complete"); }));
    EXPECT_EQ(w.last_notice()->message, "Verified 1 of 1 sites.");
    QString shown = details();
    EXPECT_TRUE(shown.contains("Last Result: Verified links on " + server.url("/page") +
                               "\nLink Health: Counts, 3/3 links; indexable; no canonical"))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromUtf8("First seen 2026-12-16 · last seen 2026-12-16")))
        << shown.toStdString();

    // The links go: the pass says so, and the details say why.
    *body = "<p>moved on</p>";
    w.click("Verify All");
    ASSERT_TRUE(wait_until(
        [&] { return w.notice_is("Verification Complete") && w.dialogs->shown.size() >= 4; }));
    EXPECT_EQ(w.last_notice()->message,
              "Verified 0 of 1 sites. 1 link was lost since the previous check.");
    EXPECT_TRUE(w.text_boxes().contains("1 link was lost since the previous check."));
    shown = details();
    EXPECT_TRUE(shown.contains("Link Health: Missing, 0/3 links")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Missing  200  Link removed")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Counts  200")) << shown.toStdString();

    // A rename keeps the history: it belongs to the page.
    {
        // The name is written under records_mutex, the same lock the pass holds while writing
        // records.
        std::lock_guard lock(w.app->state().records_mutex);
        w.sites()[0]->name = "Forum (renamed)";
    }
    // The lost-link entry still shows under the new name, because the history is keyed by page.
    EXPECT_TRUE(details().contains("Link removed"));
    EXPECT_TRUE(dir.exists("data/link_history.sqlite"));

    // The export holds one row per check, under the site's present name.
    w.click("Export History");
    ASSERT_TRUE(w.notice_is("History Exported"));
    // The file name carries the fixed clock's date and time.
    const QString path = dir.data() + "/exports/sites/link_history_20261216_091500.csv";
    EXPECT_EQ(w.last_notice()->message,
              "Saved check history to:\n" + QFileInfo(path).absoluteFilePath());
    const std::vector<QStringList> rows =
        csv::parse(dir.read("data/exports/sites/" + QFileInfo(path).fileName()));
    const QString page = server.url("/page");
    // The header has 17 columns. Data rows are compared on their first nine only, and the
    // remaining columns are checked one by one below.
    const std::vector<QStringList> want = {
        {"site_name", "page_url", "time", "status", "health", "http_status", "final_url", "summary",
         "lost_reason", "expected_urls", "rel", "noindex", "canonical", "source", "anchor_text",
         "href", "change_reason"},
        {"Forum (renamed)", page, "2026-12-16 09:15:00", "Verified", "Counts", "200", page,
         "Counts, 3/3 links; indexable; no canonical", ""},
        {"Forum (renamed)", page, "2026-12-16 09:15:00", "Needs Follow-Up", "Missing", "200", page,
         "Missing, 0/3 links", "Link removed"},
    };
    ASSERT_EQ(rows.size(), want.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // The summary may go on past the part that matters here.
        QStringList got = i ? rows[i].mid(0, 9) : rows[i];
        // Column 7 is the summary. It passes when it starts with the expected text, so anything
        // appended after it is ignored.
        if (i && got.size() > 7 && got[7].startsWith(want[i][7])) got[7] = want[i][7];
        EXPECT_EQ(got, want[i]) << i;
    }
    // What the history holds besides: the targets, one a line, and how the
    // link was read.
    ASSERT_EQ(rows[1].size(), 17);
    // expected_urls holds the three targets, one per line.
    EXPECT_EQ(rows[1][9].split('\n').size(), 3);
    // Columns 10, 11 and 13 are rel, noindex and source.
    EXPECT_EQ((QStringList{rows[1][10], rows[1][11], rows[1][13]}),
              (QStringList{"follow", "no", "http"}));
    // The href column lists the three links found, one per line.
    EXPECT_EQ(rows[1][15].split('\n').size(), 3);
    // The second check found no link, so it has no rel.
    EXPECT_EQ(rows[2][10], "");
}

TEST(VerifyAll, DamagedHistoryIsSetAsideAndNotedOnceTheWindowIsUp) {
    TempBase dir;
    // Both the database file and its -wal side file are damaged, to check that both are set aside
    // together.
    dir.write("data/link_history.sqlite", "not a database at all");
    dir.write("data/link_history.sqlite-wal", "stale side file");
    Window w(dir, Json::array({site_map("Forum", "https://forum.test/u")}));
    // The notice comes only once the window is up, so the test waits for it rather than reading it
    // at once.
    ASSERT_TRUE(wait_until([&] { return w.notice_is("Link History Damaged"); }));
    const QStringList kept =
        QDir(dir.data()).entryList({"link_history.sqlite.damaged-*"}, QDir::Files);
    // Both files share one timestamp suffix from the fixed clock, and the side file keeps its -wal
    // after that suffix.
    ASSERT_EQ(kept, (QStringList{"link_history.sqlite.damaged-20261216-091500",
                                 "link_history.sqlite.damaged-20261216-091500-wal"}));
    EXPECT_EQ(w.last_notice()->what, "notify:warning");
    EXPECT_TRUE(w.last_notice()->message.contains(dir.data() + "/" + kept[0]))
        << w.last_notice()->message.toStdString();
    // The damaged file is moved aside with its bytes intact, not rewritten.
    EXPECT_EQ(dir.read("data/" + kept[0]), "not a database at all");
    // Counted across all recorded dialogs: the damage is reported exactly once.
    int notices = 0;
    for (const auto& shown : w.dialogs->shown) notices += shown.title == "Link History Damaged";
    EXPECT_EQ(notices, 1);
}

// ------------------------------------------------ the second look in the browser

namespace {

// All three targets as absolute links without trailing slashes, so every link counts once the page
// is read.
const QByteArray ALL_LINKS = R"(<a href="https://brand.test/">home</a>
<a href="https://brand.test/docs">docs</a><a href="https://brand.test/pricing">pricing</a>)";

// The browser tests below expect the first three pages to be judged by the browser, /full and
// /gone by the plain fetch, and /stuck never to clear.
void serve_browser_pages(TestHttpServer& server) {
    server.route("/challenge", [](const HttpRequest& r) { return challenge_page(r, ALL_LINKS); });
    server.route("/scripted", HttpResponse::html(links_added_by_script({"", "/docs", "/pricing"})));
    server.route("/empty-app", HttpResponse::html(EMPTY_APP_PAGE));
    server.route("/full", HttpResponse::html(ALL_LINKS));
    // A 404 with no delay; the browser test expects a failed page never to get the second look.
    server.route("/gone", late(EMPTY_APP_PAGE, 0, 404));
    server.route("/stuck", stuck_challenge_page());
}

Json browser_sites(const TestHttpServer& server) {
    // The order matters: the tests index sites 0 to 4 in exactly this order.
    return Json::array({site_map("Challenge", server.url("/challenge")),
                        site_map("Scripted", server.url("/scripted")),
                        site_map("Empty App", server.url("/empty-app")),
                        site_map("Full", server.url("/full")),
                        site_map("Gone", server.url("/gone"))});
}

// The newest history row of a site's page.
HistoryRow last_row(Window& w, int row) {
    // Pending history writes are flushed first, so the newest check can be read back.
    w.processing().history->flush();
    BacklinkSite site;
    {
        // The site is copied under records_mutex, so a running pass cannot change it halfway
        // through the copy.
        std::lock_guard lock(w.app->state().records_mutex);
        site = *w.sites()[size_t(row)];
    }
    QStringList expected;
    // The targets come from the brand snapshot, so they are the same expected set the check used.
    for (const auto& url : site.all_target_urls(w.app->state().brand_snapshot()))
        expected.append(qs(url));
    const QList<HistoryRow> rows = w.processing().history->site_rows(site, expected);
    // A default HistoryRow is returned when the page has no history yet.
    return rows.isEmpty() ? HistoryRow{} : rows.last();
}

// No browser of the test left running, and no profile folder.
void expect_no_browser_left() {
    // Waits up to 5 s for every child process to end, then requires that no browser profile folder
    // remains.
    EXPECT_TRUE(wait_for_no_descendants(5000).empty());
    EXPECT_EQ(browser_profile_folders(), QStringList());
}

// A window on the five pages, the second look on with the menu's browser.
class VerifyInBrowser : public ::testing::TestWithParam<const char*> {
  protected:
    // Called once for the suite, before any window can start a browser.
    static void SetUpTestSuite() { become_subreaper(); }
    void SetUp() override {
        serve_browser_pages(server);
        window = std::make_unique<Window>(dir, browser_sites(server));
        // Every test in this suite runs with the second look on, using the browser named by the
        // parameter.
        window->verify_in_browser(GetParam());
        // The launch count is taken here, so new_launches counts only what this test starts.
        launches = BrowserChecker::launches_in_process();
    }
    void TearDown() override {
        // The window is destroyed before the check, so closing it is what must end any browser it
        // started.
        window.reset();
        expect_no_browser_left();
    }
    int new_launches() const { return BrowserChecker::launches_in_process() - launches; }

    TestHttpServer server;
    TempBase dir;
    std::unique_ptr<Window> window;
    int launches = 0;
};

}  // namespace

// "Default" is the program's own Chromium.
INSTANTIATE_TEST_SUITE_P(Menu, VerifyInBrowser, ::testing::Values("Default", "Firefox"),
                         [](const auto& info) {
                             // Each instance gets a distinct, valid test name, since the menu text
                             // "Default" alone does not say which browser it is.
                             return std::string(info.param) == "Firefox" ? "Firefox" : "Chromium";
                         });

TEST_P(VerifyInBrowser, VerifyAllLooksAgainAtPagesAPlainFetchCannotJudge) {
    Window& w = *window;
    w.click("Verify All");
    ASSERT_TRUE(wait_until([&] { return w.notice_is("Verification Complete"); }, 90000));
    // Challenge, Scripted and Full are verified, which makes 3 of 5. Empty App has no links even
    // after scripts, and Gone failed.
    EXPECT_EQ(w.last_notice()->message, "Verified 3 of 5 sites.");
    // One launch serves the whole pass, although three pages need the browser.
    EXPECT_EQ(new_launches(), 1);

    const struct {
        const char* status;
        const char* source;
        const char* health;
        QStringList in_summary;
    } want[] = {
        {"Verified", "browser", "Counts", {"(checked in the browser)", "seen after scripts ran"}},
        {"Verified",
         "browser",
         "Counts",
         {"docs seen after scripts ran", "(checked in the browser)"}},
        {"Needs Follow-Up", "browser", "Missing", {"(checked in the browser)"}},
        {"Verified", "http", "Counts", {}},
        {"Needs Follow-Up", "http", "Missing", {}},  // gone: never the browser
    };
    // The status comes from the record, while source, health and summary come from the page's
    // newest history row.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(w.sites()[size_t(i)]->status, want[i].status) << i;
        const HistoryRow row = last_row(w, i);
        EXPECT_EQ(row.source, want[i].source) << i;
        EXPECT_EQ(health_text(row.health), want[i].health) << i;
        for (const QString& part : want[i].in_summary)
            EXPECT_TRUE(row.summary.contains(part)) << i << ": " << row.summary.toStdString();
        // A verdict from the plain fetch must not mention the browser at all.
        if (want[i].in_summary.isEmpty()) {
            EXPECT_FALSE(row.summary.contains("browser")) << i << ": " << row.summary.toStdString();
        }
    }
    // The browser looked and found none, so the result is the plain "Matched 0 of 3".
    EXPECT_EQ(qs(w.sites()[2]->last_result),
              "Matched 0 of 3 expected links on " + server.url("/empty-app"));
    const QString shown = w.details(1);
    EXPECT_TRUE(shown.contains("seen after scripts ran")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("(checked in the browser)")) << shown.toStdString();
}

TEST_P(VerifyInBrowser, VerifySelectedLooksAgainWithOneLaunch) {
    Window& w = *window;
    // Row 1 is Scripted, whose links only the browser sees.
    w.app->backlinks_tab().select_site(1);
    w.click("Verify Selected");
    // The test waits on the flag rather than the notice, so if the wrong notice appears the
    // failure shows its message.
    ASSERT_TRUE(wait_until([&] { return !w.processing().verifying_selected; }, 90000));
    ASSERT_TRUE(w.notice_is("Verification Complete")) << w.last_notice()->message.toStdString();
    EXPECT_EQ(w.last_notice()->message, "All expected links were found.");
    EXPECT_EQ(new_launches(), 1);
    EXPECT_EQ(last_row(w, 1).source, "browser");
}

TEST(VerifyInBrowserSetting, OffByDefaultSavedRestoredAndNamedForScreenReaders) {
    TempBase dir;
    {
        Window w(dir, Json::array());
        QCheckBox* box = w.find<QCheckBox>("verify_in_browser");
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->isChecked());
        EXPECT_EQ(box->text(), "Verify in the browser when a page is blocked or built by scripts");
        EXPECT_EQ(box->accessibleName(), box->text());
        EXPECT_TRUE(box->toolTip().startsWith("Changes the verification verdicts."));
        // The box sits in the same container as the browser menu.
        EXPECT_EQ(box->parentWidget(), w.find<QComboBox>("browser_menu")->parentWidget());
        // The whole label shows in the side column.
        EXPECT_LE(box->sizeHint().width(), box->parentWidget()->width());
        // Set in code rather than clicked; the change is still saved, as the string "1".
        box->setChecked(true);
        ASSERT_TRUE(wait_until([&] {
            return dir.read_json("data/config.json")["app_settings"]["verify_in_browser"] == "1";
        }));
        // Closed before the next window opens on the same directory.
        w.app->on_close();
    }
    {
        // Started again on what was saved.
        Window w(dir, Json::array(),
                 Json{{"app_settings", dir.read_json("data/config.json")["app_settings"]}});
        QCheckBox* box = w.find<QCheckBox>("verify_in_browser");
        EXPECT_TRUE(box->isChecked());
        box->setChecked(false);
        ASSERT_TRUE(wait_until([&] {
            return dir.read_json("data/config.json")["app_settings"]["verify_in_browser"] == "0";
        }));
        w.app->on_close();
    }
}

TEST(VerifyInBrowserSetting, OffLaunchesNothingAndKeepsThePlainVerdicts) {
    become_subreaper();
    TestHttpServer server;
    serve_browser_pages(server);
    TempBase dir;
    Window w(dir, browser_sites(server));
    // Baseline for proving the pass starts no browser.
    const int launches = BrowserChecker::launches_in_process();
    w.click("Verify All");
    ASSERT_TRUE(wait_until([&] { return w.notice_is("Verification Complete"); }));
    // With the second look off, only Full is verified, so 1 of 5.
    EXPECT_EQ(w.last_notice()->message, "Verified 1 of 5 sites.");
    EXPECT_EQ(BrowserChecker::launches_in_process(), launches);
    // What the plain matcher says of each page, site by site.
    const QStringList expected = {"https://brand.test", "https://brand.test/docs",
                                  "https://brand.test/pricing"};
    for (int i = 0; i < 5; ++i) {
        const QString page = qs(w.sites()[size_t(i)]->profile_url);
        // Each page is checked again with verify_backlink_urls, and the expected text is built the
        // way the pass words it: a verified page, then an error, then the matched count.
        const VerificationResult plain = verify_backlink_urls(page, expected);
        EXPECT_EQ(w.sites()[size_t(i)]->backlink_verified, plain.verified) << i;
        const QString result = plain.verified ? "Verified links on " + page
                               : !plain.error.isEmpty()
                                   ? "Verification failed: " + plain.error
                                   : QString("Matched %1 of 3 expected links on %2")
                                         .arg(plain.matched_urls.size())
                                         .arg(page);
        EXPECT_EQ(qs(w.sites()[size_t(i)]->last_result), result) << i;
        EXPECT_EQ(last_row(w, i).source, "http") << i;
        EXPECT_FALSE(last_row(w, i).summary.contains("browser")) << i;
    }
    expect_no_browser_left();
}

// A close or a Stop while the browser waits on a challenge that never
// clears: quick, the site keeps its record, and neither the browser's
// process nor its profile outlives the pass.
TEST(VerifyAll, ClosingOrStoppingWhileTheBrowserLooksIsQuickAndLeavesNoBrowser) {
    become_subreaper();
    // The body runs twice, once closing and once stopping, each time with a fresh server,
    // directory and window.
    for (const bool close : {true, false}) {
        SCOPED_TRACE(close ? "close" : "Stop");
        TestHttpServer server;
        serve_browser_pages(server);
        TempBase dir;
        Window w(dir, Json::array({site_map("Full", server.url("/full")),
                                   site_map("Stuck", server.url("/stuck"))}));
        const Json before = w.sites()[1]->to_dict();
        w.verify_in_browser("Default");
        w.click("Verify All");
        // The plain fetch, then the browser's.
        ASSERT_TRUE(wait_until([&] { return server.hits("/stuck") >= 2; }, 60000));
        QElapsedTimer t;
        t.start();
        if (close) {
            w.app->on_close();
            // The close must take under 1 s while the browser is still waiting on the challenge.
            EXPECT_LT(t.elapsed(), 1000);
        } else {
            w.click("Stop");
            ASSERT_TRUE(wait_until([&] { return w.notice_is("Verification Stopped"); }, 3000));
            // Stop gets 1.5 s, which includes the notice being posted.
            EXPECT_LT(t.elapsed(), 1500);
            // Full was checked and verified, while Stuck was still in the browser and counts as
            // not checked.
            EXPECT_EQ(w.last_notice()->message, "Verified 1 of 1 sites checked; 1 not checked.");
        }
        // Stuck's record equals its snapshot even though both of its fetches had started.
        EXPECT_EQ(w.sites()[1]->to_dict(), before);
        expect_no_browser_left();
    }
}

namespace {

// Lists the archive's entries by running python3 with zipfile, one name per output line. It gives
// an empty list if python3 fails or does not finish within 10 s.
QStringList zip_names(const QString& zip_path) {
    QStringList names;
    QProcess unzip;
    unzip.start(
        "python3",
        {"-c", "import sys, zipfile; print('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))",
         zip_path});
    unzip.waitForFinished(10000);
    for (const QByteArray& line : unzip.readAllStandardOutput().split('\n'))
        if (!line.isEmpty()) names.append(QString::fromUtf8(line));
    return names;
}

// Pulls one entry out of a backup.
QString unzip_entry(const QString& zip_path, const QString& entry, const QString& to) {
    // Writes the named entry's bytes to `to`, and returns that path whether or not the extraction
    // succeeded.
    QProcess unzip;
    unzip.start("python3", {"-c",
                            "import sys, zipfile; open(sys.argv[3], 'wb').write("
                            "zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))",
                            zip_path, entry, to});
    unzip.waitForFinished(10000);
    return to;
}

// A queue of `n` sites on slow pages, so that a pass is still running when
// the test acts.
Json slow_sites(TestHttpServer& server, int n) {
    // One route serves every site. The n query gives each site its own page URL, and so its own
    // history key, as the history loops below rely on.
    server.route("/slow", late(FULL, 150));
    Json sites = Json::array();
    for (int i = 0; i < n; ++i)
        sites.push_back(site_map(QString("S%1").arg(i), server.url(QString("/slow?n=%1").arg(i))));
    return sites;
}

bool started_and_running(Window& w, int at_least = 4) {
    // Waits up to 15 s until the pass is running and the site at index at_least is already
    // Verified, so some records have changed before the test acts.
    return wait_until(
        [&] {
            // The pass writes the records under their lock; read them so too.
            std::lock_guard lock(w.app->state().records_mutex);
            return w.processing().verifying_all &&
                   w.sites()[size_t(at_least)]->status == "Verified";
        },
        15000);
}
// The exact text of the question that backup, restore and reset ask while a pass runs.
constexpr const char* STOP_QUESTION = "A link check is running. Stop it and continue?";

}  // namespace

// Backup, restore and reset while Verify All runs over 300 slow pages: each
// asks to stop the pass; No leaves it running, Yes stops it, waits for its
// end and goes on. The backup's history opens and holds whole rows.
TEST(VerifyAll, BackupRestoreAndResetWhileAPassRunsAskToStopIt) {
    TestHttpServer server;
    // 300 sites at 150 ms each keep the pass running through every step of the test.
    const Json sites = slow_sites(server, 300);
    TempBase dir;
    // The archive is written outside the base directory.
    const QString zip = dir.base() + "/../during.zip";
    {
        Window w(dir, sites);
        HeaderBar& header = w.app->header_bar();
        w.click("Verify All");
        ASSERT_TRUE(started_and_running(w));

        // No: nothing happens, the pass goes on.
        w.dialogs->questions = {false};
        header._backup_data();
        EXPECT_EQ(w.dialogs->shown.back().message, STOP_QUESTION);
        EXPECT_TRUE(w.processing().verifying_all);

        // Yes: stopped, ended, then the backup as usual.
        w.dialogs->questions = {true};
        w.dialogs->file_names = {zip};
        header._backup_data();
        // Already false when _backup_data returns, so the backup waited for the pass to end before
        // it ran.
        EXPECT_FALSE(w.processing().verifying_all);
        EXPECT_TRUE(wait_until([&] { return w.notice_is("Verification Stopped"); }, 3000));
        bool saved = false;
        for (const auto& s : w.dialogs->shown) saved = saved || s.title == "Backup Saved";
        ASSERT_TRUE(saved);
        // The backup contains the history database, which is then extracted and checked on its
        // own.
        EXPECT_TRUE(zip_names(zip).contains("data/link_history.sqlite"));
        const QString copy =
            unzip_entry(zip, "data/link_history.sqlite", dir.base() + "/copy.sqlite");
        {
            SqliteDb db(copy, false);
            EXPECT_EQ(db.quick_check(), "ok");
        }
        LinkHistory history(copy);
        int rows = 0;
        for (int i = 0; i < 300; ++i)
            for (const HistoryRow& r : history.rows(
                     page_key(server.url(QString("/slow?n=%1").arg(i))),
                     "https://brand.test\nhttps://brand.test/docs\nhttps://brand.test/pricing")) {
                // Whole rows: every field of the check is there.
                ++rows;
                EXPECT_EQ(r.status, "Verified");
                EXPECT_EQ(r.health, Health::missing);  // pricing only by path, on this host
                EXPECT_EQ(r.http_status, 200);
                EXPECT_FALSE(r.summary.isEmpty());
                EXPECT_EQ(r.hrefs.size(), 3);
            }
        // At least the sites finished before the stop must have rows.
        EXPECT_GE(rows, 4);
        // The backup records a single pass, marked as stopped.
        ASSERT_EQ(history.passes().size(), 1);
        EXPECT_TRUE(history.passes().first().stopped);

        // Reset: the same question first, then its own.
        w.click("Verify All");
        ASSERT_TRUE(started_and_running(w, 2));
        // Two Yes answers: the first to the stop question, the second to the reset's own
        // confirmation.
        w.dialogs->questions = {true, true};
        header._reset_all_data();
        EXPECT_TRUE(w.dialogs->last()->title == "Reset Complete")
            << w.dialogs->last()->title.toStdString();
    }
    {
        // A second window on the same directory after the reset. Window writes the sites again, so
        // there is a pass to interrupt.
        Window w(dir, sites);
        w.click("Verify All");
        ASSERT_TRUE(started_and_running(w, 2));
        w.dialogs->questions = {true, true};
        w.dialogs->file_names = {zip};
        // Restores from the archive made during the first window.
        w.app->header_bar()._restore_data();
        EXPECT_EQ(w.dialogs->last()->title, "Restore Complete");
        bool asked = false;
        for (const auto& s : w.dialogs->shown) asked = asked || s.message == STOP_QUESTION;
        EXPECT_TRUE(asked);
    }
}

// The history's disk fills up during a pass (a small file system of its
// own; tests/app/small_disk_run.sh): the log says why and the user is told
// once; once there is room, the next pass writes again.
TEST(HistoryFull, ARowThatCannotBeWrittenIsReportedAndWritingResumes) {
    const QString disk = qEnvironmentVariable("QUORVIK_SMALL_DISK");
    // The variable names the mount point of a small file system, and without it the test is
    // skipped.
    if (disk.isEmpty()) GTEST_SKIP() << "needs a small file system of its own";
    TestHttpServer server;
    const Json sites = slow_sites(server, 30);
    TempBase dir;
    Window w(dir, sites);
    const QString filler = disk + "/filler";
    // Writes 64 KiB blocks until a write or a flush fails, leaving the file system full. If the
    // file cannot be opened, it does nothing.
    auto fill = [&] {
        QFile f(filler);
        if (!f.open(QIODevice::WriteOnly)) return;
        const QByteArray block(64 * 1024, 'x');
        while (f.write(block) == block.size() && f.flush()) {
        }
    };
    bool filled = false;
    // The disk is filled once, when the fourth site reports done, so the pass is partway through
    // when writes start failing.
    QObject::connect(&w.processing(), &SiteProcessing::verify_progress, [&](int done, int) {
        if (!filled && done >= 4) {
            fill();
            filled = true;
        }
    });
    w.click("Verify All");
    ASSERT_TRUE(wait_until([&] { return !w.processing().verifying_all; }, 60000));
    ASSERT_TRUE(filled);
    int notices = 0;
    for (const auto& s : w.dialogs->shown) notices += s.title == "Check History Not Saved";
    // Exactly one notice, although every row after the disk filled failed to be written.
    EXPECT_EQ(notices, 1);
    const QString log = w.text_boxes();
    EXPECT_TRUE(log.contains("The check history could not be saved: ")) << log.toStdString();
    EXPECT_TRUE(log.contains("full")) << log.toStdString();

    // Frees the disk. The dialog count is taken first, so only the second pass's dialogs are
    // checked.
    QFile::remove(filler);
    const size_t shown = w.dialogs->shown.size();
    w.click("Verify All");
    ASSERT_TRUE(wait_until([&] { return w.notice_is("Verification Complete"); }, 60000));
    for (size_t i = shown; i < w.dialogs->shown.size(); ++i)
        EXPECT_NE(w.dialogs->shown[i].title, "Check History Not Saved");
    // Flushes pending rows and then opens the history file directly at its path.
    w.processing().history->flush();
    LinkHistory history(w.processing().history->path());
    ASSERT_FALSE(history.passes().isEmpty());
    // The first pass that the history lists must be complete.
    EXPECT_TRUE(history.passes().first().complete());
    // Every site of the second pass has its row.
    int rows = 0;
    for (int i = 0; i < 30; ++i)
        rows +=
            int(history
                    .rows(page_key(server.url(QString("/slow?n=%1").arg(i))),
                          "https://brand.test\nhttps://brand.test/docs\nhttps://brand.test/pricing")
                    .size());
    // At least 30 rows: one for each site of the second pass. Rows written by the first pass
    // before the disk filled may add to the count.
    EXPECT_GE(rows, 30);
}
