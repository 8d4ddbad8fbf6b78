/*
 * Keeps the systemd user units that run scheduled link checks: one template service for all
 * folders and one timer per data folder, named by the folder's absolute path escaped as
 * `systemd-escape --path` does. CheckScheduler::apply first probes the user manager, then either
 * writes the units, reloads and enables the timer, or disables and stops them and deletes the
 * files. Every systemctl call goes through the injected CommandRunner, so tests can stand in for
 * real processes. The free functions at the end only compute dates, for the start-up catch-up and
 * for the timer's next elapse, and never touch systemd.
 */
#include "monitor/check_schedule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "core/file_io.h"

namespace quorvik {

// Returned by apply when daily or weekly is asked for but no user manager answers; nothing is
// written in that case.
const char* const NO_USER_MANAGER_TEXT =
    "Automatic checks need a desktop session with systemd; the program checks when it starts "
    "instead.";

namespace {

// Shared by the template's file name, every timer name and the glob in _remove_files that decides
// whether the template may go.
constexpr const char* UNIT_PREFIX = "quorvik-link-builder-check@";

// Weekly gives 7 days; daily and anything else give 1. The callers below return early for off, so
// off never reaches here.
int interval_days(CheckSchedule schedule) {
    return schedule == CheckSchedule::weekly ? 7 : 1;
}

// Prefers standard error, then standard output, then the exit code; -1, the runner's default,
// reads as "it could not be run". Example: systemctl exiting 1 with nothing printed gives
// "systemctl --user daemon-reload failed: exit status 1".
QString failure_text(const QString& what, const CommandResult& result) {
    QString why = result.err.trimmed();
    if (why.isEmpty()) why = result.out.trimmed();
    if (why.isEmpty()) {
        why = result.exit_code < 0 ? QStringLiteral("it could not be run")
                                   : QStringLiteral("exit status %1").arg(result.exit_code);
    }
    return QStringLiteral("%1 failed: %2").arg(what, why);
}

// Writes only when the text differs, so an unchanged unit keeps its file.
QString write_unit(const QString& path, const QString& text) {
    // Returns empty both when the file is written and when it already holds these bytes, else the
    // StorageError text. A file that cannot be opened for reading is simply written.
    const QByteArray bytes = text.toUtf8();
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes) return {};
    try {
        write_file_atomic(path, bytes);
    } catch (const StorageError& e) {
        return QString::fromStdString(e.what());
    }
    return {};
}

}  // namespace

// Exact and case-sensitive: "Daily" or " daily" give nullopt.
std::optional<CheckSchedule> schedule_from_text(const QString& text) {
    if (text == QLatin1String("off")) return CheckSchedule::off;
    if (text == QLatin1String("daily")) return CheckSchedule::daily;
    if (text == QLatin1String("weekly")) return CheckSchedule::weekly;
    return std::nullopt;
}

// Off, and any value outside the enum, fall through to "off".
QString schedule_text(CheckSchedule schedule) {
    switch (schedule) {
        case CheckSchedule::daily:
            return QStringLiteral("daily");
        case CheckSchedule::weekly:
            return QStringLiteral("weekly");
        case CheckSchedule::off:
            break;
    }
    return QStringLiteral("off");
}

// The same timeout applies separately to starting and to finishing, so one call can last about
// twice the timeout plus the one second granted after a kill. The int cast bounds the timeout to
// what QProcess accepts.
CommandRunner process_runner(std::chrono::milliseconds timeout) {
    return [timeout](const QString& program, const QStringList& args) {
        CommandResult result;
        QProcess process;
        process.setProgram(program);
        process.setArguments(args);
        process.start();
        const int ms = static_cast<int>(timeout.count());
        // On failure to start, err holds Qt's reason and exit_code stays -1.
        if (!process.waitForStarted(ms)) {
            result.err = process.errorString();
            return result;
        }
        // The child sees end of input at once, so a program that reads standard input does not
        // wait on it.
        process.closeWriteChannel();
        // On a timeout the process is killed and given one more second, so its standard output is
        // still kept; standard error is replaced by the timeout text.
        if (!process.waitForFinished(ms)) {
            process.kill();
            process.waitForFinished(1000);
            result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
            result.err = QStringLiteral("%1 did not finish within %2 ms").arg(program).arg(ms);
            return result;
        }
        result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        result.err = QString::fromLocal8Bit(process.readAllStandardError());
        // A crash keeps both outputs but leaves exit_code at -1.
        if (process.exitStatus() == QProcess::NormalExit) result.exit_code = process.exitCode();
        return result;
    };
}

QString systemd_escape_path(const QString& path) {
    // The tool drops empty and "." components and refuses "..".
    QStringList parts;
    // Example: "/home/a b/.data" splits into "home", "a b", ".data", joins as "home/a b/.data" and
    // escapes to "home-a\x20b-.data".
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) return {};
        parts << part;
    }
    // The root folder, or a path made only of slashes and ".", gives "-".
    if (parts.isEmpty()) return QStringLiteral("-");
    const QByteArray bytes = parts.join(u'/').toUtf8();
    QString escaped;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == ':' || c == '_' || c == '.';
        if (c == '/') {
            escaped += u'-';
        } else if (plain && !(i == 0 && c == '.')) {  // no unit name starts with a dot
            escaped += QLatin1Char(c);
        } else {
            // Works on UTF-8 bytes, so "é" becomes "\xc3\xa9"; the unsigned cast keeps a high byte
            // from formatting as a negative number.
            escaped +=
                QStringLiteral("\\x%1").arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0'));
        }
    }
    return escaped;
}

QString user_unit_dir() {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An empty or relative XDG_CONFIG_HOME is ignored.
    const QString base = QDir::isAbsolutePath(config) ? config : QDir::homePath() + "/.config";
    return QDir::cleanPath(base + "/systemd/user");
}

QString unit_data_dir(const QString& data_dir) {
    // A relative folder is resolved against the current directory, and cleanPath drops "." parts
    // and trailing slashes, so one folder written in different ways gets one unit name.
    return QDir::cleanPath(QFileInfo(data_dir).absoluteFilePath());
}

QString check_timer_name(const QString& data_dir) {
    // unit_data_dir is applied here too, so passing an already cleaned folder, as _turn_on does,
    // gives the same name.
    return UNIT_PREFIX + systemd_escape_path(unit_data_dir(data_dir)) + ".timer";
}

QString check_service_name(const QString& data_dir) {
    return UNIT_PREFIX + systemd_escape_path(unit_data_dir(data_dir)) + ".service";
}

// Checks in this order and reports the first problem: absolute path, forbidden characters,
// existing executable regular file. An empty path fails the first check.
QString program_path_problem(const QString& program_path) {
    if (!QDir::isAbsolutePath(program_path)) {
        return QStringLiteral("The program's path %1 is not absolute.").arg(program_path);
    }
    // systemd refuses such executable paths even when quoted.
    for (const QChar c : program_path) {
        if (c == u'"' || c == u'\'' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return QStringLiteral(
                       "systemd cannot start a program whose path holds quotes, backslashes or "
                       "control characters: %1")
                .arg(program_path);
        }
    }
    const QFileInfo info(program_path);
    if (!info.isFile() || !info.isExecutable()) {
        return QStringLiteral("The program %1 is not an executable file.").arg(program_path);
    }
    return {};
}

QString service_unit_text(const QString& program_path) {
    // "%f" is the instance unescaped as a path, leading slash included ("%I"
    // drops it). The ":" prefix keeps a "$" in either path from being read as
    // a variable; "%" in the program's path is doubled so it is no specifier.
    // Type=exec: systemd refuses RestartForceExitStatus= on a oneshot service.
    QString program = program_path;
    // Example: "/opt/a%b/app" is written as "/opt/a%%b/app".
    program.replace(u'%', QStringLiteral("%%"));
    // SuccessExitStatus=3 counts exit status 3 as success; RestartForceExitStatus=75 with
    // RestartSec=15min starts the check again 15 minutes after it exits with 75.
    return QStringLiteral(
               "[Unit]\n"
               "Description=Quorvik Link Builder: link check of %f\n"
               "\n"
               "[Service]\n"
               "Type=exec\n"
               "ExecStart=:\"%1\" --check --notify --scheduled --data-dir \"%f\"\n"
               "Nice=10\n"
               "SuccessExitStatus=3\n"
               "RestartForceExitStatus=75\n"
               "RestartSec=15min\n")
        .arg(program);
}

QString timer_unit_text(CheckSchedule schedule, const QString& data_dir) {
    // The schedule text itself is the OnCalendar expression. Persistent=true runs an elapse missed
    // while the manager was down as soon as it starts again, and Unit= names this folder's
    // instance of the template service.
    return QStringLiteral(
               "[Unit]\n"
               "Description=Quorvik Link Builder: %1 link check of %f\n"
               "\n"
               "[Timer]\n"
               "OnCalendar=%1\n"
               "Persistent=true\n"
               "RandomizedDelaySec=30min\n"
               "Unit=%2\n"
               "\n"
               "[Install]\n"
               "WantedBy=timers.target\n")
        .arg(schedule_text(schedule), check_service_name(data_dir));
}

CheckScheduler::CheckScheduler(QString unit_dir, QString program_path, CommandRunner runner)
    : m_unit_dir(std::move(unit_dir)),
      m_program_path(std::move(program_path)),
      m_runner(std::move(runner)) {}

CommandResult CheckScheduler::_systemctl(const QStringList& args) {
    // "--user" goes first on every call, so no call reaches the system manager.
    return m_runner(QStringLiteral("systemctl"), QStringList{QStringLiteral("--user")} + args);
}

bool CheckScheduler::user_manager_available() {
    // Exit 0 only when a user manager replies; a runner failure leaves -1 and reads as
    // unavailable.
    return _systemctl({QStringLiteral("show-environment")}).exit_code == 0;
}

ScheduleOutcome CheckScheduler::apply(CheckSchedule schedule, const QString& data_dir) {
    // Probed for off as well: turning off without a manager still deletes the files but skips
    // systemctl and reports no_user_manager.
    const bool manager = user_manager_available();
    if (schedule == CheckSchedule::off) return _turn_off(data_dir, manager);
    if (!manager) return {false, true, QString::fromUtf8(NO_USER_MANAGER_TEXT)};
    return _turn_on(schedule, data_dir);
}

// Order: program path, unit folder, old timer text, template, timer, daemon-reload, enable --now,
// then a restart when the calendar changed. Each step runs only when all before it succeeded.
ScheduleOutcome CheckScheduler::_turn_on(CheckSchedule schedule, const QString& data_dir) {
    const QString problem = program_path_problem(m_program_path);
    if (!problem.isEmpty()) return {false, false, problem};
    const QString dir = unit_data_dir(data_dir);
    const QString timer = check_timer_name(dir);
    const QString timer_path = m_unit_dir + "/" + timer;
    if (!QDir().mkpath(m_unit_dir)) {
        return {false, false, QStringLiteral("Could not create the folder %1.").arg(m_unit_dir)};
    }
    QFile old_file(timer_path);
    // Tells a new timer, which is removed again on failure, from an existing one, which keeps its
    // new text.
    const bool existed = old_file.open(QIODevice::ReadOnly);
    const QByteArray old_text = existed ? old_file.readAll() : QByteArray();
    old_file.close();
    const QString new_text = timer_unit_text(schedule, dir);

    // Rewritten on every turn-on, so a moved program path reaches the timers of all folders;
    // write_unit leaves it untouched when the text is unchanged.
    QString error =
        write_unit(m_unit_dir + "/" + CHECK_SERVICE_TEMPLATE, service_unit_text(m_program_path));
    if (error.isEmpty()) error = write_unit(timer_path, new_text);
    if (error.isEmpty()) {
        const CommandResult reload = _systemctl({QStringLiteral("daemon-reload")});
        if (reload.exit_code != 0) error = failure_text("systemctl --user daemon-reload", reload);
    }
    if (error.isEmpty()) {
        const CommandResult enable =
            _systemctl({QStringLiteral("enable"), QStringLiteral("--now"), timer});
        if (enable.exit_code != 0) {
            error = failure_text("systemctl --user enable --now " + timer, enable);
        }
    }
    // An active timer keeps the time it computed from its old calendar.
    if (error.isEmpty() && existed && old_text != new_text.toUtf8()) {
        const CommandResult restart = _systemctl({QStringLiteral("restart"), timer});
        if (restart.exit_code != 0)
            error = failure_text("systemctl --user restart " + timer, restart);
    }
    // An existing timer stays with its new text on failure; for a new one, _remove_files may also
    // remove the template when no other timer remains.
    if (!error.isEmpty()) {
        // A timer made by this call goes again, so the files say what runs.
        if (!existed) {
            _remove_files(timer);
            _systemctl({QStringLiteral("daemon-reload")});
        }
        return {false, false, error};
    }
    return {true, false,
            QStringLiteral("The links in %1 are checked %2 by the timer %3 "
                           "(systemctl --user list-timers shows it).")
                .arg(dir, schedule_text(schedule), timer)};
}

ScheduleOutcome CheckScheduler::_turn_off(const QString& data_dir, bool manager) {
    const QString dir = unit_data_dir(data_dir);
    const QString timer = check_timer_name(dir);
    // Without a timer file there is nothing to disable, but _remove_files still clears a stale
    // enablement link and a template left with no timers.
    if (!QFileInfo::exists(m_unit_dir + "/" + timer)) {
        _remove_files(timer);  // a template left alone goes too
        return {true, !manager,
                QStringLiteral("Automatic checks were already off for %1.").arg(dir)};
    }
    // Without a manager the files are still deleted, so the enablement link no longer starts this
    // timer.
    if (manager) {
        const CommandResult disable =
            _systemctl({QStringLiteral("disable"), QStringLiteral("--now"), timer});
        if (disable.exit_code != 0) {
            // Returns before removing anything, so the files still match what systemd has enabled.
            return {false, false, failure_text("systemctl --user disable --now " + timer, disable)};
        }
        // Also ends a retry that waits for the network, or a check under way.
        _systemctl({QStringLiteral("stop"), QStringLiteral("--no-block"), check_service_name(dir)});
    }
    _remove_files(timer);
    // The reload makes the manager forget the deleted units.
    if (manager) _systemctl({QStringLiteral("daemon-reload")});
    return {true, !manager,
            QStringLiteral("Automatic checks are off for %1; the timer %2 is removed.")
                .arg(dir, timer)};
}

void CheckScheduler::_remove_files(const QString& timer) {
    QFile::remove(m_unit_dir + "/" + timer);
    // This is where enable links a unit with WantedBy=timers.target. Removing a file that is
    // absent only returns false.
    QFile::remove(m_unit_dir + "/timers.target.wants/" + timer);
    const QStringList left =
        QDir(m_unit_dir).entryList({QString(UNIT_PREFIX) + "*.timer"}, QDir::Files);
    if (left.isEmpty()) QFile::remove(m_unit_dir + "/" + CHECK_SERVICE_TEMPLATE);
}

// Reads only the file, not systemd, so a timer that was never enabled still counts. Only the first
// OnCalendar= line decides; mid(11) skips the eleven characters of "OnCalendar=", and any value
// other than daily or weekly gives nullopt.
std::optional<CheckSchedule> CheckScheduler::installed(const QString& data_dir) const {
    QFile file(m_unit_dir + "/" + check_timer_name(data_dir));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.startsWith("OnCalendar=")) continue;
        const auto schedule = schedule_from_text(QString::fromUtf8(trimmed.mid(11)).trimmed());
        if (schedule && *schedule != CheckSchedule::off) return schedule;
        return std::nullopt;
    }
    return std::nullopt;
}

bool catch_up_due(CheckSchedule schedule, std::optional<QDateTime> last_complete_pass,
                  const QDateTime& now) {
    if (schedule == CheckSchedule::off) return false;
    // An invalid date counts as no pass at all.
    if (!last_complete_pass || !last_complete_pass->isValid()) return true;
    // Example: weekly with the last pass on Monday 09:00 is due again from the next Monday 09:00
    // exactly, since equality counts.
    return last_complete_pass->addDays(interval_days(schedule)) <= now;
}

std::optional<QDateTime> next_check(CheckSchedule schedule,
                                    std::optional<QDateTime> last_complete_pass,
                                    const QDateTime& now) {
    if (schedule == CheckSchedule::off) return std::nullopt;
    if (!last_complete_pass || !last_complete_pass->isValid()) return now;
    // An overdue check comes out as now: daily, last pass yesterday 08:00, now 10:00, gives now.
    return std::max(last_complete_pass->addDays(interval_days(schedule)), now);
}

std::optional<QDateTime> next_timer_run(CheckSchedule schedule, const QDateTime& now) {
    if (schedule == CheckSchedule::off) return std::nullopt;
    const QDateTime local = now.toLocalTime();
    const QDate today = local.date();
    // systemd's "weekly" is Monday at midnight.
    const int ahead = schedule == CheckSchedule::daily ? 1 : (8 - today.dayOfWeek()) % 7;
    QDateTime next(today.addDays(ahead), QTime(0, 0));
    // Only a Monday reaches this, with ahead 0: today's midnight has passed, so Monday 10:00 moves
    // on to the next Monday's midnight.
    if (next <= local) next = next.addDays(interval_days(schedule));
    return next;
}

}  // namespace quorvik
