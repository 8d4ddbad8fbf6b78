#pragma once

#include <QColor>
#include <QDate>
#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QRectF>
#include <QString>

class QPainter;
class QPaintDevice;

namespace quorvik::charts {

// One stacked band: a value a day, aligned with ChartData::days.
struct ChartSeries {
    QString name;
    QColor color;
    QList<int> values;
};

// Plain series in, nothing read from elsewhere. No days draws "No checks yet".
struct ChartData {
    QList<QDate> days;
    QList<ChartSeries> series;  // bottom band first
    QList<QDate> marks;         // days a small tick marks on the time axis
};

struct ChartStyle {
    QColor background;
    QColor text;
    QColor grid;
    QFont font;
    // What text is measured for, when it is not the screen (a PDF page).
    QPaintDevice* device = nullptr;
};

inline constexpr const char* NO_CHECKS_TEXT = "No checks yet";

// A step per day, stacked from 0: each day is a column as wide as the plot
// over the number of days. Lays out once; paints on any device.
class TrendPainter {
  public:
    TrendPainter(const ChartData& data, const ChartStyle& style, const QRectF& area);

    void paint(QPainter& painter) const;
    bool empty() const { return m_data.days.isEmpty(); }
    const QRectF& plot() const { return m_plot; }
    int y_max() const { return m_y_max; }
    // The column under x, or -1.
    int day_at(double x) const;
    // The left edge of a day's column.
    double day_x(int index) const;
    double value_y(double value) const;
    // The day and every band's value, for a tooltip; empty outside the plot.
    QString text_at(double x) const;

  private:
    QFontMetricsF _metrics() const;
    void _paint_axes(QPainter& p) const;
    void _paint_legend(QPainter& p) const;

    const ChartData& m_data;
    ChartStyle m_style;
    QRectF m_area;
    QRectF m_plot;
    QRectF m_legend;
    int m_y_max = 1;
    int m_y_step = 1;
};

// A round top for an axis from 0 that holds `value`, and its step.
std::pair<int, int> nice_axis(int value);

// The latest values and their change over the days shown, for a screen
// reader: "Counts 84 (up 6), Weak 9, ...".
QString describe_trend(const ChartData& data);

}  // namespace quorvik::charts
