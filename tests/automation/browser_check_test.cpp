// The second look in a real headless browser, in Chromium and Firefox, at
// pages served on loopback: a challenge that a script clears, links that a
// script inserts, a page that truly lacks them, and passes that need no
// browser. After each test no browser process and no profile folder remain.
#include "automation/browser_check.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include "automation/browser_fixture.h"
#include "support/script_pages.h"

namespace quorvik::test {
namespace {

// Two expected links, so a page can match both, one or neither.
const QString PRICING = "https://brand.test/pricing";
const QString DOCS = "https://brand.test/docs";
const QStringList EXPECTED = {PRICING, DOCS};

const QByteArray LINKS =
    "<a href=\"https://brand.test/pricing\">Pricing</a>"
    "<a href=\"https://brand.test/docs\">Docs</a>";

// One test class per engine in Engines. The server is static, so all tests of one engine share it.
template <typename Engine>
class BrowserCheck : public ::testing::Test {
  protected:
    // /empty-app and /empty-app-2 serve the same body under different URLs, so they count as two
    // pages against the budget.
    static void SetUpTestSuite() {
        become_subreaper();
        s_server = std::make_unique<TestHttpServer>();
        s_server->route("/challenge", [](const HttpRequest& r) {
            return challenge_page(r, "<title>Profile</title><p>Our friends:</p>" + LINKS);
        });
        s_server->route("/stuck", stuck_challenge_page());
        s_server->route("/scripted",
                        HttpResponse::html(links_added_by_script({"/pricing", "/docs"})));
        s_server->route("/empty-app", HttpResponse::html(EMPTY_APP_PAGE));
        s_server->route("/empty-app-2", HttpResponse::html(EMPTY_APP_PAGE));
        s_server->route("/plain", HttpResponse::html("<p>Our friends:</p>" + LINKS));
        s_server->route("/plain-missing",
                        HttpResponse::html("<p>" + QByteArray(400, 'x') + "</p>"));
        // A script-only 404 body, so it shows that a gone page never reaches the browser despite
        // looking script-built.
        HttpResponse gone = HttpResponse::html("<script></script>");
        gone.status = 404;
        s_server->route("/gone", gone);
    }
    static void TearDownTestSuite() { s_server.reset(); }

    // After every test, no browser process may remain and no profile folder may be left behind.
    void TearDown() override {
        EXPECT_EQ(leftover_processes(), "");
        EXPECT_EQ(browser_profile_folders(), QStringList());
    }

    // Launch settings come from the engine, so each test runs unchanged against both engines.
    static BrowserCheckOptions options() {
        BrowserCheckOptions o;
        o.launch = test_launch_options(Engine::kind);
        return o;
    }
    // The plain verdict a pass would hand to review before any browser look.
    static PageCheck plain(const QString& url) {
        return plain_page_check(url, fetch_trace(url), EXPECTED);
    }
    // Reviews each page in turn, as a pass does.
    static std::vector<PageCheck> review_all(BrowserChecker& checker, const QStringList& paths) {
        std::vector<PageCheck> out;
        for (const QString& path : paths) {
            const QString url = s_server->url(path);
            out.push_back(checker.review(url, EXPECTED, plain(url)));
        }
        return out;
    }

    // Inline static, so each engine's instantiation has its own server.
    static inline std::unique_ptr<TestHttpServer> s_server;
};

TYPED_TEST_SUITE(BrowserCheck, Engines, EngineNames);

TYPED_TEST(BrowserCheck, AChallengeThatAScriptClearsIsVerifiedInTheBrowser) {
    const QString url = this->s_server->url("/challenge");
    const PageCheck before = this->plain(url);
    // The plain fetch meets the challenge, so the page starts unverified with an error.
    ASSERT_FALSE(before.result.verified);
    ASSERT_FALSE(before.result.error.isEmpty());  // the plain fetch saw the 403

    BrowserChecker checker(this->options());
    const PageCheck check = checker.review(url, EXPECTED, before);
    EXPECT_TRUE(check.result.verified) << check.result.error.toStdString();
    EXPECT_TRUE(check.by_browser);
    EXPECT_EQ(check.trace.status, 200);
    EXPECT_EQ(check.after_scripts, EXPECTED);
    const HistoryRow row =
        page_check_row(check, url, EXPECTED, "Verified", RobotsAnswer::allowed, 0);
    EXPECT_EQ(row.source, "browser");
    EXPECT_EQ(row.health, Health::counts);
    EXPECT_TRUE(row.summary.endsWith("(checked in the browser)")) << row.summary.toStdString();
    // Exactly one launch for one page.
    EXPECT_EQ(checker.launches(), 1);
}

TYPED_TEST(BrowserCheck, AChallengeThatStaysIsBlocked) {
    auto options = this->options();
    // Shortens the challenge wait, so the stuck page gives up in about 1.5 seconds.
    options.challenge_wait_ms = 1500;
    BrowserChecker checker(options);
    const QString url = this->s_server->url("/stuck");
    const PageCheck check = checker.review(url, EXPECTED, this->plain(url));
    EXPECT_FALSE(check.result.verified);
    EXPECT_EQ(check.result.error, "The page still shows a bot challenge in the browser.");
    EXPECT_EQ(
        page_check_row(check, url, EXPECTED, "Needs Follow-Up", RobotsAnswer::unknown, 0).health,
        Health::blocked);
}

TYPED_TEST(BrowserCheck, LinksInsertedByAScriptAreFoundAndMarked) {
    BrowserChecker checker(this->options());
    const QString url = this->s_server->url("/scripted");
    const PageCheck before = this->plain(url);
    ASSERT_TRUE(before.result.matched_urls.isEmpty());
    const PageCheck check = checker.review(url, EXPECTED, before);
    EXPECT_TRUE(check.result.verified);
    EXPECT_EQ(check.after_scripts, EXPECTED);
    const QString summary =
        page_check_row(check, url, EXPECTED, "Verified", RobotsAnswer::allowed, 0).summary;
    EXPECT_TRUE(summary.contains("pricing seen after scripts ran")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("docs seen after scripts ran")) << summary.toStdString();
}

TYPED_TEST(BrowserCheck, PagesThatTrulyLackTheLinksStayMissingWithOneLaunch) {
    auto options = this->options();
    // Budget of two rendered pages. Trace: empty-app and empty-app-2 are rendered; empty-app again
    // reuses its result; plain verifies without a browser; scripted is over budget and keeps its
    // plain verdict; gone is a 404 and never qualifies, so it gets no note.
    options.max_pages = 2;
    BrowserChecker checker(options);
    const auto checks = this->review_all(
        checker, {"/empty-app", "/empty-app-2", "/empty-app", "/plain", "/scripted", "/gone"});
    for (int i : {0, 1, 2}) {
        EXPECT_FALSE(checks[size_t(i)].result.verified) << i;
        EXPECT_TRUE(checks[size_t(i)].result.error.isEmpty()) << i;
        EXPECT_TRUE(checks[size_t(i)].by_browser) << i;
        EXPECT_TRUE(checks[size_t(i)].after_scripts.isEmpty()) << i;
    }
    EXPECT_TRUE(checks[3].result.verified);
    EXPECT_FALSE(checks[3].by_browser);
    // Over the pass's budget: the plain verdict, and why.
    EXPECT_FALSE(checks[4].by_browser);
    EXPECT_FALSE(checks[4].result.verified);
    EXPECT_EQ(checks[4].note, "browser check skipped: 2 pages per pass");
    EXPECT_FALSE(checks[5].by_browser);
    EXPECT_TRUE(checks[5].note.isEmpty());
    EXPECT_EQ(checker.launches(), 1);
    EXPECT_EQ(checker.pages(), 2);  // a page seen again is not rendered again
    // Closing must end the browser within two seconds and remove its profile folder.
    checker.close();
    EXPECT_EQ(leftover_processes(2000), "");
    EXPECT_EQ(browser_profile_folders(), QStringList());
}

// Plain, plain-missing and gone must give exactly the verdicts a plain check alone gives, with
// source "http" and no note. No launch may happen here or anywhere else in the process.
TYPED_TEST(BrowserCheck, APassThatNeedsNoBrowserLaunchesNone) {
    const int before = BrowserChecker::launches_in_process();
    BrowserChecker checker(this->options());
    const auto checks = this->review_all(checker, {"/plain", "/plain-missing", "/gone"});
    for (size_t i = 0; i < checks.size(); ++i) {
        const PageCheck alone = this->plain(
            this->s_server->url(QStringList{"/plain", "/plain-missing", "/gone"}[qsizetype(i)]));
        EXPECT_EQ(checks[i].result.verified, alone.result.verified) << i;
        EXPECT_EQ(checks[i].result.matched_urls, alone.result.matched_urls) << i;
        EXPECT_EQ(checks[i].result.error, alone.result.error) << i;
        EXPECT_TRUE(checks[i].note.isEmpty()) << i;
        EXPECT_EQ(checks[i].source(), "http") << i;
    }
    EXPECT_EQ(checker.launches(), 0);
    EXPECT_EQ(BrowserChecker::launches_in_process(), before);
}

TYPED_TEST(BrowserCheck, ABrowserThatCannotStartLeavesThePlainVerdictsWithTheReason) {
    auto options = this->options();
    // Points the launch at a path with no browser, so starting it fails.
    options.launch.search_paths = {"/nonexistent/browser"};
    BrowserChecker checker(options);
    const auto checks = this->review_all(checker, {"/scripted", "/empty-app"});
    for (const PageCheck& check : checks) {
        EXPECT_FALSE(check.by_browser);
        EXPECT_FALSE(check.result.verified);
        EXPECT_TRUE(check.note.startsWith("browser check failed: "));
        EXPECT_TRUE(
            check.note.contains("is not installed: it was not found at "
                                "/nonexistent/browser."))
            << check.note.toStdString();
    }
    // The failure is kept and reused, so the second page gets the same reason without a new
    // attempt.
    EXPECT_EQ(checker.launches(), 1);  // not tried again for the second page
    EXPECT_TRUE(checker.launch_error().contains("/nonexistent/browser"));
}

TYPED_TEST(BrowserCheck, AStopEndsTheBrowserAtOnceWithoutAVerdict) {
    auto options = this->options();
    options.launch.stop = std::make_shared<browser::StopToken>();
    BrowserChecker checker(options);
    const QString url = this->s_server->url("/stuck");
    // Stops the launch after 2.5 seconds, while the stuck challenge is still being waited out.
    QTimer::singleShot(2500, [stop = options.launch.stop] { stop->stop(); });
    QElapsedTimer timer;
    timer.start();
    const PageCheck check = checker.review(url, EXPECTED, this->plain(url));
    // A stopped review is marked cancelled, not given a verdict.
    EXPECT_TRUE(check.result.cancelled);
    EXPECT_LT(timer.elapsed(), 9000);       // well before the challenge wait is over
    EXPECT_EQ(checker.launch_error(), "");  // a stop is no failure to report
    checker.close();
}

}  // namespace
}  // namespace quorvik::test
