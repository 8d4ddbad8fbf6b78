/*
 * Lays out a stacked day-by-day column chart once, in the constructor. The y axis comes from
 * nice_axis on the largest day total, and the legend is wrapped into rows at the bottom of the
 * area. The plot sits between the y labels and the legend. paint then draws the grid, bands, axes
 * with date labels and pass marks, and legend. day_x, value_y and day_at map between days, values
 * and pixels for hit-testing and tooltips. The painter keeps a reference to the ChartData, which
 * must outlive it.
 */
#include "charts/trend_painter.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace quorvik::charts {

namespace {

constexpr double SWATCH = 10;
constexpr double GAP = 6;
constexpr double TICK = 4;

int stacked_max(const ChartData& data) {
    int top = 0;
    for (qsizetype i = 0; i < data.days.size(); ++i) {
        int sum = 0;
        // A series shorter than `days` counts as 0 on the missing days.
        for (const ChartSeries& s : data.series) sum += i < s.values.size() ? s.values[i] : 0;
        top = std::max(top, sum);
    }
    return top;
}

// Where a date label goes: ticks that suit the span shown.
bool labelled(const QDate& d, qint64 span) {
    // Spans up to 45 days label Mondays, up to 200 the 1st and 15th, and up to 800 each 1st.
    // Longer spans label the 1st of January, April, July and October, where (month - 1) % 3 == 0.
    if (span <= 45) return d.dayOfWeek() == Qt::Monday;
    if (span <= 200) return d.day() == 1 || d.day() == 15;
    if (span <= 800) return d.day() == 1;
    return d.day() == 1 && (d.month() - 1) % 3 == 0;
}

QString date_label(const QDate& d, qint64 span) {
    const QLocale c = QLocale::c();
    if (span <= 200) return c.toString(d, "d MMM");
    // Only January carries the year, so the year shows where it changes.
    if (span <= 800) return c.toString(d, d.month() == 1 ? "MMM yyyy" : "MMM");
    return c.toString(d, "MMM yyyy");
}

}  // namespace

std::pair<int, int> nice_axis(int value) {
    // A top of at least 1 keeps value_y from dividing by zero.
    if (value <= 0) return {1, 1};
    const double raw = value / 5.0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10 * magnitude;
    // The step is the first of 1, 2 or 5 times the magnitude that reaches a fifth of the value.
    // For 37: raw 7.4, magnitude 1, step 10, top 40. For 12: step 5, top 15.
    for (const double f : {1.0, 2.0, 5.0})
        if (f * magnitude >= raw) {
            step = f * magnitude;
            break;
        }
    // Rounding, with 1 as the floor, keeps steps whole: for 3 the step comes out as 1.0 and the
    // top as 3.
    const int s = std::max(1, int(std::lround(step)));
    return {s * ((value + s - 1) / s), s};
}

TrendPainter::TrendPainter(const ChartData& data, const ChartStyle& style, const QRectF& area)
    : m_data(data), m_style(style), m_area(area) {
    std::tie(m_y_max, m_y_step) = nice_axis(stacked_max(data));
    const QFontMetricsF fm =
        style.device ? QFontMetricsF(style.font, style.device) : QFontMetricsF(style.font);
    const double line = fm.height();
    // Legend rows, wrapped to the width.
    int rows = 1;
    double x = 0;
    for (const ChartSeries& s : data.series) {
        const double w = SWATCH + GAP + fm.horizontalAdvance(s.name) + 2 * GAP;
        if (x > 0 && x + w > area.width()) {
            ++rows;
            x = 0;
        }
        x += w;
    }
    const double legend_height = rows * (line + 2);
    m_legend = QRectF(area.left(), area.bottom() - legend_height, area.width(), legend_height);
    // Sized from m_y_max, the label with the most digits.
    const double y_labels = fm.horizontalAdvance(QString::number(m_y_max)) + GAP + TICK;
    const double top = area.top() + line / 2;
    // Room below the plot for a tick, one line of date labels and a gap above the legend.
    const double bottom = m_legend.top() - GAP - line - TICK;
    // Half a short month name is left on the right, so a centred label on the last column is not
    // clipped. The floor of 1 keeps the plot from collapsing.
    m_plot = QRectF(area.left() + y_labels, top,
                    std::max(1.0, area.width() - y_labels - fm.horizontalAdvance("MMM") / 2),
                    std::max(1.0, bottom - top));
}

QFontMetricsF TrendPainter::_metrics() const {
    return m_style.device ? QFontMetricsF(m_style.font, m_style.device)
                          : QFontMetricsF(m_style.font);
}

double TrendPainter::day_x(int index) const {
    const qsizetype n = std::max<qsizetype>(1, m_data.days.size());
    // At least 1, so no days divides by nothing. An index equal to the day count gives the right
    // edge.
    return m_plot.left() + m_plot.width() * index / double(n);
}

double TrendPainter::value_y(double value) const {
    return m_plot.bottom() - m_plot.height() * value / m_y_max;
}

int TrendPainter::day_at(double x) const {
    if (empty() || x < m_plot.left() || x >= m_plot.right()) return -1;
    // With a plot 300 wide and 10 days, x = left + 95 gives 3. The clamp covers rounding at the
    // right edge.
    const int i = int((x - m_plot.left()) / m_plot.width() * m_data.days.size());
    return std::clamp(i, 0, int(m_data.days.size()) - 1);
}

QString TrendPainter::text_at(double x) const {
    const int i = day_at(x);
    if (i < 0) return {};
    QStringList lines = {QLocale::c().toString(m_data.days[i], "d MMM yyyy")};
    for (const ChartSeries& s : m_data.series)
        lines.append(QString("%1: %2").arg(s.name).arg(i < s.values.size() ? s.values[i] : 0));
    return lines.join('\n');
}

void TrendPainter::paint(QPainter& p) const {
    p.save();
    p.setFont(m_style.font);
    p.fillRect(m_area, m_style.background);
    // No days draws only the background and the centred no-checks text.
    if (empty()) {
        p.setPen(m_style.text);
        p.drawText(m_area, Qt::AlignCenter, NO_CHECKS_TEXT);
        p.restore();
        return;
    }
    // Grid first, the bands over it, the axes over both.
    p.setPen(QPen(m_style.grid, 0));
    // The grid starts at one step, because the x axis itself sits at 0.
    for (int v = m_y_step; v <= m_y_max; v += m_y_step)
        p.drawLine(QPointF(m_plot.left(), value_y(v)), QPointF(m_plot.right(), value_y(v)));
    // Without antialiasing, adjacent columns meet without blended seams. The hint stays off for
    // the axes and legend until restore.
    p.setRenderHint(QPainter::Antialiasing, false);
    for (qsizetype i = 0; i < m_data.days.size(); ++i) {
        const double x0 = day_x(int(i));
        const double x1 = day_x(int(i) + 1);
        int base = 0;
        for (const ChartSeries& s : m_data.series) {
            const int v = i < s.values.size() ? s.values[i] : 0;
            // Zero and negative values draw nothing and do not raise the base of the bands above.
            if (v <= 0) continue;
            p.fillRect(QRectF(QPointF(x0, value_y(base + v)), QPointF(x1, value_y(base))), s.color);
            base += v;
        }
    }
    _paint_axes(p);
    _paint_legend(p);
    p.restore();
}

void TrendPainter::_paint_axes(QPainter& p) const {
    const QFontMetricsF fm = _metrics();
    p.setPen(QPen(m_style.text, 0));
    p.drawLine(m_plot.bottomLeft(), m_plot.bottomRight());
    p.drawLine(m_plot.bottomLeft(), m_plot.topLeft());
    for (int v = 0; v <= m_y_max; v += m_y_step) {
        const double y = value_y(v);
        p.drawLine(QPointF(m_plot.left() - TICK, y), QPointF(m_plot.left(), y));
        p.drawText(QRectF(m_area.left(), y - fm.height() / 2, m_plot.left() - m_area.left() - GAP,
                          fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, QString::number(v));
    }
    const qint64 span = m_data.days.size();
    double free_from = m_area.left();
    for (qsizetype i = 0; i < m_data.days.size(); ++i) {
        const QDate& d = m_data.days[i];
        // Under 8 days, every day gets a tick and label.
        if (!labelled(d, span) && !(span < 8)) continue;
        const double x = day_x(int(i)) + (day_x(int(i) + 1) - day_x(int(i))) / 2;
        p.drawLine(QPointF(x, m_plot.bottom()), QPointF(x, m_plot.bottom() + TICK));
        const QString label = date_label(d, span);
        const double w = fm.horizontalAdvance(label);
        // A label that would overlap the last one drawn is skipped, though its tick stays.
        // free_from is that label's right end plus a gap.
        if (x - w / 2 < free_from) continue;
        p.drawText(QRectF(x - w / 2, m_plot.bottom() + TICK, w + 1, fm.height()), Qt::AlignCenter,
                   label);
        free_from = x + w / 2 + GAP;
    }
    // Where passes ran: short marks rising from the time axis.
    for (const QDate& mark : m_data.marks) {
        // A mark's column is its day count from the first day, so marks line up only when days run
        // one per date. Marks outside the range are skipped.
        const qint64 i = m_data.days.first().daysTo(mark);
        if (i < 0 || i >= span) continue;
        const double x = day_x(int(i)) + (day_x(int(i) + 1) - day_x(int(i))) / 2;
        p.drawLine(QPointF(x, m_plot.bottom() - TICK - 2), QPointF(x, m_plot.bottom()));
    }
}

void TrendPainter::_paint_legend(QPainter& p) const {
    const QFontMetricsF fm = _metrics();
    const double line = fm.height() + 2;
    double x = m_legend.left();
    double y = m_legend.top();
    for (const ChartSeries& s : m_data.series) {
        const double w = SWATCH + GAP + fm.horizontalAdvance(s.name) + 2 * GAP;
        if (x > m_legend.left() && x + w > m_legend.right()) {
            x = m_legend.left();
            y += line;
        }
        p.fillRect(QRectF(x, y + (line - SWATCH) / 2, SWATCH, SWATCH), s.color);
        p.setPen(m_style.text);
        p.drawText(QRectF(x + SWATCH + GAP, y, w, line), Qt::AlignLeft | Qt::AlignVCenter, s.name);
        x += w;
    }
}

QString describe_trend(const ChartData& data) {
    if (data.days.isEmpty()) return NO_CHECKS_TEXT;
    QStringList parts;
    for (const ChartSeries& s : data.series) {
        const int last = s.values.isEmpty() ? 0 : s.values.last();
        const int change = last - (s.values.isEmpty() ? 0 : s.values.first());
        // Series at 0 that did not change are left out. First 78 and last 84 gives "Counts 84 (up
        // 6)".
        if (last == 0 && change == 0) continue;
        QString part = QString("%1 %2").arg(s.name).arg(last);
        if (change > 0) part += QString(" (up %1)").arg(change);
        if (change < 0) part += QString(" (down %1)").arg(-change);
        parts.append(part);
    }
    // When every series was left out, the text is "No links".
    return parts.isEmpty() ? QString("No links") : parts.join(", ");
}

}  // namespace quorvik::charts
