/*
 * Builds the top bar and carries out its data-folder actions. The constructor lays out an optional
 * logo, a title that stretches, and six fixed-width buttons. The event filter refits the title
 * whenever it is resized, shown or given a new font, and m_fitting stops fit_title's own changes
 * from starting it again. Backup, restore and reset stop a running link check, make the user
 * confirm, and have databases write or close before core's archive code touches the folder.
 * Restore and reset also require idle runs and block saves, and they end by asking for a restart.
 */
#include "app/shell/header_bar.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/shell/messages.h"
#include "app/shell/workers.h"
#include "appearance/theme_painter.h"
#include "core/backup_archive.h"
#include "core/storage.h"
#include "core/version.h"
#include "ui/ui_kit.h"

namespace quorvik {

namespace {

// One filter shared by the save and open choosers, so backups and restores offer the same file
// type.
const char* const ZIP_FILTER = "ZIP archive (*.zip)";

// One centred line of the About dialog with its own style sheet.
QLabel* about_line(QWidget* parent, const QString& text, const QString& style) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignHCenter);
    label->setStyleSheet(style);
    return label;
}

}  // namespace

HeaderBar::HeaderBar(TabContext ctx, QWidget* parent) : QFrame(parent), m_ctx(std::move(ctx)) {
    setObjectName("header_bar");
    setFixedHeight(HEIGHT);
    // The ID selector keeps the dark background on this frame only; the QLabel children are
    // QFrames too and would otherwise match a plain QFrame rule.
    setStyleSheet("QFrame#header_bar { background: #1B263B; }");
    // The theme pass recolours the bar as it does a frame.
    setProperty(THEME_FRAME_PROPERTY, true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QLabel* logo = nullptr;  // none without a usable logo.png
    QPixmap image(m_ctx.options.resource_dir + "/logo.png");
    if (!image.isNull()) {
        // Only a logo larger than 40×40 is scaled, keeping its aspect ratio, so 120×60 becomes
        // 40×20; a smaller logo keeps its size.
        if (image.width() > 40 || image.height() > 40) {
            image = image.scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        logo = new QLabel(this);
        logo->setObjectName("header_logo");
        logo->setPixmap(image);
        logo->setContentsMargins(12, 8, 4, 8);
        logo->setStyleSheet("background: transparent;");
        layout->addWidget(logo);
    }
    m_title = new QLabel(APP_NAME, this);
    m_title->setObjectName("header_title");
    // Without a logo, the title takes the 12-pixel left margin the logo would have had.
    m_title->setContentsMargins(logo ? 4 : 12, 10, 20, 10);
    // The font is set here, not in the style sheet, so that it can be fitted.
    m_title->setFont(QFont("Arial", TITLE_POINT_SIZE, QFont::Bold));
    m_title->setStyleSheet("color: #2E9BDE; background: transparent;");
    // The title takes the room the buttons leave, and fits its text into it.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_title->setMinimumWidth(0);
    m_title->setAccessibleName(APP_NAME);
    m_title->setToolTip(APP_NAME);
    // The bar filters its own title's events; see eventFilter.
    m_title->installEventFilter(this);
    layout->addWidget(m_title, 1);

    QPushButton* theme =
        _add_button(QString::fromUtf8("\U0001F3A8 Theme \u25be"), 115, "#FF6B35", "#E55A2B");
    // The button is passed along so that the menu can open below it.
    connect(theme, &QPushButton::clicked, this,
            [this, theme] { emit theme_menu_requested(theme); });
    QPushButton* skill =
        _add_button(QString::fromUtf8("\U0001F4DA Skill Level"), 120, "#FFD700", "#CCAA00");
    connect(skill, &QPushButton::clicked, this, &HeaderBar::skill_level_requested);
    connect(_add_button(QString::fromUtf8("\u2139 About"), 90, "#444444", "#333333"),
            &QPushButton::clicked, this, [this] { _show_about_dialog(); });
    connect(_add_button(QString::fromUtf8("\U0001F4BE Backup"), 100, "#2a6000", "#1d4400"),
            &QPushButton::clicked, this, [this] { _backup_data(); });
    connect(_add_button(QString::fromUtf8("\U0001F4C2 Restore"), 100, "#005580", "#003d60"),
            &QPushButton::clicked, this, [this] { _restore_data(); });
    connect(_add_button(QString::fromUtf8("\U0001F5D1 Reset"), 90, "#8b0000", "#6a0000"),
            &QPushButton::clicked, this, [this] { _reset_all_data(); });
    layout->addSpacing(20);
}

bool HeaderBar::eventFilter(QObject* watched, QEvent* event) {
    // m_fitting is true while fit_title sets the font or the text, so the FontChange caused by
    // that setFont does not call fit_title again.
    if (watched == m_title && !m_fitting &&
        (event->type() == QEvent::Resize || event->type() == QEvent::FontChange ||
         event->type() == QEvent::Show))
        fit_title();
    return QFrame::eventFilter(watched, event);
}

void HeaderBar::fit_title() {
    // A fallback font wider than Arial must not clip the title: a smaller
    // size first, and only then an ellipsis.
    const QString full = APP_NAME;
    const int room = m_title->contentsRect().width();
    QFont font = m_title->font();
    QString shown = full;
    // Tries 16, 15 and then 14 points and keeps the first size whose full width fits. If the room
    // is too narrow at 15 but wide enough at 14, the title shows whole at 14 points. Only when 14
    // points is still too wide is the text elided at 14.
    for (int size = TITLE_POINT_SIZE; size >= TITLE_MIN_POINT_SIZE; --size) {
        font.setPointSize(size);
        if (QFontMetrics(font).horizontalAdvance(full) <= room) break;
        if (size == TITLE_MIN_POINT_SIZE)
            shown = QFontMetrics(font).elidedText(full, Qt::ElideRight, room);
    }
    m_fitting = true;
    // Only values that differ are set, which avoids relayouts and further events when the fit is
    // already right.
    if (m_title->font() != font) m_title->setFont(font);
    if (m_title->text() != shown) m_title->setText(shown);
    m_fitting = false;
}

QPushButton* HeaderBar::_add_button(const QString& text, int width, const QString& colour,
                                    const QString& hover) {
    auto* button = new QPushButton(text, this);
    button->setAutoDefault(false);
    button->setFixedSize(width, 35);
    button->setFont(QFont("Arial", 11, QFont::Bold));
    ui::set_button_colour(button, colour, hover);
    // Appended to the sheet that set_button_colour left, so its colours stay while the font and
    // zero padding are fixed.
    button->setStyleSheet(button->styleSheet() +
                          "QPushButton { font-family: Arial; font-size: 11pt; "
                          "font-weight: bold; padding: 0px; }");
    // Three pixels each side rather than five: with five the 960-pixel window
    // has no room left for the whole title.
    auto* row = static_cast<QHBoxLayout*>(layout());
    // The layout is the QHBoxLayout made in the constructor, so the cast holds. Each button gets
    // BUTTON_MARGIN on both sides, so the six buttons take 36 pixels of spacing.
    row->addSpacing(BUTTON_MARGIN);
    row->addWidget(button, 0, Qt::AlignVCenter);
    row->addSpacing(BUTTON_MARGIN);
    return button;
}

// Storage's data folder is the one that backup, restore and reset all work on.
QString HeaderBar::_data_dir() const {
    return m_ctx.storage.paths().DATA_DIR;
}

// The user is only told; the running work is not touched.
bool HeaderBar::_workers_idle(const QString& title) {
    if (!m_ctx.workers.busy()) return true;
    m_ctx.messages.message_box(Dialogs::Box::Warning, title,
                               "A site or platform run is still in progress.\n\nWait until it "
                               "ends, or stop it, and try again.");
    return false;
}

bool HeaderBar::_link_checks_stopped(const QString& title) {
    // Without a running callback, no check counts as running. After the stop is requested, the
    // state is read again, so a check that did not end still blocks the action.
    if (!m_link_check_running || !m_link_check_running()) return true;
    if (!m_ctx.messages.question(title, "A link check is running. Stop it and continue?", true))
        return false;
    if (m_stop_link_checks) m_stop_link_checks();
    return !m_link_check_running();
}

QDialog* HeaderBar::_show_about_dialog() {
    auto* dialog = new QDialog(m_ctx.messages.window());
    // Deleted on close, so the returned pointer is valid only until then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName("about_dialog");
    dialog->setWindowTitle("About");
    dialog->setFixedSize(420, 300);
    // Application-modal but opened with show(), so this returns at once while the rest of the
    // window stays blocked until the dialog closes.
    dialog->setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(10, 24, 10, 0);
    layout->setSpacing(0);
    layout->addWidget(about_line(dialog, QString::fromUtf8("\U0001F517 ") + APP_NAME,
                                 "color: #2E9BDE; font-family: Arial; font-size: 16pt; "
                                 "font-weight: bold;"));
    layout->addSpacing(4);
    layout->addWidget(about_line(dialog, QString("Version ") + APP_VERSION,
                                 "font-family: Arial; font-size: 13pt;"));
    // A light grey: the darker "grey" reads at only 3.6:1 on the dark dialog.
    const QString grey = "color: #AAAAAA; font-family: Arial; font-size: 11pt;";
    // The author, support and website lines appear only when their build constants are non-empty.
    if (!QString(APP_AUTHOR).isEmpty()) {
        layout->addSpacing(6);
        layout->addWidget(about_line(dialog, QString("By ") + APP_AUTHOR, grey));
    }
    if (!QString(APP_SUPPORT_EMAIL).isEmpty()) {
        layout->addSpacing(4);
        layout->addWidget(about_line(dialog, QString("Support: ") + APP_SUPPORT_EMAIL, grey));
    }
    if (!QString(APP_WEBSITE).isEmpty()) {
        layout->addSpacing(4);
        // The address is HTML-escaped before it goes into both the href and the shown text, so an
        // ampersand or a quote cannot break the markup.
        auto* link = about_line(dialog,
                                QString("<a href=\"%1\" style=\"color: #2E9BDE; text-decoration: "
                                        "underline;\">%1</a>")
                                    .arg(QString(APP_WEBSITE).toHtmlEscaped()),
                                "font-family: Arial; font-size: 11pt;");
        link->setObjectName("about_website");
        link->setTextFormat(Qt::RichText);
        link->setCursor(Qt::PointingHandCursor);
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        // Captured by value, so the link handler does not reach back into this bar.
        auto open_url = m_ctx.options.open_default_url;
        connect(link, &QLabel::linkActivated, dialog, [open_url](const QString& url) {
            if (open_url) {
                open_url(QUrl(url));
            } else {
                QDesktopServices::openUrl(QUrl(url));
            }
        });
        layout->addWidget(link);
    }
    layout->addStretch(1);
    auto* close = new QPushButton("Close", dialog);
    close->setFixedWidth(100);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

void HeaderBar::_backup_data() {
    Messages& messages = m_ctx.messages;
    // Backup needs an existing data folder. It is the one action that does not require runs to be
    // idle.
    if (!QFileInfo(_data_dir()).isDir()) {
        messages.message_box(
            Dialogs::Box::Information, "Nothing to Back Up",
            QString::fromUtf8("No data folder found \u2014 nothing to back up yet."));
        return;
    }
    const QString suggested =
        QString("quorvik_backup_%1.zip").arg(m_ctx.now().date().toString("yyyy-MM-dd"));
    // The check is stopped before any file is chosen, so declining leaves nothing changed.
    if (!_link_checks_stopped("Save Backup")) return;
    QString path = messages.save_file("Save Backup", suggested, ZIP_FILTER);
    if (path.isEmpty()) return;
    // A name typed without ".zip" gets it appended, so "backup" becomes "backup.zip". An existing
    // file of that new name then needs its own confirmation.
    if (!path.endsWith(".zip", Qt::CaseInsensitive)) {
        path += ".zip";
        // The chooser asked about the name that was typed, not about this one.
        if (QFileInfo::exists(path) &&
            !messages.question("Replace Backup",
                               QString("%1 already exists.\n\nDo you want to replace it?")
                                   .arg(QDir::toNativeSeparators(path)),
                               true)) {
            return;
        }
    }
    // The backup holds the state as it is now; a failed save was reported,
    // and the files as last saved are still worth keeping.
    m_ctx.save_now(NO_MIRROR);
    // Passing false means runs may still be using the databases, so they only write what is queued
    // and stay open.
    emit data_files_closing(false);
    try {
        create_backup(_data_dir(), path);
    } catch (const std::exception& e) {
        messages.message_box(Dialogs::Box::Critical, "Backup Failed",
                             QString("Could not create backup:\n%1").arg(e.what()));
        return;
    }
    messages.message_box(Dialogs::Box::Information, "Backup Saved",
                         QString("Backup saved to:\n%1").arg(path));
}

void HeaderBar::_restore_data() {
    Messages& messages = m_ctx.messages;
    if (!_link_checks_stopped("Restore Backup")) return;
    // This is checked here and again after the questions, since a run may start while a dialog is
    // open.
    if (!_workers_idle("Restore Backup")) return;
    const QString path = messages.open_file("Open Backup", {}, ZIP_FILTER);
    if (path.isEmpty()) return;
    if (!messages.question("Restore Backup",
                           "Restoring will overwrite your current data with the backup.\n\n"
                           "Are you sure you want to continue?",
                           true)) {
        return;
    }
    if (!_workers_idle("Restore Backup")) return;
    // From here the state in memory must never be written over the restored files.
    emit saves_blocked(true);
    // Passing true closes the databases, because no run is left, so that restore_backup can
    // replace their files; they reopen on next use.
    emit data_files_closing(true);
    ArchiveOutcome outcome;
    try {
        // A non-empty outcome.leftover names the folder the previous data was moved to but could
        // not be deleted from. It is reported, not treated as a failure.
        outcome = restore_backup(path, _data_dir());
    } catch (const std::exception& e) {
        // The core code leaves the data folder as it was; the next save may write it.
        emit saves_blocked(false);
        messages.message_box(Dialogs::Box::Critical, "Restore Failed",
                             QString("Could not restore backup:\n%1").arg(e.what()));
        return;
    }
    QString text = "Data restored successfully.\nThe app will now restart.";
    if (!outcome.leftover.isEmpty()) {
        text += QString("\n\nThe previous data was set aside in %1 and could not be removed: %2")
                    .arg(outcome.leftover, outcome.leftover_error);
    }
    // The message box may close the window or delete this bar while it is open, so the QPointer is
    // checked before the signal is emitted.
    QPointer<HeaderBar> self(this);
    messages.message_box(Dialogs::Box::Information, "Restore Complete", text);
    if (self) emit restart_requested();
}

void HeaderBar::_reset_all_data() {
    Messages& messages = m_ctx.messages;
    if (!_link_checks_stopped("Reset All Data")) return;
    if (!_workers_idle("Reset All Data")) return;
    if (!messages.question("Reset All Data",
                           QString::fromUtf8("This will permanently delete ALL your saved data:\n"
                                             "\u2022 Profile info\n\u2022 Backlink sites\n"
                                             "\u2022 Profile platforms\n\u2022 SEO settings\n"
                                             "\u2022 Outreach history\n\nThis cannot be undone. "
                                             "Are you sure?"),
                           true)) {
        return;
    }
    // Checked a second time for the same reason as in restore: a run may have started while the
    // question was shown.
    if (!_workers_idle("Reset All Data")) return;
    // From here the old state must not be saved over the emptied folder. The block is lifted only
    // if reset_data throws.
    emit saves_blocked(true);
    emit data_files_closing(true);
    ArchiveOutcome outcome;
    try {
        outcome = reset_data(_data_dir());
    } catch (const std::exception& e) {
        emit saves_blocked(false);
        messages.message_box(Dialogs::Box::Critical, "Reset Failed",
                             QString("Could not delete data folder:\n%1").arg(e.what()));
        return;
    }
    QString text = "All data has been cleared.\nThe app will now restart.";
    if (!outcome.leftover.isEmpty()) {
        text += QString("\n\nThe old data was set aside in %1 and could not be removed: %2")
                    .arg(outcome.leftover, outcome.leftover_error);
    }
    QPointer<HeaderBar> self(this);
    messages.message_box(Dialogs::Box::Information, "Reset Complete", text);
    if (self) emit restart_requested();
}

}  // namespace quorvik
