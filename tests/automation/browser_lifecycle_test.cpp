// Launch, close, the user closing the window, a dying browser and a stop
// from another thread, each with a browser of its own; after each, no
// process of the test may remain.

#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <atomic>

#include "automation/browser_fixture.h"
#include "support/window_keys.h"

namespace quorvik::test {
namespace {

using browser::BrowserClosedError;
using browser::kAbortedText;
using browser::kClosedText;

// Typed fixture run once per engine. The suite shares one server for the fixture pages, while each
// test launches a browser of its own. TearDown requires that no descendant process is left, so
// every test must end or destroy its browser before it returns.
template <typename Engine>
class Lifecycle : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        become_subreaper();
        s_server = std::make_unique<TestHttpServer>();
        serve_fixture_pages(*s_server);
    }
    static void TearDownTestSuite() { s_server.reset(); }

    // An empty string means no descendant outlived the default 10000 ms grace period; otherwise
    // the failure message lists each survivor's pid and command line.
    void TearDown() override { EXPECT_EQ(leftover_processes(), ""); }

    static browser::LaunchOptions options() { return test_launch_options(Engine::kind); }
    QString url(const QString& path) { return s_server->url(path); }

    // The browser's command line, read from /proc.
    static QStringList command_line(qint64 pid) {
        QFile file(QString("/proc/%1/cmdline").arg(pid));
        if (!file.open(QIODevice::ReadOnly)) return {};
        // Arguments in /proc cmdline are separated by NUL bytes, and SkipEmptyParts drops the
        // empty piece after the last one. A file that cannot be opened, such as that of an exited
        // process, gives an empty list.
        return QString::fromLocal8Bit(file.readAll()).split(QChar('\0'), Qt::SkipEmptyParts);
    }

    // Closes the browser's window after ms, as a user would.
    static void close_window_later(qint64 pid, int ms, QProcess& xdotool) {
        // The QProcess is captured by reference, so the caller must keep it alive until the timer
        // has fired and the script has finished; the test waits on it afterwards.
        QTimer::singleShot(ms, [pid, &xdotool] {
            xdotool.start("sh", {"-c", close_window_script(QString("--pid %1").arg(pid))});
        });
    }

    static inline std::unique_ptr<TestHttpServer> s_server;
};

TYPED_TEST_SUITE(Lifecycle, Engines, EngineNames);

TYPED_TEST(Lifecycle, LaunchesAVisibleBrowserOnAFreshProfileAndRemovesIt) {
    auto b = browser::launch_browser(this->options());
    const qint64 pid = b->process_id();
    ASSERT_GT(pid, 0);
    const QStringList args = this->command_line(pid);
    EXPECT_FALSE(args.join(' ').contains("headless"));
    QString profile;
    if (TypeParam::kind == browser::BrowserKind::Firefox) {
        // If --profile were absent, indexOf gives -1 and value(0) returns the program path rather
        // than an empty string, so only the exists check below would reject it.
        profile = args.value(args.indexOf("--profile") + 1);
    } else {
        // section('=', 1) keeps everything after the first '=', including any later '=' in the
        // path. A missing flag yields an empty string, which the ASSERT below reports together
        // with the whole command line.
        profile = args.filter("--user-data-dir=").value(0).section('=', 1);
        EXPECT_TRUE(args.contains("--start-maximized"));
        // --no-sandbox is expected exactly when the test runs with effective uid 0, and is
        // expected to be absent otherwise.
        EXPECT_EQ(args.contains("--no-sandbox"), ::geteuid() == 0);
    }
    ASSERT_FALSE(profile.isEmpty()) << args.join(' ').toStdString();
    EXPECT_TRUE(QDir(profile).exists());

    auto page = b->new_page();
    page->goto_url(this->url("/form.html"));
    // 13 is the number of input elements that form.html is expected to have, so adding a field to
    // that fixture means changing this count.
    EXPECT_EQ(page->count("input"), 13);
    b->close();
    EXPECT_TRUE(b->is_closed());
    // close() must remove the profile that was created at launch and reset the pid to 0. A page
    // kept from before the close must then throw with the closed text instead of waiting.
    EXPECT_FALSE(QDir(profile).exists()) << profile.toStdString();
    EXPECT_EQ(b->process_id(), 0);
    try {
        page->count("input");
        ADD_FAILURE() << "a closed browser answered";
    } catch (const BrowserClosedError& e) {
        EXPECT_STREQ(e.what(), kClosedText);
    }
}

// Without a display at all: a headless browser needs none, and reads the
// document as its scripts left it, with the URL it ended on.
TYPED_TEST(Lifecycle, HeadlessRendersScriptsWithoutADisplay) {
    // These routes are added to the suite's shared server and stay there for the later tests.
    // /moved redirects, so the page has to follow it to /rendered.
    this->s_server->route("/moved", HttpResponse::redirect("/rendered"));
    // A timer inserts the link 300 ms after the script runs, so finding it in rendered() shows
    // that the HTML is read after the scripts ran, not as the server sent it.
    this->s_server->route(
        "/rendered",
        HttpResponse::html("<html><head><title>Rendered</title></head><body><script>"
                           "setTimeout(() => { const a = document.createElement('a');"
                           " a.href = 'https://brand.example/pricing';"
                           " a.textContent = 'Pricing'; document.body.append(a); }, 300);"
                           "</script></body></html>"));
    HttpResponse gone = HttpResponse::html("<title>Not here</title>");
    gone.status = 404;
    this->s_server->route("/gone", gone);

    const QByteArray display = qgetenv("DISPLAY");
    // DISPLAY is removed only around launch_browser and is put back on both the success and the
    // throwing path, so a failed launch does not leave the rest of the run without a display.
    qunsetenv("DISPLAY");
    auto options = this->options();
    options.headless = true;
    std::unique_ptr<browser::Browser> b;
    try {
        b = browser::launch_browser(options);
    } catch (...) {
        qputenv("DISPLAY", display);
        throw;
    }
    qputenv("DISPLAY", display);
    const QStringList args = this->command_line(b->process_id());
    const QString profile = TypeParam::kind == browser::BrowserKind::Firefox
                                ? args.value(args.indexOf("--profile") + 1)
                                : args.filter("--user-data-dir=").value(0).section('=', 1);
    ASSERT_TRUE(QDir(profile).exists()) << args.join(' ').toStdString();

    auto page = b->new_page();
    page->goto_url(this->url("/moved"), browser::WaitUntil::NetworkIdle, 30000);
    const browser::RenderedPage shown = page->rendered();
    // The reported URL is the redirect's target, not the address that was requested.
    EXPECT_EQ(shown.url, this->url("/rendered"));
    EXPECT_EQ(shown.title, "Rendered");
    EXPECT_EQ(shown.status, 200);
    EXPECT_TRUE(shown.html.startsWith("<html")) << shown.html.left(80).toStdString();
    EXPECT_TRUE(shown.html.contains(R"(<a href="https://brand.example/pricing">Pricing</a>)"))
        << shown.html.toStdString();

    page->goto_url(this->url("/gone"), browser::WaitUntil::NetworkIdle, 30000);
    // A 404 still loads without throwing, and its status is reported in the rendered page.
    EXPECT_EQ(page->rendered().status, 404);

    b->close();
    EXPECT_FALSE(QDir(profile).exists()) << profile.toStdString();
}

TYPED_TEST(Lifecycle, ClosingTheWindowEndsAWaitingRunWithTheClosedWindowError) {
    auto b = browser::launch_browser(this->options());
    auto page = b->new_page();
    page->goto_url(this->url("/form.html"));

    // Without xdotool on PATH the test fails here instead of waiting for a window close that never
    // comes.
    ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "xdotool is missing";
    QProcess xdotool;
    // The close comes 700 ms in, well inside the fill's 20000 ms time-out, so the fill is still
    // waiting when the window goes; the 3000 ms bound below shows that the close ended it early.
    this->close_window_later(b->process_id(), 700, xdotool);
    QElapsedTimer timer;
    timer.start();
    try {
        // The test treats success as a failure, so the fill is expected to find no field named
        // never and to end only by time-out or by the browser closing.
        page->fill(R"(input[name="never"])", "x", 20000);
        ADD_FAILURE() << "the fill succeeded";
    } catch (const BrowserClosedError& e) {
        EXPECT_STREQ(e.what(), kClosedText);
    }
    EXPECT_LT(ms_since(timer), 3000);
    xdotool.waitForFinished(15000);
    EXPECT_EQ(xdotool.exitCode(), 0) << xdotool.readAll().toStdString();

    // Later calls fail at once with the same text.
    timer.restart();
    EXPECT_THROW(page->goto_url(this->url("/form.html")), BrowserClosedError);
    EXPECT_THROW(page->count("input"), BrowserClosedError);
    // Both calls together must take under 100 ms, so a closed page has to fail at once instead of
    // waiting for its time-out.
    EXPECT_LT(ms_since(timer), 100);
    EXPECT_TRUE(page->is_closed());
}

TYPED_TEST(Lifecycle, ABrowserThatDiesEndsTheRunAtOnce) {
    auto b = browser::launch_browser(this->options());
    auto page = b->new_page();
    page->goto_url(this->url("/form.html"));

    const qint64 pid = b->process_id();
    // SIGKILL gives the browser no chance to shut down. The pending fill must notice the dead
    // process and throw within 2000 ms, far below its own 20000 ms time-out.
    QTimer::singleShot(500, [pid] { ::kill(static_cast<pid_t>(pid), SIGKILL); });
    QElapsedTimer timer;
    timer.start();
    try {
        page->fill(R"(input[name="never"])", "x", 20000);
        ADD_FAILURE() << "the fill succeeded";
    } catch (const BrowserClosedError& e) {
        EXPECT_STREQ(e.what(), kClosedText);
    }
    EXPECT_LT(ms_since(timer), 2000);
    EXPECT_TRUE(b->is_closed());
    // After the crash, the browser object refuses to make new pages as well.
    EXPECT_THROW(b->new_page(), BrowserClosedError);
}

TYPED_TEST(Lifecycle, AStopFromTheMainThreadEndsARunOnAWorkerThread) {
    // The token is shared between the test thread, which calls stop(), and the options that
    // launch_browser receives on the worker thread.
    auto stop = std::make_shared<browser::StopToken>();
    // waiting and ended_at are atomics because the worker writes them while the main thread reads
    // them. error is a plain string that is read only after wait() has returned.
    std::atomic<bool> waiting{false};
    std::atomic<qint64> ended_at{0};
    std::string error;
    QElapsedTimer clock;
    clock.start();
    const QString form = this->url("/form.html");
    auto options = this->options();
    options.stop = stop;

    // The way the program's workers use the engine: everything on one thread.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            auto b = browser::launch_browser(options);
            auto page = b->new_page();
            page->goto_url(form);
            // This is set just before the fill starts to wait. The main thread then waits another
            // 200 ms, so that the stop arrives while the fill is blocked.
            waiting = true;
            page->fill(R"(input[name="never"])", "x", 60000);
        } catch (const browser::BrowserError& e) {
            error = e.what();
        }
        ended_at = clock.elapsed();
    }));
    worker->start();
    QElapsedTimer limit;
    limit.start();
    while (!waiting && !worker->isFinished() && limit.elapsed() < 120000) QThread::msleep(10);
    ASSERT_TRUE(waiting) << error;
    QThread::msleep(200);
    // stopped_at and ended_at come from the same clock, so ended_at - stopped_at is how long the
    // worker took to react to the stop. It must be under 1000 ms, against a fill time-out of 60000
    // ms.
    const qint64 stopped_at = clock.elapsed();
    stop->stop();
    ASSERT_TRUE(worker->wait(10000));
    // A stopped run reports the aborted text, not the closed one.
    EXPECT_EQ(error, kAbortedText);
    EXPECT_LT(ended_at - stopped_at, 1000);

    // A run that has been stopped cannot start another browser.
    EXPECT_THROW(browser::launch_browser(options), BrowserClosedError);
}

TYPED_TEST(Lifecycle, APageThatOutlivesItsBrowserFailsCleanly) {
    // The page is held outside the block, so it outlives the browser that made it.
    std::shared_ptr<browser::Page> page;
    {
        auto b = browser::launch_browser(this->options());
        page = b->new_page();
        page->goto_url(this->url("/form.html"));
        // No close(): the destructor ends the browser.
    }
    // With the browser destroyed, the fill throws the closed error instead of running, and the
    // page then reports itself as closed.
    EXPECT_THROW(page->fill("input", "x", 1000), BrowserClosedError);
    EXPECT_TRUE(page->is_closed());
}

// The site worker and the auto-fill worker may run at the same time, each
// with its own browser on its own thread.
TEST(TwoWorkers, RunChromiumAndFirefoxAtTheSameTime) {
    // A plain TEST, so it repeats the typed fixture's suite setup on its own: become_subreaper
    // first, then a server of its own.
    become_subreaper();
    TestHttpServer server;
    serve_fixture_pages(server);
    const QString form = server.url("/form.html");
    struct Run {
        browser::BrowserKind kind;
        QString value;
        QString filled;
        std::string error;
    };
    // Each run types a different value, so a fill that landed in the other browser's page would
    // show up as a mismatch.
    Run runs[] = {{browser::BrowserKind::Chromium, "chromium-worker", {}, {}},
                  {browser::BrowserKind::Firefox, "firefox-worker", {}, {}}};
    std::vector<std::unique_ptr<QThread>> workers;
    for (Run& run : runs) {
        // Each thread captures its own Run by reference and the URL by value, and the runs are
        // read only after the threads have been waited for.
        workers.emplace_back(QThread::create([&run, form] {
            try {
                auto b = browser::launch_browser(test_launch_options(run.kind));
                auto page = b->new_page();
                page->goto_url(form);
                // fill's result is compared with the value that was typed. The 2500 ms time-out
                // bounds the wait for the company field.
                run.filled = page->fill(R"(input[name="company"])", run.value, 2500);
                b->close();
            } catch (const std::exception& e) {
                run.error = e.what();
            }
        }));
        workers.back()->start();
    }
    // Allows up to 180 s per thread, for two cold browser starts that share the machine.
    for (auto& worker : workers) ASSERT_TRUE(worker->wait(180000));
    for (const Run& run : runs) {
        EXPECT_EQ(run.error, "");
        EXPECT_EQ(run.filled, run.value);
    }
    EXPECT_EQ(leftover_processes(), "");
}

// The port fallback: the same protocol over a loopback WebSocket.
TEST(ChromiumPortTransport, DrivesChromiumOverItsDebuggingPort) {
    become_subreaper();
    TestHttpServer server;
    serve_fixture_pages(server);
    {
        auto options = test_launch_options(browser::BrowserKind::Chromium);
        // Only the transport changes here; the page calls that follow are the same as for the
        // default transport.
        options.use_debugging_port = true;
        auto b = browser::launch_browser(options);
        auto page = b->new_page();
        page->goto_url(server.url("/form.html"));
        EXPECT_EQ(page->fill(R"(input[name="company"])", "Quorvik Ltd", 2500), "Quorvik Ltd");
        // window.seen must hold an input event marked as trusted, so the value arrived as browser
        // input events rather than being set from page script.
        EXPECT_EQ(page->evaluate("window.seen.some((e) => e.type === 'input' && e.trusted)"), true);
        b->close();
    }
    // Checked after the block, so the browser object has already been destroyed.
    EXPECT_EQ(leftover_processes(), "");
}

}  // namespace
}  // namespace quorvik::test
