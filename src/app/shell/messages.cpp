/*
 * Forwards every notification, question, message box, prompt and file chooser to the shared
 * Dialogs, parented to whatever widget the window callback returns at the time of the call. The
 * only state is the folder of the last chosen file: _start_path resolves a requested name against
 * start_folder, and _remember records the folder of each non-empty choice, so the next chooser
 * opens where the previous one ended. Two free helpers add the URL length warning and the export
 * report on top of the notifications.
 */
#include "app/shell/messages.h"

#include <QDir>
#include <QFileInfo>

#include "core/file_io.h"
#include "ui/ui_kit.h"

namespace quorvik {

Messages::Messages(std::shared_ptr<Dialogs> dialogs, std::function<QWidget*()> window)
    : m_dialogs(std::move(dialogs)), m_window(std::move(window)) {}

void Messages::_silent_popup(const QString& title, const QString& message, const QString& kind) {
    m_dialogs->notify(window(), title, message, kind);
}

bool Messages::_ask_silent(const QString& title, const QString& message) {
    return m_dialogs->ask(window(), title, message);
}

void Messages::_show_dialog(QWidget* dialog) {
    ui::show_dialog(dialog);
}

void Messages::_bind_right_click(QWidget* widget) {
    ui::bind_right_click(widget);
}

void Messages::_apply_right_click_to_all(QWidget* parent) {
    ui::apply_right_click_to_all(parent ? parent : window());
}

void Messages::message_box(Dialogs::Box box, const QString& title, const QString& text) {
    m_dialogs->message_box(window(), box, title, text);
}

void Messages::prompt(const QString& title, const QString& message,
                      std::function<void()> on_closed) {
    m_dialogs->prompt(window(), title, message, std::move(on_closed));
}

QString Messages::start_folder() const {
    // A remembered folder is used only while it still exists as a directory; one deleted since
    // falls back to the home folder.
    if (!m_last_folder.isEmpty() && QFileInfo(m_last_folder).isDir()) return m_last_folder;
    return QDir::homePath();
}

// Example: "report.csv" with last folder /data/x gives /data/x/report.csv, "/tmp/a.csv" is
// returned unchanged, and an empty name gives the folder itself.
QString Messages::_start_path(const QString& name) const {
    if (name.isEmpty()) return start_folder();
    if (QDir::isAbsolutePath(name)) return name;
    return QDir(start_folder()).filePath(name);
}

QString Messages::_remember(const QString& chosen) {
    // An empty result means the chooser was cancelled, so the remembered folder is kept; otherwise
    // the chosen file's absolute parent folder replaces it.
    if (!chosen.isEmpty()) m_last_folder = QFileInfo(chosen).absolutePath();
    return chosen;
}

QString Messages::open_file(const QString& caption, const QString& dir, const QString& filter) {
    return _remember(m_dialogs->open_file(window(), caption, _start_path(dir), filter));
}

QString Messages::save_file(const QString& caption, const QString& path, const QString& filter) {
    return _remember(m_dialogs->save_file(window(), caption, _start_path(path), filter));
}

bool Messages::question(const QString& title, const QString& text, bool warning) {
    return m_dialogs->question(window(), title, text, warning);
}

QColor Messages::choose_colour(const QColor& initial, const QString& title) {
    return m_dialogs->choose_colour(window(), initial, title);
}

void refuse_long_urls(Messages& messages, QLineEdit* field) {
    // The lambda holds `messages` by reference, so the Messages object must outlive the field's
    // refusal hook.
    ui::refuse_long_urls(field, [&messages] {
        messages._silent_popup(ui::URL_TOO_LONG_TITLE, ui::URL_TOO_LONG, "warning");
    });
}

void export_and_report(Messages& messages, const QString& title, const QString& what,
                       const std::function<QString()>& write) {
    QString path;
    try {
        // The path that `write` returns is made absolute for the notice; a relative one resolves
        // against the current directory.
        path = QFileInfo(write()).absoluteFilePath();
    } catch (const std::exception& e) {
        messages._silent_popup("Export Failed",
                               QString("The %1 could not be written.\n%2").arg(what, e.what()),
                               "error");
        // After a failure only the error popup is shown, never the success notice.
        return;
    }
    messages._silent_popup(title, QString("Saved %1 to:\n%2").arg(what, path));
}

}  // namespace quorvik
