// The schedule's pure parts and the scheduler against a recording systemctl:
// unit texts, the folder's instance name, the calls made and the files left.
#include "monitor/check_schedule.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "support/qt_printers.h"

namespace quorvik {
namespace {

// The folder used by most scheduler tests; its space and its "My Brands" part check how the
// instance name escapes a real home folder.
const QString BRAND_DIR = "/home/user/My Brands/Plumbing data";
// The timer of BRAND_DIR, as the table below checks the escaping: the leading slash is dropped,
// each "/" becomes "-", and each space becomes \x20. The raw string keeps the backslashes literal.
const QString BRAND_TIMER =
    R"(quorvik-link-builder-check@home-user-My\x20Brands-Plumbing\x20data.timer)";
// The service instance of the same folder. It has the same name as the timer apart from the
// suffix, which is how the timer's Unit= line ties the two together.
const QString BRAND_SERVICE =
    R"(quorvik-link-builder-check@home-user-My\x20Brands-Plumbing\x20data.service)";

// Reads a unit file as UTF-8. A file that cannot be opened gives an empty string, so a missing
// unit fails the comparison instead of aborting the test.
QString read_text(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Parsing accepts only the exact words that schedule_text prints: case, surrounding spaces, the
// empty string and unknown words all give nullopt.
TEST(CheckScheduleText, RoundTripsTheThreeValuesOnly) {
    for (const CheckSchedule s :
         {CheckSchedule::off, CheckSchedule::daily, CheckSchedule::weekly}) {
        // Each value survives printing and parsing back, so the word stored or shown for a
        // schedule always maps to the same value.
        EXPECT_EQ(schedule_from_text(schedule_text(s)), s);
    }
    EXPECT_EQ(schedule_text(CheckSchedule::weekly), "weekly");
    for (const char* wrong : {"", "Daily", "monthly", " daily", "1"}) {
        EXPECT_FALSE(schedule_from_text(wrong).has_value()) << wrong;
    }
}

// Each path as `systemd-escape --path` prints it (checked against the tool
// itself where it is installed); empty where the tool refuses the path.
TEST(SystemdEscapePath, MatchesTheToolOverATable) {
    // The rules the table pins down: a trailing slash, repeated slashes and "." parts are dropped.
    // "/", "//" and "" all become "-". A dot leading a name and any "-" inside a name are escaped,
    // because "-" is the separator. ":", "_" and "." inside a name stay as they are. Any ".." part
    // makes the path refused, shown as an empty result.
    const struct {
        QString path;
        QString escaped;
    } cases[] = {
        {"/", "-"},
        {"//", "-"},
        {"", "-"},
        {"/home/user/data", "home-user-data"},
        {"/home/user/My Brand/data", R"(home-user-My\x20Brand-data)"},
        {"/home/user/data/", "home-user-data"},
        {"/a//b/./c", "a-b-c"},
        {"/.hidden/data", R"(\x2ehidden-data)"},
        {"/home/.config/x", "home-.config-x"},
        {"/srv/brand-one/-x-", R"(srv-brand\x2done-\x2dx\x2d)"},
        {"/tmp/ünï ćode", R"(tmp-\xc3\xbcn\xc3\xaf\x20\xc4\x87ode)"},
        {"/a:b_c.d/x~y+z@w", R"(a:b_c.d-x\x7ey\x2bz\x40w)"},
        {"/back\\slash/50%/$HOME/\"q\"", R"(back\x5cslash-50\x25-\x24HOME-\x22q\x22)"},
        {"/new\nline", R"(new\x0aline)"},
        {"/...", R"(\x2e..)"},
        {"/a/../b", ""},
    };
    // When systemd-escape is on PATH, every row is also run through the real tool, so the table
    // cannot drift from what systemd itself computes.
    const QString tool = QStandardPaths::findExecutable("systemd-escape");
    for (const auto& c : cases) {
        // The streamed path names the failing row, since one loop checks every case.
        EXPECT_EQ(systemd_escape_path(c.path), c.escaped) << c.path.toStdString();
        if (tool.isEmpty()) continue;
        QProcess process;
        // "--" ends the options, so the path is always read as an argument.
        process.start(tool, {"--path", "--", c.path});
        // A 5 second ceiling keeps a hung tool from stalling the suite; the ASSERT stops this test
        // on a timeout.
        ASSERT_TRUE(process.waitForFinished(5000));
        // trimmed() drops the newline the tool prints after the name.
        const QString printed = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        // A nonzero exit from the tool counts as the empty string, which matches the rows where
        // systemd_escape_path refuses the path.
        EXPECT_EQ(process.exitCode() == 0 ? printed : QString(), c.escaped)
            << "systemd-escape --path " << c.path.toStdString();
    }
    // The skip comes after the loop, so without the tool the table is still checked against
    // systemd_escape_path before the test is marked skipped.
    if (tool.isEmpty()) GTEST_SKIP() << "systemd-escape is not installed: checked the table only";
}

// user_unit_dir reads the environment, so the test saves XDG_CONFIG_HOME first and restores it, or
// unsets it, at the end so later tests see the original value.
TEST(UserUnitDir, FollowsXdgConfigHomeWhenItIsAbsolute) {
    const QByteArray saved_config = qgetenv("XDG_CONFIG_HOME");
    // qgetenv cannot tell an unset variable from an empty one, so whether it was set is recorded
    // separately for the restore.
    const bool had_config = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const struct {
        const char* config;  // nullptr: unset
        QString expected;
    } cases[] = {
        {"/tmp/cfg", "/tmp/cfg/systemd/user"},
        {"/tmp/cfg/", "/tmp/cfg/systemd/user"},
        {"relative/cfg", QDir::homePath() + "/.config/systemd/user"},
        {"", QDir::homePath() + "/.config/systemd/user"},
        {nullptr, QDir::homePath() + "/.config/systemd/user"},
    };
    // XDG_CONFIG_HOME is used only when it is absolute, and a trailing slash is not doubled.
    // Relative, empty and unset values all fall back to ~/.config/systemd/user.
    for (const auto& c : cases) {
        if (c.config) {
            qputenv("XDG_CONFIG_HOME", c.config);
        } else {
            qunsetenv("XDG_CONFIG_HOME");
        }
        EXPECT_EQ(user_unit_dir(), c.expected) << (c.config ? c.config : "(unset)");
    }
    if (had_config) {
        qputenv("XDG_CONFIG_HOME", saved_config);
    } else {
        qunsetenv("XDG_CONFIG_HOME");
    }
}

// Under systemd, %f expands to the unescaped instance with a leading "/", so the service gets the
// folder back from its instance name. The ":" after ExecStart= turns off environment variable
// expansion in the command. Exit status 3 counts as success. Exit 75 forces a restart 15 minutes
// later.
TEST(CheckUnits, ServiceRunsTheProgramOnTheUnescapedFolder) {
    EXPECT_EQ(service_unit_text("/opt/Quorvik Link/bin/quorvik-link-builder"),
              "[Unit]\n"
              "Description=Quorvik Link Builder: link check of %f\n"
              "\n"
              "[Service]\n"
              "Type=exec\n"
              "ExecStart=:\"/opt/Quorvik Link/bin/quorvik-link-builder\" --check --notify "
              "--scheduled --data-dir \"%f\"\n"
              "Nice=10\n"
              "SuccessExitStatus=3\n"
              "RestartForceExitStatus=75\n"
              "RestartSec=15min\n");
    // A "%" in the program's path is no specifier.
    EXPECT_TRUE(service_unit_text("/opt/100%/prog").contains("ExecStart=:\"/opt/100%%/prog\" "));
}

// The same word fills both the description and OnCalendar=. Unit= names the folder's service
// instance explicitly, because the timer's own instance name is the folder.
TEST(CheckUnits, TimerTextForDailyAndWeekly) {
    for (const CheckSchedule s : {CheckSchedule::daily, CheckSchedule::weekly}) {
        const QString word = schedule_text(s);
        EXPECT_EQ(timer_unit_text(s, BRAND_DIR),
                  "[Unit]\n"
                  "Description=Quorvik Link Builder: " +
                      word +
                      " link check of %f\n"
                      "\n"
                      "[Timer]\n"
                      "OnCalendar=" +
                      word +
                      "\n"
                      "Persistent=true\n"
                      "RandomizedDelaySec=30min\n"
                      "Unit=" +
                      BRAND_SERVICE +
                      "\n"
                      "\n"
                      "[Install]\n"
                      "WantedBy=timers.target\n");
    }
    // The folder's name is normalised before escaping, so one folder never gets two timers.
    EXPECT_EQ(check_timer_name(BRAND_DIR), BRAND_TIMER);
    // A folder given with a trailing slash or relative names the same timer
    // as its clean absolute path.
    EXPECT_EQ(check_timer_name(BRAND_DIR + "/"), BRAND_TIMER);
    // A relative folder is resolved against the current directory before escaping.
    EXPECT_EQ(check_timer_name("rel/dir"), check_timer_name(QDir::currentPath() + "/rel/dir"));
}

// program_path_problem returns an empty string for the running test binary, which exists and is
// given as an absolute path. A bare name, a quote of either kind, a backslash, a newline, a
// missing file or a directory each yield a non-empty reason.
TEST(CheckUnits, ProgramPathsSystemdCannotStartAreNamed) {
    const QString self = QCoreApplication::applicationFilePath();
    EXPECT_EQ(program_path_problem(self), "");
    const QString bad[] = {"quorvik-link-builder", "/opt/q\"x/prog", "/opt/q'x/prog",
                           "/opt/q\\x/prog",       "/opt/q\nx/prog", "/nonexistent/prog",
                           QDir::tempPath()};
    for (const QString& path : bad) {
        EXPECT_FALSE(program_path_problem(path).isEmpty()) << path.toStdString();
    }
}

// systemctl as the scheduler sees it: each call recorded as one line, each
// answered by `answer` (exit 0 by default).
struct RecordingSystemctl {
    QStringList calls;
    // The answer can be replaced in the middle of a test; calls made after the change get the new
    // answer.
    std::function<CommandResult(const QStringList& args)> answer;

    // The runner captures this, so the recorder must outlive every scheduler that holds the
    // runner.
    CommandRunner runner() {
        return [this](const QString& program, const QStringList& args) {
            calls << (QStringList{program} + args).join(' ');
            // With no answer set, every call succeeds with empty output.
            return answer ? answer(args) : CommandResult{0, {}, {}};
        };
    }
};

// Exit 1 with the message systemctl gives when it cannot reach a user manager's bus.
CommandResult no_bus(const QStringList&) {
    return {1, {}, "Failed to connect to bus: No medium found"};
}

class SchedulerTest : public ::testing::Test {
  protected:
    // The unit folder lies inside the temporary dir and is not created by the fixture. Tests check
    // whether the scheduler creates it.
    QString units() const { return m_tmp.path() + "/config/systemd/user"; }
    QString unit_file(const QString& name) const { return units() + "/" + name; }
    QString program() const { return QCoreApplication::applicationFilePath(); }
    // Matches what the recorder logs, since the scheduler passes "--user" as the first argument.
    QString call(const QString& args) const { return "systemctl --user " + args; }
    // Only regular files, sorted by name, so a timers.target.wants folder does not show up and the
    // order is fixed.
    QStringList files() const { return QDir(units()).entryList(QDir::Files, QDir::Name); }

    // Members are built in declaration order: m_tmp and systemctl must exist before scheduler,
    // whose initialiser reads units() and takes systemctl's runner.
    QTemporaryDir m_tmp;
    RecordingSystemctl systemctl;
    CheckScheduler scheduler{units(), program(), systemctl.runner()};
};

TEST_F(SchedulerTest, DailyWritesBothUnitsAndEnablesTheTimer) {
    const ScheduleOutcome outcome = scheduler.apply(CheckSchedule::daily, BRAND_DIR);
    EXPECT_TRUE(outcome.ok) << outcome.message.toStdString();
    EXPECT_FALSE(outcome.no_user_manager);
    // The order matters: probe the manager, then reload so systemd reads the new files, then
    // enable and start the timer.
    EXPECT_EQ(systemctl.calls, QStringList({call("show-environment"), call("daemon-reload"),
                                            call("enable --now " + BRAND_TIMER)}));
    // One template service serves every folder, plus one timer per folder.
    EXPECT_EQ(files(), QStringList({CHECK_SERVICE_TEMPLATE, BRAND_TIMER}));
    EXPECT_EQ(read_text(unit_file(CHECK_SERVICE_TEMPLATE)), service_unit_text(program()));
    EXPECT_EQ(read_text(unit_file(BRAND_TIMER)), timer_unit_text(CheckSchedule::daily, BRAND_DIR));
    EXPECT_EQ(scheduler.installed(BRAND_DIR), CheckSchedule::daily);
    // The message names the folder, the interval and the timer, and mentions list-timers.
    for (const QString& part : {BRAND_DIR, QString("daily"), BRAND_TIMER, QString("list-timers")}) {
        EXPECT_TRUE(outcome.message.contains(part)) << outcome.message.toStdString();
    }
}

// Applying the same interval again repeats probe, reload and enable. A changed interval adds a
// restart of the timer after the enable.
TEST_F(SchedulerTest, ANewIntervalRestartsTheTimerAndTheSameOneDoesNot) {
    ASSERT_TRUE(scheduler.apply(CheckSchedule::daily, BRAND_DIR).ok);
    systemctl.calls.clear();
    ASSERT_TRUE(scheduler.apply(CheckSchedule::daily, BRAND_DIR).ok);
    EXPECT_EQ(systemctl.calls, QStringList({call("show-environment"), call("daemon-reload"),
                                            call("enable --now " + BRAND_TIMER)}));
    systemctl.calls.clear();
    ASSERT_TRUE(scheduler.apply(CheckSchedule::weekly, BRAND_DIR).ok);
    EXPECT_EQ(systemctl.calls,
              QStringList({call("show-environment"), call("daemon-reload"),
                           call("enable --now " + BRAND_TIMER), call("restart " + BRAND_TIMER)}));
    EXPECT_EQ(scheduler.installed(BRAND_DIR), CheckSchedule::weekly);
}

TEST_F(SchedulerTest, OffRemovesTheTimerAndTheTemplateGoesWithTheLastOne) {
    const QString other = "/srv/second brand";
    const QString other_timer = R"(quorvik-link-builder-check@srv-second\x20brand.timer)";
    ASSERT_TRUE(scheduler.apply(CheckSchedule::daily, BRAND_DIR).ok);
    ASSERT_TRUE(scheduler.apply(CheckSchedule::weekly, other).ok);
    // What `enable` leaves behind.
    ASSERT_TRUE(QDir().mkpath(units() + "/timers.target.wants"));
    ASSERT_TRUE(
        QFile::link(unit_file(BRAND_TIMER), units() + "/timers.target.wants/" + BRAND_TIMER));
    systemctl.calls.clear();

    ScheduleOutcome outcome = scheduler.apply(CheckSchedule::off, BRAND_DIR);
    EXPECT_TRUE(outcome.ok) << outcome.message.toStdString();
    // Disable and stop come before the reload. The service is stopped with --no-block, so a check
    // that is running does not hold up the call.
    EXPECT_EQ(systemctl.calls,
              QStringList({call("show-environment"), call("disable --now " + BRAND_TIMER),
                           call("stop --no-block " + BRAND_SERVICE), call("daemon-reload")}));
    // The template stays because the other folder's timer still uses it.
    EXPECT_EQ(files(), QStringList({CHECK_SERVICE_TEMPLATE, other_timer}));
    EXPECT_FALSE(QFileInfo(units() + "/timers.target.wants/" + BRAND_TIMER).isSymLink());
    EXPECT_EQ(scheduler.installed(BRAND_DIR), std::nullopt);
    EXPECT_EQ(scheduler.installed(other), CheckSchedule::weekly);

    // Removing the last timer takes the template away too, leaving no files.
    ASSERT_TRUE(scheduler.apply(CheckSchedule::off, other).ok);
    EXPECT_EQ(files(), QStringList());

    systemctl.calls.clear();
    // Turning off a folder that has no timer only probes the manager, and still reports success
    // with "already off".
    outcome = scheduler.apply(CheckSchedule::off, other);
    EXPECT_TRUE(outcome.ok);
    EXPECT_TRUE(outcome.message.contains("already off")) << outcome.message.toStdString();
    EXPECT_EQ(systemctl.calls, QStringList({call("show-environment")}));
}

TEST_F(SchedulerTest, WithoutAUserManagerNothingIsWritten) {
    // Two ways systemctl can be unusable: the bus refusal, and exit -1, which is what a runner
    // reports when the program could not be started.
    const std::function<CommandResult(const QStringList&)> answers[] = {
        no_bus,
        [](const QStringList&) {
            return CommandResult{-1, {}, "No such file or directory"};
        },
    };
    for (const auto& answer : answers) {
        systemctl.answer = answer;
        for (const CheckSchedule s : {CheckSchedule::daily, CheckSchedule::weekly}) {
            systemctl.calls.clear();
            // user_manager_available runs show-environment too, which is why each round records
            // that call twice: once here and once inside apply.
            EXPECT_FALSE(scheduler.user_manager_available());
            const ScheduleOutcome outcome = scheduler.apply(s, BRAND_DIR);
            EXPECT_FALSE(outcome.ok);
            EXPECT_TRUE(outcome.no_user_manager);
            EXPECT_EQ(outcome.message, NO_USER_MANAGER_TEXT);
            EXPECT_EQ(outcome.message,
                      "Automatic checks need a desktop session with systemd; the program checks "
                      "when it starts instead.");
            EXPECT_EQ(systemctl.calls,
                      QStringList({call("show-environment"), call("show-environment")}));
            // Nothing is written when the manager is missing, not even the unit folder.
            EXPECT_FALSE(QDir(units()).exists());
        }
    }
}

// Turning a schedule off still deletes the files without a manager: ok is true, but
// no_user_manager tells the caller that systemctl was not reached. Only the probe is called.
TEST_F(SchedulerTest, OffWithoutAUserManagerStillRemovesTheFiles) {
    ASSERT_TRUE(scheduler.apply(CheckSchedule::daily, BRAND_DIR).ok);
    systemctl.answer = no_bus;
    systemctl.calls.clear();
    const ScheduleOutcome outcome = scheduler.apply(CheckSchedule::off, BRAND_DIR);
    EXPECT_TRUE(outcome.ok);
    EXPECT_TRUE(outcome.no_user_manager);
    EXPECT_EQ(systemctl.calls, QStringList({call("show-environment")}));
    EXPECT_EQ(files(), QStringList());
}

TEST_F(SchedulerTest, AFailedStepLeavesNoNewTimerBehind) {
    // One failing step per round. args.value(1) is the verb, since args[0] is "--user". value()
    // gives an empty string when the list is shorter, so the probe still succeeds.
    for (const QString failing : {"daemon-reload", "enable"}) {
        systemctl.calls.clear();
        systemctl.answer = [failing](const QStringList& args) {
            if (args.value(1) == failing) return CommandResult{1, {}, "Access denied"};
            return CommandResult{0, {}, {}};
        };
        const ScheduleOutcome outcome = scheduler.apply(CheckSchedule::daily, BRAND_DIR);
        EXPECT_FALSE(outcome.ok);
        EXPECT_FALSE(outcome.no_user_manager);
        // The message starts with the failed command, e.g. "systemctl --user enable", and ends
        // with its error output.
        EXPECT_TRUE(outcome.message.startsWith(call(failing)));
        EXPECT_TRUE(outcome.message.endsWith("failed: Access denied"))
            << outcome.message.toStdString();
        // The units written for the attempt are removed again, whichever step failed.
        EXPECT_EQ(files(), QStringList()) << failing.toStdString();
        // Both rounds end with a reload. When enable fails, that means one more daemon-reload
        // after the files are removed, so systemd drops the unit it had loaded.
        EXPECT_EQ(systemctl.calls.last(), call("daemon-reload"));
        EXPECT_EQ(scheduler.installed(BRAND_DIR), std::nullopt);
    }
}

// The program path is checked after the probe but before anything is written. Here the quote in
// the path gives a message that mentions quotes, and the unit folder is never created.
TEST_F(SchedulerTest, AProgramPathSystemdCannotStartIsRefusedBeforeWriting) {
    CheckScheduler odd(units(), "/opt/odd\"name/prog", systemctl.runner());
    const ScheduleOutcome outcome = odd.apply(CheckSchedule::daily, BRAND_DIR);
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.message.contains("quotes")) << outcome.message.toStdString();
    EXPECT_EQ(systemctl.calls, QStringList({call("show-environment")}));
    EXPECT_FALSE(QDir(units()).exists());
}

// ISO text without an offset is read as local time, which the timer tests rely on.
QDateTime at(const char* text) {
    return QDateTime::fromString(text, Qt::ISODate);
}

// A check is due once the last complete pass is at least one interval old, or when no pass exists.
// next_check is then now. Otherwise it is last plus the interval. Off is never due and has no next
// check. Example: daily with a pass at 15:01 the day before is one minute short of due, so next is
// today at 15:01.
TEST(CatchUp, DueOnceTheLastCompletePassIsAnIntervalOld) {
    const QDateTime now = at("2026-12-16T15:00:00");
    const struct {
        CheckSchedule schedule;
        std::optional<QDateTime> last;
        bool due;
        std::optional<QDateTime> next;
    } cases[] = {
        {CheckSchedule::off, std::nullopt, false, std::nullopt},
        {CheckSchedule::off, at("2026-01-01T00:00:00"), false, std::nullopt},
        {CheckSchedule::daily, std::nullopt, true, now},
        {CheckSchedule::weekly, std::nullopt, true, now},
        {CheckSchedule::daily, at("2026-12-15T15:01:00"), false, at("2026-12-16T15:01:00")},
        {CheckSchedule::daily, at("2026-12-15T15:00:00"), true, now},
        {CheckSchedule::daily, at("2026-12-13T09:00:00"), true, now},
        {CheckSchedule::weekly, at("2026-12-15T15:00:00"), false, at("2026-12-22T15:00:00")},
        {CheckSchedule::weekly, at("2026-12-09T15:01:00"), false, at("2026-12-16T15:01:00")},
        {CheckSchedule::weekly, at("2026-12-09T15:00:00"), true, now},
        // A pass stamped ahead of the clock waits for its interval.
        {CheckSchedule::daily, at("2026-12-16T16:00:00"), false, at("2026-12-17T16:00:00")},
    };
    for (const auto& c : cases) {
        const std::string row = schedule_text(c.schedule).toStdString() + " after " +
                                (c.last ? c.last->toString(Qt::ISODate).toStdString() : "never");
        EXPECT_EQ(catch_up_due(c.schedule, c.last, now), c.due) << row;
        EXPECT_EQ(next_check(c.schedule, c.last, now), c.next) << row;
    }
}

// The timer elapses strictly after now: at local midnight for daily, and at midnight starting
// Monday for weekly, as systemd's own calendar words mean. A time exactly at midnight moves to the
// next period, and year ends roll over.
TEST(CatchUp, TheTimerElapsesAtLocalMidnightAndOnMondays) {
    const struct {
        const char* now;  // local time; 2026-12-16 is a Wednesday
        CheckSchedule schedule;
        const char* next;
    } cases[] = {
        {"2026-12-16T15:00:00", CheckSchedule::daily, "2026-12-17T00:00:00"},
        {"2026-12-16T15:00:00", CheckSchedule::weekly, "2026-12-21T00:00:00"},
        {"2026-12-20T23:59:00", CheckSchedule::weekly, "2026-12-21T00:00:00"},
        {"2026-12-21T00:00:00", CheckSchedule::daily, "2026-12-22T00:00:00"},
        {"2026-12-21T00:00:00", CheckSchedule::weekly, "2026-12-28T00:00:00"},
        {"2026-12-31T23:30:00", CheckSchedule::daily, "2027-01-01T00:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(next_timer_run(c.schedule, at(c.now)), at(c.next))
            << c.now << " " << schedule_text(c.schedule).toStdString();
    }
    // Off has no timer run.
    EXPECT_EQ(next_timer_run(CheckSchedule::off, at("2026-12-16T15:00:00")), std::nullopt);
}

}  // namespace
}  // namespace quorvik
