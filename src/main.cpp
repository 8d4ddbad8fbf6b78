#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

#include "app/main_application.h"
#include "app/signal_bridge.h"
#include "core/version.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(quorvik::APP_NAME);
    QApplication::setOrganizationName(quorvik::APP_AUTHOR);
    QApplication::setApplicationVersion(quorvik::APP_VERSION);

    const QString program_dir = QFileInfo(QApplication::applicationFilePath()).canonicalPath();
    quorvik::AppOptions options;
    options.base_dir = quorvik::resolve_base_dir(
        program_dir, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    options.resource_dir = program_dir;

    try {
        quorvik::MainApplication main_app(options);
        quorvik::SignalBridge signals_in;
        QObject::connect(&signals_in, &quorvik::SignalBridge::termination_requested, &main_app,
                         &quorvik::MainApplication::on_close);
        return main_app.run();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, quorvik::APP_NAME,
                              QString("The program could not start.\n\n%1").arg(e.what()));
        return 1;
    }
}
