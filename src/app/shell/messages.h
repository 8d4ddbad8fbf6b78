#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "ui/dialogs.h"

class QLineEdit;
class QWidget;

namespace quorvik {

// The one message service every tab receives: notifications, questions,
// message boxes, file choosers, dialog reveal and text menus, all parented
// to the main window and answered through the injectable Dialogs.
class Messages {
  public:
    Messages(std::shared_ptr<Dialogs> dialogs, std::function<QWidget*()> window);

    // A notification that returns at once; kind "info", "warning" or "error".
    void _silent_popup(const QString& title, const QString& message, const QString& kind = "info");
    // A yes/no question; returns once answered, true only for "Yes".
    bool _ask_silent(const QString& title, const QString& message);
    // Reveals a dialog built hidden, 50 ms later, modal to the main window.
    void _show_dialog(QWidget* dialog);
    void _bind_right_click(QWidget* widget);
    // Every text field below `parent` (the main window when null).
    void _apply_right_click_to_all(QWidget* parent = nullptr);
    // The platform's standard message box; returns once it is dismissed.
    void message_box(Dialogs::Box box, const QString& title, const QString& text);
    // A prompt that holds a worker until the user dismisses it.
    void prompt(const QString& title, const QString& message, std::function<void()> on_closed);
    // File choosers start in `dir` (or beside `path`) when it is absolute,
    // else in the folder last chosen in this run, else the home folder.
    QString open_file(const QString& caption, const QString& dir, const QString& filter);
    QString save_file(const QString& caption, const QString& path, const QString& filter);
    QString start_folder() const;

    // The platform's standard Yes/No question box; true only for "Yes".
    bool question(const QString& title, const QString& text, bool warning = false);
    // The platform's colour chooser; an invalid colour when cancelled.
    QColor choose_colour(const QColor& initial, const QString& title);

    QWidget* window() const { return m_window(); }
    Dialogs& dialogs() { return *m_dialogs; }

  private:
    // A relative name (or none) placed in start_folder().
    QString _start_path(const QString& name) const;
    QString _remember(const QString& chosen);

    std::shared_ptr<Dialogs> m_dialogs;
    std::function<QWidget*()> m_window;
    QString m_last_folder;
};

// Makes a URL entry refuse typing or a paste past ui::URL_MAX_CHARS, with a
// warning that says why.
void refuse_long_urls(Messages& messages, QLineEdit* field);

// Runs `write`, then shows `title` / "Saved {what} to:\n{path}", or
// "Export Failed" when the file could not be written.
void export_and_report(Messages& messages, const QString& title, const QString& what,
                       const std::function<QString()>& write);

}  // namespace quorvik
