#pragma once

#include <QDateTime>
#include <QDialog>
#include <functional>

#include "core/history_queries.h"
#include "core/json_text.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QTableWidget;

namespace quorvik {

class Dialogs;
namespace ui {
class TrendChart;
}

// "Link Overview": the queue's link health now, over a period, and what
// changed in it, read from the history file; and the report of it.
// Non-modal; refresh() reads again (the tab calls it when a pass ends).
class LinkOverviewDialog : public QDialog {
    Q_OBJECT
  public:
    struct Source {
        std::function<QList<HistorySite>()> sites;  // the queue now, by position
        std::function<Json()> brand;
        QString history_path;
        std::function<void()> flush;  // rows queued by a running check reach the file
        std::function<QDateTime()> clock;
        Dialogs* dialogs = nullptr;
        QString export_dir;
    };

    LinkOverviewDialog(QWidget* parent, Source source);

    void refresh();
    ReportPeriod period() const;
    void set_period(ReportPeriod period);
    // Writes the report of the period shown; returns the reason it was
    // not written, or empty.
    QString export_report(const QString& file);

    const HistorySummary& summary() const { return m_summary; }
    ui::TrendChart* chart() const { return m_chart; }
    QWidget* now_bar() const { return m_now_bar; }
    QTableWidget* changes_table() const { return m_changes; }

  signals:
    // A change was double-clicked: the queue shows that site.
    void site_chosen(int position);

  private:
    void _follow_window_colours();
    void _fill_now();
    void _fill_changes();
    void _choose_export_file();

    Source m_source;
    QList<HistorySite> m_sites;
    HistorySummary m_summary;
    QComboBox* m_period = nullptr;
    QWidget* m_now_bar = nullptr;
    QHBoxLayout* m_now_layout = nullptr;
    QLabel* m_now_legend = nullptr;
    ui::TrendChart* m_chart = nullptr;
    QLabel* m_changes_label = nullptr;
    QTableWidget* m_changes = nullptr;
};

}  // namespace quorvik
