/*
 * Fills a backlink site's sign-up or profile form in Chromium, using the site record and the
 * brand's defaults, and then pauses for the user. site_submission_plan pairs each FIELD_ROWS entry
 * with the value at the same index, builds the bio from the brand's template, and adds two link
 * passes that share one URL list. process_site_submission opens the start page, runs the fill,
 * warns about tokens left in the bio, and waits on the pause callback before it closes the
 * browser.
 */
#include "automation/site_submission.h"

#include <stdexcept>

#include "automation/field_filler.h"

namespace quorvik {

namespace {

using fields::brand_text;
using fields::either;
using fields::Purpose;

// The known fields, tried in this order, with what each value is.
const struct {
    // A CSS selector list; attribute values without the i flag, such as name="email", match only
    // in the exact letter case.
    const char* selector;
    Purpose purpose;
    const char* phrase;
} FIELD_ROWS[] = {
    {R"(input[name="username"], input[placeholder*="username" i], input[id*="user" i])",
     Purpose::Username, "the user name"},
    {R"(input[type="email"], input[name="email"], input[id*="email" i])", Purpose::Email,
     "the e-mail"},
    {R"(input[name="phone"], input[placeholder*="phone" i], input[id*="phone" i])", Purpose::Phone,
     "the phone number"},
    {R"(input[type="password"], input[name="password"], input[id*="pass" i])", Purpose::Password,
     "the password"},
    // A profile's "description" box is where its owner's bio goes.
    {R"(textarea[name*="bio" i], textarea[id*="bio" i], textarea[placeholder*="about" i], textarea[name="description" i])",
     Purpose::Text, "the bio"},
    {R"(input[name*="company" i], input[id*="company" i], input[placeholder*="company" i])",
     Purpose::Company, "the company"},
    {R"(input[name*="website" i], input[id*="website" i], input[placeholder*="website" i], input[type="url"])",
     Purpose::Website, "the website"},
    {R"(input[name*="anchor" i], input[id*="anchor" i], input[placeholder*="anchor" i])",
     Purpose::Anchor, "the anchor text"},
};

// Two passes over the same links: url and website fields first, then link fields.
const char* const LINK_PASS_SELECTORS[] = {
    R"(input[type="url"], input[name*="url" i], input[name*="website" i], input[id*="url" i], input[id*="website" i])",
    R"(input[name*="link" i], input[id*="link" i], textarea[name*="link" i], textarea[id*="link" i])",
};

}  // namespace

QString render_profile_bio(const Json& brand, const BacklinkSite& site) {
    // Tokens are replaced over the whole text in this order. So a token that appears in a value
    // inserted by an earlier step is still replaced by its own later step, but not by a step that
    // has already run.
    QString bio = brand_text(brand, "bio_template");
    bio.replace("[YourSite]", brand_text(brand, "site_name"));
    bio.replace("[PrimaryLink]", either(site.target_url, brand, "default_target_url"));
    bio.replace("[ExtraLink1]", either(site.extra_link_1_url, brand, "extra_link_1_url"));
    bio.replace("[ExtraLink2]", either(site.extra_link_2_url, brand, "extra_link_2_url"));
    return bio;
}

fields::FillPlan site_submission_plan(const BacklinkSite& site, const Json& brand,
                                      const SubmissionOptions& options) {
    // The target URL feeds the website row, the purpose values and the start of the link list.
    const QString target_url = either(site.target_url, brand, "default_target_url");
    // Eight values in FIELD_ROWS order; the password comes only from the brand. values[1],
    // values[4] and values[7] are used again below as the e-mail, the bio and the anchor.
    const QString values[] = {
        either(site.username, brand, "username"),
        either(site.email, brand, "email"),
        brand_text(brand, "phone"),
        brand_text(brand, "password"),
        render_profile_bio(brand, site),
        brand_text(brand, "site_name"),
        target_url,
        either(site.anchor_text, brand, "default_anchor_text"),
    };
    fields::FillPlan plan;
    for (size_t i = 0; i < std::size(FIELD_ROWS); ++i) {
        plan.rows.push_back(
            {FIELD_ROWS[i].selector, values[i], FIELD_ROWS[i].purpose, FIELD_ROWS[i].phrase});
    }
    QStringList urls;
    for (const QString& u : {target_url, either(site.extra_link_1_url, brand, "extra_link_1_url"),
                             either(site.extra_link_2_url, brand, "extra_link_2_url")}) {
        // Empty URLs are dropped, so each pass may get fewer than three values, or none.
        if (!u.isEmpty()) urls.append(u);
    }
    // A listing's other boxes (its title, link text, short description...)
    // take what they ask for.
    plan.by_purpose = fields::purpose_values(brand, target_url, values[1], values[7], values[4]);
    // Both passes get the same list and the same timeout.
    for (const char* selector : LINK_PASS_SELECTORS)
        plan.passes.push_back({selector, urls, options.link_timeout_ms});
    plan.options.window_ms = options.field_timeout_ms;
    return plan;
}

void process_site_submission(const BacklinkSite& site, const Json& brand, const LogCallback& log,
                             const PauseCallback& pause, const SubmissionOptions& options) {
    // signup_url is used whenever it is not empty; otherwise profile_url is used.
    const QString start_url = qs(site.signup_url.empty() ? site.profile_url : site.signup_url);
    if (start_url.isEmpty())
        throw std::runtime_error("This site does not have a signup or profile URL.");

    const fields::FillPlan plan = site_submission_plan(site, brand, options);
    log(QString("Starting browser automation for %1.").arg(qs(site.name)));
    if (const QString notice = fields::placeholder_email_notice(either(site.email, brand, "email"));
        !notice.isEmpty())
        log(notice);

    browser::LaunchOptions launch = options.launch;
    // Always Chromium here, whatever kind the caller's launch options name.
    launch.kind = browser::BrowserKind::Chromium;
    // The browser closes with this scope, whichever way the run ends.
    std::unique_ptr<browser::Browser> chromium = browser::launch_browser(launch);
    auto page = chromium->new_page();
    const int waited = fields::open_form(*page, start_url, options.navigation_timeout_ms);
    log("Page loaded. Attempting to fill known profile fields.");

    // The count of filled fields is not used here.
    fields::fill_fields(*page, fields::after_waiting(plan, waited), log);

    const QString bio = render_profile_bio(brand, site);
    // A token inside a value inserted by a later replacement step survives rendering; this warns
    // when that leaves a link token in the bio.
    if (!bio.isEmpty() && (bio.contains("[PrimaryLink]") || bio.contains("[ExtraLink1]") ||
                           bio.contains("[ExtraLink2]"))) {
        log("Bio template still contains unresolved link tokens. Check your defaults.");
    }
    // Unlike the profile flow, a browser error here is not caught, and it ends the run.
    page->blur();
    // Blocks until the user confirms.
    pause(site);
    // Submitting and then closing the browser before pressing OK is the
    // natural way to work: the run goes on to verification either way.
    log("User verification completed. Closing browser.");
    chromium->close();
}

}  // namespace quorvik
