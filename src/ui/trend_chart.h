#pragma once

#include <QWidget>

#include "charts/trend_painter.h"

namespace quorvik::ui {

// The links over time: stacked bands per day from plain series, in the
// colours of the widget's palette; the values under the pointer are its
// tooltip and the latest values with their change its accessible description.
class TrendChart : public QWidget {
    Q_OBJECT
  public:
    explicit TrendChart(QWidget* parent = nullptr);

    void set_data(charts::ChartData data);
    const charts::ChartData& data() const { return m_data; }
    charts::ChartStyle chart_style() const;
    // The layout at the widget's current size, for hit tests.
    charts::TrendPainter layout() const;

    QSize sizeHint() const override { return {640, 260}; }
    QSize minimumSizeHint() const override { return {240, 140}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

  private:
    charts::ChartData m_data;
};

}  // namespace quorvik::ui
