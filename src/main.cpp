#include <QApplication>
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
#include "core/storage.h"
#include "core/version.h"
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

// The data folder the window would use when --data-dir is not given.
QString default_data_dir() {
    const QString program_dir = QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
    const QString per_user_dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString base = INSTALLED
                             ? per_user_dir
                             : quorvik::resolve_data_location(program_dir, per_user_dir).base_dir;
    return quorvik::StoragePaths::under(base).DATA_DIR;
}

// --report: only reads the folder, so it runs beside an open window too;
// without a display it draws on the offscreen platform.
int write_report(int argc, char** argv, const quorvik::CommandLine& command) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(quorvik::APP_NAME);
    QGuiApplication::setOrganizationName(quorvik::APP_AUTHOR);
    QTextStream err(stderr);
    const auto period =
        quorvik::report_period_from_text(QString::fromStdString(command.report_period));
    if (!period) {
        err << "'" << QString::fromStdString(command.report_period)
            << "' is not a period; use 30d, 90d, 12m or all" << Qt::endl;
        return quorvik::exit_status::USAGE;
    }
    const QString data_dir =
        command.data_dir.empty() ? default_data_dir() : QString::fromStdString(command.data_dir);
    return quorvik::report::write_report_command(
        data_dir, QString::fromStdString(command.report_file), *period, err);
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything else: a signal during start-up is never lost.
    quorvik::install_termination_handlers();
    const quorvik::CommandLineOutcome command_line = answer_command_line(argc, argv);
    if (command_line.exit_status) return *command_line.exit_status;
    if (command_line.command.mode == quorvik::CommandMode::report)
        return write_report(argc, argv, command_line.command);
    QApplication app(argc, argv);
    // Before any window: every widget and dialog is polished dark from the start.
    quorvik::ui::use_dark_appearance();
    quorvik::ui::place_dialogs_over_owners();
    QApplication::setApplicationName(quorvik::APP_NAME);
    QApplication::setOrganizationName(quorvik::APP_AUTHOR);
    QApplication::setApplicationVersion(quorvik::APP_VERSION);
    QGuiApplication::setDesktopFileName(quorvik::APP_DESKTOP_ID);

    const QString program_dir = QFileInfo(QApplication::applicationFilePath()).canonicalPath();
    const QString per_user_dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    quorvik::AppOptions options;
    const quorvik::DataLocation location =
        INSTALLED ? quorvik::DataLocation{per_user_dir, {}}
                  : quorvik::resolve_data_location(program_dir, per_user_dir);
    options.base_dir = location.base_dir;
    if (!location.notice.isEmpty()) options.startup_notices << location.notice;
    options.resource_dir = quorvik::resolve_resource_dir(program_dir);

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
