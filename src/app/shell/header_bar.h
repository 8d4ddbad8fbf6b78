#pragma once

#include <QFrame>
#include <QString>
#include <functional>

#include "app/shell/app_context.h"

class QDialog;
class QLabel;
class QPushButton;

namespace quorvik {

// The bar across the top of the window: logo, title and the theme, skill
// level, About, backup, restore and reset buttons. Backup, restore and reset
// work on the whole data folder through core's archive code and speak
// through the platform's standard message boxes.
class HeaderBar : public QFrame {
    Q_OBJECT
  public:
    static constexpr int HEIGHT = 56;
    static constexpr int BUTTON_MARGIN = 3;
    // The title's size, and the least it is lowered to before it is elided.
    static constexpr int TITLE_POINT_SIZE = 16;
    static constexpr int TITLE_MIN_POINT_SIZE = 14;

    HeaderBar(TabContext ctx, QWidget* parent);

    // Opens the About dialog; it deletes itself when closed.
    QDialog* _show_about_dialog();
    void _backup_data();
    void _restore_data();
    void _reset_all_data();
    // Whether a link check runs, and how to stop it and wait for its end;
    // the backlinks tab answers. Unset: none ever runs.
    void set_link_checks(std::function<bool()> running, std::function<void()> stop_and_wait) {
        m_link_check_running = std::move(running);
        m_stop_link_checks = std::move(stop_and_wait);
    }

    // Fits the title into its room: the largest size from 16 down to 14
    // points that shows it whole, else 14 points and an ellipsis. Runs
    // whenever the title's size or font changes.
    void fit_title();

  signals:
    // The theme button: the menu goes below `anchor`.
    void theme_menu_requested(QWidget* anchor);
    void skill_level_requested();
    // True before the data folder is replaced or removed: from then on no
    // save may write the old state back. False when the action failed and
    // left the data as it was.
    void saves_blocked(bool blocked);
    // The data folder was replaced or removed: end without saving and start
    // the program again.
    void restart_requested();
    // Before a backup, restore or reset: databases in the folder write what
    // is queued; with `replacing` (restore, reset: no run is left) they also
    // close, to be opened again on their next use.
    void data_files_closing(bool replacing);

  private:
    QPushButton* _add_button(const QString& text, int width, const QString& colour,
                             const QString& hover);
    // False, after saying why, while a site or platform run is in progress.
    bool _workers_idle(const QString& title);
    // True when no link check runs, or the user chose to stop it and it ended.
    bool _link_checks_stopped(const QString& title);
    std::function<bool()> m_link_check_running;
    std::function<void()> m_stop_link_checks;
    QString _data_dir() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

    TabContext m_ctx;
    QLabel* m_title = nullptr;
    bool m_fitting = false;
};

}  // namespace quorvik
