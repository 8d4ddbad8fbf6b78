#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

namespace quorvik {

// How often the links of one data folder are checked without the user.
enum class CheckSchedule { off, daily, weekly };

std::optional<CheckSchedule> schedule_from_text(const QString& text);  // "off", "daily", "weekly"
QString schedule_text(CheckSchedule schedule);

struct CommandResult {
    int exit_code = -1;  // -1: could not start, crashed or did not finish in time
    QString out;
    QString err;
};
using CommandRunner = std::function<CommandResult(const QString& program, const QStringList& args)>;

// Runs a program directly (no shell) and waits at most `timeout` for it.
CommandRunner process_runner(std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The instance name of a folder, as `systemd-escape --path` makes it; empty
// for a path that tool refuses (one with a ".." component).
QString systemd_escape_path(const QString& path);

// $XDG_CONFIG_HOME/systemd/user when that variable holds an absolute path,
// else ~/.config/systemd/user.
QString user_unit_dir();

inline constexpr const char* CHECK_SERVICE_TEMPLATE = "quorvik-link-builder-check@.service";

// The data folder as the units name it: absolute and clean.
QString unit_data_dir(const QString& data_dir);
// "quorvik-link-builder-check@{instance}.timer" and ".service" for a folder.
QString check_timer_name(const QString& data_dir);
QString check_service_name(const QString& data_dir);

// Why systemd cannot start the program from this path, or empty when it can.
QString program_path_problem(const QString& program_path);
QString service_unit_text(const QString& program_path);
QString timer_unit_text(CheckSchedule schedule, const QString& data_dir);

extern const char* const NO_USER_MANAGER_TEXT;

struct ScheduleOutcome {
    bool ok = false;
    bool no_user_manager = false;
    QString message;  // what was done, for the user and standard output, or why it failed
};

// Keeps the systemd user units of the scheduled checks: one template service
// and one timer per data folder. Every systemctl call goes through the runner.
class CheckScheduler {
  public:
    CheckScheduler(QString unit_dir, QString program_path, CommandRunner runner);

    // Whether a systemd user manager answers on this session.
    bool user_manager_available();
    // Daily or weekly: writes the template (when its text differs) and the
    // folder's timer, reloads and enables the timer. Off: disables and stops
    // the folder's units and removes its timer, and the template once no
    // timer is left. Without a user manager nothing is written.
    ScheduleOutcome apply(CheckSchedule schedule, const QString& data_dir);
    // What the folder's timer file says, if there is one.
    std::optional<CheckSchedule> installed(const QString& data_dir) const;

    const QString& unit_dir() const { return m_unit_dir; }

  private:
    CommandResult _systemctl(const QStringList& args);
    ScheduleOutcome _turn_on(CheckSchedule schedule, const QString& data_dir);
    ScheduleOutcome _turn_off(const QString& data_dir, bool manager);
    // Removes the folder's timer and its enablement link, and the template
    // when no other folder's timer remains.
    void _remove_files(const QString& timer);

    QString m_unit_dir;
    QString m_program_path;
    CommandRunner m_runner;
};

// The start-up catch-up when no user manager runs the timer: due when the
// last complete pass is missing or at least one interval old.
bool catch_up_due(CheckSchedule schedule, std::optional<QDateTime> last_complete_pass,
                  const QDateTime& now);
// When the next check is due by the interval: never before now, none when off.
std::optional<QDateTime> next_check(CheckSchedule schedule,
                                    std::optional<QDateTime> last_complete_pass,
                                    const QDateTime& now);
// When the timer next elapses: local midnight each day, or Monday's midnight
// each week (before its random delay of up to 30 minutes); none when off.
std::optional<QDateTime> next_timer_run(CheckSchedule schedule, const QDateTime& now);

}  // namespace quorvik
