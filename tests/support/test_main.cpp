// gtest main with a QApplication, so widget and QtCore tests share one
// binary shape, in the dark appearance and with the dialog placement the
// program uses. The platform comes from QT_QPA_PLATFORM (offscreen in CTest).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "ui/dark_appearance.h"
#include "ui/window_placement.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen screen is 800 x 600 unless told otherwise, smaller than
    // the window; a common desktop screen lets dialogs keep their sizes.
    QTemporaryDir screens;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && screens.isValid()) {
        QFile config(screens.filePath("screens.json"));
        if (config.open(QIODevice::WriteOnly)) {
            // Every screen key is given: a missing base DPI scales every window.
            config.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920,
                             "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96,
                             "dpr": 1.0}]})");
            config.close();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toUtf8());
        }
    }
    QApplication app(argc, argv);
    // The widgets look as users see them.
    quorvik::ui::use_dark_appearance();
    quorvik::ui::place_dialogs_over_owners();
    QApplication::setApplicationName("Quorvik Link Builder Tests");
    QApplication::setOrganizationName("Quorvik");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
