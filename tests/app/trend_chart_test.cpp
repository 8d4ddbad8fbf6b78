// The chart widget from plain series: what it paints, its axis, its empty
// state and what it tells a screen reader, on two themes.
#include "ui/trend_chart.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include "appearance/theme.h"
#include "charts/health_palette.h"

using namespace quorvik;
using charts::ChartData;

namespace {

// The painted image must return these series colours pixel for pixel.
const QColor GREEN("#2e7d32");
const QColor RED("#c0392b");

// Four days and two stacked series. Counts is the bottom band and Missing sits on top of it, so
// the stacks per day are 2, 4, 4 and 4.
ChartData two_bands() {
    ChartData d;
    for (int i = 0; i < 4; ++i) d.days.append(QDate(2026, 3, 1).addDays(i));
    d.series = {{"Counts", GREEN, {2, 2, 0, 4}}, {"Missing", RED, {0, 2, 4, 0}}};
    d.marks = {QDate(2026, 3, 2)};
    return d;
}

// Only Window and WindowText are taken from the theme, which covers the chart's background and its
// text.
void use_theme(QWidget& w, const Theme& t) {
    QPalette p = w.palette();
    p.setColor(QPalette::Window, QColor(t.bg_color));
    p.setColor(QPalette::WindowText, QColor(t.text_color));
    w.setPalette(p);
}

// Each test runs once for each preset name given in the instantiation below.
class TrendChartOnTheme : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        use_theme(chart, *preset_theme(GetParam()));
        chart.resize(480, 260);
    }
    // Samples the pixel at the horizontal centre of a day's column, at the height of a value,
    // using the chart's own layout so the test follows any size change.
    QColor at(const QImage& image, int day, double value) const {
        const charts::TrendPainter l = chart.layout();
        const double x = (l.day_x(day) + l.day_x(day + 1)) / 2;
        return image.pixelColor(int(x), int(l.value_y(value)));
    }
    ui::TrendChart chart;
};

TEST_P(TrendChartOnTheme, ColumnsTakeTheColourOfTheBandsTheSeriesGive) {
    chart.set_data(two_bands());
    const QImage image = chart.grab().toImage();
    const QColor background = chart.palette().color(QPalette::Window);
    // Half a unit above 0 is the bottom band; 3.5 is the second band or nothing.
    const QColor low[] = {GREEN, GREEN, RED, GREEN};
    // Day 0 totals 2, so 3.5 lies above its stack and shows background; day 2 has Counts 0, so
    // even its bottom band is red.
    const QColor high[] = {background, RED, RED, GREEN};
    for (int day = 0; day < 4; ++day) {
        EXPECT_EQ(at(image, day, 0.5), low[day]) << "day " << day;
        EXPECT_EQ(at(image, day, 3.5), high[day]) << "day " << day;
    }
    // The axis fits the highest stack (4) and starts at 0.
    EXPECT_EQ(chart.layout().y_max(), 4);
    // The value 0 maps onto the plot's bottom edge.
    EXPECT_DOUBLE_EQ(chart.layout().value_y(0), chart.layout().plot().bottom());
}

TEST_P(TrendChartOnTheme, AnEmptyHistoryDrawsItsNoticeInsteadOfAnEmptyFrame) {
    chart.set_data({});
    const QImage image = chart.grab().toImage();
    const QColor background = chart.palette().color(QPalette::Window);
    int text_pixels = 0;
    int elsewhere = 0;
    // Each non-background pixel counts as notice text if it lies within 15 px vertically and 80 px
    // horizontally of the centre, and as a stray drawing otherwise.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == background) continue;
            const bool middle =
                std::abs(y - image.height() / 2) < 15 && std::abs(x - image.width() / 2) < 80;
            ++(middle ? text_pixels : elsewhere);
        }
    // More than 20 pixels shows the notice was painted; zero elsewhere shows no axis or frame was
    // drawn.
    EXPECT_GT(text_pixels, 20);
    EXPECT_EQ(elsewhere, 0) << "something is drawn outside the notice";
    EXPECT_EQ(chart.accessibleDescription(), "No checks yet");
}

INSTANTIATE_TEST_SUITE_P(Themes, TrendChartOnTheme,
                         ::testing::Values("Dark Ocean", "High Contrast"));

TEST(TrendChart, TooltipAndDescriptionGiveTheValues) {
    ui::TrendChart chart;
    chart.resize(480, 260);
    chart.set_data(two_bands());
    const charts::TrendPainter l = chart.layout();
    // One pixel right of the third day's left edge falls in that day's column, so the text lists
    // its values, Counts 0 and Missing 4. Two pixels left of the plot gives an empty string.
    EXPECT_EQ(l.text_at(l.day_x(2) + 1), "3 Mar 2026\nCounts: 0\nMissing: 4");
    EXPECT_EQ(l.text_at(l.plot().left() - 2), "");
    // Counts went from 2 to 4; Missing started and ended at 0.
    EXPECT_EQ(chart.accessibleDescription(), "Counts 4 (up 2)");
    ChartData fell = two_bands();
    // Missing now runs 3, 2, 4, 1. The last value minus the first is -2, so it is reported as down
    // 2, after Counts.
    fell.series[1].values = {3, 2, 4, 1};
    chart.set_data(fell);
    EXPECT_EQ(chart.accessibleDescription(), "Counts 4 (up 2), Missing 1 (down 2)");
}

TEST(TrendChart, AxisTopFitsTheDataWithRoundSteps) {
    struct Case {
        // Each case gives the largest value, then the expected axis top and step. For example, 84
        // rounds up to 100 in steps of 20, and 0 still gets a top of 1.
        int value, top, step;
    } cases[] = {{0, 1, 1},     {1, 1, 1},      {4, 4, 1},           {9, 10, 2},
                 {84, 100, 20}, {101, 150, 50}, {10000, 10000, 2000}};
    for (const Case& c : cases)
        EXPECT_EQ(charts::nice_axis(c.value), std::make_pair(c.top, c.step)) << c.value;
}

TEST(HealthPalette, EveryPartHasItsOwnColourWithReadableText) {
    QList<QColor> seen;
    // Every part needs a distinct fill, and its text colour must reach 4.5:1 against that fill.
    for (const HealthPart part : HEALTH_PARTS) {
        const charts::PartColour c = charts::part_colour(part);
        EXPECT_GE(charts::contrast(c.fill, c.text), 4.5) << health_part_name(part).toStdString();
        EXPECT_FALSE(seen.contains(c.fill));
        seen.append(c.fill);
    }
    // blocked and error share one colour.
    EXPECT_EQ(charts::health_colour(Health::blocked), charts::health_colour(Health::error));
}

}  // namespace
