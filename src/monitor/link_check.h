#pragma once

// A check of the submitted links as the command line, the schedule and the
// window's hand-off run it: which sites it takes, and what it tells.

#include <QString>
#include <memory>
#include <vector>

#include "core/health.h"
#include "core/models.h"
#include "monitor/verification_pass.h"

namespace quorvik {

// A site with a published page whose link is worth checking: Submitted,
// Verified or Needs Follow-Up, with a profile or backlink URL.
bool check_wants(const BacklinkSite& site);
// The sites of `all` that a check takes, in queue order; under the records lock.
std::vector<std::shared_ptr<BacklinkSite>> sites_to_check(
    const std::vector<std::shared_ptr<BacklinkSite>>& all);

// Each site's health by its latest check before the pass, read from the
// history at `history_path` (none where it has no check); under no lock the
// pass holds. A history that cannot be read gives none throughout.
std::vector<Health> health_before(const QString& history_path, const PassInput& in);

// Whether the state's "app_settings" ask for the browser's second look
// ("verify_in_browser" is "1").
bool verify_in_browser_setting(const Json& app_config);

// One site whose status or health changed, or that got a reason, in a pass.
struct CheckLine {
    QString site;
    QString page_url;
    QString status;
    QString health;  // its text, empty for none
    QString reason;  // the lost reason, else the change reason, else empty
    bool lost = false;
    bool changed = false;  // an anchor changed (not a loss)
};

struct CheckOutcome {
    std::vector<CheckLine> lines;
    int sites = 0;  // sites with a verdict
    int pages = 0;
    int lost = 0;
    int changed = 0;
    int unconfirmed = 0;  // Blocked or Error
    bool offline = false;
    bool stopped = false;
    // Why the check could not run or keep its result; empty when it did.
    QString problem;

    int exit_status() const;
};

CheckOutcome check_outcome(const PassReport& report, const std::vector<Health>& before);

extern const char* const OFFLINE_TEXT;  // "No page could be reached; ..."

// The lines and the summary for people; the offline text instead when offline.
QString check_text(const CheckOutcome& outcome);
// One JSON object a line: the sites, then the summary.
QString check_json(const CheckOutcome& outcome);

}  // namespace quorvik
