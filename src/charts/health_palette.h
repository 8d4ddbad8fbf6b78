#pragma once

#include <QColor>
#include <QString>

#include "charts/trend_painter.h"
#include "core/health.h"
#include "core/history_queries.h"

namespace quorvik::charts {

// The colours of the health parts, defined once for the chart, the Now bar,
// the queue's marks and the report. Each reads on light and dark themes, and
// `text` is at least 4.5:1 on `fill`.
struct PartColour {
    QColor fill;
    QColor text;
};
PartColour part_colour(HealthPart part);
inline QColor health_colour(Health health) {
    return part_colour(health_part(health)).fill;
}

// WCAG contrast ratio of two colours (1 to 21).
double contrast(const QColor& a, const QColor& b);

// The summary's days as stacked bands in the parts' colours, Counts at the
// bottom, with the days passes started as marks; no days when nothing was
// ever checked.
ChartData health_trend(const HistorySummary& summary);

}  // namespace quorvik::charts
