// gtest main with a QApplication, so widget and QtCore tests share one
// binary shape. The platform comes from QT_QPA_PLATFORM (offscreen in CTest).
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quorvik Link Builder Tests");
    QApplication::setOrganizationName("Quorvik");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
