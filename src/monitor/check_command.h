#pragma once

// `--check`: one check of the submitted links of a data folder, with no
// window and no display, and never the password key.

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "automation/fetch_trace.h"
#include "core/json_text.h"
#include "monitor/check_schedule.h"
#include "monitor/link_check.h"

namespace quorvik {

struct CheckRequest {
    QString data_dir;  // the folder that holds config.json
    bool json = false;
    bool notify = false;
    bool scheduled = false;
    // How pages are fetched; tests shorten the timeouts.
    FetchOptions fetch;
};

// What the command prints and how it ends.
struct CommandOutput {
    int exit_status = 0;
    QString out;  // standard output
    QString err;  // standard error
};

// The outcome of a check as the command prints it, also for a window that
// ran it for a hand-off.
CommandOutput check_output(const CheckOutcome& outcome, bool json);

// The desktop notification of a check's losses and changes; none when it
// has neither (Blocked, Error and an offline check are never announced).
void announce_check(const CheckOutcome& outcome);

// Runs the check in `request.data_dir`, which the caller has locked against
// the window: the state is loaded without the password key (protected
// values are written back byte for byte), the pass runs on this thread, and
// the verdicts are written through the saver. `stop` ends the pass at once;
// what was checked is kept. On a QCoreApplication.
CommandOutput run_check(const CheckRequest& request, std::shared_ptr<std::atomic_bool> stop);

// `--check` as the command line runs it: in the folder when no window holds
// it, else handed to that window. `signalled` is asked while it runs: once
// true (SIGTERM, SIGINT) the check stops at once with status 1.
CommandOutput check_command(const CheckRequest& request, const std::function<bool()>& signalled);

// The schedule in the state's "app_settings", stored as "off", "daily" or
// "weekly"; off when unset or unknown.
inline constexpr const char* CHECK_SCHEDULE_KEY = "check_schedule";
CheckSchedule stored_check_schedule(const Json& app_config);
void store_check_schedule(Json& app_config, CheckSchedule schedule);

// What a change of the schedule did, as the command prints it.
struct ScheduleChange {
    CommandOutput output;  // 0 with what was done, or 1 with why not
    bool no_user_manager = false;
};
// Writes or removes the folder's timer; the window and the command alike.
ScheduleChange apply_check_schedule(CheckScheduler& scheduler, CheckSchedule schedule,
                                    const QString& data_dir);

struct ScheduleRequest {
    QString data_dir;
    CheckSchedule schedule = CheckSchedule::off;
    QString program_path;  // this program, as the timer's service starts it
    QString unit_dir;      // user_unit_dir() but in tests
    CommandRunner runner;  // process_runner() but in tests
};
// `--schedule`: stores the setting and sets the timer, or hands both to the
// window that holds the folder.
CommandOutput schedule_command(const ScheduleRequest& request);

}  // namespace quorvik
