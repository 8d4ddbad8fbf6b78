// When a page needs a second look in the browser, and how that look is
// written into the history: pure, no network.
#include <gtest/gtest.h>

#include "automation/browser_check.h"
#include "support/qt_printers.h"

using namespace quorvik;

namespace {

// The single link every page in these cases is checked for.
const QStringList EXPECTED = {"https://brand.test/pricing"};
const QByteArray LINK = "<a href=\"https://brand.test/pricing\">Pricing</a>";
// Long enough that a page holding it is not treated as a near-empty shell.
const QByteArray PROSE = QByteArray(60, 'x') + " " + QByteArray(60, 'y') + " " +
                         QByteArray(60, 'z') + " " + QByteArray(30, 'w');  // 213 characters

// Builds a trace for one fetch. With no error given, a status of 400 or above gets a generated
// one, e.g. 403 gives "server replied: 403". Status 0 cases pass their network error explicitly.
FetchTrace trace(int status, const QByteArray& body,
                 QList<QPair<QByteArray, QByteArray>> headers = {}, QString error = {}) {
    FetchTrace t;
    t.requested_url = t.final_url = "https://forum.test/u/brand";
    t.status = status;
    t.body = body;
    t.headers = std::move(headers);
    t.error = error.isEmpty() && status >= 400 ? QString("server replied: %1").arg(status) : error;
    return t;
}

// Runs the plain check, link health with robots allowed, then the browser decision, so each case
// exercises the whole decision chain.
bool needs(const FetchTrace& t) {
    const PageCheck plain = plain_page_check(t.requested_url, t, EXPECTED);
    return needs_browser_check(t, assess_link_health(t, EXPECTED, RobotsAnswer::allowed),
                               plain.result);
}

}  // namespace

// Pages go to the browser only behind a bot challenge or when built by scripts. A 404, 410, 5xx or
// network failure never goes, even with challenge or script signs.
TEST(BrowserCheckRule, WhichPagesGoToTheBrowser) {
    const QByteArray challenge_title = "<title>Just a moment...</title>";
    const QByteArray app_shell = "<div id=app>Loading</div><script src=/app.js></script>";
    const struct {
        const char* name;
        FetchTrace trace;
        bool browser;
    } cases[] = {
        // Behind a bot challenge.
        {"challenge header on 403", trace(403, "<p>wait</p>", {{"cf-mitigated", "challenge"}}),
         true},
        {"challenge title on 503", trace(503, challenge_title), true},
        {"challenge title on 200", trace(200, challenge_title + PROSE), true},
        {"refusal without a marker", trace(403, "<p>Forbidden</p>"), false},
        {"a CSP header is no marker",
         trace(403, "<p>Forbidden</p>", {{"Content-Security-Policy", "script-src 'self'"}}), false},
        {"429 without a marker", trace(429, "slow down"), false},
        // Built by scripts.
        {"short body with a script", trace(200, app_shell), true},
        {"noscript notice",
         trace(200,
               "<body><noscript>You need to enable JavaScript.</noscript><p>" + PROSE + "</p>"),
         true},
        {"short body without a script", trace(200, "<p>Hello</p>"), false},
        {"long body with a script", trace(200, "<p>" + PROSE + "</p><script>x()</script>"), false},
        {"script text is not visible text",
         trace(200, "<script>" + PROSE + "</script><style>" + PROSE + "</style>"), true},
        {"noscript with a pixel only",
         trace(200, "<noscript><img src=/px.gif></noscript><p>" + PROSE + "</p>"), false},
        {"links already there", trace(200, app_shell + LINK), false},
        // Never for a page that is gone or out of reach.
        {"404 shell", trace(404, app_shell), false},
        {"410 with a challenge title", trace(410, challenge_title), false},
        {"DNS failure", trace(0, "", {}, "Host forum.test not found"), false},
        {"TLS failure", trace(0, "", {}, "SSL handshake failed"), false},
        {"server error shell", trace(500, app_shell), false},
    };
    // The case name is printed with any mismatch.
    for (const auto& c : cases) EXPECT_EQ(needs(c.trace), c.browser) << c.name;

    // A fetch that was cancelled never earns a browser look, even with a script-built body.
    FetchTrace cut = trace(200, app_shell);
    cut.cancelled = true;
    EXPECT_FALSE(needs(cut)) << "cut short";
}

// Title, head script, template and noscript text are excluded, and runs of blanks collapse: "Hi
// there" counts as 8. Both scripts count, one in head and one in body.
TEST(BrowserCheckRule, RenderSignsCountOnlyTheBodysVisibleText) {
    const RenderSigns signs = render_signs(
        "<html><head><title>A long title that is not body text at all</title>"
        "<script>var a = 1;</script></head><body><p>Hi  there</p>"
        "<template><p>not shown</p></template><noscript>Turn on scripts</noscript>"
        "<script src=/b.js></script></body></html>");
    EXPECT_EQ(signs.visible_chars, 8);  // "Hi there"
    EXPECT_EQ(signs.scripts, 2);
    EXPECT_TRUE(signs.noscript_notice);
}

// A browser-seen row has source "browser". The summary starts with the verdict and link count and
// ends with the browser note.
TEST(BrowserCheckRule, HistoryRowsCarryTheSourceTheNoteAndTheMarks) {
    const QString url = "https://forum.test/u/brand";
    PageCheck browser_seen;
    browser_seen.by_browser = true;
    browser_seen.note = CHECKED_IN_BROWSER;
    browser_seen.trace = trace(200, "<p>" + PROSE + "</p>" + LINK);
    browser_seen.result = verdict_from_trace(url, browser_seen.trace, EXPECTED);
    browser_seen.after_scripts = EXPECTED;
    const HistoryRow seen =
        page_check_row(browser_seen, url, EXPECTED, "Verified", RobotsAnswer::allowed, 1);
    EXPECT_EQ(seen.source, "browser");
    EXPECT_EQ(seen.health, Health::counts);
    EXPECT_TRUE(seen.summary.startsWith("Counts, 1/1 links; ")) << seen.summary.toStdString();
    EXPECT_TRUE(seen.summary.contains("; pricing seen after scripts ran"))
        << seen.summary.toStdString();
    EXPECT_TRUE(seen.summary.endsWith(" (checked in the browser)")) << seen.summary.toStdString();

    // A plain check keeps source "http", and its note is appended to the summary after "; ".
    PageCheck skipped = plain_page_check(url, trace(200, "<script></script>"), EXPECTED);
    skipped.note = "browser check skipped: 25 pages per pass";
    const HistoryRow row =
        page_check_row(skipped, url, EXPECTED, "Needs Follow-Up", RobotsAnswer::allowed, 1);
    EXPECT_EQ(row.source, "http");
    EXPECT_EQ(row.health, Health::missing);
    EXPECT_TRUE(row.summary.endsWith("; browser check skipped: 25 pages per pass"))
        << row.summary.toStdString();
    EXPECT_FALSE(row.summary.contains("seen after scripts ran"));

    // A challenge that stayed: still unconfirmed, and said where it was seen.
    PageCheck stayed;
    // A browser look that still met a 403 challenge.
    stayed.by_browser = true;
    stayed.note = CHECKED_IN_BROWSER;
    stayed.trace = trace(403, "<title>Just a moment...</title>");
    const HistoryRow blocked =
        page_check_row(stayed, url, EXPECTED, "Needs Follow-Up", RobotsAnswer::unknown, 1);
    // With robots unknown the row is blocked, and the summary names the challenge and its status.
    EXPECT_EQ(blocked.health, Health::blocked);
    EXPECT_EQ(blocked.summary, "Unconfirmed: a bot challenge (HTTP 403) (checked in the browser)");
}

// The decision, its second reading and the history row share one analysis.
TEST(BrowserCheckRule, APageIsAnalysedOnce) {
    // page_facts_reads counts page analyses. The plain check, wants, review and the row together
    // must add exactly one. A page that needs no browser launches none.
    const QString url = "https://forum.test/u/brand";
    const int before = page_facts_reads();
    PageCheck plain = plain_page_check(url, trace(200, "<p>" + PROSE + "</p>" + LINK), EXPECTED);
    BrowserChecker checker(BrowserCheckOptions{});
    EXPECT_FALSE(checker.wants(EXPECTED, plain));
    plain = checker.review(url, EXPECTED, std::move(plain));
    const HistoryRow row =
        page_check_row(plain, url, EXPECTED, "Verified", RobotsAnswer::allowed, 1);
    EXPECT_EQ(row.health, Health::counts);
    EXPECT_EQ(row.anchor_texts, QStringList({"Pricing"}));
    EXPECT_EQ(page_facts_reads() - before, 1);
    EXPECT_EQ(checker.launches(), 0);
}
