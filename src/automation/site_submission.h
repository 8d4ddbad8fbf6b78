#pragma once

#include <QString>
#include <functional>

#include "automation/browser/browser.h"
#include "automation/field_filler.h"
#include "core/models.h"

namespace quorvik {

// The bio template with its link tokens replaced for one site.
QString render_profile_bio(const Json& brand, const BacklinkSite& site);

using LogCallback = std::function<void(const QString&)>;
// Returns when the user has finished the manual step; throws to end the run
// (for instance when the program is closing).
using PauseCallback = std::function<void(const BacklinkSite&)>;

struct SubmissionOptions {
    browser::LaunchOptions launch;  // kind is always the program's own Chromium
    int field_timeout_ms = 2500;    // one window shared by all the known fields
    int link_timeout_ms = 1500;
    int navigation_timeout_ms = browser::kDefaultNavigationTimeoutMs;
};

// The fields the run fills for this site, with their values.
fields::FillPlan site_submission_plan(const BacklinkSite& site, const Json& brand,
                                      const SubmissionOptions& options = {});

// Opens the site's sign-up page in a visible browser, fills the fields it
// recognises, then waits in `pause` while the user finishes and submits.
// The browser is closed however the run ends. Failures raise an exception
// whose text is meant for the user.
void process_site_submission(const BacklinkSite& site, const Json& brand, const LogCallback& log,
                             const PauseCallback& pause, const SubmissionOptions& options = {});

}  // namespace quorvik
