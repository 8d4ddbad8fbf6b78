#pragma once

// One verification pass over a set of sites: pages grouped and fetched once
// each, every site judged on its page, its record updated under the records
// lock, a history row a site and a row for the pass. Runs on any thread with
// no window: the window, the command line and a schedule start the same pass.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "automation/browser_check.h"
#include "automation/fetch_trace.h"
#include "core/health.h"
#include "core/json_text.h"
#include "core/models.h"

namespace quorvik {

class HistoryWriter;

// Which sites a pass checks, and so which page and which texts a verdict uses.
enum class PassScope { selected, after_run, all };
// Who started it.
enum class PassOrigin { window, command_line, schedule };
QString pass_scope_text(PassScope scope);     // "selected", "after run", "all"
QString pass_origin_text(PassOrigin origin);  // "window", "command line", "schedule"

// Everything a pass reads, held by shared ownership: a pass that outlives
// its window never reaches a destroyed object.
struct PassInput {
    std::vector<std::shared_ptr<BacklinkSite>> sites;
    std::shared_ptr<std::mutex> records_mutex;
    // The brand values as they stand now; any thread.
    std::function<Json()> brand;
    std::function<QDateTime()> clock;
    PassScope scope = PassScope::all;
    PassOrigin origin = PassOrigin::window;
    // Its cancel (shut-down) and stop (the user's Stop) flags end the pass.
    FetchOptions fetch;
    // The second look in the browser; its launch's stop token kills it.
    std::optional<BrowserCheckOptions> second_look;
    // No verdict is applied until a page answers: a pass that reaches no page
    // at all (the network is down) changes no record and writes no row.
    bool hold_until_reached = false;
};

// One site as the pass left it.
struct SiteVerdict {
    size_t index = 0;  // in PassInput::sites
    QString name;
    QString page_url;
    QStringList expected;
    VerificationResult result;
    QString status_before;
    QString status;  // after the check
    Health health = Health::none;
    QString lost_reason;
    QString change_reason;
    bool history_saved = false;
};

struct PassReport {
    int total = 0;  // sites in the pass
    int done = 0;   // sites with a verdict
    int verified = 0;
    int pages = 0;  // pages fetched
    int lost = 0;   // links lost since their previous check
    bool stopped = false;
    // Held verdicts only: no page answered, so nothing was applied or written.
    bool offline = false;
    QStringList failures;   // "{name}: {last_result}" of each site not verified
    QString browser_error;  // why the second look could not run, or empty
    QString history_error;  // SQLite's reason when a row could not be saved
    int rows_not_saved = 0;
    std::vector<SiteVerdict> sites;  // in the order they were judged
};

struct PassCallbacks {
    // Sites done of the total, as pages end; on the pass's thread.
    std::function<void(int done, int total)> progress;
};

// Runs the pass on the calling thread and returns when every row is written.
PassReport run_verification_pass(const PassInput& input,
                                 const std::shared_ptr<HistoryWriter>& writer,
                                 const PassCallbacks& callbacks = {});

// The page a site is checked on: profile, backlink, then signup URL; after a
// run the backlink URL comes first.
QString pass_page_url(const BacklinkSite& site, PassScope scope);

}  // namespace quorvik
