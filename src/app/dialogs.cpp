/*
 * Wraps Qt's standard dialogs for the program's messages and file pickers. notify() returns at
 * once and leaves its box open, while every other method blocks until the user answers.
 */
#include "app/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace quorvik {

void WidgetDialogs::notify(QWidget* parent, const QString& title, const QString& message,
                           const QString& kind) {
    // Any kind other than "error" or "warning", an empty one included, gets the Information icon.
    const auto icon = kind == "error"     ? QMessageBox::Critical
                      : kind == "warning" ? QMessageBox::Warning
                                          : QMessageBox::Information;
    auto* box = new QMessageBox(icon, title, message, QMessageBox::Ok, parent);
    // open() returns before the user answers, so the heap box deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

bool WidgetDialogs::ask(QWidget* parent, const QString& title, const QString& message) {
    // No is the default button, so Enter, or any answer but Yes, returns false.
    return QMessageBox::question(parent, title, message, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void WidgetDialogs::message_box(QWidget* parent, Box box, const QString& title,
                                const QString& text) {
    switch (box) {
        case Box::Information: QMessageBox::information(parent, title, text); break;
        case Box::Warning: QMessageBox::warning(parent, title, text); break;
        case Box::Critical: QMessageBox::critical(parent, title, text); break;
    }
}

QString WidgetDialogs::open_file(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter) {
    // Qt returns an empty string when the user cancels.
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString WidgetDialogs::save_file(QWidget* parent, const QString& caption, const QString& path,
                                 const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, path, filter);
}

}  // namespace quorvik
