// The field filler shared by site submission and profile auto-fill: what a
// field says it is for, and real sign-up forms of well-known web
// applications filled in real browsers with both runs' fields.

#include "automation/field_filler.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>

#include "automation/profile_autofill.h"
#include "automation/site_submission.h"
#include "browser_fixture.h"
#include "support/qt_printers.h"
#include "support/temp_dirs.h"

namespace quorvik::test {
namespace {

using fields::FieldFacts;
using fields::Purpose;

// Each case gives a field's facts in FieldFacts order, beginning with tag, type, name, id and
// autocomplete, along with the purpose and reason that read_purpose must return. Reasons are
// compared as exact strings, so rewording one in the filler means changing it here too.
TEST(FieldPurpose, FieldsSayWhatTheyAreFor) {
    struct Case {
        FieldFacts field;
        Purpose purpose;
        const char* reason;
    };
    const Case cases[] = {
        // Rails ids carry the model name: "user" in them is no user name.
        {{"input", "text", "new_user[first_name]", "new_user_first_name", "", "First name", "", "",
          ""},
         Purpose::PersonName,
         "it asks for a first name"},
        {{"input", "text", "user[lastname]", "user_lastname", "", "", "", "", ""},
         Purpose::PersonName,
         "it asks for a last name"},
        {{"input", "text", "realname", "wpRealName", "", "Real name (optional)", "", "", ""},
         Purpose::FullName,
         "it asks for a person's name"},
        {{"input", "text", "display_name", "", "", "", "Name shown on My Phone", "", ""},
         Purpose::PersonName,
         "it asks for a display name"},
        // The own autocomplete token names the value.
        {{"input", "text", "contact_phone", "", "email", "", "", "", ""},
         Purpose::Email,
         "its autocomplete says \"email\""},
        {{"input", "text", "x", "", "section-a shipping tel-national", "", "", "", ""},
         Purpose::Phone,
         "its autocomplete says \"tel-national\""},
        {{"input", "text", "code", "", "one-time-code", "", "", "", ""},
         Purpose::Other,
         "its autocomplete says \"one-time-code\""},
        // An e-mail field that password managers should treat as the login.
        {{"input", "email", "user[email]", "user_email", "username", "", "", "", ""},
         Purpose::Email,
         "it is of type \"email\""},
        {{"input", "text", "name", "edit-name", "", "Username", "", "", ""},
         Purpose::Username,
         "it asks for a user name"},
        {{"input", "text", "user[mail]", "user_mail", "", "Email *", "", "", ""},
         Purpose::Email,
         "it asks for an e-mail address"},
        {{"input", "text", "wpCaptchaWord", "", "off", "CAPTCHA Security check", "", "", ""},
         Purpose::Other,
         "it asks for a captcha"},
        {{"input", "text", "", "", "", "", "", "", ""}, Purpose::Unknown, ""},
        // A login that its label calls an e-mail is one.
        {{"input", "text", "login", "login", "", "Email", "name@example.com", "", ""},
         Purpose::Email,
         "it asks for an e-mail address"},
        {{"input", "text", "user[login]", "user_login", "", "Login", "", "", ""},
         Purpose::Username,
         "it asks for a login"},
        {{"textarea", "", "description2", "bio_box", "", "Biographical Info", "", "", ""},
         Purpose::Text,
         "it asks for a text about you"},
    };
    // A case with an empty reason expects no reason at all, as for the all-empty field that reads
    // as Unknown.
    for (const Case& c : cases) {
        const fields::PurposeReading r = fields::read_purpose(c.field);
        EXPECT_EQ(r.purpose, c.purpose) << c.field.name.toStdString();
        EXPECT_EQ(r.reason, c.reason) << c.field.name.toStdString();
    }
    // confirmation is a flag separate from purpose: a password box named retype and a field named
    // email_confirm set it, while a plain password box does not.
    EXPECT_TRUE(fields::read_purpose({"input", "password", "retype", "retype", "", "", "", "", ""})
                    .confirmation);
    EXPECT_TRUE(fields::read_purpose({"input", "text", "email_confirm", "", "", "", "", "", ""})
                    .confirmation);
    EXPECT_FALSE(
        fields::read_purpose({"input", "password", "pass", "", "", "", "", "", ""}).confirmation);
}

// PROFILE_DEFAULTS with every value the form tests read set to a known string. The company
// description and extra links are emptied, so the description box falls back to the bio.
Json brand() {
    Json b = PROFILE_DEFAULTS;
    b["username"] = "brand_user";
    b["email"] = "me@brand.test";
    b["phone"] = "555-0100";
    b["password"] = "pw123";
    b["site_name"] = "Brand Co";
    b["site_url"] = "https://brand.test";
    b["default_target_url"] = "https://brand.test";
    b["bio_template"] = "Founder of [YourSite].";
    b["default_anchor_text"] = "Brand anchor";
    b["founder_name"] = "Ada Founder";
    b["founding_year"] = "2019";
    b["company_description"] = "";
    b["extra_link_1_url"] = "";
    b["extra_link_2_url"] = "";
    return b;
}

// What a person would type into each box of a form, by its id (or name),
// from the table beside the fixtures: "user", "email", "bio"... or "" for a
// box to leave alone.
struct RealForm {
    QString file;
    // Pairs of a field's id (or name) and the role from the table; the role is empty for a box
    // that must be left alone.
    std::vector<std::pair<QString, QString>> fields;
};

std::vector<RealForm> real_forms() {
    QFile file(QDir(fixture_path("forms")).filePath("expected_values.txt"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    std::vector<RealForm> forms;
    for (const QString& raw : QString::fromUtf8(file.readAll()).split('\n')) {
        const QStringList words =
            raw.section('#', 0, 0).simplified().split(' ', Qt::SkipEmptyParts);
        if (words.isEmpty()) continue;
        // A malformed line is reported and then skipped, so the rest of the table is still
        // checked.
        EXPECT_EQ(words.size(), 3) << raw.toStdString();
        if (words.size() != 3) continue;
        if (forms.empty() || forms.back().file != words[0]) forms.push_back({words[0], {}});
        forms.back().fields.emplace_back(words[1], words[2] == "-" ? QString() : words[2]);
    }
    return forms;
}

// Maps every input and textarea except hidden, submit and checkbox boxes, keyed by id or else by
// name, to its value. Elements with neither share the empty key, and a later duplicate overwrites
// an earlier one.
const char* const READ_VALUES = R"(JSON.stringify(Object.fromEntries(
  [...document.querySelectorAll('input, textarea')]
    .filter(e => !['hidden', 'submit', 'checkbox'].includes(e.type))
    .map(e => [e.id || e.name, e.value]))))";

// The typed fields whose value differs from the page's own.
const char* const READ_CHANGED = R"(JSON.stringify(
  [...document.querySelectorAll('input, textarea')]
    .filter(e => !['hidden', 'submit', 'checkbox', 'radio', 'button', 'file'].includes(e.type))
    .filter(e => e.value !== e.defaultValue).map(e => e.id || e.name)))";

// Typed fixture that serves every page of the forms fixture directory, with one browser and one
// page shared by all tests of an engine. Tests also add routes of their own to the shared server.
template <typename Engine>
class RealForms : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        become_subreaper();
        s_server = std::make_unique<TestHttpServer>();
        const QDir dir(fixture_path("forms"));
        for (const QString& name : dir.entryList({"*.html"}, QDir::Files)) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                s_server->route("/" + name, HttpResponse::html(file.readAll()));
        }
        s_browser = browser::launch_browser(test_launch_options(Engine::kind));
        s_page = s_browser->new_page();
    }
    static void TearDownTestSuite() {
        s_page.reset();
        s_browser.reset();
        s_server.reset();
        // The descendant check runs after the server is released; the page and browser go first,
        // so the browser is no longer alive by then.
        EXPECT_EQ(leftover_processes(), "");
    }

    // Fills the page with the plan; returns each field's value afterwards.
    static QMap<QString, QString> fill(const QString& path, const fields::FillPlan& plan,
                                       QStringList* log = nullptr, QStringList* changed = nullptr) {
        // The time that open_form reports as waited goes into after_waiting together with the
        // plan, and fill_fields runs the plan that comes back.
        const int waited = fields::open_form(*s_page, s_server->url(path), 15000);
        // Log lines are kept only when the caller passes a list; otherwise they are dropped.
        fields::fill_fields(*s_page, fields::after_waiting(plan, waited), [&](const QString& l) {
            if (log) *log << l;
        });
        // The scripts return JSON text, so evaluate yields a string that is parsed a second time
        // here.
        const Json values = Json::parse(s_page->evaluate(READ_VALUES).template get<std::string>());
        if (changed) {
            for (const Json& f :
                 Json::parse(s_page->evaluate(READ_CHANGED).template get<std::string>()))
                *changed << qs(f.get<std::string>());
        }
        QMap<QString, QString> out;
        for (auto it = values.begin(); it != values.end(); ++it)
            out[qs(it.key())] = qs(it->get<std::string>());
        return out;
    }

    static inline std::unique_ptr<TestHttpServer> s_server;
    static inline std::unique_ptr<browser::Browser> s_browser;
    static inline std::shared_ptr<browser::Page> s_page;
};

TYPED_TEST_SUITE(RealForms, Engines, EngineNames);

TYPED_TEST(RealForms, BothRunsFillWhatAPersonWouldAndNothingElse) {
    // In the auto-fill run, the platform's user name and password take the place of the brand's,
    // as the expected values below show.
    ProfilePlatform platform;
    platform.platform_username = "plat_user";
    platform.platform_password = "plat_pw";
    // Site submission puts the site name into the bio template, giving "Founder of Brand Co.",
    // while profile auto-fill keeps "[YourSite]" as written.
    const struct {
        const char* run;
        fields::FillPlan plan;
        QMap<QString, QString> values;
    } runs[] = {
        {"site submission",
         site_submission_plan(BacklinkSite(), brand()),
         {{"user", "brand_user"},
          {"email", "me@brand.test"},
          {"password", "pw123"},
          {"bio", "Founder of Brand Co."},
          {"short", "Founder of Brand Co."},
          {"phone", "555-0100"},
          {"company", "Brand Co"},
          {"founder", "Ada Founder"},
          {"anchor", "Brand anchor"},
          {"website", "https://brand.test"}}},
        // Without a company description, the description box takes the bio.
        {"profile auto-fill",
         profile_autofill_plan(platform, brand()),
         {{"user", "plat_user"},
          {"email", "me@brand.test"},
          {"password", "plat_pw"},
          {"bio", "Founder of [YourSite]."},
          {"short", "Founder of [YourSite]."},
          {"phone", "555-0100"},
          {"company", "Brand Co"},
          {"founder", "Ada Founder"},
          {"anchor", "Brand anchor"},
          {"website", "https://brand.test"}}},
    };
    const std::vector<RealForm> forms = real_forms();
    // The table is expected to cover at least 23 forms; fewer means the file was cut short or
    // could not be opened.
    ASSERT_GE(forms.size(), 23u);
    for (const auto& run : runs) {
        int missed = 0, expected_boxes = 0;
        for (const RealForm& form : forms) {
            SCOPED_TRACE(std::string(run.run) + " on " + form.file.toStdString());
            QStringList changed;
            const QMap<QString, QString> seen =
                this->fill("/" + form.file, run.plan, nullptr, &changed);
            // Every field the fill changed must be listed for that form, so filling an extra box
            // fails even if its value looks right.
            for (const QString& field : changed) {
                const bool listed = std::any_of(form.fields.begin(), form.fields.end(),
                                                [&](const auto& f) { return field == f.first; });
                EXPECT_TRUE(listed)
                    << field.toStdString() << " got \"" << seen.value(field).toStdString() << '"';
            }
            for (const auto& [field, what] : form.fields) {
                ASSERT_TRUE(seen.contains(field)) << field.toStdString();
                // Every role in the table must be a key of the run's values, so a typo in the
                // table fails here instead of passing as a box to leave alone.
                ASSERT_TRUE(what.isEmpty() || run.values.contains(what)) << what.toStdString();
                const QString expected = run.values.value(what);
                const QString actual = seen.value(field);
                // A role of '-' gives an empty expected value, so that box must keep the page's
                // own value.
                if (expected.isEmpty()) {
                    EXPECT_FALSE(changed.contains(field))
                        << field.toStdString() << " should keep its value";
                    continue;
                }
                ++expected_boxes;
                if (actual.isEmpty() || actual == "http://") {
                    ++missed;
                    ADD_FAILURE() << field.toStdString()
                                  << " was missed";  // a miss is still worth a look
                } else {
                    EXPECT_EQ(actual, expected) << field.toStdString();
                }
            }
        }
        // At most one box missed in twenty.
        EXPECT_LE(missed * 20, expected_boxes)
            << run.run << ": " << missed << " of " << expected_boxes << " missed";
    }
}

TYPED_TEST(RealForms, SkippedAndAddedFieldsAreLoggedOnce) {
    const fields::FillPlan plan = site_submission_plan(BacklinkSite(), brand());
    QStringList log;
    this->fill("/gitlab.html", plan, &log);
    EXPECT_THAT(log, ::testing::Contains(QString(
                         "Skipped 'First name' for the user name (it asks for a first name).")));
    // Exactly one line may name 'First name', so the skip is logged only once.
    EXPECT_EQ(log.filter("'First name'").size(), 1) << log.join('\n').toStdString();
    log.clear();
    this->fill("/drupal.html", plan, &log);
    EXPECT_THAT(log, ::testing::IsSupersetOf({
                         QString("Added 'Username' for the user name (its label reads "
                                 "\"Username\")."),
                         QString("Added 'About you' for the bio (its label reads \"About you\")."),
                         QString("Added 'Confirm password' for the password (it confirms the "
                                 "password)."),
                     }));
}

// Boxes whose names speak of a password but show what is typed, before the
// one box that masks it.
const char* const PASSWORD_NAMES_PAGE = R"HTML(<!doctype html><html><body><form>
<label>Password <input type="text" name="password" id="text_password"></label>
<input type="search" name="password_search" id="search_password">
<input type="email" name="password" id="email_password">
<textarea name="password" id="textarea_password"></textarea>
<input type="text" name="pass" id="pass_text" autocomplete="new-password">
<input type="password" id="secret">
</form></body></html>)HTML";

// Only #secret, the one box of type password, may receive the password. The text, search, email
// and textarea boxes named password, and the box whose autocomplete is new-password, must all stay
// without it.
TYPED_TEST(RealForms, APasswordGoesOnlyIntoAPasswordBox) {
    this->s_server->route("/password_names.html", HttpResponse::html(PASSWORD_NAMES_PAGE));
    ProfilePlatform platform;
    platform.platform_password = "pw123";
    // Both plans use pw123 as the password: the brand's for site submission and the platform's for
    // auto-fill.
    for (const fields::FillPlan& plan : {site_submission_plan(BacklinkSite(), brand()),
                                         profile_autofill_plan(platform, brand())}) {
        QStringList log;
        const QMap<QString, QString> seen = this->fill("/password_names.html", plan, &log);
        for (auto it = seen.begin(); it != seen.end(); ++it) {
            if (it.key() != "secret") {
                EXPECT_NE(it.value(), "pw123") << it.key().toStdString();
            }
        }
        EXPECT_EQ(seen.value("secret"), "pw123");
        EXPECT_THAT(log, ::testing::Contains(QString(
                             "Skipped 'Password' for the password (it is not a password box).")));
    }
}

// Decoys that match the e-mail selector before the real field, each hidden
// in another way, and a real field that the page adds a second after load
// while it polls the network without end.
const char* const DECOY_PAGE = R"HTML(<!doctype html><html><body>
<form>
<div style="position:absolute; left:-5000px"><input id="off_email"></div>
<input id="clip_email" style="position:absolute; width:1px; height:1px; overflow:hidden; clip:rect(0,0,0,0)">
<input id="faded_email" style="opacity:0">
<div style="height:0; overflow:hidden"><input id="folded_email"></div>
<div aria-hidden="true"><input id="aria_email"></div>
<input id="none_email" style="display:none">
<input id="ro_email" readonly><input id="off2_email" disabled>
</form>
<script>
const poll = () => fetch('/poll').finally(() => setTimeout(poll, 100));
addEventListener('load', () => {
  window.loadedAt = performance.now();
  poll();
  setTimeout(() => {
    const input = document.createElement('input');
    input.id = 'late_email';
    input.addEventListener('input', () => { window.filledAt = window.filledAt || performance.now(); });
    document.forms[0].appendChild(input);
  }, 1000);
});
</script></body></html>)HTML";

TYPED_TEST(RealForms, LateFieldsOnABusyPageAreFilledAndDecoysAreNot) {
    this->s_server->route("/decoys.html", HttpResponse::html(DECOY_PAGE));
    // /poll answers at once, but the page fetches it again 100 ms after every reply, so the
    // network never goes quiet.
    this->s_server->route("/poll", HttpResponse::html("ok"));
    QElapsedTimer timer;
    timer.start();
    const QMap<QString, QString> seen =
        this->fill("/decoys.html", site_submission_plan(BacklinkSite(), brand()));
    // The page never goes quiet: the fill must not wait for the navigation
    // time-out (30 s), nor 2.5 s for each known field.
    EXPECT_LT(ms_since(timer), 15000);
    EXPECT_EQ(seen.value("late_email"), "me@brand.test");
    for (auto it = seen.begin(); it != seen.end(); ++it) {
        if (it.key() != "late_email") {
            // Every decoy, whether moved off-screen, clipped, transparent, folded to zero height,
            // aria-hidden, not displayed, read-only or disabled, must stay empty.
            EXPECT_EQ(it.value(), "") << it.key().toStdString();
        }
    }
    // filledAt is set by the late field's first input event and loadedAt at load, so their
    // difference is how long after load the fill reached the field. The field appears at about
    // 1000 ms and must be filled before 8000 ms.
    const Json waited = this->s_page->evaluate("window.filledAt - window.loadedAt");
    ASSERT_TRUE(waited.is_number()) << waited.dump();
    EXPECT_LT(waited.get<double>(), 8000);
}

}  // namespace
}  // namespace quorvik::test

namespace quorvik::test {
namespace {

// A quiet page that adds its e-mail field a second after load and never has
// a phone field: the late field is filled, and the missing one is not waited
// for the whole window.
const char* const QUIET_LATE_PAGE = R"HTML(<!doctype html><html><body>
<form><input id="username" name="username"></form>
<script>
addEventListener('load', () => {
  window.loadedAt = performance.now();
  setTimeout(() => {
    const input = document.createElement('input');
    input.id = 'email';
    input.type = 'email';
    document.forms[0].appendChild(input);
  }, 1000);
});
</script></body></html>)HTML";

TYPED_TEST(RealForms, AQuietPageGetsItsLateFieldWithoutTheWholeWindow) {
    this->s_server->route("/quiet.html", HttpResponse::html(QUIET_LATE_PAGE));
    auto plan = site_submission_plan(BacklinkSite(), brand());
    plan.options.window_ms = 6000;  // long, so that ending early shows
    QElapsedTimer timer;
    timer.start();
    const QMap<QString, QString> seen = this->fill("/quiet.html", plan);
    EXPECT_EQ(seen.value("email"), "me@brand.test");
    // username exists from the start, so any non-empty value shows that it was filled; the exact
    // value is not checked here.
    EXPECT_FALSE(seen.value("username").isEmpty());
    // Measured after the fill has returned. The e-mail field exists only from about 1000 ms after
    // load, so the result lies between about 1000 ms and the 4000 ms limit, well short of the 6000
    // ms window.
    const Json since_load = this->s_page->evaluate("performance.now() - window.loadedAt");
    ASSERT_TRUE(since_load.is_number()) << since_load.dump();
    EXPECT_LT(since_load.get<double>(), 4000);
}

}  // namespace
}  // namespace quorvik::test
