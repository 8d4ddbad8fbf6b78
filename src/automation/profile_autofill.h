#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "automation/browser/browser.h"
#include "automation/field_filler.h"
#include "automation/site_submission.h"
#include "core/models.h"

namespace quorvik {

inline constexpr const char* kPreFillPhase = "pre_fill";
inline constexpr const char* kPostFillPhase = "post_fill";
inline constexpr const char* kPreFillPrompt =
    "Navigate to the exact signup/register page in the opened browser and click OK to start "
    "auto-fill.";
inline constexpr const char* kPostFillPrompt =
    "Auto-fill is done. Review fields, complete any checks, submit, then click OK.";

// Returns when the user has dismissed the prompt of `phase`; throws to end
// the run (for instance when the program is closing).
using ProfilePauseCallback = std::function<void(const ProfilePlatform& platform,
                                                const QString& phase, const QString& prompt)>;

struct ProfileAutofillOptions {
    // The kind is chosen from the browser choice; the rest (search paths,
    // isolation, the stop token) is used as given.
    browser::LaunchOptions launch;
    int field_timeout_ms = 2500;  // one window shared by all the known fields
    int link_timeout_ms = 1500;
    int navigation_timeout_ms = browser::kDefaultNavigationTimeoutMs;
};

// "Chrome", "Edge", "Firefox" (trimmed, any letter case); anything else is
// the program's own Chromium.
browser::BrowserKind browser_kind_for_choice(const QString& browser_choice);

// The fields the run fills for this platform, with their values.
fields::FillPlan profile_autofill_plan(const ProfilePlatform& platform, const Json& brand,
                                       const ProfileAutofillOptions& options = {});

// Opens the platform's submission page in the chosen browser, optionally
// waits for the user to reach the sign-up form, fills the fields it
// recognises, then waits while the user checks and submits. Everything it
// reads was captured by the caller: the record is read once, at the start,
// so pass one that no other thread writes meanwhile (a copy taken under the
// records lock). Failures, a window closed before the fill has finished and
// a stop raise an exception whose text is meant for the user; a window
// closed during the after-fill pause is the normal end.
void process_profile_platform_submission(const std::shared_ptr<const ProfilePlatform>& platform,
                                         const Json& brand, const LogCallback& log,
                                         const ProfilePauseCallback& pause,
                                         const QString& browser_choice = "Default",
                                         bool wait_for_signup_ready = true,
                                         const ProfileAutofillOptions& options = {});

}  // namespace quorvik
