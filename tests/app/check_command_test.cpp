// `--check` and `--schedule` of the real program against pages served on
// 127.0.0.1, on data folders made by the window; and the hand-off to a
// window that holds the folder. Runs inside the loopback-only namespace on a
// private session bus whose notification service records what it is sent.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "app/backlinks/backlinks_tab.h"
#include "app/backlinks/check_schedule_row.h"
#include "app/backlinks/link_health_log.h"
#include "app/backlinks/site_processing.h"
#include "app/main_application.h"
#include "app/shell/header_bar.h"
#include "core/link_history.h"
#include "core/secrets.h"
#include "core/sqlite_db.h"
#include "monitor/check_schedule.h"
#include "monitor/hand_off.h"
#include "monitor/link_check.h"
#include "support/http_server.h"
#include "support/recording_dialogs.h"
#include "support/temp_dirs.h"

using namespace quorvik;
using namespace quorvik::test;

namespace {

// The number of checked sites `make_folder` makes by default; the summary lines expected in the
// first test spell out 20 because of it.
constexpr int SITES = 20;

// The window and the programs it starts find each other's socket here.
const bool RUNTIME_DIR_SET = [] {
    // The lambda runs during static initialization, before any test, and the static
    // `QTemporaryDir` keeps the folder until the process ends. Each window built here and each
    // program started with `program_environment` (which copies this process's environment)
    // therefore look in the same folder. The permissions allow only the owner to read, write and
    // enter it.
    static QTemporaryDir dir;
    QFile::setPermissions(dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
    return true;
}();
// The plain password put in the profile; the first test checks that the saved state file never
// contains this text as is.
const char* const PASSWORD = "Kept-As-Stored#42";

// Three links whose URLs are exactly `brand()`'s target and its two extra links. Passing another
// `home_anchor` changes only the home link's text: `page("Cheap plumbing")` is later reported as
// `Anchor changed from "Brand" to "Cheap plumbing"`.
QByteArray page(const QByteArray& home_anchor = "Brand") {
    return R"(<p><a href="https://brand.test/">)" + home_anchor +
           R"(</a> <a href="https://brand.test/docs">docs</a>)"
           R"( <a href="https://brand.test/pricing">pricing</a></p>)";
}

// The profile every folder here is made with; its three URLs are the ones `page()` links to, so an
// unchanged page verifies every link.
Json brand() {
    return Json{{"site_name", "Brand Co"},
                {"default_target_url", "https://brand.test"},
                {"extra_link_1_url", "https://brand.test/docs"},
                {"extra_link_2_url", "https://brand.test/pricing"},
                {"password", PASSWORD}};
}

// Polls every 10 ms with `qWait`, which runs the event loop, so a window living in this process
// and `QProcess` can make progress meanwhile. The result is `done()` evaluated once more after the
// loop, so a condition that becomes true at the deadline still counts.
bool wait_until(const std::function<bool()>& done, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QTest::qWait(10);
    return done();
}

// Options that keep a test window from reaching outside the temporary base: opening a URL only
// reports success, restart does nothing, and the schedule runner returns an empty `CommandResult`
// without running anything. Theme file and unit folder both sit under `dir.base()`.
AppOptions window_options(const TempBase& dir, std::shared_ptr<RecordingDialogs> dialogs) {
    AppOptions o;
    o.base_dir = dir.base();
    o.resource_dir = dir.base();
    o.dialogs = std::move(dialogs);
    o.key_store = dir.key_store();
    o.open_default_url = [](const QUrl&) { return true; };
    o.restart = [] {};
    o.theme_file = dir.base() + "/app_themes.json";
    o.fetch.timeout_ms = 5000;
    o.schedule_runner = [](const QString&, const QStringList&) { return CommandResult{}; };
    o.schedule_unit_dir = dir.base() + "/units";
    return o;
}

// The window on `dir`, with `sites` sites on the server's pages /p0, /p1, …
struct Window {
    // Shared with the options, so the test keeps a handle on the same recorder the window uses.
    std::shared_ptr<RecordingDialogs> dialogs = std::make_shared<RecordingDialogs>();
    std::unique_ptr<MainApplication> app;

    // The window lives as long as this object, so the window `make_folder` opens is destroyed when
    // that function returns.
    explicit Window(const TempBase& dir) {
        app = std::make_unique<MainApplication>(window_options(dir, dialogs));
        app->window()->show();
    }
    SiteProcessing& processing() { return app->backlinks_tab().site_processing(); }
};

// A data folder as the window leaves it: its sites verified once, so the
// history knows every link, and its password protected.
void make_folder(const TempBase& dir, const TestHttpServer& server, int sites = SITES) {
    // One entry per site, each on its own page `/p<i>`, all marked Submitted before the first
    // verification.
    Json list = Json::array();
    for (int i = 0; i < sites; ++i) {
        list.push_back({{"name", ss(QString("Site %1").arg(i))},
                        {"profile_url", ss(server.url(QString("/p%1").arg(i)))},
                        {"status", "Submitted"}});
    }
    // A queued site is never checked.
    list.push_back({{"name", "Queued One"}, {"profile_url", ss(server.url("/q"))}});
    // Written before the window starts, so the window loads these sites on construction.
    dir.write_json("data/config.json", Json{{"profile", brand()}, {"sites", list}});
    Window w(dir);
    // Waits up to a minute for the full verification, which is what fills the link history with
    // every link.
    w.processing().verify_all_sites();
    ASSERT_TRUE(wait_until([&] { return !w.processing().verifying_all; }, 60000));
    {
        // The status is changed while holding `records_mutex`, the lock that goes with the state's
        // site records.
        std::lock_guard lock(w.app->state().records_mutex);
        // `back()` is "Queued One", appended last. It was verified with the rest, and is only now
        // marked Queued, so later checks must skip it even though its page would answer.
        w.app->state().sites.back()->status = "Queued";
    }
    // Saving through the window is what leaves the password protected in the file, as the first
    // test asserts.
    ASSERT_TRUE(w.app->save_now());
}

// Defaults to status -1 with empty output, which `run_program` returns when the program did not
// start, did not finish in time, or did not exit normally.
struct Ran {
    int status = -1;
    QString out;
    QString err;
};

// Home and both XDG data and config folders point under the temporary base, so the program reads
// and writes nothing outside it. The offscreen platform lets it run without a display.
// `XDG_RUNTIME_DIR` comes along from this process, as set above.
QProcessEnvironment program_environment(const TempBase& dir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir.base() + "/home");
    env.insert("XDG_CONFIG_HOME", dir.base() + "/home/.config");
    env.insert("XDG_DATA_HOME", dir.base() + "/home/.local/share");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

// The program with `args`, waited for while this thread's event loop runs
// (a window in this process may be asked to do the work).
Ran run_program(const TempBase& dir, const QStringList& args, int ms = 120000) {
    // The program is waited for with `wait_until` rather than `waitForFinished`, because a
    // blocking wait would stall the event loop a window in this process needs to answer a
    // hand-off.
    QProcess p;
    p.setProcessEnvironment(program_environment(dir));
    p.start(QUORVIK_BINARY, args);
    if (!p.waitForStarted(10000)) return {};
    wait_until([&] { return p.state() == QProcess::NotRunning; }, ms);
    // Past the time limit the program is killed and the default `Ran` (status -1) is returned.
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    // A crash gives status -1 instead of an exit code that means nothing.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Extra options such as `--notify` or `--json` go after the data folder.
Ran check(const TempBase& dir, QStringList more = {}) {
    return run_program(dir, QStringList{"--check", "--data-dir", dir.data()} + more);
}

// The state file without the lines of the verdict fields, which a check
// may change: everything else must stay byte for byte.
QByteArray outside_verdicts(QByteArray text) {
    // Each match takes the newline, the indentation and the whole rest of the line for one of the
    // four verdict keys. For example, `\n    "status": "Verified",` is removed entirely. This
    // relies on the state file holding one key per line with `": "` after the name.
    static const QRegularExpression verdict(
        R"re(\n *"(status|backlink_verified|last_processed|last_result)": [^\n]*)re");
    return QString::fromUtf8(text).remove(verdict).toUtf8();
}

// Counts the rows of `table` in the folder's history database, or -1 when the query yields no row.
int history_count(const TempBase& dir, const char* table) {
    SqliteDb db(dir.data() + "/link_history.sqlite", false);
    auto s = db.prepare(QByteArray("SELECT COUNT(*) FROM ") + table);
    return s.step() ? int(s.integer(0)) : -1;
}

// One entry per line of the log named by `FAKE_NOTIFICATIONS_LOG`; a missing log gives an empty
// list. The log is shared by every test, so callers compare against a count taken beforehand.
QStringList notifications() {
    QFile f(qEnvironmentVariable("FAKE_NOTIFICATIONS_LOG"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

}  // namespace

TEST(CheckCommand, ReportsLossesOncePerLossAndChangesAsTheyHappen) {
    TestHttpServer server;
    for (int i = 0; i < SITES; ++i)
        server.route(QString("/p%1").arg(i), HttpResponse::html(page()));
    server.route("/q", HttpResponse::html(page()));
    TempBase dir;
    make_folder(dir, server);
    // The key is present but its value is not the plain password.
    const QByteArray made = dir.read("data/config.json");
    ASSERT_TRUE(made.contains("\"password\": \"")) << made.left(400).toStdString();
    ASSERT_FALSE(made.contains(PASSWORD)) << "the window stores the password protected";
    // Hits on the queued site's page so far, all from the window's verification in `make_folder`.
    const int queued_hits = server.hits("/q");
    const qsizetype sent_before = notifications().size();

    // Nothing changed: nothing to say but the summary.
    Ran r = check(dir, {"--notify"});
    // No losses means exit status 0, and the only output is the summary line.
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Checked 20 sites on 20 pages: 0 lost, 0 changed, 0 unconfirmed.\n");
    EXPECT_EQ(server.hits("/q"), queued_hits) << "a queued site is not checked";

    // A removed link: status 3, its reason, and one notification.
    const QByteArray before = dir.read("data/config.json");
    // The page keeps answering but no longer links anywhere, which is reported as "Link removed".
    server.route("/p3", HttpResponse::html("<p>No links here any more.</p>"));
    r = check(dir, {"--notify"});
    // Status 3 marks a run that found at least one loss.
    EXPECT_EQ(r.status, 3) << r.err.toStdString();
    EXPECT_EQ(r.out,
              "Site 3: Needs Follow-Up · Missing · Link removed\n"
              "Checked 20 sites on 20 pages: 1 lost, 0 changed, 0 unconfirmed.\n");
    const QByteArray after = dir.read("data/config.json");
    EXPECT_NE(after, before);
    // Both sides have the verdict lines stripped, so any other difference (for example, a
    // rewritten protected password) fails here.
    EXPECT_EQ(outside_verdicts(after), outside_verdicts(before))
        << "only the checked sites' verdicts change; protected values stay byte for byte";
    // Exactly one notification for the one loss; its body names the site and the reason.
    ASSERT_EQ(notifications().size(), sent_before + 1);
    const QJsonObject sent = QJsonDocument::fromJson(notifications().last().toUtf8()).object();
    EXPECT_EQ(sent["summary"].toString(), "1 backlink lost");
    EXPECT_EQ(sent["body"].toString(), "Site 3: Link removed");

    // Still gone: not a new loss, nothing to announce.
    r = check(dir, {"--notify"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Checked 20 sites on 20 pages: 0 lost, 0 changed, 0 unconfirmed.\n");
    EXPECT_EQ(notifications().size(), sent_before + 1);

    // An anchor's text changed: said, not a loss; the JSON form.
    server.route("/p5", HttpResponse::html(page("Cheap plumbing")));
    r = check(dir, {"--json"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, "");
    // With `--json`, output is one line per site worth reporting, then one summary line, and
    // stderr stays empty.
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << r.out.toStdString();
    const QJsonObject site = QJsonDocument::fromJson(lines[0].toUtf8()).object();
    EXPECT_EQ(site["site"].toString(), "Site 5");
    EXPECT_EQ(site["page_url"].toString(), server.url("/p5"));
    EXPECT_EQ(site["status"].toString(), "Verified");
    EXPECT_EQ(site["health"].toString(), "Counts");
    EXPECT_EQ(site["reason"].toString(), "Anchor changed from \"Brand\" to \"Cheap plumbing\"");
    const QJsonObject summary = QJsonDocument::fromJson(lines[1].toUtf8()).object();
    EXPECT_EQ(summary["sites"].toInt(), 20);
    EXPECT_EQ(summary["pages"].toInt(), 20);
    EXPECT_EQ(summary["lost"].toInt(), 0);
    EXPECT_EQ(summary["changed"].toInt(), 1);
    EXPECT_EQ(summary["unconfirmed"].toInt(), 0);
    EXPECT_FALSE(summary["offline"].toBool());

    // Blocked pages are unconfirmed, never announced.
    for (int i = 0; i < SITES; ++i) {
        HttpResponse blocked = HttpResponse::html("Access denied");
        blocked.status = 403;
        server.route(QString("/p%1").arg(i), blocked);
    }
    r = check(dir, {"--notify"});
    EXPECT_TRUE(r.out.endsWith("0 lost, 0 changed, 20 unconfirmed.\n")) << r.out.toStdString();
    // Unconfirmed sites add no notification.
    EXPECT_EQ(notifications().size(), sent_before + 1);
}

TEST(CheckCommand, OfflineChangesNothing) {
    // Held by pointer so the server can be destroyed in the middle of the test.
    auto server = std::make_unique<TestHttpServer>();
    for (int i = 0; i < 3; ++i) server->route(QString("/p%1").arg(i), HttpResponse::html(page()));
    server->route("/q", HttpResponse::html(page()));
    TempBase dir;
    make_folder(dir, *server, 3);
    // History row counts and the state file before the run; an offline run must leave all of them
    // unchanged.
    const int checks = history_count(dir, "checks");
    const int passes = history_count(dir, "passes");
    const QByteArray state = dir.read("data/config.json");
    const qsizetype sent_before = notifications().size();
    server.reset();  // every page now refuses the connection

    // Status 75 and the message on stderr come with a summary marked offline. The state file, both
    // history tables and the notification log must all be exactly as before.
    const Ran r = check(dir, {"--notify", "--json"});
    EXPECT_EQ(r.status, 75);
    EXPECT_EQ(r.err, "No page could be reached; the network may be down.\n");
    const QJsonObject summary =
        QJsonDocument::fromJson(r.out.split('\n', Qt::SkipEmptyParts).value(0).toUtf8()).object();
    EXPECT_TRUE(summary["offline"].toBool()) << r.out.toStdString();
    EXPECT_EQ(dir.read("data/config.json"), state);
    EXPECT_EQ(history_count(dir, "checks"), checks);
    EXPECT_EQ(history_count(dir, "passes"), passes);
    EXPECT_EQ(notifications().size(), sent_before);
}

TEST(CheckCommand, CannotRunSaysWhy) {
    TempBase dir;
    // Each case must fail with the given status, print nothing on stdout, and start its stderr
    // with the given text. Bad option combinations give 2; a missing data folder gives 1.
    struct Case {
        QStringList args;
        int status;
        QString err_start;
    };
    const Case cases[] = {
        {{"--check", "--period", "30d"},
         2,
         "quorvik-link-builder: option '--period' needs --report"},
        {{"--schedule", "hourly"}, 2, "quorvik-link-builder: 'hourly' is not a schedule"},
        {{"--check", "--data-dir", dir.base() + "/nowhere"},
         1,
         "No data folder at " + dir.base() + "/nowhere."},
    };
    for (const Case& c : cases) {
        const Ran r = run_program(dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith(c.err_start)) << r.err.toStdString();
        EXPECT_EQ(r.out, "");
    }
    // Running against the missing folder must not leave the lock file that would sit beside it.
    EXPECT_FALSE(QFileInfo::exists(dir.base() + "/nowhere.lock")) << "nothing made for no data";

    // A folder held by a window whose socket cannot be reached.
    dir.write_json("data/config.json", Json{{"profile", brand()}});
    // The holder gets its own runtime folder, so its socket exists, but not where this test and
    // the programs it starts look for it. Its session bus is disabled.
    QTemporaryDir elsewhere;
    QProcess holder;
    QProcessEnvironment env = program_environment(dir);
    env.insert("XDG_RUNTIME_DIR", elsewhere.path());
    env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    holder.setProcessEnvironment(env);
    holder.start(QUORVIK_BINARY, {"--data-dir", dir.data()});
    ASSERT_TRUE(holder.waitForStarted());
    // The folder counts as held only once both the lock next to the data folder and the holder's
    // socket exist.
    ASSERT_TRUE(wait_until([&] {
        return QFileInfo::exists(dir.base() + "/data.lock") &&
               QFileInfo::exists(elsewhere.path() + "/" +
                                 QFileInfo(hand_off_socket_path(dir.data())).fileName());
    }));
    // The check finds the lock but cannot reach the socket, so it fails with status 1 and says so.
    const Ran r = check(dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("is in use by a copy of the program that does not answer"))
        << r.err.toStdString();
    holder.terminate();
    EXPECT_TRUE(holder.waitForFinished(20000));
}

TEST(CheckCommand, TerminationStopsAtOnceAndKeepsWhatWasChecked) {
    TestHttpServer server;
    Json list = Json::array();
    // 300 pages each delayed by 400 ms keep the check running well past the moment the signal is
    // sent.
    for (int i = 0; i < 300; ++i) {
        HttpResponse slow = HttpResponse::html(page());
        slow.delay_ms = 400;
        server.route(QString("/s%1").arg(i), slow);
        list.push_back({{"name", ss(QString("Slow %1").arg(i))},
                        {"profile_url", ss(server.url(QString("/s%1").arg(i)))},
                        {"status", "Verified"}});
    }
    TempBase dir;
    dir.write_json("data/config.json", Json{{"profile", brand()}, {"sites", list}});

    QProcess p;
    p.setProcessEnvironment(program_environment(dir));
    p.start(QUORVIK_BINARY, {"--check", "--data-dir", dir.data()});
    ASSERT_TRUE(p.waitForStarted());
    // SIGTERM is sent only after at least five page requests, so some sites have been checked.
    ASSERT_TRUE(wait_until([&] { return server.requests().size() >= 5; }));
    ::kill(pid_t(p.processId()), SIGTERM);
    QElapsedTimer stopping;
    stopping.start();
    ASSERT_TRUE(p.waitForFinished(5000));
    // The program must stop within two seconds, with a normal exit and code 1.
    EXPECT_LT(stopping.elapsed(), 2000);
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1);

    // The state file is whole, with the sites checked so far; every row is whole.
    const Json state = dir.read_json("data/config.json");
    ASSERT_TRUE(state.is_object());
    int checked = 0;
    // A site counts as checked when its `last_processed` is non-empty; the count must be above 0
    // and below 300.
    for (const Json& s : state["sites"]) checked += s.value("last_processed", "") != "";
    EXPECT_GT(checked, 0);
    EXPECT_LT(checked, 300);
    SqliteDb db(dir.data() + "/link_history.sqlite", false);
    // The history database passes SQLite's integrity check, and it holds one check row for each
    // site the state file shows as checked.
    auto ok = db.prepare("PRAGMA integrity_check");
    ASSERT_TRUE(ok.step());
    EXPECT_EQ(ok.text(0), "ok");
    EXPECT_EQ(history_count(dir, "checks"), checked);
}

TEST(HandOff, ASecondStartAndACheckGoToTheOpenWindow) {
    TestHttpServer server;
    for (int i = 0; i < 3; ++i) server.route(QString("/p%1").arg(i), HttpResponse::html(page()));
    server.route("/q", HttpResponse::html(page()));
    TempBase dir;
    make_folder(dir, server, 3);
    // This window shares the runtime folder with the programs started below, so they find its
    // socket and hand their work to it.
    Window w(dir);

    // A second window: the first comes to the front, no box, status 0 at once.
    QElapsedTimer second;
    second.start();
    // A plain second start of the same folder must hand off and exit 0 well within its 20 s limit.
    Ran r = run_program(dir, {"--data-dir", dir.data()}, 20000);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_LT(second.elapsed(), 10000);

    // The check runs in the window, which tells the command what it found.
    server.route("/p1", HttpResponse::html("<p>gone</p>"));
    r = check(dir);
    EXPECT_EQ(r.status, 3) << r.err.toStdString();
    EXPECT_EQ(r.out,
              "Site 1: Needs Follow-Up · Missing · Link removed\n"
              "Checked 3 sites on 3 pages: 1 lost, 0 changed, 0 unconfirmed.\n");
    EXPECT_EQ(w.app->state().sites[1]->status, "Needs Follow-Up");
    // Flushed so that the separately opened `LinkHistory` sees the pass the window just recorded.
    w.processing().history->flush();
    LinkHistory history(dir.data() + "/link_history.sqlite");
    ASSERT_FALSE(history.passes(1).isEmpty());
    // The recorded pass names the command line as what started it.
    EXPECT_EQ(history.passes(1)[0].started_by, "command line");

    // The schedule too; without a user manager the window says it checks at start.
    r = run_program(dir, {"--schedule", "weekly", "--data-dir", dir.data()});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QString(NO_USER_MANAGER_TEXT) + "\n");
    EXPECT_EQ(w.app->window()->findChild<QComboBox*>("check_schedule_menu")->currentText(),
              "Weekly");
    EXPECT_EQ(w.app->state().app_config["app_settings"]["check_schedule"], "weekly");
}

TEST(HandOff, ARestartKeepsTheOptionsItWasGiven) {
    TempBase dir;
    dir.write_json("data/config.json", Json{{"profile", brand()}});
    auto dialogs = std::make_shared<RecordingDialogs>();
    AppOptions o = window_options(dir, dialogs);
    // With no `restart` hook, a restart goes through `start_detached`, which records what it would
    // start. The test expects this program's own path and the exact `restart_args`.
    o.restart = nullptr;
    o.restart_args = {"--data-dir", dir.data(), "-platform", "offscreen"};
    QString started;
    QStringList given;
    o.start_detached = [&](const QString& program, const QStringList& args) {
        started = program;
        given = args;
        return true;
    };
    MainApplication app(o);
    emit app.header_bar().restart_requested();
    EXPECT_EQ(started, QCoreApplication::applicationFilePath());
    EXPECT_EQ(given, o.restart_args);
}

TEST(Schedule, WithoutAUserManagerTheWindowCatchesUpAtStart) {
    TestHttpServer server;
    for (int i = 0; i < 3; ++i) server.route(QString("/p%1").arg(i), HttpResponse::html(page()));
    server.route("/q", HttpResponse::html(page()));
    TempBase dir;
    make_folder(dir, server, 3);
    // Daily, and the last complete pass is two days old.
    {
        Json state = dir.read_json("data/config.json");
        state["app_settings"]["check_schedule"] = "daily";
        dir.write_json("data/config.json", state);
        SqliteDb db(dir.data() + "/link_history.sqlite", false);
        // Moves every pass back by 172800000 ms (48 × 3600 × 1000, two days), so a daily schedule
        // is overdue when the window opens.
        db.exec("UPDATE passes SET started_at=started_at-172800000, ended_at=ended_at-172800000");
    }
    server.route("/p2", HttpResponse::html("<p>gone</p>"));
    const qsizetype before = notifications().size();
    Window w(dir);
    auto* note = w.app->window()->findChild<QLabel*>("check_schedule_note");
    ASSERT_NE(note, nullptr);
    // The window must start a full check on its own within 15 s of opening, and meanwhile show
    // `NO_USER_MANAGER_TEXT` in the schedule note.
    ASSERT_TRUE(wait_until([&] { return w.processing().verifying_all; }, 15000))
        << "no check started";
    EXPECT_EQ(note->text(), NO_USER_MANAGER_TEXT);
    ASSERT_TRUE(wait_until([&] { return !w.processing().verifying_all; }, 60000));
    EXPECT_EQ(w.app->state().sites[2]->status, "Needs Follow-Up");
    // A pass the user did not start announces its loss.
    ASSERT_EQ(notifications().size(), before + 1);
    const QJsonObject sent = QJsonDocument::fromJson(notifications().last().toUtf8()).object();
    EXPECT_EQ(sent["summary"].toString(), "1 backlink lost");
    EXPECT_EQ(sent["body"].toString(), "Site 2: Link removed");
    auto* line = w.app->window()->findChild<QLabel*>("last_check_line");
    ASSERT_NE(line, nullptr);
    // After the pass, the line under the queue shows the last check and the next one.
    EXPECT_TRUE(line->text().startsWith("Last check: ")) << line->text().toStdString();
    EXPECT_TRUE(line->text().contains(" · Next: ")) << line->text().toStdString();
}

// A picture of the schedule row and the line under the queue, for a look
// (QUORVIK_SHOT_DIR set, as tools/screenshots.sh does).
TEST(Schedule, Screenshot) {
    const QString out = qEnvironmentVariable("QUORVIK_SHOT_DIR");
    // Skipped unless an output folder is given in the environment.
    if (out.isEmpty()) GTEST_SKIP() << "QUORVIK_SHOT_DIR is not set";
    TempBase dir;
    Json state{{"profile", brand()}, {"app_settings", {{"check_schedule", "daily"}}}};
    dir.write_json("data/config.json", state);
    Window w(dir);
    // `catch_up()` is called directly, so the row and the line under the queue show a check state
    // in the picture.
    w.app->backlinks_tab().check_schedule().catch_up();
    QWidget* menu = w.app->window()->findChild<QComboBox*>("check_schedule_menu");
    ASSERT_NE(menu, nullptr);
    // Two levels up from the menu is the column the schedule row sits in. The short wait lets it
    // lay out and paint before it is grabbed.
    QWidget* column = menu->parentWidget()->parentWidget();
    QTest::qWait(200);
    column->grab().save(out + "/schedule_row.png");
    QWidget* line = w.app->window()->findChild<QLabel*>("last_check_line");
    line->parentWidget()->grab().save(out + "/queue_column.png");
}
