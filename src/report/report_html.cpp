// The HTML form: one file that loads nothing, its chart and logo carried as
// PNG data URLs, in elements every HTML parser knows.
#include <QBuffer>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QSaveFile>

#include "charts/health_palette.h"
#include "charts/trend_painter.h"
#include "report/report.h"

namespace quorvik::report {

namespace {

// Qt's HTML escaping also covers double quotes, which matters because the same text goes into
// attribute values such as alt and href.
QString esc(const QString& s) {
    return s.toHtmlEscaped();
}

// Encodes the image as PNG in memory, then as base64, so the file carries it without loading
// anything.
QString png_data_url(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "data:image/png;base64," + QString::fromLatin1(bytes.toBase64());
}

QString chart_png(const HistorySummary& s) {
    // A Format_RGB32 image starts with undefined pixels, hence the white fill; the chart's
    // rectangle leaves an 8 px margin on each side of the 1000 by 320 canvas.
    QImage image(1000, 320, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QFont f("DejaVu Sans");
    f.setPixelSize(12);
    const charts::ChartData data = charts::health_trend(s);
    charts::TrendPainter(data, {Qt::white, QColor("#202020"), QColor("#d0d0d0"), f},
                         QRectF(8, 8, 984, 304))
        .paint(p);
    // Painting ends before the image is encoded, so every stroke is in it.
    p.end();
    return png_data_url(image);
}

// Builds the whole table as one string; only columns listed in url_columns can turn into links.
QString table(const QStringList& headers, const QList<QStringList>& rows,
              const QList<int>& url_columns) {
    QString out = "<table>\n<thead><tr>";
    for (const QString& h : headers) out += "<th>" + esc(h) + "</th>";
    out += "</tr></thead>\n<tbody>\n";
    for (const QStringList& row : rows) {
        out += "<tr>";
        for (qsizetype i = 0; i < row.size(); ++i) {
            const QString& cell = row[i];
            const bool link = url_columns.contains(int(i)) &&
                              (cell.startsWith("http://") || cell.startsWith("https://"));
            out += link ? QString("<td class=\"url\"><a href=\"%1\">%1</a></td>").arg(esc(cell))
                        : "<td>" + esc(cell) + "</td>";
        }
        out += "</tr>\n";
    }
    return out + "</tbody>\n</table>\n";
}

}  // namespace

QString write_html(const ReportInput& in, const QString& file) {
    const HistorySummary& s = in.summary;
    // The C locale keeps month names in English whatever the user's locale is.
    const QLocale c = QLocale::c();
    // An empty brand name shows as Your brand in both the title and the heading.
    const QString brand = in.brand_name.isEmpty() ? QString("Your brand") : in.brand_name;
    QString html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
        esc("Link Report: " + brand) +
        "</title>\n<style>\n"
        "body { font-family: sans-serif; color: #202020; background: #ffffff; margin: 2em; }\n"
        "h1 { margin-bottom: 0.2em; } .faint { color: #666666; }\n"
        ".bar { display: flex; height: 2em; width: 100%; margin: 0.5em 0; }\n"
        ".bar div { display: flex; align-items: center; justify-content: center;"
        " overflow: hidden; font-weight: bold; }\n"
        "table { border-collapse: collapse; width: 100%; font-size: 0.85em; }\n"
        "th { background: #e8e8e8; text-align: left; }\n"
        "th, td { padding: 3px 5px; border-bottom: 1px solid #d0d0d0; vertical-align: top; }\n"
        "td.url { word-break: break-all; } img.chart { max-width: 100%; }\n"
        "@media print { thead { display: table-header-group; } tr { break-inside: avoid; } }\n"
        "</style>\n</head>\n<body>\n";
    // The logo is present only when gather_report found and loaded a local image file.
    if (!in.logo.isNull())
        html += "<img class=\"logo\" alt=\"" + esc(brand) +
                " logo\" style=\"float: right; "
                "max-height: 64px\" src=\"" +
                png_data_url(in.logo) + "\">\n";
    html += "<h1>" + esc("Link Report: " + brand) + "</h1>\n";
    if (!in.website.isEmpty()) html += "<p class=\"faint\">" + esc(in.website) + "</p>\n";
    html += "<p>" +
            esc(QString("%1: %2 to %3")
                    .arg(report_period_label(s.period), c.toString(s.first, "d MMM yyyy"),
                         c.toString(s.last, "d MMM yyyy"))) +
            "<br>\n<span class=\"faint\">Made " + esc(in.made.toString("yyyy-MM-dd HH:mm")) +
            "</span></p>\n";

    html += QString("<h2>Now: %1 sites</h2>\n<div class=\"bar\">").arg(in.sites.size());
    // The total decides whether the bar gets any segment; with no sites the bar is an empty div,
    // while the legend still lists every part with 0.
    int total = 0;
    for (const int n : s.now) total += n;
    QStringList legend;
    for (const HealthPart part : HEALTH_PARTS) {
        const int n = s.now[size_t(part)];
        legend.append(esc(health_part_name(part)) + " " + QString::number(n));
        // A part with no links is left out of the bar but kept in the legend.
        if (n == 0 || total == 0) continue;
        const charts::PartColour colour = charts::part_colour(part);
        // Each segment's flex weight is its count, so counts of 3 and 1 split the bar 75% and 25%.
        html += QString(
                    "<div title=\"%1: %2\" style=\"flex: %2; background: %3; color: %4\">"
                    "%2</div>")
                    .arg(esc(health_part_name(part)))
                    .arg(n)
                    .arg(colour.fill.name(), colour.text.name());
    }
    // The legend's entries are escaped one by one, so the joining &middot; stays a live entity.
    html += "</div>\n<p>" + legend.join(" &middot; ") + "</p>\n";

    // The alt text describes the same trend the image shows, for readers who cannot see the image.
    html += "<h2>Over time</h2>\n<p><img class=\"chart\" alt=\"" +
            esc(charts::describe_trend(charts::health_trend(s))) + "\" src=\"" + chart_png(s) +
            "\"></p>\n";

    html += "<h2>Changes in the period</h2>\n";
    if (s.changes.isEmpty()) {
        html += "<p>No link was lost or changed in the period.</p>\n";
    } else {
        QList<QStringList> rows;
        for (const ChangeRow& change : s.changes) rows.append(change_cells(in, change));
        // Column 2 holds the page URL in change_cells' order.
        html += table(CHANGE_HEADERS, rows, {2});
    }
    html += "<h2>Checked links</h2>\n";
    if (in.links.isEmpty()) {
        html += "<p>No link has been checked yet.</p>\n";
    } else {
        QList<QStringList> rows;
        for (const LinkRow& link : in.links) rows.append(link_cells(in, link));
        // Column 1 holds the page URL in link_cells' order.
        html += table(LINK_HEADERS, rows, {1});
    }
    html += "</body>\n</html>\n";

    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier report in place.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return QString("%1 cannot be written: %2").arg(file, out.errorString());
    out.write(html.toUtf8());
    if (!out.commit()) return QString("%1 cannot be written: %2").arg(file, out.errorString());
    return {};
}

}  // namespace quorvik::report
