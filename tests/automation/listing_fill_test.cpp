// Listings filled by both runs in real browsers: the boxes a listing asks
// for, the business address, steps of a form not shown yet, and values
// read back after typing.

#include <gmock/gmock.h>

#include <QDir>
#include <QFile>

#include "automation/field_filler.h"
#include "automation/profile_autofill.h"
#include "automation/site_submission.h"
#include "browser_fixture.h"
#include "support/qt_printers.h"
#include "support/temp_dirs.h"

namespace quorvik::test {
namespace {

// Starts from PROFILE_DEFAULTS and sets every field the listing tests read. Phone and
// company_description are empty, so the form gets nothing for them.
Json brand() {
    Json b = PROFILE_DEFAULTS;
    b["username"] = "brand_user";
    b["email"] = "me@brand.test";
    b["phone"] = "";
    b["password"] = "pw123";
    b["site_name"] = "Brand Co";
    b["site_url"] = "https://brand.test";
    b["default_target_url"] = "https://brand.test";
    b["bio_template"] = "Founder of [YourSite].";
    b["default_anchor_text"] = "Brand anchor";
    b["founder_name"] = "Ada Founder";
    b["company_description"] = "";
    // Links that must never land in a social or back-link box.
    b["extra_link_1_url"] = "https://brand.test/docs";
    b["extra_link_2_url"] = "https://brand.test/pricing";
    // A comma-separated list. Its Facebook and GitHub entries fill the fb and gh boxes, and having
    // no X or LinkedIn entry leaves those boxes empty.
    b["same_as_links"] = "https://www.facebook.com/brandco, https://github.com/brandco";
    return b;
}

// Takes the profile by value and returns it with the address fields added, so brand() itself stays
// without an address.
Json with_address(Json b) {
    b["street_address"] = "1 Rue de la Paix";
    b["city"] = "Lyon";
    b["region"] = "Auvergne-Rhone-Alpes";
    b["postal_code"] = "69001";
    b["country"] = "France";
    return b;
}

// A listing form with each new kind of box. Every box has its own name,
// which is how the test reads it back.
const char* const LISTING_PAGE = R"HTML(<!doctype html><html><body><form>
<div class="row"><label for="business_title">Business Name</label><input id="biz" name="f1"></div>
<p><label for="nowhere">Link Text</label><input name="f2"></p>
<label for="short">Short description</label><textarea id="short" name="short" maxlength="12"></textarea>
<label for="long">Description</label><textarea id="long" name="long"></textarea>
<label for="mail">Email</label><input type="text" id="mail" name="contact">
<label for="fb">Facebook</label><input type="url" id="fb" name="fb">
<label for="gh">GitHub profile</label><input id="gh" name="gh">
<label for="tw">Twitter profile</label><input id="tw" name="tw">
<label for="li">LinkedIn URL</label><input id="li" name="linkedin_url">
<label for="recip">Reciprocal link URL</label><input type="url" id="recip" name="reciprocal_url">
<label for="site">Website</label><input type="url" id="site" name="website">
<div class="field"><label for="user">Username</label><input id="user" name="login_a"></div>
<div class="field"><label for="user">Company</label><input id="user" name="org_b"></div>
<label>City <input name="city_box"></label>
<label for="street">Street address</label><input id="street" name="street">
<label for="zip">ZIP</label><input id="zip" name="zip">
<label for="price">Price</label><input id="price" name="price">
</form></body></html>)HTML";

// An e-mail box whose script drops the last two characters of the first
// value typed (Firefox was seen to lose a URL's last characters), and a
// tagline box the page always rewrites.
const char* const RETYPE_PAGE = R"HTML(<!doctype html><html><body><form>
<label for="mail">Email</label><input id="mail" name="email">
<label for="tagline">Tagline</label><input id="tagline" name="tagline">
</form><script>
let once = true;
document.getElementById('mail').addEventListener('input', (e) => {
  if (once && e.target.value.length > 3) { once = false; e.target.value = e.target.value.slice(0, -2); }
});
document.getElementById('tagline').addEventListener('input', (e) => { e.target.value = 'Sale!'; });
</script></body></html>)HTML";

// Keys each box by name, falling back to id. Object.fromEntries keeps the last value for a
// repeated key.
const char* const READ_BY_NAME = R"(JSON.stringify(Object.fromEntries(
  [...document.querySelectorAll('input, textarea')].map(e => [e.name || e.id, e.value]))))";

// Typed over the browser engines; the server, browser and page are static, so all tests of one
// engine share a single browser page.
template <typename Engine>
class ListingForms : public ::testing::Test {
  protected:
    // become_subreaper runs before the browser is launched, and TearDownTestSuite checks
    // leftover_processes once the browser is released.
    static void SetUpTestSuite() {
        become_subreaper();
        s_server = std::make_unique<TestHttpServer>();
        s_server->route("/listing.html", HttpResponse::html(LISTING_PAGE));
        s_server->route("/retype.html", HttpResponse::html(RETYPE_PAGE));
        // If the fixture file cannot be opened, /steps.html is simply not routed.
        QFile steps(QDir(fixture_path("forms")).filePath("business_directory.html"));
        if (steps.open(QIODevice::ReadOnly))
            s_server->route("/steps.html", HttpResponse::html(steps.readAll()));
        s_browser = browser::launch_browser(test_launch_options(Engine::kind));
        s_page = s_browser->new_page();
    }
    // Releases the page before the browser and the browser before the server, then expects no
    // process left behind.
    static void TearDownTestSuite() {
        s_page.reset();
        s_browser.reset();
        s_server.reset();
        EXPECT_EQ(leftover_processes(), "");
    }

    // Opens the form with a 15-second limit and passes the time it waited to after_waiting, which
    // adjusts the plan. The plan is then filled, logging each line to log only if given, and every
    // box is read back keyed by name.
    static QMap<QString, QString> fill(const QString& path, const fields::FillPlan& plan,
                                       QStringList* log = nullptr) {
        const int waited = fields::open_form(*s_page, s_server->url(path), 15000);
        fields::fill_fields(*s_page, fields::after_waiting(plan, waited), [&](const QString& l) {
            if (log) *log << l;
        });
        const Json values = Json::parse(s_page->evaluate(READ_BY_NAME).template get<std::string>());
        QMap<QString, QString> out;
        for (auto it = values.begin(); it != values.end(); ++it)
            out[qs(it.key())] = qs(it->get<std::string>());
        return out;
    }

    static inline std::unique_ptr<TestHttpServer> s_server;
    static inline std::unique_ptr<browser::Browser> s_browser;
    static inline std::shared_ptr<browser::Page> s_page;
};

TYPED_TEST_SUITE(ListingForms, Engines, EngineNames);

// Two profiles times two plans give four passes over the same page, each one reopening it so
// earlier values cannot carry over.
TYPED_TEST(ListingForms, EachBoxTakesWhatItAsksForInBothRuns) {
    ProfilePlatform platform;
    for (const bool address : {false, true}) {
        const Json b = address ? with_address(brand()) : brand();
        const struct {
            const char* run;
            fields::FillPlan plan;
            QString description;
        } runs[] = {
            {"site submission", site_submission_plan(BacklinkSite(), b), "Founder of Brand Co."},
            {"profile auto-fill", profile_autofill_plan(platform, b), "Founder of [YourSite]."},
        };
        for (const auto& run : runs) {
            SCOPED_TRACE(std::string(run.run) + (address ? " with an address" : " without"));
            const QMap<QString, QString> seen = this->fill("/listing.html", run.plan);
            // Both descriptions cut to "Founder of" in the 12-character box, because the cut keeps
            // whole words only.
            const QMap<QString, QString> expected{
                {"f1", "Brand Co"},  // its label names no element
                {"f2", "Brand anchor"},
                {"short", "Founder of"},  // 12 characters at most, whole words
                {"long", run.description},
                {"contact", "me@brand.test"},
                {"fb", "https://www.facebook.com/brandco"},
                {"gh", "https://github.com/brandco"},
                {"tw", ""},  // no X link: no other link either
                {"linkedin_url", ""},
                {"reciprocal_url", ""},
                {"website", "https://brand.test"},
                {"login_a", run.plan.rows[0].value},  // two boxes share the id "user"
                {"org_b", "Brand Co"},
                {"city_box", address ? "Lyon" : ""},
                {"street", address ? "1 Rue de la Paix" : ""},
                {"zip", address ? "69001" : ""},
                {"price", ""},
            };
            EXPECT_EQ(seen, expected);
        }
    }
}

// The steps fixture shows one step first; boxes on later steps stay empty and get a log line
// instead of a value.
TYPED_TEST(ListingForms, OnlyTheVisibleStepIsFilledAndTheOthersAreLogged) {
    QStringList log;
    const QMap<QString, QString> seen =
        this->fill("/steps.html", site_submission_plan(BacklinkSite(), brand()), &log);
    EXPECT_EQ(seen.value("listingfields[1]"), "Brand Co");
    EXPECT_EQ(seen.value("user_username"), "");
    EXPECT_EQ(seen.value("user_email"), "");
    EXPECT_THAT(log, ::testing::IsSupersetOf(
                         {QString("Left 'Username' alone (it is on a step of the form not shown "
                                  "yet)."),
                          QString("Left 'Email' alone (it is on a step of the form not shown "
                                  "yet).")}))
        << log.join('\n').toStdString();
    // Username is logged once, not once per attempt.
    EXPECT_EQ(log.filter("'Username' alone").size(), 1);
}

// The e-mail box loses two characters once and is filled again, so its final value is whole and
// nothing is logged for it. The tagline is rewritten on every input, so it is logged with what it
// holds.
TYPED_TEST(ListingForms, ABoxThatLostItsValueIsFilledAgainAndOneThatKeepsLosingItIsLogged) {
    QStringList log;
    const QMap<QString, QString> seen =
        this->fill("/retype.html", site_submission_plan(BacklinkSite(), brand()), &log);
    EXPECT_EQ(seen.value("email"), "me@brand.test");
    EXPECT_EQ(seen.value("tagline"), "Sale!");
    EXPECT_THAT(log, ::testing::Contains(QString(
                         "'Tagline' holds \"Sale!\", not the \"Founder of Brand Co.\" typed "
                         "into it.")))
        << log.join('\n').toStdString();
    EXPECT_TRUE(log.filter("'Email' holds").isEmpty()) << log.join('\n').toStdString();
}

}  // namespace
}  // namespace quorvik::test
