/*
 * Shows the queue's link health in a non-modal dialog. refresh() flushes queued rows and re-reads
 * the sites. It then summarizes the history file for the chosen period on a short-lived read-only
 * connection and rebuilds the "Now" bar, the trend chart and the changes table from m_summary.
 * Changing the period calls refresh(). Double-clicking a change emits site_chosen with the queue
 * position stored on the row's first cell. The export writes a PDF or HTML report of the same
 * period, from an empty in-memory history when the file cannot be read. Each Source function may
 * be left empty.
 */
#include "app/backlinks/link_overview_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "charts/health_palette.h"
#include "core/link_history.h"
#include "report/report.h"
#include "ui/dialogs.h"
#include "ui/trend_chart.h"
#include "ui/ui_kit.h"
#include "ui/window_placement.h"

namespace quorvik {

namespace {

// In the same order as the period menu items, so a menu index maps straight to a period.
const ReportPeriod PERIODS[] = {ReportPeriod::days30, ReportPeriod::days90, ReportPeriod::months12,
                                ReportPeriod::all};

QLabel* heading(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    // The heading is bold and 15% larger than the label's default font.
    f.setPointSizeF(f.pointSizeF() * 1.15);
    label->setFont(f);
    return label;
}

// Runs `read` on a read-only connection to the history; false when there is
// no history to read.
template <typename F>
bool with_history(const QString& path, F read) {
    // A missing file returns false before any open. An SqliteError from opening or from `read`
    // also returns false, after whatever `read` had already done.
    if (!QFile::exists(path)) return false;
    try {
        SqliteDb db = SqliteDb::read_only(path);
        read(db);
        return true;
    } catch (const SqliteError&) {
        return false;  // shown as no history; the writer reports its own failures
    }
}

}  // namespace

LinkOverviewDialog::LinkOverviewDialog(QWidget* parent, Source source)
    : QDialog(parent), m_source(std::move(source)) {
    setObjectName("link_overview");
    setWindowTitle("Link Overview");
    // The dialog frees itself when closed, so its pointer must not be kept after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    resize(960, 760);
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    auto* period_label = new QLabel("Period:", this);
    m_period = new QComboBox(this);
    m_period->setObjectName("overview_period");
    m_period->addItems({"30 days", "90 days", "12 months", "All"});
    // Index 1, 90 days, is the default period; it is set before the signal is connected, and the
    // refresh() at the end does the first read.
    m_period->setCurrentIndex(1);
    ui::name_field(m_period, period_label);
    top->addWidget(period_label);
    top->addWidget(m_period);
    top->addStretch(1);
    layout->addLayout(top);

    layout->addWidget(heading(this, "Now"));
    m_now_bar = new QWidget(this);
    m_now_bar->setObjectName("now_bar");
    m_now_bar->setAccessibleName("Now");
    m_now_bar->setMinimumHeight(28);
    m_now_layout = new QHBoxLayout(m_now_bar);
    m_now_layout->setContentsMargins(0, 0, 0, 0);
    m_now_layout->setSpacing(0);
    layout->addWidget(m_now_bar);
    m_now_legend = new QLabel(this);
    m_now_legend->setObjectName("now_legend");
    layout->addWidget(m_now_legend);

    layout->addWidget(heading(this, "Over time"));
    m_chart = new ui::TrendChart(this);
    m_chart->setMinimumHeight(240);
    layout->addWidget(m_chart, 3);

    m_changes_label = heading(this, "Changes");
    layout->addWidget(m_changes_label);
    m_changes = new QTableWidget(0, 5, this);
    m_changes->setObjectName("overview_changes");
    m_changes->setHorizontalHeaderLabels(report::CHANGE_HEADERS);
    ui::name_field(m_changes, m_changes_label);
    m_changes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_changes->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_changes->setSelectionMode(QAbstractItemView::SingleSelection);
    m_changes->verticalHeader()->hide();
    m_changes->horizontalHeader()->setStretchLastSection(true);
    m_changes->setWordWrap(false);
    layout->addWidget(m_changes, 2);
    // The position comes from column 0 of the clicked row, whichever cell was clicked. Sorting
    // moves whole rows, so the stored position stays with its change.
    connect(m_changes, &QTableWidget::itemDoubleClicked, this, [this](QTableWidgetItem* item) {
        const QTableWidgetItem* first = m_changes->item(item->row(), 0);
        if (first) emit site_chosen(first->data(Qt::UserRole).toInt());
    });

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* export_button =
        buttons->addButton(QString::fromUtf8("Export Report…"), QDialogButtonBox::ActionRole);
    export_button->setObjectName("export_report");
    // Not auto-default, so Enter triggers Close rather than an export.
    export_button->setAutoDefault(false);
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(export_button, &QPushButton::clicked, this, [this] { _choose_export_file(); });
    layout->addWidget(buttons);

    connect(m_period, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    setTabOrder(m_period, m_changes);
    setTabOrder(m_changes, export_button);
    setTabOrder(export_button, close);
    refresh();
}

ReportPeriod LinkOverviewDialog::period() const {
    // Clamped so that an empty menu's index -1 maps to 30 days.
    return PERIODS[std::clamp(m_period->currentIndex(), 0, 3)];
}

void LinkOverviewDialog::set_period(ReportPeriod period) {
    // Setting a different index fires currentIndexChanged and so refreshes. An unknown period, or
    // the one already shown, changes nothing.
    for (int i = 0; i < 4; ++i)
        if (PERIODS[i] == period) m_period->setCurrentIndex(i);
}

void LinkOverviewDialog::_follow_window_colours() {
    // The theme colours the main window; the dialog takes its background.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner) return;
    const QColor background = owner->palette().color(QPalette::Window);
    QPalette p = palette();
    p.setColor(QPalette::Window, background);
    // The text colour is picked to be readable on the owner's background colour.
    p.setColor(QPalette::WindowText, QColor(ui::readable_text_on(background.name())));
    setPalette(p);
    setAutoFillBackground(true);
    // The chart paints with its own palette, which style sheets above it cut off.
    m_chart->setPalette(p);
}

void LinkOverviewDialog::refresh() {
    _follow_window_colours();
    // Flushed first so that a check still running shows up in the summary.
    if (m_source.flush) m_source.flush();
    m_sites = m_source.sites ? m_source.sites() : QList<HistorySite>();
    const QDate today = m_source.clock ? m_source.clock().date() : QDate::currentDate();
    const ReportPeriod p = period();
    const bool read = with_history(m_source.history_path, [&](SqliteDb& db) {
        HistoryQueries queries(db, m_sites);
        m_summary = summarize(queries, p, today);
    });
    // With no readable history, an empty summary covers the period with every site counted as not
    // checked. For example, 12 sites give not_checked 12 and 12 empty latest entries.
    if (!read) {
        m_summary = {};
        m_summary.period = p;
        m_summary.first = period_first_day(p, today, std::nullopt);
        m_summary.last = today;
        m_summary.latest.resize(size_t(m_sites.size()));
        m_summary.now[size_t(HealthPart::not_checked)] = int(m_sites.size());
    }
    _fill_now();
    m_chart->set_data(charts::health_trend(m_summary));
    _fill_changes();
}

void LinkOverviewDialog::_fill_now() {
    // Old pieces are taken out and deleted, so each refresh rebuilds the bar from scratch.
    while (QLayoutItem* item = m_now_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QStringList legend;
    for (const HealthPart part : HEALTH_PARTS) {
        const int n = m_summary.now[size_t(part)];
        const QString name = health_part_name(part);
        legend.append(QString("%1 %2").arg(name).arg(n));
        // Parts with no sites still appear in the legend but get no piece in the bar.
        if (n == 0) continue;
        const charts::PartColour colour = charts::part_colour(part);
        auto* piece = new QLabel(QString::number(n), m_now_bar);
        piece->setObjectName("now_" + QString(name).replace(' ', '_').toLower());
        piece->setAlignment(Qt::AlignCenter);
        piece->setMinimumWidth(1);
        piece->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        piece->setAccessibleName(QString("%1: %2").arg(name).arg(n));
        piece->setToolTip(piece->accessibleName());
        piece->setStyleSheet(QString("QLabel { background: %1; color: %2; font-weight: bold; }")
                                 .arg(colour.fill.name(), colour.text.name()));
        // The stretch factor is the count, so widths are proportional. For example, 6 counting and
        // 2 weak split the bar 3:1. The Ignored size policy lets the stretch, not the text, set
        // the width.
        m_now_layout->addWidget(piece, n);
    }
    m_now_legend->setText(legend.join(QString::fromUtf8("  ·  ")));
}

void LinkOverviewDialog::_fill_changes() {
    // Sorting is off while filling; otherwise setItem would re-sort rows mid-fill and later cells
    // would land in the wrong rows.
    m_changes->setSortingEnabled(false);
    m_changes->setRowCount(0);
    m_changes->setRowCount(int(m_summary.changes.size()));
    report::ReportInput names;
    names.sites = m_sites;
    for (qsizetype row = 0; row < m_summary.changes.size(); ++row) {
        const ChangeRow& change = m_summary.changes[row];
        QStringList cells = report::change_cells(names, change);
        // To the minute on screen; sorted by its text, which is in time order.
        cells[0] = QDateTime::fromMSecsSinceEpoch(change.checked_at_ms)
                       .toLocalTime()
                       .toString("yyyy-MM-dd HH:mm");
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            item->setToolTip(cells[column]);
            // Only column 0 carries the site position that the double-click reads back.
            if (column == 0) item->setData(Qt::UserRole, change.site);
            m_changes->setItem(int(row), column, item);
        }
    }
    m_changes->setSortingEnabled(true);
    // Newest changes first.
    m_changes->sortByColumn(0, Qt::DescendingOrder);
    m_changes->resizeColumnsToContents();
    // The first four columns are capped at 260 pixels; the last one stretches to fill the rest.
    for (int c = 0; c < 4; ++c)
        m_changes->setColumnWidth(c, std::min(m_changes->columnWidth(c), 260));
    m_changes_label->setText(QString("Changes (%1)").arg(m_summary.changes.size()));
}

QString LinkOverviewDialog::export_report(const QString& file) {
    if (m_source.flush) m_source.flush();
    const QDateTime now = m_source.clock ? m_source.clock() : QDateTime::currentDateTime();
    const Json brand = m_source.brand ? m_source.brand() : Json();
    std::optional<report::ReportInput> input;
    with_history(m_source.history_path, [&](SqliteDb& db) {
        // Uses m_sites from the last refresh(); the sites are not read again here.
        input = report::gather_report(db, m_sites, brand, period(), now);
    });
    if (!input) {
        // Nothing checked yet: the report says so.
        LinkHistory empty(":memory:");
        // ":memory:" gives an empty SQLite database, so the report is still gathered and written.
        input = report::gather_report(empty.db(), m_sites, brand, period(), now);
    }
    return report::write_report(*input, file);
}

void LinkOverviewDialog::_choose_export_file() {
    if (!m_source.dialogs) return;
    const QString stamp =
        (m_source.clock ? m_source.clock() : QDateTime::currentDateTime()).toString("yyyyMMdd");
    const QString file = m_source.dialogs->save_file(
        this, "Export Report", m_source.export_dir + "/link_report_" + stamp + ".pdf",
        "PDF (*.pdf);;HTML (*.html)");
    // An empty name means the save dialog was cancelled.
    if (file.isEmpty()) return;
    const QString problem = export_report(file);
    if (problem.isEmpty())
        m_source.dialogs->notify(this, "Report Exported", "The report was saved to " + file);
    else
        m_source.dialogs->message_box(this, Dialogs::Box::Critical, "Report Not Exported", problem);
}

}  // namespace quorvik
