// The generated units read by systemd's own tools, where they can run here:
// `systemd-analyze verify`, and the command line systemd's test mode builds
// from them for folders with awkward names. Also the real process runner.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "monitor/check_schedule.h"
#include "support/qt_printers.h"

namespace quorvik {
namespace {

using namespace std::chrono_literals;

// Lets the scheduler write units without reaching any real user manager.
CommandRunner always_ok() {
    return [](const QString&, const QStringList&) { return CommandResult{0, {}, {}}; };
}

// exit_code stays -1 when the tool timed out or did not exit normally.
struct ToolRun {
    int exit_code = -1;
    QString output;  // standard output and error together
};

// The channels are merged so the failure text shows the tool's warnings in order. On a timeout the
// process is killed and reaped, and Qt's error string is returned in place of output.
ToolRun run(const QString& program, const QStringList& args, const QProcessEnvironment& env,
            int timeout_ms = 60000) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    ToolRun result;
    if (!process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished();
        result.output = process.errorString();
        return result;
    }
    result.output = QString::fromUtf8(process.readAll());
    if (process.exitStatus() == QProcess::NormalExit) result.exit_code = process.exitCode();
    return result;
}

// A folder the systemd tools may read as any user, with its own runtime folder.
class SystemdToolsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.isValid());
        QFile::setPermissions(m_tmp.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                                QFileDevice::ExeGroup);
        ASSERT_TRUE(QDir().mkpath(units()));
        ASSERT_TRUE(QDir().mkpath(runtime()));
        // loaded_command may hand this folder to another user when running as root.
        QFile::setPermissions(
            runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QString units() const { return m_tmp.path() + "/units"; }
    QString runtime() const { return m_tmp.path() + "/runtime"; }
    QProcessEnvironment env() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime());
        // No colour codes, so the output can be compared as plain text.
        env.insert("SYSTEMD_LOG_COLOR", "0");
        return env;
    }

    QTemporaryDir m_tmp{QDir::tempPath() + "/quorvik-units-XXXXXX"};
};

TEST_F(SystemdToolsTest, SystemdAnalyzeVerifyAcceptsTheUnits) {
    const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
    if (analyze.isEmpty()) GTEST_SKIP() << "systemd-analyze is not installed (package systemd)";
    // Whether the tool runs at all here, on a unit that is surely right.
    const QString probe = units() + "/quorvik-probe.service";
    QFile file(probe);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Service]\nType=exec\nExecStart=" +
               QCoreApplication::applicationFilePath().toUtf8() + "\n");
    file.close();
    const ToolRun works = run(analyze, {"verify", "--user", probe}, env());
    if (works.exit_code != 0) {
        GTEST_SKIP() << "systemd-analyze verify cannot run here: " << works.output.toStdString();
    }
    QFile::remove(probe);

    CheckScheduler scheduler(units(), QCoreApplication::applicationFilePath(), always_ok());
    // Space, non-ASCII letters and a dash, to exercise the escaping in the unit names.
    const QString folder = "/home/user/Brand ünï/data-1";
    const QStringList verify = {"verify", "--user", units() + "/" + check_timer_name(folder),
                                units() + "/" + check_service_name(folder)};
    for (const CheckSchedule s : {CheckSchedule::daily, CheckSchedule::weekly}) {
        ASSERT_TRUE(scheduler.apply(s, folder).ok);
        const ToolRun verified = run(analyze, verify, env());
        EXPECT_EQ(verified.exit_code, 0) << verified.output.toStdString();
        // Verify must print nothing, so warnings fail the test as well as errors.
        EXPECT_EQ(verified.output.trimmed(), "") << schedule_text(s).toStdString();
    }

    // The check above catches a refused unit: systemd will not restart a
    // oneshot service by exit status, the reason the service is Type=exec.
    const QString service = units() + "/" + CHECK_SERVICE_TEMPLATE;
    const QString text = service_unit_text(QCoreApplication::applicationFilePath());
    QFile oneshot(service);
    ASSERT_TRUE(oneshot.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // With the type switched to oneshot, verify must fail and name RestartForceExitStatus. This
    // shows the check above would catch a refused unit.
    oneshot.write(QString(text).replace("Type=exec", "Type=oneshot").toUtf8());
    oneshot.close();
    const ToolRun refused = run(analyze, verify, env());
    EXPECT_NE(refused.exit_code, 0);
    EXPECT_TRUE(refused.output.contains("RestartForceExitStatus")) << refused.output.toStdString();
}

// One argument list of systemd's "Command Line:" dump, unquoted.
QStringList parse_command_line(const QString& line) {
    const QByteArray text = line.toUtf8();
    QStringList words;
    QByteArray word;
    bool in_word = false;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            quoted = !quoted;
            in_word = true;
        } else if (c == '\\' && i + 1 < text.size()) {
            const char e = text[++i];
            if (e == 'n') {
                word += '\n';
            } else if (e == 't') {
                word += '\t';
            } else if (e == 'x' && i + 2 < text.size()) {
                word += static_cast<char>(text.mid(i + 1, 2).toInt(nullptr, 16));
                i += 2;
            } else {
                word += e;
            }
            in_word = true;
        } else if (c == ' ' && !quoted) {
            if (in_word) words << QString::fromUtf8(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words << QString::fromUtf8(word);
    return words;
}

// What the service of a folder would run, as systemd's test mode loads the
// units (it refuses root, so it runs as nobody then); nullopt when it cannot.
std::optional<QStringList> loaded_command(const QString& units, const QString& runtime,
                                          const QString& service, QString* why) {
    // Only this fixed path is tried; without it the caller skips.
    const QString systemd = "/lib/systemd/systemd";
    if (!QFileInfo(systemd).isExecutable()) {
        *why = "no " + systemd;
        return std::nullopt;
    }
    QStringList command = {systemd, "--user", "--test", "--no-pager", "--unit=" + service};
    // As root the command runs through setpriv with no extra groups, and the runtime folder is
    // handed over as the failure message says, so the switched process can use it.
    if (geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable("setpriv");
        if (setpriv.isEmpty()) {
            *why = "running as root without setpriv";
            return std::nullopt;
        }
        command =
            QStringList{setpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups"} + command;
        if (::chown(QFile::encodeName(runtime).constData(), 65534, 65534) != 0) {
            *why = "could not hand the runtime folder to nobody";
            return std::nullopt;
        }
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime);
    // HOME also points at the private runtime folder.
    env.insert("HOME", runtime);
    // The trailing colon keeps the standard folders, which hold basic.target.
    env.insert("SYSTEMD_UNIT_PATH", units + ":");
    // takeFirst splits the program off the front of the list; the rest are its arguments.
    const ToolRun dump = run(command.takeFirst(), command, env);
    const QStringList lines = dump.output.split('\n');
    // The unit's section starts at its "\t-> Unit name:" line and runs to the next such header.
    // Inside it, text after "Command Line: " (14 characters) is parsed.
    const qsizetype start = lines.indexOf("\t-> Unit " + service + ":");
    if (dump.exit_code != 0 || start < 0) {
        *why = "systemd --user --test gave no dump: " + dump.output.left(400);
        return std::nullopt;
    }
    for (qsizetype i = start + 1; i < lines.size() && !lines[i].startsWith("\t-> Unit "); ++i) {
        const QString line = lines[i].trimmed();
        if (line.startsWith("Command Line: ")) return parse_command_line(line.mid(14));
    }
    *why = "the dump of " + service + " has no command line";
    return std::nullopt;
}

TEST_F(SystemdToolsTest, SystemdRunsTheProgramOnTheFolderAsGiven) {
    const QString program = QCoreApplication::applicationFilePath();
    CheckScheduler scheduler(units(), program, always_ok());
    // Folders with "%", "$", a quote, a backslash, spaces and the root itself. The loaded argument
    // list must carry each one back exactly, with no specifier or variable expansion.
    const QString folders[] = {
        "/home/user/My Brand/data",
        "/tmp/ünï ćode/.dot-dash-",
        "/srv/50%/$HOME/x",
        "/srv/a\"b\\c d",
        "/",
    };
    for (const QString& folder : folders) {
        ASSERT_TRUE(scheduler.apply(CheckSchedule::daily, folder).ok) << folder.toStdString();
        QString why;
        const auto command = loaded_command(units(), runtime(), check_service_name(folder), &why);
        // Skips at the first folder if test mode is unavailable.
        if (!command) GTEST_SKIP() << "systemd's test mode cannot run here: " << why.toStdString();
        EXPECT_EQ(*command, QStringList({program, "--check", "--notify", "--scheduled",
                                         "--data-dir", folder}));
    }
}

// Output and error come back separately, and the exit code is kept. Arguments go to the program
// without a shell. A program that cannot start gives -1 and a non-empty error.
TEST(ProcessRunner, ReportsOutputExitStatusAndFailureToStart) {
    const CommandRunner runner = process_runner();
    const CommandResult done = runner("/bin/sh", {"-c", "echo out; echo err >&2; exit 7"});
    EXPECT_EQ(done.exit_code, 7);
    EXPECT_EQ(done.out, "out\n");
    EXPECT_EQ(done.err, "err\n");
    // No shell: the argument arrives as it is.
    EXPECT_EQ(runner("/bin/echo", {"a b; $HOME"}).out, "a b; $HOME\n");
    const CommandResult missing = runner("/nonexistent/systemctl", {"--user"});
    EXPECT_EQ(missing.exit_code, -1);
    EXPECT_FALSE(missing.err.isEmpty());
}

// A 300 ms limit stops a 30 s sleep: exit -1, an error saying it did not finish, and well under 3
// s in all.
TEST(ProcessRunner, StopsAProgramThatDoesNotFinishInTime) {
    QElapsedTimer clock;
    clock.start();
    const CommandResult hung = process_runner(300ms)("/bin/sleep", {"30"});
    EXPECT_EQ(hung.exit_code, -1);
    EXPECT_TRUE(hung.err.contains("did not finish")) << hung.err.toStdString();
    EXPECT_LT(clock.elapsed(), 3000);
}

}  // namespace
}  // namespace quorvik
