#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTextStream>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/main_application.h"
#include "app/shell/signal_bridge.h"
#include "core/command_line.h"
#include "core/data_location.h"
#include "core/history_queries.h"
#include "core/version.h"
#include "monitor/check_command.h"
#include "monitor/hand_off.h"
#include "report/report.h"
#include "ui/dark_appearance.h"
#include "ui/window_placement.h"

namespace {

#ifdef QUORVIK_INSTALLED_LAYOUT
// A packaged program keeps its data per user, never beside /usr/bin, even as root.
constexpr bool INSTALLED = true;
#else
constexpr bool INSTALLED = false;
#endif

// Answers --help, --version and wrong options before the toolkit starts, so
// they need no display and touch no data folder.
quorvik::CommandLineOutcome answer_command_line(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    quorvik::CommandLineOutcome outcome = quorvik::read_command_line(args);
    std::fputs(outcome.out.c_str(), stdout);
    std::fputs(outcome.err.c_str(), stderr);
    return outcome;
}

void name_application() {
    QCoreApplication::setApplicationName(quorvik::APP_NAME);
    QCoreApplication::setOrganizationName(quorvik::APP_AUTHOR);
    QCoreApplication::setApplicationVersion(quorvik::APP_VERSION);
}

// The default base folder ("data" below it) and the notice of a move.
quorvik::DataLocation default_location() {
    const QString program_dir = QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
    const QString per_user_dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return INSTALLED ? quorvik::DataLocation{per_user_dir, {}}
                     : quorvik::resolve_data_location(program_dir, per_user_dir);
}

// The data folder of a command: --data-dir, else the default one.
QString data_folder_of(const quorvik::CommandLine& line) {
    if (!line.data_dir.empty())
        return QFileInfo(QString::fromStdString(line.data_dir)).absoluteFilePath();
    return default_location().base_dir + "/data";
}

int print(const quorvik::CommandOutput& output) {
    std::fputs(output.out.toUtf8().constData(), stdout);
    std::fputs(output.err.toUtf8().constData(), stderr);
    std::fflush(stdout);
    return output.exit_status;
}

// --check: no display, no window, no password key.
int run_check_command(int argc, char** argv, const quorvik::CommandLine& line) {
    QCoreApplication app(argc, argv);
    name_application();
    quorvik::CheckRequest request;
    request.data_dir = data_folder_of(line);
    request.json = line.json;
    request.notify = line.notify;
    request.scheduled = line.scheduled;
    return print(quorvik::check_command(request, quorvik::termination_signal_received));
}

// --schedule: the setting and the timer, or handed to the open window.
int run_schedule_command(int argc, char** argv, const quorvik::CommandLine& line) {
    QCoreApplication app(argc, argv);
    name_application();
    quorvik::ScheduleRequest request;
    request.data_dir = data_folder_of(line);
    request.schedule = quorvik::schedule_from_text(QString::fromStdString(line.schedule))
                           .value_or(quorvik::CheckSchedule::off);
    request.program_path = QCoreApplication::applicationFilePath();
    request.unit_dir = quorvik::user_unit_dir();
    request.runner = quorvik::process_runner();
    return print(quorvik::schedule_command(request));
}

// --report: only reads the folder, so it runs beside an open window too;
// without a display it draws on the offscreen platform.
int run_report_command(int argc, char** argv, const quorvik::CommandLine& line) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    name_application();
    QTextStream err(stderr);
    const auto period =
        quorvik::report_period_from_text(QString::fromStdString(line.report_period));
    if (!period) {
        err << "'" << QString::fromStdString(line.report_period)
            << "' is not a period; use 30d, 90d, 12m or all" << Qt::endl;
        return quorvik::exit_status::USAGE;
    }
    return quorvik::report::write_report_command(
        data_folder_of(line), QString::fromStdString(line.report_file), *period, err);
}

int run_window(int argc, char** argv, const quorvik::CommandLine& line) {
    QApplication app(argc, argv);
    // Before any window: every widget and dialog is polished dark from the start.
    quorvik::ui::use_dark_appearance();
    quorvik::ui::place_dialogs_over_owners();
    name_application();
    QGuiApplication::setDesktopFileName(quorvik::APP_DESKTOP_ID);

    const QString program_dir = QFileInfo(QApplication::applicationFilePath()).canonicalPath();
    quorvik::AppOptions options;
    if (line.data_dir.empty()) {
        const quorvik::DataLocation location = default_location();
        options.base_dir = location.base_dir;
        if (!location.notice.isEmpty()) options.startup_notices << location.notice;
    } else {
        options.data_dir = data_folder_of(line);
        options.base_dir = QFileInfo(options.data_dir).absolutePath();
    }
    options.resource_dir = quorvik::resolve_resource_dir(program_dir);
    // A restart keeps every option, the toolkit's too.
    for (int i = 1; i < argc; ++i) options.restart_args << QString::fromLocal8Bit(argv[i]);

    // Until start-up is complete a signal leaves every event loop, nested ones
    // included, and start-up stops at its next step without saving.
    quorvik::SignalBridge signals_in;
    quorvik::MainApplication* started = nullptr;
    QObject::connect(&signals_in, &quorvik::SignalBridge::termination_requested, [&started] {
        if (started) {
            started->on_termination_signal();
        } else {
            QCoreApplication::exit(0);
        }
    });
    options.end_requested = quorvik::termination_signal_received;
    try {
        quorvik::MainApplication main_app(options);
        if (!main_app.startup_complete()) return 0;
        started = &main_app;
        const int status = main_app.run();
        started = nullptr;
        return status;
    } catch (const quorvik::AlreadyRunningError& e) {
        // The window on this folder comes to the front instead.
        if (quorvik::hand_off(options.data_folder(), {})) return 0;
        std::fprintf(stderr, "%s\n", e.what());
        QMessageBox::information(nullptr, "Already Running", QString::fromStdString(e.what()));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        QMessageBox::critical(nullptr, quorvik::APP_NAME,
                              QString("The program could not start.\n\n%1").arg(e.what()));
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything else: a signal during start-up is never lost.
    quorvik::install_termination_handlers();
    const quorvik::CommandLineOutcome command_line = answer_command_line(argc, argv);
    if (command_line.exit_status) return *command_line.exit_status;
    switch (command_line.command.mode) {
        case quorvik::CommandMode::check:
            return run_check_command(argc, argv, command_line.command);
        case quorvik::CommandMode::schedule:
            return run_schedule_command(argc, argv, command_line.command);
        case quorvik::CommandMode::report:
            return run_report_command(argc, argv, command_line.command);
        case quorvik::CommandMode::window:
            break;
    }
    return run_window(argc, argv, command_line.command);
}
