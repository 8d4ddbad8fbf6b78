/*
 * Draws the links-over-time chart by building a charts::TrendPainter from the stored data, a style
 * taken from the widget's palette and font, and the widget rectangle inset by 4 pixels. The same
 * painter serves painting and tooltip hit tests. set_data replaces the data, refreshes the
 * accessible description and schedules a repaint.
 */
#include "ui/trend_chart.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace quorvik::ui {

TrendChart::TrendChart(QWidget* parent) : QWidget(parent) {
    setObjectName("trend_chart");
    setAccessibleName("Links over time");
    setAccessibleDescription(charts::describe_trend(m_data));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TrendChart::set_data(charts::ChartData data) {
    m_data = std::move(data);
    setAccessibleDescription(charts::describe_trend(m_data));
    update();
}

charts::ChartStyle TrendChart::chart_style() const {
    const QPalette& p = palette();
    QColor grid = p.color(QPalette::WindowText);
    // The grid is the text colour at alpha 50 of 255, so it stays faint on a light or a dark
    // palette alike.
    grid.setAlpha(50);
    return {p.color(QPalette::Window), p.color(QPalette::WindowText), grid, font()};
}

charts::TrendPainter TrendChart::layout() const {
    // Rebuilt on each call from the current rect, so paint and hit tests always match the widget's
    // present size.
    return charts::TrendPainter(m_data, chart_style(), QRectF(rect()).adjusted(4, 4, -4, -4));
}

void TrendChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    layout().paint(p);
}

bool TrendChart::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = layout().text_at(help->pos().x());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        // Consuming the event stops the base class from showing a tooltip of its own.
        return true;
    }
    return QWidget::event(event);
}

}  // namespace quorvik::ui
