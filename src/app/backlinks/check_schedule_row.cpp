/*
 * Keeps the automatic link-check schedule. The menu and the command line both go through apply(),
 * which stores the choice in the app config under the records mutex, saves the config and asks a
 * CheckScheduler to set or remove the timer. When the scheduler reports no user manager, a note is
 * shown, and catch_up() starts a background pass at start-up when the last complete pass is due.
 * refresh_last_check() redraws the "Last check · Next" line after each apply, each catch-up and
 * each verify_all_ended signal. It does nothing until build_last_check_line() has made the label.
 */
#include "app/backlinks/check_schedule_row.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/backlinks/link_health_log.h"
#include "app/backlinks/site_processing.h"
#include "app/shell/messages.h"
#include "core/command_line.h"
#include "core/storage.h"
#include "ui/ui_kit.h"

namespace quorvik {

namespace {

// Indexed both by menu position and by int(CheckSchedule), so the order has to follow the enum.
// Lowercased, each entry is the text that schedule_from_text accepts, e.g. index 1 gives "daily".
const char* const CHOICES[] = {"Off", "Daily", "Weekly"};

QString when_text(const QDateTime& when) {
    return when.toLocalTime().toString("yyyy-MM-dd HH:mm");
}

}  // namespace

CheckScheduleRow::CheckScheduleRow(TabContext ctx, SiteProcessing& processing, QObject* parent)
    : QObject(parent), m_ctx(std::move(ctx)), m_processing(processing) {
    // Each finished verify-all pass redraws the last-check line, so its times move on while the
    // window stays open.
    connect(&m_processing, &SiteProcessing::verify_all_ended, this,
            &CheckScheduleRow::refresh_last_check);
}

CheckScheduler CheckScheduleRow::_scheduler() const {
    const AppOptions& o = m_ctx.options;
    // Options may replace the unit folder and the runner; an empty folder or a null runner falls
    // back to the user's unit folder and the process runner. The running executable's path is
    // handed to the scheduler.
    return CheckScheduler(o.schedule_unit_dir.isEmpty() ? user_unit_dir() : o.schedule_unit_dir,
                          QCoreApplication::applicationFilePath(),
                          o.schedule_runner ? o.schedule_runner : process_runner());
}

QWidget* CheckScheduleRow::build_setting(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* row = new QHBoxLayout();
    m_menu = new QComboBox(box);
    m_menu->setObjectName("check_schedule_menu");
    for (const char* choice : CHOICES) m_menu->addItem(choice);
    // Set before the signal below is connected, so showing the stored choice does not apply it
    // again.
    m_menu->setCurrentIndex(int(stored_check_schedule(m_ctx.state.app_config)));
    row->addWidget(ui::field_label(box, LABEL, m_menu));
    row->addWidget(m_menu);
    row->addStretch(1);
    column->addLayout(row);
    m_note = new QLabel(box);
    m_note->setObjectName("check_schedule_note");
    m_note->setWordWrap(true);
    m_note->hide();
    column->addWidget(m_note);
    connect(m_menu, &QComboBox::currentIndexChanged, this, [this](int index) {
        // A cleared menu reports index -1, which would read CHOICES out of range.
        if (index < 0) return;
        // Failures are shown as a popup with the trimmed error text; success is silent.
        const CommandOutput done = apply(QString(CHOICES[index]).toLower());
        if (done.exit_status != exit_status::OK)
            m_ctx.messages._silent_popup("Schedule Not Set", done.err.trimmed());
    });
    return box;
}

QLabel* CheckScheduleRow::build_last_check_line(QWidget* parent) {
    m_last_check = new QLabel(parent);
    m_last_check->setObjectName("last_check_line");
    refresh_last_check();
    return m_last_check;
}

void CheckScheduleRow::_show_note(const QString& text) {
    if (!m_note) return;
    m_note->setText(text);
    m_note->setVisible(!text.isEmpty());
}

CommandOutput CheckScheduleRow::apply(const QString& text) {
    // Unknown text is refused before anything is stored. For example, "hourly" returns USAGE with
    // a message naming it.
    const std::optional<CheckSchedule> schedule = schedule_from_text(text);
    if (!schedule)
        return {exit_status::USAGE,
                {},
                QString("'%1' is not a schedule; use daily, weekly or off\n").arg(text)};
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        store_check_schedule(m_ctx.state.app_config, *schedule);
    }
    // When the call came from the command line, the menu is moved to match. The blocker keeps that
    // move from firing currentIndexChanged and running apply() a second time.
    if (m_menu && m_menu->currentIndex() != int(*schedule)) {
        const QSignalBlocker quiet(m_menu);
        m_menu->setCurrentIndex(int(*schedule));
    }
    // The config is saved before the timer is touched, so the stored choice stays even when
    // setting the timer fails.
    m_ctx.save_config();
    CheckScheduler scheduler = _scheduler();
    const ScheduleChange change =
        apply_check_schedule(scheduler, *schedule, m_ctx.storage.paths().DATA_DIR);
    _show_note(change.no_user_manager ? QString(NO_USER_MANAGER_TEXT) : QString());
    // Remembered so that refresh_last_check shows the timer's next run rather than the catch-up
    // time.
    m_timer_runs = !change.no_user_manager;
    refresh_last_check();
    return change.output;
}

void CheckScheduleRow::catch_up() {
    const CheckSchedule schedule = stored_check_schedule(m_ctx.state.app_config);
    // Off returns before the scheduler is asked, so m_timer_runs stays unset.
    if (schedule == CheckSchedule::off) return;
    CheckScheduler scheduler = _scheduler();
    m_timer_runs = scheduler.user_manager_available();
    refresh_last_check();
    // A user manager runs the timer itself, so the window does not catch up.
    if (*m_timer_runs) return;
    _show_note(NO_USER_MANAGER_TEXT);
    std::optional<QDateTime> last;
    if (const auto pass = m_processing.history->last_complete_pass())
        last = QDateTime::fromMSecsSinceEpoch(pass->ended_at_ms);
    // catch_up_due decides from the schedule, the end of the last complete pass (none when never
    // checked) and now.
    if (!catch_up_due(schedule, last, m_ctx.now())) return;
    m_processing.start_link_check(PassOrigin::schedule, true, [](const CheckOutcome&) {});
}

void CheckScheduleRow::refresh_last_check() {
    if (!m_last_check) return;
    const std::optional<PassRow> pass = m_processing.history->last_complete_pass();
    const CheckSchedule schedule = stored_check_schedule(m_ctx.state.app_config);
    std::optional<QDateTime> last;
    if (pass) last = QDateTime::fromMSecsSinceEpoch(pass->ended_at_ms);
    QStringList parts;
    parts.append(last ? "Last check: " + when_text(*last) : QString("Never checked"));
    // Until the user manager has been asked, value_or(false) picks next_check, the time the window
    // would catch up. With no pass and no next time, the line is just "Never checked".
    const auto next = m_timer_runs.value_or(false) ? next_timer_run(schedule, m_ctx.now())
                                                   : next_check(schedule, last, m_ctx.now());
    if (next) parts.append("Next: " + when_text(*next));
    m_last_check->setText(parts.join(" · "));
}

}  // namespace quorvik
