#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <cstdio>

#include "app/main_application.h"
#include "app/shell/signal_bridge.h"
#include "core/data_location.h"
#include "core/version.h"
#include "ui/dark_appearance.h"
#include "ui/window_placement.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Before any window: every widget and dialog is polished dark from the start.
    quorvik::ui::use_dark_appearance();
    quorvik::ui::place_dialogs_over_owners();
    QApplication::setApplicationName(quorvik::APP_NAME);
    QApplication::setOrganizationName(quorvik::APP_AUTHOR);
    QApplication::setApplicationVersion(quorvik::APP_VERSION);

    const QString program_dir = QFileInfo(QApplication::applicationFilePath()).canonicalPath();
    quorvik::AppOptions options;
    const quorvik::DataLocation location = quorvik::resolve_data_location(
        program_dir, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    options.base_dir = location.base_dir;
    if (!location.notice.isEmpty()) options.startup_notices << location.notice;
    options.resource_dir = program_dir;

    try {
        // Caught from the very start: a signal during start-up waits in the
        // bridge until the event loop runs, instead of killing the process.
        quorvik::SignalBridge signals_in;
        quorvik::MainApplication main_app(options);
        QObject::connect(&signals_in, &quorvik::SignalBridge::termination_requested, &main_app,
                         &quorvik::MainApplication::on_termination_signal);
        return main_app.run();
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
