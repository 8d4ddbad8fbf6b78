// Site processing and verification through the real window: the workers, the
// UI message queue, real Chromium on a local sign-up form, and pages served
// on 127.0.0.1.
#include <QCheckBox>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include "app/backlinks/link_health_log.h"
#include "app/backlinks/site_processing.h"
#include "app/profiles/profile_autofill_run.h"
#include "app_harness.h"
#include "automation/browser/browser.h"
#include "support/http_server.h"
#include "support/process_tree.h"
#include "support/qt_printers.h"
#include "support/script_pages.h"
#include "support/window_keys.h"
#include "ui/ui_kit.h"

using namespace quorvik;
using namespace quorvik::test;

namespace {

// Three inputs, and a script that reports each trusted input event by fetching /report with the
// field's name and value; events a page script dispatches itself are not trusted, so only typing
// the browser delivers as input is reported to the test server.
const char* const SIGNUP_FORM = R"(<!doctype html><html><body><form>
<input name="username"><input type="email" name="email"><input name="website">
</form><script>
document.addEventListener('input', e => {
  if (!e.isTrusted) return;
  fetch('/report?' + new URLSearchParams({field: e.target.name, value: e.target.value}));
});
</script></body></html>)";

// The published page holds two absolute links and one relative link, lined up with the profile's
// target and two extra links in brand_config; the relative one resolves against whatever host
// serves the page.
const char* const PUBLISHED_PROFILE = R"(<html><body><h1>Brand Co</h1>
<a href="https://brand.test/">home</a> <a href="https://brand.test/docs/">docs</a>
<a href="/pricing?ref=profile">pricing</a></body></html>)";

// One entry of the config's "sites" array with the four fields the tests set; a site with no
// profile URL and status "Queued" is the default.
Json site_map(const QString& name, const QString& signup, const QString& profile = {},
              const QString& status = "Queued") {
    return Json{{"name", ss(name)},
                {"signup_url", ss(signup)},
                {"profile_url", ss(profile)},
                {"status", ss(status)}};
}

// The profile's target URL and its two extra link URLs are the three links that verification
// expects on a published page, as the site_rows call in the second-look test lists them.
Json brand_config(const Json& sites) {
    Json c = Json::object();
    c["profile"] = Json{{"site_name", "Brand Co"},
                        {"username", "brand_user"},
                        {"email", "me@brand.test"},
                        {"phone", ""},
                        {"password", ""},
                        {"default_target_url", "https://brand.test"},
                        {"extra_link_1_url", "https://brand.test/docs"},
                        {"extra_link_2_url", "https://brand.test/pricing"}};
    c["sites"] = sites;
    return c;
}

// Passed to App to tune the worker options: field and link timeouts are kept short so a form fill
// finishes in seconds, while the launch timeout stays long enough for a slow browser start.
void fast_workers(AppOptions& o) {
    o.submission.launch.isolate_network = true;
    o.submission.launch.launch_timeout_ms = 90000;
    o.submission.field_timeout_ms = 500;
    o.submission.link_timeout_ms = 300;
    o.submission.navigation_timeout_ms = 15000;
    o.fetch.timeout_ms = 2000;
}

// Splits the profile log widget's text into lines and keeps what follows the first "] ", so
// expected lines can be compared without their time stamps.
QStringList log_lines(App& a) {
    QStringList lines;
    for (const QString& line : a.profile_log()->toPlainText().split('\n', Qt::SkipEmptyParts)) {
        lines << line.mid(line.indexOf("] ") + 2);  // without the time stamp
    }
    return lines;
}

// Walks the recorded dialogs from newest to oldest and returns the latest whose kind starts with
// "notify", passing over prompts; returns nullptr when there is none, so callers check before
// dereferencing.
const RecordingDialogs::Shown* last_notice(App& a) {
    for (auto it = a.dialogs->shown.rbegin(); it != a.dialogs->shown.rend(); ++it) {
        if (it->what.startsWith("notify")) return &*it;
    }
    return nullptr;
}

}  // namespace

TEST(ProcessSite, FillsTheFormWaitsForTheUserThenVerifies) {
    TestHttpServer server;
    server.route("/signup", HttpResponse::html(SIGNUP_FORM));
    server.route("/report", HttpResponse::html("ok"));
    server.route("/u/brand", HttpResponse::html(PUBLISHED_PROFILE));
    TempBase dir;
    dir.write_json("data/config.json",
                   brand_config(Json::array(
                       {site_map("Local Dir", server.url("/signup"), server.url("/u/brand"))})));
    // App reads the config written above from the temporary base folder.
    App a(dir, fast_workers);
    a.click_row(0);
    a.click("Process Selected");
    // The click marks the run as going and sets "In Progress" both in memory and in config.json
    // before the browser has done anything.
    EXPECT_TRUE(a.tab().site_processing().processing);
    EXPECT_EQ(a.m().state().sites[0]->status, "In Progress");
    EXPECT_EQ(dir.read_json("data/config.json")["sites"][0]["status"], "In Progress");

    // Up to 90 seconds for the browser to launch and reach the pause; on timeout the log is
    // printed to show how far the run got.
    ASSERT_TRUE(wait_until([&] { return !a.dialogs->prompts.empty(); }, 90000))
        << log_lines(a).join("\n").toStdString();
    auto& prompt = a.dialogs->prompts[0];
    EXPECT_EQ(prompt.title, "Manual Verification Required");
    EXPECT_EQ(prompt.message,
              "Site: Local Dir\n\nFinish any CAPTCHA, SMS, email verification, or additional "
              "profile fields in the browser.\n\nSubmit the form in the browser, then click OK "
              "here to continue.");
    // Before the prompt is answered, the page holds the brand's values.
    ASSERT_TRUE(wait_until([&] { return reported_fields(server).size() >= 3; }, 5000));
    // The three values must be what the profile holds: username, email, and the default target URL
    // for the website field.
    const auto fields = reported_fields(server);
    EXPECT_EQ(fields.value("username"), "brand_user");
    EXPECT_EQ(fields.value("email"), "me@brand.test");
    EXPECT_EQ(fields.value("website"), "https://brand.test");
    // The worker waits however long the prompt stays.
    QTest::qWait(500);
    // The worker is still inside the run, and the profile page has not been fetched yet, so
    // verification only starts once the prompt is answered.
    EXPECT_TRUE(a.tab().site_processing().processing);
    EXPECT_EQ(server.hits("/u/brand"), 0);

    // Answering the prompt releases the waiting worker, which closes the browser and goes on to
    // verification.
    prompt.dismiss();
    ASSERT_TRUE(wait_until([&] { return !a.tab().site_processing().processing; }, 30000));
    const BacklinkSite& s = *a.m().state().sites[0];
    EXPECT_EQ(s.status, "Verified");
    EXPECT_TRUE(s.backlink_verified);
    // On success the result text and backlink_url both name the profile page that was checked.
    EXPECT_EQ(qs(s.last_result), "Automation completed and verified on " + server.url("/u/brand"));
    EXPECT_EQ(qs(s.backlink_url), server.url("/u/brand"));
    const Json saved = dir.read_json("data/config.json")["sites"][0];
    EXPECT_EQ(saved["status"], "Verified");
    EXPECT_EQ(qs(saved["backlink_url"].get<std::string>()), server.url("/u/brand"));
    // The result is written to both config.json and sites.json, and the two must agree.
    EXPECT_EQ(dir.read_json("data/sites.json")[0]["last_result"], saved["last_result"]);
    QStringList lines = log_lines(a);
    // Six lines: the four progress lines, the health line from the check after the run, and the
    // closing "Completed" line.
    ASSERT_EQ(lines.size(), 6) << lines.join("\n").toStdString();
    // The check after the run says the site's status and its health.
    EXPECT_TRUE(
        lines.takeAt(4).startsWith(QString::fromUtf8("Local Dir: Verified \u00b7 Link Health: ")));
    EXPECT_EQ(lines, (QStringList{"Starting processing for Local Dir.",
                                  "Starting browser automation for Local Dir.",
                                  "Page loaded. Attempting to fill known profile fields.",
                                  "User verification completed. Closing browser.",
                                  "Completed Local Dir."}));
    // Every process the run started, the browser included, must have exited.
    EXPECT_TRUE(wait_for_no_descendants(10000).empty());
}

// With the second look on, the check after a run sees links that a script
// adds to the published page, in a headless browser of its own.
TEST(ProcessSite, TheCheckAfterARunLooksAgainInTheBrowser) {
    become_subreaper();
    TestHttpServer server;
    server.route("/signup", HttpResponse::html(SIGNUP_FORM));
    server.route("/report", HttpResponse::html("ok"));
    // The three script-added paths match the three links the brand config expects; a plain fetch
    // of this page sees none of them.
    server.route("/u/brand", HttpResponse::html(links_added_by_script({"", "/docs", "/pricing"})));
    TempBase dir;
    dir.write_json("data/config.json",
                   brand_config(Json::array(
                       {site_map("Local Dir", server.url("/signup"), server.url("/u/brand"))})));
    App a(dir, fast_workers);
    // The checkbox on the first page turns on the second look in a headless browser.
    find<QCheckBox>(a.page(0), "verify_in_browser")->setChecked(true);
    a.click_row(0);
    a.click("Process Selected");
    ASSERT_TRUE(wait_until([&] { return !a.dialogs->prompts.empty(); }, 90000));
    a.dialogs->prompts[0].dismiss();
    ASSERT_TRUE(wait_until([&] { return !a.tab().site_processing().processing; }, 60000));
    const BacklinkSite& s = *a.m().state().sites[0];
    EXPECT_EQ(s.status, "Verified") << s.last_result;
    EXPECT_EQ(qs(s.last_result), "Automation completed and verified on " + server.url("/u/brand"));
    LinkHealthLog& history = *a.tab().site_processing().history;
    // Flushed so the row this run recorded is seen by the query below.
    history.flush();
    // Only one history row exists for the site and these expected links, and it came from the
    // browser look.
    const QList<HistoryRow> rows = history.site_rows(
        s, {"https://brand.test", "https://brand.test/docs", "https://brand.test/pricing"});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].source, "browser");
    EXPECT_TRUE(rows[0].summary.contains("seen after scripts ran"))
        << rows[0].summary.toStdString();
    EXPECT_TRUE(wait_for_no_descendants(10000).empty());
    // No browser profile folder may be left behind by either browser.
    EXPECT_EQ(browser_profile_folders(), QStringList());
}

TEST(ProcessSite, FailuresEndFailedAndAClosedBrowserAtThePauseIsTheNormalEnd) {
    TestHttpServer server;
    server.route("/signup", HttpResponse::html(SIGNUP_FORM));
    TempBase dir;
    // A port with nothing listening, so navigation fails and the site must end "Failed" with the
    // host named in its result.
    const QString closed = QString("http://127.0.0.1:%1/join").arg(closed_port());
    dir.write_json("data/config.json",
                   brand_config(Json::array({site_map("Closed Port", closed),
                                             site_map("Closed Window", server.url("/signup"))})));
    App a(dir, fast_workers);

    a.click_row(0);
    a.click("Process Selected");
    ASSERT_TRUE(wait_until([&] { return !a.tab().site_processing().processing; }, 90000));
    const BacklinkSite& first = *a.m().state().sites[0];
    EXPECT_EQ(first.status, "Failed");
    EXPECT_TRUE(qs(first.last_result).contains("127.0.0.1")) << first.last_result;
    // The failure log line repeats the site's last_result after its name.
    EXPECT_EQ(log_lines(a).last(), "Failed Closed Port: " + qs(first.last_result));
    EXPECT_EQ(dir.read_json("data/config.json")["sites"][0]["status"], "Failed");

    // The user closes the browser window while the run waits at its prompt.
    a.click_row(1);
    a.click("Process Selected");
    ASSERT_TRUE(wait_until([&] { return !a.dialogs->prompts.empty(); }, 90000));
    QProcess xdotool;
    // Its own browser's window: other suites may show theirs on the same display.
    pid_t browser_pid = 0;
    // Finds this test's browser among its live child processes by the /proc comm name; "chrom"
    // matches both chrome and chromium, and the last match found wins.
    for (pid_t pid : live_children()) {
        QFile comm(QString("/proc/%1/comm").arg(pid));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("chrom")) browser_pid = pid;
    }
    ASSERT_NE(browser_pid, 0);
    // The script closes only windows owned by that process id.
    xdotool.start("sh", {"-c", close_window_script(QString("--pid %1").arg(browser_pid))});
    ASSERT_TRUE(xdotool.waitForFinished(20000));
    EXPECT_EQ(xdotool.exitCode(), 0) << xdotool.readAll().toStdString();
    // A short pause so the browser's exit is seen before OK is pressed.
    QTest::qWait(500);
    a.dialogs->prompts[0].dismiss();
    ASSERT_TRUE(wait_until([&] { return !a.tab().site_processing().processing; }, 30000));
    // Submitting, closing the browser and pressing OK is the natural end:
    // the run goes on to verification.
    const BacklinkSite& second = *a.m().state().sites[1];
    // This site has no profile URL; with the browser gone the run still completes and ends "Needs
    // Follow-Up" rather than "Failed".
    EXPECT_EQ(second.status, "Needs Follow-Up");
    EXPECT_TRUE(qs(second.last_result).startsWith("Automation completed.")) << second.last_result;
    EXPECT_EQ(log_lines(a).last(), QString("Completed Closed Window."));
    EXPECT_TRUE(wait_for_no_descendants(10000).empty());
}

TEST(ProcessSite, ClosingAtThePromptLeavesTheRecordToTheNextStart) {
    TestHttpServer server;
    server.route("/signup", HttpResponse::html(SIGNUP_FORM));
    TempBase dir;
    dir.write_json("data/config.json",
                   brand_config(Json::array({site_map("Local Dir", server.url("/signup"))})));
    {
        App a(dir, fast_workers);
        a.click_row(0);
        a.click("Process Selected");
        ASSERT_TRUE(wait_until([&] { return !a.dialogs->prompts.empty(); }, 90000))
            << log_lines(a).join("\n").toStdString();
        // The user may have submitted the form already: the program closing
        // is no failure of the site.
        a.m().on_close();
        EXPECT_TRUE(wait_for_no_descendants(10000).empty());
        const BacklinkSite& s = *a.m().state().sites[0];
        EXPECT_EQ(s.status, "In Progress");
        EXPECT_EQ(s.last_result, "Automation started");
        const Json saved = dir.read_json("data/config.json")["sites"][0];
        EXPECT_EQ(saved["status"], "In Progress");
        EXPECT_EQ(saved["last_result"], "Automation started");
    }
    // A fresh App on the same folder finds the record still "In Progress" and turns it into a
    // follow-up with the interrupted message.
    App b(dir, fast_workers);
    const BacklinkSite& s = *b.m().state().sites[0];
    EXPECT_EQ(s.status, "Needs Follow-Up");
    EXPECT_EQ(s.last_result, "The previous run was interrupted before it finished.");
}

TEST(ProcessSite, RefusalsAndTheNextSiteRule) {
    TempBase dir;
    // One verified site, one failed site with no URL, and one queued site; only the last two can
    // be picked as next.
    dir.write_json("data/config.json",
                   brand_config(Json::array({site_map("Done", "https://d.test", "", "Verified"),
                                             site_map("No URL", "", "", "Failed"),
                                             site_map("Queued", "https://q.test")})));
    App a(dir, fast_workers);
    // The failed site above the queued one is next; it has no URL.
    a.click("Process Next Queued");
    // The next-site rule selects the row before any refusal is shown.
    EXPECT_EQ(a.selected_rows(), std::vector<int>{1});
    ASSERT_NE(last_notice(a), nullptr);
    EXPECT_EQ(last_notice(a)->title, "Missing URL");
    EXPECT_EQ(last_notice(a)->message, "This site does not have a valid URL.");
    // A refusal leaves the site's status as it was and starts no run.
    EXPECT_EQ(a.m().state().sites[1]->status, "Failed");
    EXPECT_FALSE(a.tab().site_processing().processing);

    // Busy while a run is going.
    a.tab().site_processing().processing = true;
    a.click_row(2);
    a.click("Process Selected");
    EXPECT_EQ(last_notice(a)->title, "Busy");
    EXPECT_EQ(last_notice(a)->message, "A site is already being processed.");
    // The busy refusal happens before the site is touched, so it stays "Queued".
    EXPECT_EQ(a.m().state().sites[2]->status, "Queued");
    // Cleared so the next click is not refused as busy.
    a.tab().site_processing().processing = false;

    // With every site "Skipped" none is queued or needs follow-up, so the next-site rule finds
    // nothing.
    for (auto& s : a.m().state().sites) s->status = "Skipped";
    a.click("Process Next Queued");
    EXPECT_EQ(last_notice(a)->title, "Queue Complete");
    EXPECT_EQ(last_notice(a)->message, "No queued or follow-up sites remain.");
}

TEST(UiQueue, MessagesAreHandledInOrder) {
    TempBase dir;
    dir.write_json("data/config.json",
                   brand_config(Json::array({site_map("S", "https://s.test")})));
    // This write replaces the one above, with the same site plus one profile named "Plat" for the
    // profile messages below.
    dir.write_json("data/config.json", [&] {
        Json c = brand_config(Json::array({site_map("S", "https://s.test")}));
        c["profiles"] = Json::array({Json{{"name", "Plat"}}});
        return c;
    }());
    // No fast_workers here: the messages are posted by hand and no browser is started.
    App a(dir);
    // Shared with the first pause message; it stays unsettled until that prompt is answered.
    auto gate = std::make_shared<Gate>();
    Workers& w = a.m().workers();
    w.post(msg::Log{"one"});
    w.post(msg::ProfileLog{"two"});
    // A pause at "pre_fill" asks the user to find the sign-up page; the next pause, with text and
    // no gate, asks for a review and embeds the text.
    w.post(msg::ProfilePause{"Plat", "pre_fill", "", gate});
    w.post(msg::ProfilePause{"Plat", "", "Check it.", nullptr});
    // Set so the failed result below has something to clear; waiting for it to clear shows the
    // last message was handled, and so were all those posted before it.
    a.m().profile_creation_tab().autofill().set_profile_processing(true);
    w.post(msg::ProfileProcessingResult{0, "", false, "boom"});
    ASSERT_TRUE(
        wait_until([&] { return !a.m().profile_creation_tab().autofill().profile_processing(); }));
    // Profile log messages get a "[Profile]" prefix, and a failed result becomes an "Auto-fill
    // failed" line with its error text.
    EXPECT_EQ(log_lines(a),
              (QStringList{"one", "[Profile] two", "[Profile] Auto-fill failed for Plat: boom"}));
    ASSERT_EQ(a.dialogs->prompts.size(), 2u);
    EXPECT_EQ(a.dialogs->prompts[0].title, "Manual Step Required");
    EXPECT_EQ(a.dialogs->prompts[0].message,
              "Platform: Plat\n\nNavigate to the exact signup/register page in the opened "
              "browser.\n\nClick OK to start auto-fill on the current page.");
    EXPECT_EQ(a.dialogs->prompts[1].message,
              "Platform: Plat\n\nCheck it.\n\nReview fields, solve CAPTCHA/email/SMS checks, "
              "submit in the browser, then click OK to continue.");
    // The worker side of the gate would still be blocked while the prompt is open.
    EXPECT_FALSE(gate->settled());
    a.dialogs->prompts[0].dismiss();
    // Pressing OK settles the gate and wait() reports true.
    EXPECT_TRUE(gate->wait());
}

TEST(PausePrompt, NeverClosesByItselfAndFitsItsText) {
    QWidget owner;
    owner.resize(900, 800);
    owner.show();
    bool closed = false;
    // About six hundred characters, enough to force many wrapped lines in a fixed-width prompt.
    const QString text = QString("Site: A very long name\n\n") + QString("word ").repeated(120);
    QPointer<ui::SilentNotification> p =
        ui::pause_prompt(&owner, "Manual Verification Required", text, [&] { closed = true; });
    ASSERT_TRUE(wait_until([&] { return p && p->isVisible(); }));
    // Width is fixed at 360; height grows past the 130 minimum, and the OK button stays inside the
    // prompt.
    EXPECT_EQ(p->width(), 360);
    EXPECT_GT(p->height(), 130);
    const QRect ok = p->ok_button->geometry();
    EXPECT_LE(ok.bottom(), p->height());
    QPointer<ui::SilentNotification> short_one = ui::pause_prompt(&owner, "T", "short", nullptr);
    // Short text keeps the minimum height of 130.
    EXPECT_EQ(short_one->height(), 130);
    short_one->close();
    // The QPointer staying non-null shows the prompt was neither closed nor deleted in that time.
    QTest::qWait(8500);  // past the self-close of ordinary notifications
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->isVisible());
    EXPECT_FALSE(closed);
    // Only the OK button ends the prompt, and it runs the callback.
    QTest::mouseClick(p->ok_button, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return closed; }));
}

TEST(VerifySites, SelectedAndAll) {
    TestHttpServer server;
    server.route("/full", HttpResponse::html(PUBLISHED_PROFILE));
    server.route("/partial",
                 HttpResponse::html(R"(<a href="https://brand.test">x</a><a href="/docs">d</a>)"));
    // A 404 page, to drive the failure path of verification.
    HttpResponse gone = HttpResponse::html("gone");
    gone.status = 404;
    server.route("/gone", gone);
    TempBase dir;
    // No sign-up URLs: verifying needs only each site's profile URL.
    dir.write_json("data/config.json",
                   brand_config(Json::array({site_map("Full", "", server.url("/full")),
                                             site_map("Partial", "", server.url("/partial")),
                                             site_map("Gone", "", server.url("/gone"))})));
    App a(dir, fast_workers);

    // The partial page has the root link and a relative docs link but no pricing link, so two of
    // three match and the site needs follow-up.
    a.click_row(1);
    a.click("Verify Selected");
    ASSERT_TRUE(wait_until([&] { return !a.tab().site_processing().verifying_selected; }, 20000));
    EXPECT_EQ(a.m().state().sites[1]->status, "Needs Follow-Up");
    EXPECT_EQ(qs(a.m().state().sites[1]->last_result),
              "Matched 2 of 3 expected links on " + server.url("/partial"));
    EXPECT_EQ(last_notice(a)->title, "Verification Incomplete");
    // Verify Selected's notice repeats the site's result text.
    EXPECT_EQ(last_notice(a)->message, qs(a.m().state().sites[1]->last_result));
    EXPECT_EQ(a.m().state().sites[1]->last_processed, "2026-12-16 09:15:00");

    a.click_row(2);
    a.click("Verify Selected");
    ASSERT_TRUE(wait_until([&] { return !a.tab().site_processing().verifying_selected; }, 20000));
    // A 404 response gives a failure result that starts with the HTTP error text.
    EXPECT_TRUE(qs(a.m().state().sites[2]->last_result)
                    .startsWith("Verification failed: 404 Client Error"));

    a.click("Verify All");
    // The "Verifying" notice appears at once with the site count; the closing notice comes when
    // the background checks end.
    EXPECT_EQ(last_notice(a)->title, "Verifying");
    EXPECT_EQ(last_notice(a)->message,
              "Checking 3 sites in the background. Results will update when complete.");
    ASSERT_TRUE(
        wait_until([&] { return last_notice(a)->title == "Verification Complete"; }, 20000));
    // The published page's pricing link is relative: on the test server's
    // host it matches the path but does not count.
    EXPECT_EQ(last_notice(a)->message, "Verified 1 of 3 sites. 1 of them do not count.");
    // Only the full page verifies, and a verified site's result names the page checked.
    EXPECT_EQ(a.m().state().sites[0]->status, "Verified");
    EXPECT_EQ(qs(a.m().state().sites[0]->last_result), "Verified links on " + server.url("/full"));
    // Verify All does not set the processing flag used by site runs.
    EXPECT_FALSE(a.tab().site_processing().processing);
    EXPECT_EQ(dir.read_json("data/config.json")["sites"][0]["status"], "Verified");
    // The two unverified sites, the partial one and the 404 one, make up Follow-Up: 2.
    EXPECT_EQ(a.summary(), "Total: 3 | Queued: 0 | Verified: 1 | Follow-Up: 2 | Next: 2");
}

// A link that is on the page but does not count is named where the verdict
// is said: Verify Selected's notice, Verify All's closing notice, and one
// log line per checked site.
TEST(VerifySites, ALinkThatDoesNotCountIsNamedWithTheVerdict) {
    // REL is a marker replaced per route: removed for the page whose links count, set to
    // rel="nofollow" for the weak page, and removed again for the page that also carries a robots
    // noindex tag.
    const QByteArray links = R"(<a REL href="https://brand.test/">home</a>
<a REL href="https://brand.test/docs">docs</a> <a REL href="https://brand.test/pricing">pricing</a>)";
    TestHttpServer server;
    server.route("/counts", HttpResponse::html(QByteArray(links).replace("REL", "")));
    server.route("/nofollow",
                 HttpResponse::html(QByteArray(links).replace("REL", "rel=\"nofollow\"")));
    server.route("/noindex", HttpResponse::html(R"(<meta name="robots" content="noindex">)" +
                                                QByteArray(links).replace("REL", "")));
    TempBase dir;
    dir.write_json("data/config.json",
                   brand_config(Json::array({site_map("Counts", "", server.url("/counts")),
                                             site_map("Nofollow", "", server.url("/nofollow")),
                                             site_map("Noindex", "", server.url("/noindex"))})));
    App a(dir, fast_workers);
    // Runs Verify Selected on one row and returns the newest notice as "title|message", or an
    // empty string if no notice was shown.
    auto verify_selected = [&](int row) {
        a.click_row(row);
        a.click("Verify Selected");
        EXPECT_TRUE(
            wait_until([&] { return !a.tab().site_processing().verifying_selected; }, 20000));
        return last_notice(a) ? last_notice(a)->title + "|" + last_notice(a)->message : QString();
    };
    // A health line is added to the notice only when the links are found but do not count, naming
    // each nofollow link or the noindex tag.
    const struct {
        int row;
        const char* notice;
    } cases[] = {
        {0, "Verification Complete|All expected links were found."},
        {1,
         "Verification Complete|All expected links were found.\nLink health: Weak (brand.test "
         "rel=nofollow; docs rel=nofollow; pricing rel=nofollow)"},
        {2, "Verification Complete|All expected links were found.\nLink health: Hidden (noindex)"},
    };
    for (const auto& c : cases) EXPECT_EQ(verify_selected(c.row), c.notice) << c.row;

    a.click("Verify All");
    ASSERT_TRUE(
        wait_until([&] { return last_notice(a)->title == "Verification Complete"; }, 20000));
    // All three sites verify, and the nofollow and noindex sites are the two that do not count.
    EXPECT_EQ(last_notice(a)->message, "Verified 3 of 3 sites. 2 of them do not count.");
    for (const BacklinkSite* s : {&*a.m().state().sites[1], &*a.m().state().sites[2]})
        EXPECT_EQ(s->status, "Verified") << s->name;

    // One line per site and check (two each): its status and its health line.
    const QStringList lines = log_lines(a);
    // Each expected text is a prefix of that site's log line, so more detail may follow it.
    const std::pair<const char*, const char*> wanted[] = {
        {"Counts", "Link Health: Counts, 3/3 links; indexable"},
        {"Nofollow", "Link Health: Weak, 3/3 links; brand.test rel=nofollow; docs rel=nofollow"},
        {"Noindex", "Link Health: Hidden, 3/3 links; noindex"},
    };
    for (const auto& [site, health] : wanted) {
        const QString start = QString::fromUtf8("%1: Verified \u00b7 %2").arg(site, health);
        // Two lines per site, one from Verify Selected and one from Verify All.
        EXPECT_EQ(lines.filter(QRegularExpression("^" + QRegularExpression::escape(start))).size(),
                  2)
            << start.toStdString() << "\n"
            << lines.join("\n").toStdString();
    }
    // Six verdict lines in all, so no other site or check logged a "Verified" line.
    EXPECT_EQ(lines.filter(QRegularExpression("^\\w+: Verified \u00b7 ")).size(), 6);
}
