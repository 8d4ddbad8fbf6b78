/*
 * Tests the site-submission run and its helpers: token replacement in render_profile_bio, a real
 * Chromium run that fills a local sign-up form, the failure texts for a site without a URL or with
 * a closed port, and the placeholder e-mail notice. The form's script reports every trusted input
 * to the TestHttpServer, so the pause callback, while the run waits there, can read what was
 * typed. Every browser test ends by requiring that no browser process remains.
 */
#include "automation/site_submission.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMap>
#include <QThread>

#include "browser_fixture.h"
#include "support/qt_printers.h"

using namespace quorvik;
using namespace quorvik::test;

namespace {

// A sign-up form that reports every trusted input back to the server, so
// the test can see what was typed while the run waits at its pause.
const char* const SIGNUP_FORM = R"(<!doctype html><html><body><form>
<input name="username"><input type="email" id="mail"><input name="phone">
<input type="password" name="password"><textarea name="bio"></textarea>
<input name="company_name"><input name="website"><input id="anchor_text">
<input name="profile_url"><input id="second_url"><input name="link_a"><input name="link_b">
</form><script>
document.addEventListener('input', e => {
  if (!e.isTrusted) return;
  const t = e.target;
  fetch('/report?' + new URLSearchParams({field: t.name || t.id, value: t.value}));
});
</script></body></html>)";

// extra_link_1_url is empty, so its token renders as nothing and leaves a double space in the bio.
// The empty phone means the phone field is not touched.
Json brand() {
    Json b = PROFILE_DEFAULTS;
    b["username"] = "brand_user";
    b["email"] = "me@brand.test";
    b["phone"] = "";
    b["password"] = "pw123";
    b["site_name"] = "Brand Co";
    b["bio_template"] = "Founder of [YourSite]. [PrimaryLink] [ExtraLink1] [ExtraLink2]";
    b["default_target_url"] = "https://brand.test";
    b["extra_link_1_url"] = "";
    b["extra_link_2_url"] = "https://brand.test/pricing";
    b["default_anchor_text"] = "Brand anchor";
    return b;
}

// Short field and link timeouts keep the search for absent fields quick, while the navigation
// timeout leaves room for a browser start.
SubmissionOptions fast_options() {
    SubmissionOptions o;
    o.launch = test_launch_options(browser::BrowserKind::Chromium);
    o.field_timeout_ms = 600;
    o.link_timeout_ms = 400;
    o.navigation_timeout_ms = 15000;
    return o;
}

}  // namespace

TEST(RenderProfileBio, TokensAndFallbacks) {
    BacklinkSite site;
    site.target_url = "https://own.test";
    Json b = brand();
    EXPECT_EQ(render_profile_bio(b, site),
              "Founder of Brand Co. https://own.test  https://brand.test/pricing");
    b["bio_template"] = "[yoursite] [PRIMARYLINK] stays";
    EXPECT_EQ(render_profile_bio(b, site), "[yoursite] [PRIMARYLINK] stays");
    // A value that brings in a later token has it replaced too.
    b["bio_template"] = "[YourSite]";
    b["site_name"] = "Go [ExtraLink2]";
    EXPECT_EQ(render_profile_bio(b, site), "Go https://brand.test/pricing");
    EXPECT_EQ(render_profile_bio(Json(), BacklinkSite()), "");
}

// The pause callback waits up to 5 s for ten reported fields, which is the number of fields given
// values in the checks below. Here the site has no target_url, so the bio's [PrimaryLink] uses the
// brand's default_target_url.
TEST(SiteSubmission, FillsKnownFieldsThenWaitsForTheUser) {
    TestHttpServer server;
    server.route("/signup", HttpResponse::html(SIGNUP_FORM));
    server.route("/report", HttpResponse::html("ok"));
    BacklinkSite site;
    site.name = "Local Form";
    site.signup_url = server.url("/signup").toStdString();
    QStringList log;
    QMap<QString, QString> seen_at_pause;
    bool paused = false;
    process_site_submission(
        site, brand(), [&](const QString& line) { log << line; },
        [&](const BacklinkSite& s) {
            paused = true;
            EXPECT_EQ(s.name, "Local Form");
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 5000 && reported_fields(server).size() < 10) QThread::msleep(50);
            seen_at_pause = reported_fields(server);
        },
        fast_options());
    // Everything below depends on the pause having been reached; without it the reported fields
    // would be meaningless.
    ASSERT_TRUE(paused);
    EXPECT_EQ(seen_at_pause.value("username"), "brand_user");
    EXPECT_EQ(seen_at_pause.value("mail"), "me@brand.test");
    EXPECT_FALSE(seen_at_pause.contains("phone"));  // empty brand value: untouched
    EXPECT_EQ(seen_at_pause.value("password"), "pw123");
    EXPECT_EQ(seen_at_pause.value("bio"),
              "Founder of Brand Co. https://brand.test  https://brand.test/pricing");
    EXPECT_EQ(seen_at_pause.value("company_name"), "Brand Co");
    EXPECT_EQ(seen_at_pause.value("anchor_text"), "Brand anchor");
    // URL pass: website, profile_url, second_url get target then extra link 2.
    EXPECT_EQ(seen_at_pause.value("website"), "https://brand.test");
    EXPECT_EQ(seen_at_pause.value("profile_url"), "https://brand.test/pricing");
    // Link pass: link_a, link_b.
    EXPECT_EQ(seen_at_pause.value("link_a"), "https://brand.test");
    EXPECT_EQ(seen_at_pause.value("link_b"), "https://brand.test/pricing");
    EXPECT_EQ(log, (QStringList{"Starting browser automation for Local Form.",
                                "Page loaded. Attempting to fill known profile fields.",
                                "User verification completed. Closing browser."}));
    EXPECT_EQ(leftover_processes(), "");
}

// The inner catch checks the text and rethrows, so EXPECT_THROW still sees the runtime_error. A
// site with only a profile_url navigates there; the closed port fails with the host in the
// message, before any pause and after the first log line.
TEST(SiteSubmission, FailuresCarryTheEngineText) {
    BacklinkSite none;
    EXPECT_THROW(
        {
            try {
                process_site_submission(
                    none, brand(), [](const QString&) {}, [](const BacklinkSite&) {});
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "This site does not have a signup or profile URL.");
                throw;
            }
        },
        std::runtime_error);

    BacklinkSite closed;
    closed.name = "Closed";
    closed.profile_url = QString("http://127.0.0.1:%1/").arg(closed_port()).toStdString();
    QStringList log;
    bool paused = false;
    try {
        process_site_submission(
            closed, brand(), [&](const QString& l) { log << l; },
            [&](const BacklinkSite&) { paused = true; }, fast_options());
        ADD_FAILURE() << "navigation to a closed port succeeded";
    } catch (const browser::NavigationError& e) {
        EXPECT_TRUE(QString(e.what()).contains("127.0.0.1")) << e.what();
    }
    EXPECT_FALSE(paused);
    EXPECT_EQ(log, QStringList{"Starting browser automation for Closed."});
    EXPECT_EQ(leftover_processes(), "");
}

// The address is trimmed and its domain compared without case, but only an exact match counts; the
// notice quotes the trimmed address in its own case. A look-alike domain, an extra suffix, an
// empty value or a bare domain gives "".
TEST(PlaceholderEmail, OnlyTheTemplatesDomainIsNamed) {
    EXPECT_EQ(fields::placeholder_email_notice(" Sales@YourBrand.Example "),
              "The brand e-mail is still the placeholder Sales@YourBrand.Example; set your own "
              "in the brand setup.");
    for (const char* other : {"me@brand.test", "me@notyourbrand.example",
                              "me@yourbrand.example.com", "", "yourbrand.example"}) {
        EXPECT_EQ(fields::placeholder_email_notice(other), "") << other;
    }
}

// The notice appears only when the site has no e-mail of its own, because otherwise the site's
// address is the one typed. !*site_email tests for the empty C string.
TEST(SiteSubmission, APlaceholderEmailIsNamedInTheLog) {
    // The site's own address is the one typed; only the brand's is a placeholder.
    for (const char* site_email : {"", "me@site.test"}) {
        SCOPED_TRACE(site_email);
        Json b = brand();
        b["email"] = PLACEHOLDER_EMAIL;
        BacklinkSite site;
        site.name = "Closed";
        site.email = site_email;
        site.profile_url = QString("http://127.0.0.1:%1/").arg(closed_port()).toStdString();
        QStringList log;
        EXPECT_THROW(process_site_submission(
                         site, b, [&](const QString& l) { log << l; }, [](const BacklinkSite&) {},
                         fast_options()),
                     browser::NavigationError);
        QStringList expected{"Starting browser automation for Closed."};
        if (!*site_email) {
            expected << "The brand e-mail is still the placeholder hello@yourbrand.example; set "
                        "your own in the brand setup.";
        }
        EXPECT_EQ(log, expected);
    }
    EXPECT_EQ(leftover_processes(), "");
}
