/*
 * Implements the on-screen Dialogs by handing each request either to the program's own silent
 * windows from ui_kit or to Qt's stock dialogs. notify, ask and prompt go through the borderless
 * silent windows, while message_box, open_file, save_file, question and choose_colour use
 * QMessageBox, QFileDialog and QColorDialog. No state is kept between calls.
 */
#include "ui/dialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>

#include "ui/ui_kit.h"

namespace quorvik {

void WidgetDialogs::notify(QWidget* parent, const QString& title, const QString& message,
                           const QString& kind) {
    // Returns at once: the window is created on the heap, parented to parent, and deletes itself
    // when closed, so nothing here waits for it.
    ui::silent_popup(parent, title, message, kind);
}

bool WidgetDialogs::ask(QWidget* parent, const QString& title, const QString& message) {
    // Blocks in a nested event loop until the question window is destroyed; any close other than
    // the Yes button yields false.
    return ui::ask_silent(parent, title, message);
}

void WidgetDialogs::message_box(QWidget* parent, Box box, const QString& title,
                                const QString& text) {
    switch (box) {
        case Box::Information:
            QMessageBox::information(parent, title, text);
            break;
        case Box::Warning:
            QMessageBox::warning(parent, title, text);
            break;
        case Box::Critical:
            QMessageBox::critical(parent, title, text);
            break;
    }
}

void WidgetDialogs::prompt(QWidget* parent, const QString& title, const QString& message,
                           std::function<void()> on_closed) {
    ui::pause_prompt(parent, title, message, std::move(on_closed));
}

QString WidgetDialogs::open_file(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString WidgetDialogs::save_file(QWidget* parent, const QString& caption, const QString& path,
                                 const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, path, filter);
}

bool WidgetDialogs::question(QWidget* parent, const QString& title, const QString& text,
                             bool warning) {
    QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Question, title, text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    // No is the default button, so pressing Enter without choosing declines.
    box.setDefaultButton(QMessageBox::No);
    // Any result other than Yes, such as closing the box, returns false.
    return box.exec() == QMessageBox::Yes;
}

QColor WidgetDialogs::choose_colour(QWidget* parent, const QColor& initial, const QString& title) {
    return QColorDialog::getColor(initial, parent, title);
}

}  // namespace quorvik
