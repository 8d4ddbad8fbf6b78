#include "automation/profile_autofill.h"

#include <QDeadlineTimer>
#include <QThread>
#include <stdexcept>

namespace quorvik {

namespace {

QString brand_text(const Json& brand, const char* key) {
    if (!brand.is_object()) return {};
    auto it = brand.find(key);
    return it == brand.end() ? QString() : qs(json_to_text(*it));
}

QString either(const std::string& own, const Json& brand, const char* key) {
    return own.empty() ? brand_text(brand, key) : qs(own);
}

// The known fields, tried in this order; the values come in the same order.
const char* const FIELD_SELECTORS[] = {
    R"(input[name="username" i], input[id*="user" i], input[placeholder*="username" i], input[name*="nick" i])",
    R"(input[type="email"], input[name*="email" i], input[id*="email" i])",
    R"(input[name*="phone" i], input[id*="phone" i], input[placeholder*="phone" i], input[name*="mobile" i])",
    R"(input[type="password"], input[name*="password" i], input[id*="pass" i])",
    R"(input[name*="website" i], input[id*="website" i], input[name*="url" i], input[id*="url" i], input[type="url"])",
    R"(input[name*="company" i], input[id*="company" i], input[placeholder*="company" i], input[name*="business" i])",
    R"(input[name*="founder" i], input[id*="founder" i], input[placeholder*="founder" i], input[name*="owner" i])",
    R"(input[name*="year" i], input[id*="year" i], input[name*="founded" i], input[id*="founded" i])",
    R"(input[name*="anchor" i], input[id*="anchor" i], input[name*="signature" i], textarea[name*="signature" i], textarea[id*="signature" i])",
    R"(input[name*="logo" i], input[id*="logo" i], input[placeholder*="logo" i], input[name*="image" i], input[id*="image" i], input[name*="avatar" i], input[id*="avatar" i])",
    R"(input[name*="support" i], input[id*="support" i], input[name*="contact" i], input[id*="contact" i])",
    R"(textarea[name*="bio" i], textarea[id*="bio" i], textarea[placeholder*="bio" i], textarea[name*="about" i], textarea[id*="about" i])",
    R"(textarea[name*="description" i], textarea[id*="description" i], textarea[placeholder*="description" i], textarea[name*="summary" i], textarea[id*="summary" i])",
    R"(textarea[name*="post" i], textarea[id*="post" i], textarea[placeholder*="post" i], textarea[name*="content" i], textarea[id*="content" i])",
};

const char* const LINK_SELECTOR =
    R"(input[name*="link" i], input[id*="link" i], input[name*="url" i], input[id*="url" i], input[type="url"], textarea[name*="link" i], textarea[id*="link" i])";

QString signature(const QString& anchor, const QString& website) {
    QString text = anchor.trimmed() + " - " + website;
    qsizetype start = 0, end = text.size();
    auto trimmable = [](QChar c) { return c.isSpace() || c == '-'; };
    while (start < end && trimmable(text[start])) ++start;
    while (end > start && trimmable(text[end - 1])) --end;
    return text.mid(start, end - start);
}

// A field that cannot be filled is skipped; a closed or stopped browser ends
// the run.
bool try_fill(browser::Page& page, const QString& selector, const QString& text, int timeout_ms,
              int nth = 0) {
    try {
        page.fill(selector, text, timeout_ms, nth);
        return true;
    } catch (const browser::BrowserClosedError&) {
        throw;
    } catch (const browser::BrowserError&) {
        return false;
    }
}

// The user may have moved to another page during the pause; fill it once
// its document has loaded, not while it is still arriving.
void wait_for_document(browser::Page& page, int timeout_ms) {
    const QDeadlineTimer deadline(timeout_ms);
    while (!deadline.hasExpired()) {
        try {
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
    const QString choice = browser_choice.trimmed().toLower();
    if (choice == "chrome") return browser::BrowserKind::Chrome;
    if (choice == "edge") return browser::BrowserKind::Edge;
    if (choice == "firefox") return browser::BrowserKind::Firefox;
    return browser::BrowserKind::Chromium;
}

void process_profile_platform_submission(const std::shared_ptr<const ProfilePlatform>& platform,
                                         const Json& brand, const LogCallback& log,
                                         const ProfilePauseCallback& pause,
                                         const QString& browser_choice, bool wait_for_signup_ready,
                                         const ProfileAutofillOptions& options) {
    if (!platform) throw std::runtime_error("No platform was given.");
    const ProfilePlatform& record = *platform;
    const QString target_url =
        qs(record.submission_url.empty() ? record.platform_url : record.submission_url).trimmed();
    if (target_url.isEmpty())
        throw std::runtime_error("This platform does not have a submission or platform URL.");

    const QString email = brand_text(brand, "email");
    QString website = brand_text(brand, "site_url");
    if (website.isEmpty()) website = brand_text(brand, "default_target_url");
    QString support_email = brand_text(brand, "support_email");
    if (support_email.isEmpty()) support_email = email;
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
        brand_text(brand, "bio_template"),  // link tokens stay as typed
        brand_text(brand, "company_description"),
        qs(record.post_content),
    };
    QStringList links;
    for (const QString& link :
         {website, brand_text(brand, "extra_link_1_url"), brand_text(brand, "extra_link_2_url")}) {
        if (!link.isEmpty()) links.append(link);
    }

    browser::LaunchOptions launch = options.launch;
    launch.kind = browser_kind_for_choice(browser_choice);
    // The browser closes with this scope, whichever way the run ends.
    std::unique_ptr<browser::Browser> opened = browser::launch_browser(launch);
    auto page = opened->new_page();
    log(QString("Opening %1 in browser for auto-fill.").arg(qs(record.name)));
    page->goto_url(target_url, browser::WaitUntil::NetworkIdle, options.navigation_timeout_ms);

    if (wait_for_signup_ready) {
        log("Waiting for user to navigate to the exact signup page.");
        pause(record, kPreFillPhase, kPreFillPrompt);
        wait_for_document(*page, options.navigation_timeout_ms);
    }

    log("Page loaded. Attempting field auto-fill.");
    int filled = 0;
    for (size_t i = 0; i < std::size(FIELD_SELECTORS); ++i) {
        if (values[i].isEmpty()) continue;
        int matches = 0;
        try {
            matches = page->count(FIELD_SELECTORS[i]);
        } catch (const browser::BrowserClosedError&) {
            throw;
        } catch (const browser::BrowserError&) {
            continue;
        }
        if (matches > 0 && try_fill(*page, FIELD_SELECTORS[i], values[i], options.field_timeout_ms))
            ++filled;
    }

    if (!links.isEmpty()) {
        std::vector<browser::ElementInfo> elements;
        bool listed = true;
        try {
            elements = page->query_all(LINK_SELECTOR);
        } catch (const browser::BrowserClosedError&) {
            throw;
        } catch (const browser::BrowserError&) {
            listed = false;
        }
        for (size_t i = 0; listed && i < elements.size() && i < size_t(links.size()); ++i) {
            if (try_fill(*page, LINK_SELECTOR, links[qsizetype(i)], options.link_timeout_ms,
                         elements[i].index))
                ++filled;
        }
    }
    log(QString("Auto-fill attempted. Filled approximately %1 fields.").arg(filled));

    try {
        page->blur();
    } catch (const browser::BrowserClosedError&) {
        throw;
    } catch (const browser::BrowserError&) {
    }
    pause(record, kPostFillPhase, kPostFillPrompt);
    // The fill is done: a window the user closed meanwhile is the normal end,
    // but a stop is not.
    if (launch.stop && launch.stop->is_stopped())
        throw browser::BrowserClosedError(browser::kAbortedText);
    log("Manual verification complete. Closing browser.");
    opened->close();
}

}  // namespace quorvik
