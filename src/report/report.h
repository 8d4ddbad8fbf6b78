#pragma once

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QPageSize>
#include <QString>

#include "core/history_queries.h"
#include "core/json_text.h"

class QTextStream;

namespace quorvik::report {

// Everything a report shows, read before it is drawn.
struct ReportInput {
    QString brand_name;
    QString website;
    QImage logo;  // null when the brand's logo is no local file
    QList<HistorySite> sites;
    HistorySummary summary;
    QList<LinkRow> links;
    QDateTime made;
};

// Reads the period's summary and every checked link of `sites`; the brand's
// name, website and local logo from its fields (`site_name`, `site_url`,
// `logo_url`).
ReportInput gather_report(SqliteDb& db, const QList<HistorySite>& sites, const Json& brand,
                          ReportPeriod period, const QDateTime& now);

// A4, or Letter where the locale measures in inches.
QPageSize::PageSizeId page_size_for(const QLocale& locale);

// By the file name: ".pdf" or ".html". Written atomically; returns the
// reason it was not, or empty.
QString write_report(const ReportInput& input, const QString& file);
QString write_pdf(const ReportInput& input, const QString& file);
QString write_html(const ReportInput& input, const QString& file);

// `--report FILE`: reads `data_dir` (the folder of config.json and the
// history) without writing to it, and writes FILE. Returns 0 when written,
// else 1 with the reason on `err`. Needs a QGuiApplication.
int write_report_command(const QString& data_dir, const QString& file, ReportPeriod period,
                         QTextStream& err);

// The table texts both forms share.
QString date_text(qint64 ms);
QStringList change_cells(const ReportInput& input, const ChangeRow& change);
QStringList link_cells(const ReportInput& input, const LinkRow& link);
inline const QStringList CHANGE_HEADERS = {"Date", "Site", "Page", "Before → After", "Reason"};
inline const QStringList LINK_HEADERS = {"Site",   "Page URL",   "Anchor text", "Rel",
                                         "Health", "First seen", "Last seen"};

}  // namespace quorvik::report
