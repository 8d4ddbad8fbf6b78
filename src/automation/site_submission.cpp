#include "automation/site_submission.h"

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

// The known fields, tried in this order.
const char* const FIELD_SELECTORS[] = {
    R"(input[name="username"], input[placeholder*="username" i], input[id*="user" i])",
    R"(input[type="email"], input[name="email"], input[id*="email" i])",
    R"(input[name="phone"], input[placeholder*="phone" i], input[id*="phone" i])",
    R"(input[type="password"], input[name="password"], input[id*="pass" i])",
    R"(textarea[name*="bio" i], textarea[id*="bio" i], textarea[placeholder*="about" i])",
    R"(input[name*="company" i], input[id*="company" i], input[placeholder*="company" i])",
    R"(input[name*="website" i], input[id*="website" i], input[placeholder*="website" i], input[type="url"])",
    R"(input[name*="anchor" i], input[id*="anchor" i], input[placeholder*="anchor" i])",
};

const char* const LINK_PASS_SELECTORS[] = {
    R"(input[type="url"], input[name*="url" i], input[name*="website" i], input[id*="url" i], input[id*="website" i])",
    R"(input[name*="link" i], input[id*="link" i], textarea[name*="link" i], textarea[id*="link" i])",
};

// A field that cannot be filled is skipped; a closed browser ends the run.
void try_fill(browser::Page& page, const QString& selector, const QString& text, int timeout_ms,
              int nth = 0) {
    try {
        page.fill(selector, text, timeout_ms, nth);
    } catch (const browser::BrowserClosedError&) {
        throw;
    } catch (const browser::BrowserError&) {
    }
}

}  // namespace

QString render_profile_bio(const Json& brand, const BacklinkSite& site) {
    QString bio = brand_text(brand, "bio_template");
    bio.replace("[YourSite]", brand_text(brand, "site_name"));
    bio.replace("[PrimaryLink]", either(site.target_url, brand, "default_target_url"));
    bio.replace("[ExtraLink1]", either(site.extra_link_1_url, brand, "extra_link_1_url"));
    bio.replace("[ExtraLink2]", either(site.extra_link_2_url, brand, "extra_link_2_url"));
    return bio;
}

void process_site_submission(const BacklinkSite& site, const Json& brand, const LogCallback& log,
                             const PauseCallback& pause, const SubmissionOptions& options) {
    const QString start_url = qs(site.signup_url.empty() ? site.profile_url : site.signup_url);
    if (start_url.isEmpty())
        throw std::runtime_error("This site does not have a signup or profile URL.");

    const QString bio = render_profile_bio(brand, site);
    const QString target_url = either(site.target_url, brand, "default_target_url");
    const QString extra_1 = either(site.extra_link_1_url, brand, "extra_link_1_url");
    const QString extra_2 = either(site.extra_link_2_url, brand, "extra_link_2_url");
    const QString values[] = {
        either(site.username, brand, "username"),
        either(site.email, brand, "email"),
        brand_text(brand, "phone"),
        brand_text(brand, "password"),
        bio,
        brand_text(brand, "site_name"),
        target_url,
        either(site.anchor_text, brand, "default_anchor_text"),
    };
    log(QString("Starting browser automation for %1.").arg(qs(site.name)));

    browser::LaunchOptions launch = options.launch;
    launch.kind = browser::BrowserKind::Chromium;
    // The browser closes with this scope, whichever way the run ends.
    std::unique_ptr<browser::Browser> chromium = browser::launch_browser(launch);
    auto page = chromium->new_page();
    page->goto_url(start_url, browser::WaitUntil::NetworkIdle, options.navigation_timeout_ms);
    log("Page loaded. Attempting to fill known profile fields.");

    for (size_t i = 0; i < std::size(FIELD_SELECTORS); ++i) {
        if (!values[i].isEmpty())
            try_fill(*page, FIELD_SELECTORS[i], values[i], options.field_timeout_ms);
    }

    QStringList urls;
    for (const QString& u : {target_url, extra_1, extra_2}) {
        if (!u.isEmpty()) urls.append(u);
    }
    if (!urls.isEmpty()) {
        for (const char* selector : LINK_PASS_SELECTORS) {
            std::vector<browser::ElementInfo> elements;
            try {
                elements = page->query_all(selector);
            } catch (const browser::BrowserClosedError&) {
                throw;
            } catch (const browser::BrowserError&) {
                continue;
            }
            for (size_t i = 0; i < elements.size() && i < size_t(urls.size()); ++i) {
                try_fill(*page, selector, urls[qsizetype(i)], options.link_timeout_ms,
                         elements[i].index);
            }
        }
    }

    if (!bio.isEmpty() && (bio.contains("[PrimaryLink]") || bio.contains("[ExtraLink1]") ||
                           bio.contains("[ExtraLink2]"))) {
        log("Bio template still contains unresolved link tokens. Check your defaults.");
    }
    page->blur();
    pause(site);
    // Submitting and then closing the browser before pressing OK is the
    // natural way to work: the run goes on to verification either way.
    log("User verification completed. Closing browser.");
    chromium->close();
}

}  // namespace quorvik
