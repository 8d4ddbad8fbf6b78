// The "AutoFill" button through the real window: the worker, its prompts and
// messages, real Chromium on a local sign-up page served on 127.0.0.1.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>

#include "app/profiles/profile_autofill_run.h"
#include "automation/browser/browser.h"
#include "automation/browser/launcher.h"
#include "automation/profile_autofill.h"
#include "support/http_server.h"
#include "support/process_tree.h"
#include "support/qt_printers.h"
#include "tab_test_helpers.h"

using namespace quorvik;
using namespace quorvik::test;

namespace {

// A bare sign-up form whose four field names are the ones the fill is expected to find. The script
// reports only trusted input events, which the browser raises for real input rather than for
// values set by script, to /report with the field's name and value, so the server's record shows
// what was typed into the page.
const char* const SIGNUP_PAGE = R"(<!doctype html><html><body><form>
<input name="username"><input type="email" name="email"><input type="password" name="password">
<textarea name="bio"></textarea>
</form><script>
document.addEventListener('input', e => {
  if (!e.isTrusted) return;
  fetch('/report?' + new URLSearchParams({field: e.target.name, value: e.target.value}));
});
</script></body></html>)";

// Builds one platform entry for the state file. Status defaults to Queued; the second platform in
// the first test passes Skipped to show that a run keeps it. The platform_username set here is
// what the fill types into the username field, so the test expects it there rather than the
// profile's own username.
Json platform(const QString& name, const QString& url, const QString& status = "Queued") {
    return Json{{"name", ss(name)},
                {"platform_url", "https://unused.test"},
                {"submission_url", ss(url)},
                {"status", ss(status)},
                {"platform_username", "plat_user"}};
}

// Builds the whole state file: the brand profile the fill takes its email, password and bio from,
// no sites, the given platforms, and a selection of 0. With wait_for_signup false, a run skips the
// pre-fill prompt and shows only the post-fill one.
Json state(const Json& profiles, bool wait_for_signup = true) {
    Json c = Json::object();
    c["profile"] = Json{{"site_name", "Brand Co"},
                        {"username", "brand_user"},
                        {"email", "me@brand.test"},
                        {"password", "brand-pass"},
                        {"bio_template", "Founder of [YourSite]"},
                        {"site_url", "https://brand.test"},
                        {"default_target_url", "https://brand.test"}};
    c["sites"] = Json::array();
    c["profiles"] = profiles;
    c["profiles_progress"] =
        Json{{"selected_platform_index", 0}, {"wait_for_signup_ready", wait_for_signup}};
    return c;
}

// Browser start may take up to 90 seconds, while the field and link waits give up after 500 and
// 300 ms, so a fill attempt over a small page ends quickly.
void fast_workers(AppOptions& o) {
    o.profile_autofill.launch.isolate_network = true;
    o.profile_autofill.launch.launch_timeout_ms = 90000;
    o.profile_autofill.field_timeout_ms = 500;
    o.profile_autofill.link_timeout_ms = 300;
    o.profile_autofill.navigation_timeout_ms = 15000;
}

// Shows the Profile Creation tab, the view at index 3, before handing it back.
ProfileCreationTab& ptab(App& a) {
    a.m().tabview()->setCurrentIndex(3);
    return a.m().profile_creation_tab();
}

// These are ASSERTs in a void helper, so a missing or disabled button ends only this helper, and
// the test goes on to report the failures that follow.
void autofill(App& a) {
    QPushButton* b = find_button(profile_page(a), "AutoFill");
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isEnabled());
    QTest::mouseClick(b, Qt::LeftButton);
}

// Each line is cut after its first "] ". For "[t] [Profile] x" that is at 2, so the text from 4
// on, "[Profile] x", is kept. The stamp must come first, since the tag also ends in "] ".
QStringList log_lines(App& a) {
    QStringList lines;
    for (const QString& line : a.profile_log()->toPlainText().split('\n', Qt::SkipEmptyParts))
        lines << line.mid(line.indexOf("] ") + 2);  // without the time stamp
    return lines;
}

// Searches the recorded dialogs from the newest back and returns the latest notice, passing over
// prompts and other kinds; null means no notice was shown.
const RecordingDialogs::Shown* last_notice(App& a) {
    for (auto it = a.dialogs->shown.rbegin(); it != a.dialogs->shown.rend(); ++it) {
        if (it->what.startsWith("notify")) return &*it;
    }
    return nullptr;
}

// Prompts are counted over the whole App, so the n-th prompt of a test is awaited with n; the 90
// second limit matches the browser launch timeout.
bool wait_for_prompts(App& a, size_t count) {
    return wait_until([&] { return a.dialogs->prompts.size() >= count; }, 90000);
}

}  // namespace

TEST(ProfileAutofillRun, BothPromptsFillTheFormAndKeepTheStatus) {
    TestHttpServer server;
    server.route("/join", HttpResponse::html(SIGNUP_PAGE));
    TempBase dir;
    dir.write_json("data/config.json",
                   state(Json::array({platform("Local", server.url("/join")),
                                      platform("Other", server.url("/join"), "Skipped")})));
    App a(dir, fast_workers);
    ProfileAutofillRun& t = ptab(a).autofill();

    autofill(a);
    // The click alone marks the platform In Progress and writes it to the state file, before any
    // browser has started.
    EXPECT_TRUE(t.profile_processing());
    EXPECT_EQ(a.m().state().profiles[0]->status, "In Progress");
    EXPECT_EQ(a.m().state().profiles[0]->last_result, "Auto-fill started");
    EXPECT_EQ(a.m().state().profiles[0]->last_processed, "2026-12-16 09:15:00");
    EXPECT_EQ(dir.read_json("data/config.json")["profiles"][0]["status"], "In Progress");
    EXPECT_EQ(dir.read_json("data/config.json")["profiles"][0]["last_result"], "Auto-fill started");

    // On a timeout the log is printed, which shows how far the worker got.
    ASSERT_TRUE(wait_for_prompts(a, 1)) << log_lines(a).join("\n").toStdString();
    EXPECT_EQ(a.dialogs->prompts[0].title, "Manual Step Required");
    EXPECT_EQ(a.dialogs->prompts[0].message,
              QString("Platform: Local\n\n") + kPreFillPrompt +
                  "\n\nClick OK to start auto-fill on the current page.");
    // Busy while a prompt waits, whichever platform is selected.
    a.m().state().selected_platform_index = 1;
    autofill(a);
    ASSERT_NE(last_notice(a), nullptr);
    EXPECT_EQ(last_notice(a)->title, "Busy");
    EXPECT_EQ(last_notice(a)->message, "A profile platform is already being auto-filled.");
    // The refused click touches neither field of the other platform.
    EXPECT_EQ(a.m().state().profiles[1]->status, "Skipped");
    EXPECT_EQ(a.m().state().profiles[1]->last_result, "");
    a.m().state().selected_platform_index = 0;
    // Nothing is typed before the user confirms the page.
    QTest::qWait(300);
    EXPECT_TRUE(reported_fields(server).isEmpty());

    // Dismissing the first prompt stands for the user's OK; the worker then fills the page and
    // raises the second prompt.
    a.dialogs->prompts[0].dismiss();
    ASSERT_TRUE(wait_for_prompts(a, 2));
    EXPECT_EQ(a.dialogs->prompts[1].message,
              QString("Platform: Local\n\n") + kPostFillPrompt +
                  "\n\nReview fields, solve CAPTCHA/email/SMS checks, submit in the browser, "
                  "then click OK to continue.");
    // The reports arrive from the page on their own, so the test waits until four fields have
    // reported.
    ASSERT_TRUE(wait_until([&] { return reported_fields(server).size() >= 4; }, 5000));
    const auto fields = reported_fields(server);
    EXPECT_EQ(fields.value("username"), "plat_user");
    EXPECT_EQ(fields.value("email"), "me@brand.test");
    EXPECT_EQ(fields.value("password"), "brand-pass");
    // The bio template is typed as it stands, its bracketed placeholder included.
    EXPECT_EQ(fields.value("bio"), "Founder of [YourSite]");
    EXPECT_TRUE(t.profile_processing());

    a.dialogs->prompts[1].dismiss();
    ASSERT_TRUE(wait_until([&] { return !t.profile_processing(); }, 30000));
    const ProfilePlatform& p = *a.m().state().profiles[0];
    // Completion leaves the status at In Progress; only the result text, the details box and the
    // saved file change.
    EXPECT_EQ(p.status, "In Progress");
    EXPECT_EQ(p.last_result, "Auto-fill completed. Verify and submit in browser.");
    EXPECT_TRUE(on_profile_page<QPlainTextEdit>(a, "profile_details")
                    ->toPlainText()
                    .contains("Auto-fill completed. Verify and submit in browser."));
    EXPECT_EQ(dir.read_json("data/config.json")["profiles"][0]["last_result"], p.last_result);
    // The whole log of one run, in order: open, wait for the user, fill with its count, close,
    // done.
    EXPECT_EQ(log_lines(a), (QStringList{"[Profile] Opening Local in browser for auto-fill.",
                                         "[Profile] Waiting for user to navigate to the exact "
                                         "signup page.",
                                         "[Profile] Page loaded. Attempting field auto-fill.",
                                         "[Profile] Auto-fill attempted. Filled approximately 4 "
                                         "fields.",
                                         "[Profile] Manual verification complete. Closing browser.",
                                         "[Profile] Auto-fill completed for Local."}));
    // The browser and any process it started are gone once the run ends.
    EXPECT_TRUE(wait_for_no_descendants(10000).empty());

    // A "Skipped" platform keeps its status through a run.
    a.m().state().selected_platform_index = 1;
    // Unticking the box turns off the pre-fill step, so the third prompt is already the post-fill
    // one.
    on_profile_page<QCheckBox>(a, "wait_for_signup_ready")->setChecked(false);
    autofill(a);
    EXPECT_EQ(a.m().state().profiles[1]->status, "Skipped");
    ASSERT_TRUE(wait_for_prompts(a, 3));
    EXPECT_TRUE(
        a.dialogs->prompts[2].message.startsWith(QString("Platform: Other\n\n") + kPostFillPrompt));
    a.dialogs->prompts[2].dismiss();
    ASSERT_TRUE(wait_until([&] { return !t.profile_processing(); }, 30000));
    EXPECT_EQ(a.m().state().profiles[1]->status, "Skipped");
    EXPECT_EQ(a.m().state().profiles[1]->last_result,
              "Auto-fill completed. Verify and submit in browser.");
    // The first run wrote six lines; only the lines after them are searched for the waiting
    // message.
    EXPECT_FALSE(log_lines(a).mid(6).contains(
        "[Profile] Waiting for user to navigate to the exact signup page."));
    EXPECT_TRUE(wait_for_no_descendants(10000).empty());
}

TEST(ProfileAutofillRun, ClosingDuringAPromptLeavesNoBrowserAndTheRecordAsStarted) {
    TestHttpServer server;
    server.route("/join", HttpResponse::html(SIGNUP_PAGE));
    // At either prompt: before the fill, and after it, when the user may
    // have submitted the form already.
    for (const bool wait_for_signup : {true, false}) {
        SCOPED_TRACE(wait_for_signup ? "pre-fill prompt" : "post-fill prompt");
        TempBase dir;
        dir.write_json(
            "data/config.json",
            state(Json::array({platform("Local", server.url("/join"))}), wait_for_signup));
        App a(dir, fast_workers);
        autofill(a);
        ASSERT_TRUE(wait_for_prompts(a, 1)) << log_lines(a).join("\n").toStdString();
        // Shutting the workers down while the prompt is still open must end the browser and its
        // children.
        a.m().workers().shutdown();
        EXPECT_TRUE(wait_for_no_descendants(10000).empty());
        // Waiting twice the drain time lets any result the worker might still post arrive; the
        // record must still read as started, with nothing written over it.
        QTest::qWait(2 * Workers::DRAIN_MS);
        const ProfilePlatform& p = *a.m().state().profiles[0];
        EXPECT_EQ(p.status, "In Progress");
        EXPECT_EQ(p.last_result, "Auto-fill started");
        EXPECT_EQ(p.last_processed, "2026-12-16 09:15:00");
    }
}

TEST(ProfileAutofillRun, EdgeMissingHereFailsWithTheEngineText) {
    // The test runs only where no default Edge path exists, so the launch below fails for lack of
    // the browser.
    const QStringList edge = browser::default_search_paths(browser::BrowserKind::Edge);
    for (const QString& path : edge) {
        if (QFile::exists(path)) GTEST_SKIP() << "Microsoft Edge is installed here";
    }
    QString expected;
    // The expected text is the engine's own error, so the test does not fix its wording; it must
    // still name the browser and the first path searched.
    try {
        browser::find_browser_executable(browser::BrowserKind::Edge);
    } catch (const browser::LaunchError& e) {
        expected = e.text();
    }
    ASSERT_TRUE(expected.contains("Microsoft Edge")) << expected.toStdString();
    ASSERT_FALSE(edge.isEmpty());
    EXPECT_TRUE(expected.contains(edge.first())) << expected.toStdString();

    TempBase dir;
    dir.write_json("data/config.json",
                   state(Json::array({platform("Local", "http://127.0.0.1:9/join")})));
    App a(dir, fast_workers);
    ProfileAutofillRun& t = ptab(a).autofill();
    on_profile_page<QComboBox>(a, "profile_browser_menu")->setCurrentText("Edge");
    autofill(a);
    ASSERT_TRUE(wait_until([&] { return !t.profile_processing(); }, 30000));
    // The failure sets status Failed, stores the engine's text as the result, saves both, and logs
    // the text after the platform name; no prompt is ever shown.
    EXPECT_EQ(a.m().state().profiles[0]->status, "Failed");
    EXPECT_EQ(qs(a.m().state().profiles[0]->last_result), expected);
    EXPECT_EQ(dir.read_json("data/config.json")["profiles"][0]["status"], "Failed");
    EXPECT_EQ(log_lines(a).last(), "[Profile] Auto-fill failed for Local: " + expected);
    EXPECT_TRUE(a.dialogs->prompts.empty());
}

TEST(ProfileAutofillRun, Refusals) {
    struct Case {
        Json profiles;
        int selected;
        const char* title;
        const char* message;
    };
    // Three refusals: an empty list, an index past a one-entry list, and a platform whose
    // submission URL is empty, where the blank platform_url beside it changes nothing.
    const Case cases[] = {
        {Json::array(), 0, "Select Platform", "Select a platform first."},
        {Json::array({platform("Local", "http://127.0.0.1:9/")}), 3, "Select Platform",
         "Select a platform first."},
        {Json::array({Json{{"name", "Bare"}, {"platform_url", " "}, {"submission_url", ""}}}), 0,
         "Missing URL", "Selected platform has no submission URL."},
    };
    for (const Case& c : cases) {
        TempBase dir;
        dir.write_json("data/config.json", state(c.profiles));
        App a(dir, fast_workers);
        ProfileAutofillRun& t = ptab(a).autofill();
        a.m().state().selected_platform_index = c.selected;
        autofill(a);
        ASSERT_NE(last_notice(a), nullptr) << c.title;
        EXPECT_EQ(last_notice(a)->title, c.title);
        EXPECT_EQ(last_notice(a)->message, c.message);
        // A refusal starts nothing and leaves the platform Queued with no result.
        EXPECT_FALSE(t.profile_processing());
        if (!a.m().state().profiles.empty()) {
            EXPECT_EQ(a.m().state().profiles[0]->status, "Queued");
            EXPECT_EQ(a.m().state().profiles[0]->last_result, "");
        }
    }
}
