#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "app/shell/app_context.h"
#include "monitor/check_command.h"

class QComboBox;
class QLabel;
class QWidget;

namespace quorvik {

class LinkHealthLog;
class SiteProcessing;

// "Check links automatically:" Off, Daily or Weekly, kept in the state's
// "app_settings" and set as a systemd user timer of the data folder; without
// a user manager the window checks when it starts instead. Also the line
// "Last check: … · Next: …" under the queue. Main thread.
class CheckScheduleRow : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* LABEL = "Check links automatically:";

    CheckScheduleRow(TabContext ctx, SiteProcessing& processing, QObject* parent);

    // The label, the choice and the note below them.
    QWidget* build_setting(QWidget* parent);
    // The line under the queue.
    QLabel* build_last_check_line(QWidget* parent);

    // A choice from the menu or the command line: stored, saved, and the
    // timer set; says what it did. `text` is "off", "daily" or "weekly".
    CommandOutput apply(const QString& text);
    // After start-up: a check in the background when the schedule is on, no
    // user manager runs the timer, and the last complete pass is due.
    void catch_up();
    void refresh_last_check();

  private:
    CheckScheduler _scheduler() const;
    void _show_note(const QString& text);

    TabContext m_ctx;
    SiteProcessing& m_processing;
    QComboBox* m_menu = nullptr;
    QLabel* m_note = nullptr;
    QLabel* m_last_check = nullptr;
    // Whether a user manager runs the timer, once asked: "Next" is then the
    // timer's time, else when the window will catch up.
    std::optional<bool> m_timer_runs;
};

}  // namespace quorvik
