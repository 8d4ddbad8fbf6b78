/*
 * Fills a platform's profile or sign-up form in a launched browser, using the brand's stored
 * values and the platform record, and pauses for the user before and after. profile_autofill_plan
 * pairs each row of FIELD_ROWS with the value at the same index and adds a link pass for the
 * website and the extra links. process_profile_platform_submission opens the page, can wait for
 * the user to reach the real form, fills it through field_filler, and then waits again while the
 * user submits. The order of FIELD_ROWS must match the order of the values array, and may_add
 * refers to rows by their index.
 */
#include "automation/profile_autofill.h"

#include <QDeadlineTimer>
#include <QThread>
#include <stdexcept>

#include "automation/field_filler.h"

namespace quorvik {

namespace {

using fields::brand_text;
using fields::either;
using fields::Purpose;

// The known fields, tried in this order, with what each value is; the values
// come in the same order.
const struct {
    // A CSS selector list; the i flag makes the attribute match ignore letter case.
    const char* selector;
    Purpose purpose;
    const char* phrase;
} FIELD_ROWS[] = {
    {R"(input[name="username" i], input[id*="user" i], input[placeholder*="username" i], input[name*="nick" i])",
     Purpose::Username, "the user name"},
    {R"(input[type="email"], input[name*="email" i], input[id*="email" i])", Purpose::Email,
     "the e-mail"},
    {R"(input[name*="phone" i], input[id*="phone" i], input[placeholder*="phone" i], input[name*="mobile" i])",
     Purpose::Phone, "the phone number"},
    {R"(input[type="password"], input[name*="password" i], input[id*="pass" i])", Purpose::Password,
     "the password"},
    {R"(input[name*="website" i], input[id*="website" i], input[name*="url" i], input[id*="url" i], input[type="url"])",
     Purpose::Website, "the website"},
    {R"(input[name*="company" i], input[id*="company" i], input[placeholder*="company" i], input[name*="business" i])",
     Purpose::Company, "the company"},
    {R"(input[name*="founder" i], input[id*="founder" i], input[placeholder*="founder" i], input[name*="owner" i])",
     Purpose::FullName, "the founder"},
    {R"(input[name*="year" i], input[id*="year" i], input[name*="founded" i], input[id*="founded" i])",
     Purpose::Year, "the founding year"},
    {R"(input[name*="anchor" i], input[id*="anchor" i], input[name*="signature" i], textarea[name*="signature" i], textarea[id*="signature" i])",
     Purpose::Unknown, "the signature"},
    {R"(input[name*="logo" i], input[id*="logo" i], input[placeholder*="logo" i], input[name*="image" i], input[id*="image" i], input[name*="avatar" i], input[id*="avatar" i])",
     Purpose::Image, "the logo"},
    {R"(input[name*="support" i], input[id*="support" i], input[name*="contact" i], input[id*="contact" i])",
     Purpose::Email, "the support e-mail"},
    {R"(textarea[name*="bio" i], textarea[id*="bio" i], textarea[placeholder*="bio" i], textarea[name*="about" i], textarea[id*="about" i])",
     Purpose::Text, "the bio"},
    {R"(textarea[name*="description" i], textarea[id*="description" i], textarea[placeholder*="description" i], textarea[name*="summary" i], textarea[id*="summary" i])",
     Purpose::Text, "the description"},
    {R"(textarea[name*="post" i], textarea[id*="post" i], textarea[placeholder*="post" i], textarea[name*="content" i], textarea[id*="content" i])",
     Purpose::Text, "the post"},
};

// Rows whose purpose another row shares, or that ask for part of what a
// field declares (a founder's name is not a first name), take only what
// their selector finds.
bool may_add(size_t row) {
    // By index, these are the website, the founder, the logo, the support e-mail, the description
    // and the post. Inserting or reordering rows in FIELD_ROWS means this list must change too.
    return row != 4 && row != 6 && row != 9 && row != 10 && row != 12 && row != 13;
}

// It repeats the url patterns of the website row's selector and adds link fields and textareas.
const char* const LINK_SELECTOR =
    R"(input[name*="link" i], input[id*="link" i], input[name*="url" i], input[id*="url" i], input[type="url"], textarea[name*="link" i], textarea[id*="link" i])";

// Joins the anchor and the website with " - ", then strips spaces and dashes from both ends so a
// missing part leaves no separator behind. For example, ("Acme", "") gives "Acme", ("", "site")
// gives "site", and two empty inputs give an empty string.
QString signature(const QString& anchor, const QString& website) {
    QString text = anchor.trimmed() + " - " + website;
    qsizetype start = 0, end = text.size();
    auto trimmable = [](QChar c) { return c.isSpace() || c == '-'; };
    while (start < end && trimmable(text[start])) ++start;
    while (end > start && trimmable(text[end - 1])) --end;
    return text.mid(start, end - start);
}

// The user may have moved to another page during the pause; fill it once
// its document has loaded, not while it is still arriving.
void wait_for_document(browser::Page& page, int timeout_ms) {
    // Polls every 100 ms. On timeout it returns without an error, and the fill goes ahead on
    // whatever document is there.
    const QDeadlineTimer deadline(timeout_ms);
    while (!deadline.hasExpired()) {
        try {
            // A closed browser is rethrown and ends the run. Any other browser error only means
            // this poll failed, and the loop tries again.
            if (page.evaluate("document.readyState") == "complete") return;
        } catch (const browser::BrowserClosedError&) {
            throw;
        } catch (const browser::BrowserError&) {
            // The document went away under the script: a navigation.
        }
        QThread::msleep(100);
    }
}

}  // namespace

browser::BrowserKind browser_kind_for_choice(const QString& browser_choice) {
    // "Default" and any text not recognised fall through to Chromium.
    const QString choice = browser_choice.trimmed().toLower();
    if (choice == "chrome") return browser::BrowserKind::Chrome;
    if (choice == "edge") return browser::BrowserKind::Edge;
    if (choice == "firefox") return browser::BrowserKind::Firefox;
    return browser::BrowserKind::Chromium;
}

fields::FillPlan profile_autofill_plan(const ProfilePlatform& record, const Json& brand,
                                       const ProfileAutofillOptions& options) {
    const QString email = brand_text(brand, "email");
    // Falls back to default_target_url when site_url is empty. The same value feeds the website
    // row, the signature and the link pass.
    QString website = brand_text(brand, "site_url");
    if (website.isEmpty()) website = brand_text(brand, "default_target_url");
    QString support_email = brand_text(brand, "support_email");
    // An empty support_email takes the main e-mail instead.
    if (support_email.isEmpty()) support_email = email;
    const QString bio = brand_text(brand, "bio_template");  // link tokens stay as typed
    // Without a company description, a profile's description box is its bio.
    const QString description = brand_text(brand, "company_description");
    // Fourteen values, one for each FIELD_ROWS entry and in the same order; the loop below reads
    // both with the same i.
    const QString values[] = {
        either(record.platform_username, brand, "username"),
        email,
        brand_text(brand, "phone"),
        either(record.platform_password, brand, "password"),
        website,
        brand_text(brand, "site_name"),
        brand_text(brand, "founder_name"),
        brand_text(brand, "founding_year"),
        signature(brand_text(brand, "default_anchor_text"), website),
        brand_text(brand, "logo_url"),
        support_email,
        bio,
        description.isEmpty() ? bio : description,
        qs(record.post_content),
    };
    fields::FillPlan plan;
    for (size_t i = 0; i < std::size(FIELD_ROWS); ++i) {
        plan.rows.push_back({FIELD_ROWS[i].selector, values[i], FIELD_ROWS[i].purpose,
                             FIELD_ROWS[i].phrase, may_add(i)});
    }
    // values[12] is the company description, or the bio when no description is set.
    plan.by_purpose = fields::purpose_values(brand, website, email,
                                             brand_text(brand, "default_anchor_text"), values[12]);
    QStringList links;
    for (const QString& link :
         {website, brand_text(brand, "extra_link_1_url"), brand_text(brand, "extra_link_2_url")}) {
        // Empty links are left out, so the pass may get fewer than three values, or none.
        if (!link.isEmpty()) links.append(link);
    }
    plan.passes.push_back({LINK_SELECTOR, links, options.link_timeout_ms});
    plan.options.window_ms = options.field_timeout_ms;
    plan.options.wait_for_missing = false;  // only fields that exist cost time
    return plan;
}

void process_profile_platform_submission(const std::shared_ptr<const ProfilePlatform>& platform,
                                         const Json& brand, const LogCallback& log,
                                         const ProfilePauseCallback& pause,
                                         const QString& browser_choice, bool wait_for_signup_ready,
                                         const ProfileAutofillOptions& options) {
    // A null pointer is refused before any browser starts.
    if (!platform) throw std::runtime_error("No platform was given.");
    const ProfilePlatform& record = *platform;
    // submission_url is used whenever it is not empty; otherwise platform_url is used.
    const QString target_url =
        qs(record.submission_url.empty() ? record.platform_url : record.submission_url).trimmed();
    if (target_url.isEmpty())
        throw std::runtime_error("This platform does not have a submission or platform URL.");

    const fields::FillPlan plan = profile_autofill_plan(record, brand, options);

    browser::LaunchOptions launch = options.launch;
    // Only the kind is replaced; the rest of the caller's launch options are used as given.
    launch.kind = browser_kind_for_choice(browser_choice);
    // The browser closes with this scope, whichever way the run ends.
    std::unique_ptr<browser::Browser> opened = browser::launch_browser(launch);
    auto page = opened->new_page();
    log(QString("Opening %1 in browser for auto-fill.").arg(qs(record.name)));
    if (const QString notice = fields::placeholder_email_notice(brand_text(brand, "email"));
        !notice.isEmpty())
        log(notice);
    // waited is the time that open_form reports. It is handed to after_waiting so the fill can
    // take that time into account.
    int waited = fields::open_form(*page, target_url, options.navigation_timeout_ms);

    if (wait_for_signup_ready) {
        log("Waiting for user to navigate to the exact signup page.");
        // Blocks until the user confirms, or until the callback throws to end the run.
        pause(record, kPreFillPhase, kPreFillPrompt);
        wait_for_document(*page, options.navigation_timeout_ms);
        waited = 0;  // the page may be another one now
    }

    log("Page loaded. Attempting field auto-fill.");
    // fill_fields reports how many fields it filled; here that count is only logged.
    const int filled = fields::fill_fields(*page, fields::after_waiting(plan, waited), log);
    log(QString("Auto-fill attempted. Filled approximately %1 fields.").arg(filled));

    try {
        // Moves focus off the last field. Only a closed browser ends the run here; other browser
        // errors are ignored so the pause still takes place.
        page->blur();
    } catch (const browser::BrowserClosedError&) {
        throw;
    } catch (const browser::BrowserError&) {
    }
    // The user reviews the form and submits it during this pause.
    pause(record, kPostFillPhase, kPostFillPrompt);
    // The fill is done: a window the user closed meanwhile is the normal end,
    // but a stop is not.
    if (launch.stop && launch.stop->is_stopped())
        throw browser::BrowserClosedError(browser::kAbortedText);
    // Reached only when no stop was raised. The browser is closed explicitly here rather than left
    // to the unique_ptr at the end of the scope.
    log("Manual verification complete. Closing browser.");
    opened->close();
}

}  // namespace quorvik
