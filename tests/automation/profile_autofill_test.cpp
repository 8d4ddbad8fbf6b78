// The profile auto-fill run in real browsers against local sign-up pages.
// Each run has a browser of its own; after each, no process may remain.

#include "automation/profile_autofill.h"

#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QThread>
#include <QUrlQuery>

#include "automation/browser/launcher.h"
#include "browser_fixture.h"
#include "support/qt_printers.h"
#include "support/window_keys.h"

namespace quorvik::test {
namespace {

// Reports every trusted input with a running number, so that the test can
// tell the last value of a field even when reports arrive out of order.
const char* const REPORT_SCRIPT = R"(<script>
let seq = 0;
document.addEventListener('input', e => {
  if (!e.isTrusted) return;
  const t = e.target;
  const q = (k, v) => k + '=' + encodeURIComponent(v);
  fetch('/report?' + [q('field', t.name || t.id), q('value', t.value), q('seq', ++seq)].join('&'));
});
addEventListener('load', () => fetch('/loaded?' + new URLSearchParams({page: location.pathname})));
</script>)";

// Seven named fields, each reported by name through the appended script; the page's own load
// report lets a test count pages that have loaded.
const QByteArray SIGNUP_FORM = QByteArray(R"(<!doctype html><html><body><form>
<input name="username"><input type="email" name="email"><input name="support_email">
<input type="password" name="password"><textarea name="bio"></textarea>
<input type="url" name="website"><input name="signature">
</form>)") + REPORT_SCRIPT + "</body></html>";

// A landing page whose sign-up link is clicked once the server says so, as
// a user would click it during the pre-fill pause.
const QByteArray LANDING_PAGE = QByteArray(R"(<!doctype html><html><body>
<p>Welcome</p><a id="join" href="/signup">Sign up</a>
<script>
const poll = () => fetch('/go').then(r => r.text()).then(t => {
  if (t === 'yes') document.getElementById('join').click(); else setTimeout(poll, 100);
}).catch(() => setTimeout(poll, 100));
addEventListener('load', poll);
</script>)") + "</body></html>";

// Starts from PROFILE_DEFAULTS and blanks the support e-mail, phone and extra links so the
// fallbacks apply. The anchor text carries spaces that the expected signature shows trimmed.
Json brand() {
    Json b = PROFILE_DEFAULTS;
    b["username"] = "brand_user";
    b["email"] = "me@brand.test";
    b["support_email"] = "";
    b["phone"] = "";
    b["password"] = "brand_pw";
    b["site_name"] = "Brand Co";
    b["site_url"] = "https://brand.test";
    b["bio_template"] = "Founder of [YourSite]. See [PrimaryLink]";
    b["default_anchor_text"] = " Brand anchor ";
    b["extra_link_1_url"] = "";
    b["extra_link_2_url"] = "";
    b["company_description"] = "";
    b["logo_url"] = "";
    return b;
}

// The platform brings its own username and password, and EXPECTED_FIELDS shows these win over the
// brand's.
std::shared_ptr<const ProfilePlatform> platform(const QString& url) {
    auto p = std::make_shared<ProfilePlatform>();
    p->name = "Local Platform";
    p->submission_url = url.toStdString();
    p->platform_username = "plat_user";
    p->platform_password = "plat_pw";
    p->post_content = "A post";
    return p;
}

// The last reported value of each field, by running number.
QMap<QString, QString> typed_fields(const TestHttpServer& server) {
    // Maps each field to its highest running number and the value sent with it, because the
    // fetches can reach the server out of order. A report without a number reads as 0.
    QMap<QString, QPair<int, QString>> last;
    for (const HttpRequest& r : server.requests()) {
        if (r.path != "/report") continue;
        const QUrlQuery q(QString::fromUtf8(r.query));
        const QString field = q.queryItemValue("field", QUrl::FullyDecoded);
        const int seq = q.queryItemValue("seq").toInt();
        if (!last.contains(field) || last[field].first < seq)
            last[field] = {seq, q.queryItemValue("value", QUrl::FullyDecoded)};
    }
    // Drops the running numbers so the result compares directly with a plain field-to-value map.
    QMap<QString, QString> fields;
    for (auto it = last.begin(); it != last.end(); ++it) fields[it.key()] = it->second;
    return fields;
}

// Waits until the page has reported `expected` (its reports trail the fills).
QMap<QString, QString> wait_for_fields(const TestHttpServer& server,
                                       const QMap<QString, QString>& expected) {
    // Polls every 50 ms for up to 5 s. On timeout it returns what it saw last, so the caller's
    // comparison shows the difference instead of hanging.
    QElapsedTimer t;
    t.start();
    QMap<QString, QString> seen;
    while ((seen = typed_fields(server)) != expected && t.elapsed() < 5000) QThread::msleep(50);
    return seen;
}

// Closes the window of the browser that this test started, as a user would.
// Its helpers may have been handed to this process too; they have no window.
void close_browser_window() {
    // Every live child of this process is handed to the close-window script by pid, and each run
    // of the script must exit with 0 within 30 s. Since these are ASSERTs in a void function, a
    // failure ends only this helper, not the test.
    const std::vector<pid_t> children = live_children();
    ASSERT_FALSE(children.empty());
    for (const pid_t pid : children) {
        QProcess xdotool;
        xdotool.start("sh", {"-c", close_window_script(QString("--pid %1").arg(pid))});
        ASSERT_TRUE(xdotool.waitForFinished(30000));
        ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAll().toStdString();
    }
}

// The signature joins the trimmed anchor text and the site URL with " - ".
const QMap<QString, QString> EXPECTED_FIELDS = {
    {"username", "plat_user"},  // the platform's own credentials win
    {"email", "me@brand.test"},
    {"support_email", "me@brand.test"},  // empty support e-mail: the e-mail
    {"password", "plat_pw"},
    {"bio", "Founder of [YourSite]. See [PrimaryLink]"},  // tokens as stored
    {"website", "https://brand.test"},
    {"signature", "Brand anchor - https://brand.test"},
};

// Typed over the engines in Engines, so every test below runs once for each browser kind.
template <typename Engine>
class ProfileAutofillRun : public ::testing::Test {
  protected:
    // Runs once for the suite, before any test starts a browser.
    static void SetUpTestSuite() { become_subreaper(); }

    // The /go handler reads m_go on every request, so setting it later in a test changes the
    // answer the landing page polls for.
    void SetUp() override {
        m_server.route("/signup", HttpResponse::html(SIGNUP_FORM));
        m_server.route("/start", HttpResponse::html(LANDING_PAGE));
        m_server.route("/report", HttpResponse::html("ok"));
        m_server.route("/loaded", HttpResponse::html("ok"));
        m_server.route(
            "/go", [this](const HttpRequest&) { return HttpResponse::html(m_go ? "yes" : "no"); });
    }
    // Each test must leave no browser process behind; leftover_processes gives empty text when
    // none remain.
    void TearDown() override { EXPECT_EQ(leftover_processes(), ""); }

    // Firefox is asked for by name; any other engine uses "Default", which BrowserChoices shows
    // maps to Chromium.
    static QString choice() {
        return Engine::kind == browser::BrowserKind::Firefox ? "Firefox" : "Default";
    }

    // The launch shares m_stop, so a test can stop the run from inside a pause callback.
    ProfileAutofillOptions options() const {
        ProfileAutofillOptions o;
        o.launch = test_launch_options(Engine::kind);
        o.launch.stop = m_stop;
        o.navigation_timeout_ms = 20000;
        return o;
    }

    // Runs to the end; returns the error text, empty on success.
    QString run(const QString& path, bool wait_for_signup_ready,
                const std::function<void(const QString& phase)>& at_pause) {
        // Any exception from the run becomes its what() text, so a test can compare failures as
        // strings. The pause callback checks the platform, records "phase: prompt" and then hands
        // the phase to at_pause.
        try {
            process_profile_platform_submission(
                platform(m_server.url(path)), brand(), [&](const QString& l) { m_log << l; },
                [&](const ProfilePlatform& p, const QString& phase, const QString& prompt) {
                    EXPECT_EQ(p.name, "Local Platform");
                    m_pauses << phase + ": " + prompt;
                    at_pause(phase);
                },
                choice(), wait_for_signup_ready, options());
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }

    TestHttpServer m_server;
    // Atomic because the server's handler reads it from another thread.
    std::atomic<bool> m_go = false;
    std::shared_ptr<browser::StopToken> m_stop = std::make_shared<browser::StopToken>();
    QStringList m_log;
    QStringList m_pauses;
};

// Engines and EngineNames give the types and the readable test names.
TYPED_TEST_SUITE(ProfileAutofillRun, Engines, EngineNames);

// The pause texts are recorded in the same "phase: prompt" form as in run.
const QString PRE = QString(kPreFillPhase) + ": " + kPreFillPrompt;
const QString POST = QString(kPostFillPhase) + ": " + kPostFillPrompt;

// Without the wait for the sign-up page, the only pause is the one after the fill, and the fields
// are read while the run sits there.
TYPED_TEST(ProfileAutofillRun, FillsTheKnownFieldsAndCountsEveryFill) {
    QMap<QString, QString> seen;
    const QString error = this->run("/signup", false, [&](const QString&) {
        seen = wait_for_fields(this->m_server, EXPECTED_FIELDS);
    });
    EXPECT_EQ(error, "");
    EXPECT_EQ(seen, EXPECTED_FIELDS);
    // Seven rows, and the website again as the first link.
    EXPECT_EQ(this->m_log, (QStringList{"Opening Local Platform in browser for auto-fill.",
                                        "Page loaded. Attempting field auto-fill.",
                                        "Auto-fill attempted. Filled approximately 8 fields.",
                                        "Manual verification complete. Closing browser."}));
    EXPECT_EQ(this->m_pauses, QStringList{POST});
}

// The run starts on the landing page. During the pre-fill pause the sign-up page has not been
// asked for yet. Setting m_go makes the page click its link, and the callback returns only once
// two pages, the landing page and the form, have reported a load, so the fill then happens on the
// form the user reached.
TYPED_TEST(ProfileAutofillRun, FillsTheFormTheUserReachedDuringThePreFillPause) {
    QMap<QString, QString> seen;
    const QString error = this->run("/start", true, [&](const QString& phase) {
        if (phase == kPreFillPhase) {
            EXPECT_EQ(this->m_server.hits("/signup"), 0);
            this->m_go = true;  // the page clicks its sign-up link
            QElapsedTimer t;
            t.start();
            while (this->m_server.hits("/loaded") < 2 && t.elapsed() < 10000) QThread::msleep(20);
            return;
        }
        seen = wait_for_fields(this->m_server, EXPECTED_FIELDS);
    });
    EXPECT_EQ(error, "");
    EXPECT_EQ(seen, EXPECTED_FIELDS);
    EXPECT_EQ(this->m_log, (QStringList{"Opening Local Platform in browser for auto-fill.",
                                        "Waiting for user to navigate to the exact signup page.",
                                        "Page loaded. Attempting field auto-fill.",
                                        "Auto-fill attempted. Filled approximately 8 fields.",
                                        "Manual verification complete. Closing browser."}));
    EXPECT_EQ(this->m_pauses, (QStringList{PRE, POST}));
}

// Closing the window before the fill has finished is a failure; during the
// after-fill pause it is how a user may end the run.
TYPED_TEST(ProfileAutofillRun, AWindowClosedBeforeTheFillFailsAndAfterItEndsNormally) {
    // Closing the window at the pre-fill pause gives the closed text, only the first pause, and
    // just the two log lines written before it.
    QString error = this->run("/signup", true, [&](const QString& phase) {
        if (phase == kPreFillPhase) close_browser_window();
    });
    EXPECT_EQ(error, browser::kClosedText);
    EXPECT_EQ(this->m_pauses, QStringList{PRE});
    EXPECT_EQ(this->m_log.size(), 2) << this->m_log.join('\n').toStdString();
    EXPECT_EQ(leftover_processes(), "");

    this->m_log.clear();
    this->m_pauses.clear();
    // In the second run the window is closed during the after-fill pause, and the run still ends
    // without error and logs its closing line. value(3) gives an empty string when the log is
    // shorter, so a short log fails the check instead of crashing.
    error = this->run("/signup", false, [&](const QString&) { close_browser_window(); });
    EXPECT_EQ(error, "");
    EXPECT_EQ(this->m_log.value(3), "Manual verification complete. Closing browser.");
    EXPECT_EQ(this->m_pauses, QStringList{POST});
}

TYPED_TEST(ProfileAutofillRun, AStopDuringEitherPauseEndsTheRunAndItsBrowser) {
    // options() reads m_stop on each run, so each iteration starts with a fresh token. Stopping at
    // either phase gives the aborted text, skips the closing log line and leaves no process.
    for (const char* stop_at : {kPreFillPhase, kPostFillPhase}) {
        SCOPED_TRACE(stop_at);
        this->m_stop = std::make_shared<browser::StopToken>();
        this->m_log.clear();
        const QString error = this->run("/signup", true, [&](const QString& phase) {
            if (phase == stop_at) this->m_stop->stop();
        });
        EXPECT_EQ(error, browser::kAbortedText);
        EXPECT_FALSE(this->m_log.contains("Manual verification complete. Closing browser."));
        EXPECT_EQ(leftover_processes(), "");
    }
}

// A platform with no URL fails with a runtime_error before it logs or pauses. For the missing
// browser, the test first skips if Edge sits at its first default path. It then takes the expected
// text from find_browser_executable and requires the run, chosen as " edge ", to fail with that
// same text. The log stays empty across both failures.
TEST(ProfileAutofillStart, RefusalsAndAMissingBrowserFailWithTheirTexts) {
    const auto never = [](const ProfilePlatform&, const QString&, const QString&) {
        ADD_FAILURE() << "paused";
    };
    QStringList log;
    const auto keep = [&](const QString& l) { log << l; };
    try {
        process_profile_platform_submission(std::make_shared<ProfilePlatform>(), brand(), keep,
                                            never);
        ADD_FAILURE() << "a platform without a URL ran";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "This platform does not have a submission or platform URL.");
    }

    if (!browser::default_search_paths(browser::BrowserKind::Edge).isEmpty() &&
        QFile::exists(browser::default_search_paths(browser::BrowserKind::Edge).first()))
        GTEST_SKIP() << "Microsoft Edge is installed here";
    QString expected;
    try {
        browser::find_browser_executable(browser::BrowserKind::Edge);
    } catch (const browser::LaunchError& e) {
        expected = e.text();
    }
    ASSERT_TRUE(expected.contains("Microsoft Edge")) << expected.toStdString();
    ProfileAutofillOptions options;
    options.launch = test_launch_options(browser::BrowserKind::Chromium);
    try {
        process_profile_platform_submission(platform("http://127.0.0.1:9/"), brand(), keep, never,
                                            " edge ", true, options);
        ADD_FAILURE() << "Edge started";
    } catch (const browser::LaunchError& e) {
        EXPECT_EQ(e.text(), expected);
    }
    EXPECT_EQ(log, QStringList());
}

// The closed port makes navigation fail, yet the notice about the placeholder e-mail is already
// logged, right after the opening line.
TEST(ProfileAutofillStart, APlaceholderEmailIsNamedInTheLog) {
    Json b = brand();
    b["email"] = "hello@yourbrand.example";
    QStringList log;
    ProfileAutofillOptions options;
    options.launch = test_launch_options(browser::BrowserKind::Chromium);
    EXPECT_THROW(process_profile_platform_submission(
                     platform(QString("http://127.0.0.1:%1/").arg(closed_port())), b,
                     [&](const QString& l) { log << l; },
                     [](const ProfilePlatform&, const QString&, const QString&) {}, "Default",
                     false, options),
                 browser::NavigationError);
    EXPECT_EQ(log, (QStringList{"Opening Local Platform in browser for auto-fill.",
                                "The brand e-mail is still the placeholder "
                                "hello@yourbrand.example; set your own in the brand setup."}));
    EXPECT_EQ(leftover_processes(), "");
}

// The description row takes the company description when there is one, otherwise the bio template
// as stored. With both empty the row is still there, with an empty value, since "<no row>" is
// never returned.
TEST(ProfileAutofillStart, TheDescriptionRowTakesTheBioWhenThereIsNoCompanyDescription) {
    const auto description = [](const Json& b) {
        for (const fields::FieldRow& row : profile_autofill_plan(ProfilePlatform(), b).rows) {
            if (row.phrase == "the description") return row.value;
        }
        return QString("<no row>");
    };
    Json b = brand();
    EXPECT_EQ(description(b), "Founder of [YourSite]. See [PrimaryLink]");
    b["company_description"] = "We make things.";
    EXPECT_EQ(description(b), "We make things.");
    b["bio_template"] = "";
    b["company_description"] = "";
    EXPECT_EQ(description(b), "");
}

// The choice is trimmed and compared without case; names not listed here, such as "Opera", and the
// empty choice fall back to Chromium.
TEST(ProfileAutofillStart, BrowserChoices) {
    using browser::BrowserKind;
    const std::pair<QString, BrowserKind> cases[] = {
        {"Default", BrowserKind::Chromium}, {"Chrome", BrowserKind::Chrome},
        {" edge ", BrowserKind::Edge},      {"FIREFOX", BrowserKind::Firefox},
        {"Opera", BrowserKind::Chromium},   {"", BrowserKind::Chromium},
    };
    for (const auto& [choice, kind] : cases)
        EXPECT_EQ(browser_kind_for_choice(choice), kind) << choice.toStdString();
}

}  // namespace
}  // namespace quorvik::test
