/*
 * Gives each health part a fixed fill colour with black or white text chosen by contrast ratio,
 * and turns a history summary into chart data. health_trend adds one series per part in
 * HEALTH_PARTS order, then appends each day's counts by the same index, so `d.parts[i]` must
 * follow that order. Pass times become local dates that mark the time axis.
 */
#include "charts/health_palette.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace quorvik::charts {

namespace {

double luminance(const QColor& c) {
    const auto channel = [](double v) {
        // Linearises one sRGB channel: values up to 0.03928 are scaled down, and brighter ones
        // follow the 2.4 power curve.
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

}  // namespace

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter luminance over the darker, each plus 0.05. White on black gives 1.05 / 0.05 =
    // 21, and a colour on itself gives 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

PartColour part_colour(HealthPart part) {
    // Mid tones: none vanishes on a dark or a light background.
    QColor fill;
    switch (part) {
        case HealthPart::counts:
            fill = QColor("#2e7d32");
            break;
        case HealthPart::weak:
            fill = QColor("#f2b632");
            break;
        case HealthPart::hidden:
            fill = QColor("#8e44ad");
            break;
        case HealthPart::text_only:
            fill = QColor("#5dade2");
            break;
        case HealthPart::missing:
            fill = QColor("#c0392b");
            break;
        case HealthPart::unconfirmed:
            fill = QColor("#e67e22");
            break;
        case HealthPart::not_checked:
            fill = QColor("#95a5a6");
            break;
    }
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    // Black wins ties.
    return {fill, contrast(fill, black) >= contrast(fill, white) ? black : white};
}

ChartData health_trend(const HistorySummary& summary) {
    ChartData data;
    if (summary.days.empty()) return data;
    for (const HealthPart part : HEALTH_PARTS)
        data.series.append({health_part_name(part), part_colour(part).fill, {}});
    for (const DayCounts& d : summary.days) {
        data.days.append(d.day);
        for (size_t i = 0; i < HEALTH_PARTS.size(); ++i)
            data.series[qsizetype(i)].values.append(d.parts[i]);
    }
    for (const qint64 at : summary.passes) {
        const QDate day = QDateTime::fromMSecsSinceEpoch(at).toLocalTime().date();
        // Only a date that differs from the previous mark is added, so consecutive passes on one
        // local day give one mark.
        if (data.marks.isEmpty() || data.marks.last() != day) data.marks.append(day);
    }
    return data;
}

}  // namespace quorvik::charts
