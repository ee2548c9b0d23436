/*
 * Checks the battery card as the dashboard receives it: lines with a kind, colour and points,
 * built from the model. The fixture's setters store capacities or readings in the model, and
 * content() then turns that state into a card. One test also builds the real widget to see that
 * the chart's series and axis match the content. The last covers the gauge's angle, which needs no
 * model.
 */
#include "SorrelbyApp/views/dashboard/BatteryHealthCardView.h"

#include "SorrelbyApp/views/dashboard/DeviceCardTestSupport.h"

#include <QChartView>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>

#include <limits>

namespace Sorrelby {
namespace {

using C = CardLine::Colour;
using K = CardLine::Kind;

class BatteryHealthCardViewTest : public ViewTest::ModelWidgetTest {
protected:
    CardContent content() const { return BatteryHealthCardView::content(*model, model->clock()->now()); }

    void setCapacities(int design, int full)
    {
        DeviceCore::BatteryHealth battery;
        battery.designCapacity = design;
        battery.fullChargeCapacity = full;
        model->setBattery(battery);
    }
    // Spaces the readings one day apart from a fixed start, in the order given, so the last value
    // is the newest.
    void setReadings(std::vector<double> healths)
    {
        std::vector<BatteryReading> readings;
        double day = 1714555800;
        for (double health : healths) {
            readings.push_back({DeviceCore::Date::fromUnix(day), health, std::nullopt});
            day += 86400;
        }
        model->setBatteryReadings(readings);
    }
};

// 1590 and 1600 of 2000 share the label 80% but differ in colour: the first is really 79.5 and
// turns orange, the second is exactly 80 and stays green. A battery above its design capacity is
// green at 100%.
TEST_F(BatteryHealthCardViewTest, GaugeTintFollowsWearBeforeRounding)
{
    struct Case {
        int full;
        C tint;
        const char* label;
    };
    const Case cases[] = {{1590, C::orange, "80%"}, {1600, C::green, "80%"}, {2100, C::green, "100%"}};
    for (const Case& c : cases) {
        setCapacities(2000, c.full);
        const CardContent card = content();
        EXPECT_EQ(card.title, "Battery");
        EXPECT_EQ(card.actionTitle, "Details");
        const CardLine* gauge = DeviceCardTest::kind(card, K::gauge);
        ASSERT_TRUE(gauge) << c.full;
        EXPECT_EQ(gauge->colour, c.tint) << c.full;
        EXPECT_EQ(gauge->text, c.label) << c.full;
        EXPECT_TRUE(DeviceCardTest::line(card, "Holds " + QString::number(c.full) + " of 2000 mAh")) << c.full;
        EXPECT_FALSE(DeviceCardTest::kind(card, K::chart)) << "no chart without two readings";
    }
}

// One reading makes no line, so the chart appears from the second on. Its lower end is 88 minus 5.
TEST_F(BatteryHealthCardViewTest, ChartOverTwoReadingsOrMore)
{
    setCapacities(2000, 1800);
    setReadings({92});
    EXPECT_FALSE(DeviceCardTest::kind(content(), K::chart));
    setReadings({92, 88});
    const CardContent card = content();
    const CardLine* chart = DeviceCardTest::kind(card, K::chart);
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->range, (std::pair<double, double>{83, 100}));
    EXPECT_EQ(chart->points.size(), 2u);
    EXPECT_EQ(card.lines.back().text, "Health over time, one reading a day when connected.");

    // The widget draws both series over the same range.
    BatteryHealthCardView view(*model);
    auto* chartView = view.findChild<QChartView*>();
    ASSERT_TRUE(chartView);
    const QList<QAbstractSeries*> series = chartView->chart()->series();
    // The same points appear twice, first as a line and then as dots. A single vertical axis means
    // that both are measured against 83 to 100 and the dots sit on the line.
    ASSERT_EQ(series.size(), 2);
    EXPECT_TRUE(qobject_cast<QLineSeries*>(series[0]) && !qobject_cast<QScatterSeries*>(series[0]));
    EXPECT_TRUE(qobject_cast<QScatterSeries*>(series[1]));
    const auto axes = chartView->chart()->axes(Qt::Vertical);
    ASSERT_EQ(axes.size(), 1);
    EXPECT_EQ(static_cast<QValueAxis*>(axes[0])->min(), 83);
    EXPECT_EQ(static_cast<QValueAxis*>(axes[0])->max(), 100);
}

// No capacities are set, so the text moves from the placeholder to the saved reading once there is
// one, 91.6 printing as 92%. A sentence comes without a gauge.
TEST_F(BatteryHealthCardViewTest, WithoutHealthASentence)
{
    EXPECT_EQ(content().texts(), QStringList{"Battery health appears once the iPhone is connected."});
    setReadings({91.6});
    EXPECT_TRUE(content().texts().front().startsWith("92% health when last connected ("));
    EXPECT_FALSE(DeviceCardTest::kind(content(), K::gauge));
}

// A percent is worth 3.6 degrees, so 50 gives 180. Values beyond 0 to 100 stop at an empty or full
// circle, but infinity gives 0 and not 360: a value that is not finite draws nothing, like NaN.
TEST_F(BatteryHealthCardViewTest, GaugeSweep)
{
    const std::pair<double, double> cases[] = {
        {0, 0}, {50, 180}, {100, 360}, {150, 360}, {-5, 0}, {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 0},
    };
    for (const auto& [value, sweep] : cases)
        EXPECT_EQ(BatteryHealthCardView::gaugeSweep(value), sweep) << value;
}

} // namespace
} // namespace Sorrelby
