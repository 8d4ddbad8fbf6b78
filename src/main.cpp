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

int main(int argc, char** argv) {
    // Before anything else: a signal during start-up is never lost.
    quorvik::install_termination_handlers();
    QApplication app(argc, argv);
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
