#include "SorrelbyApp/views/dashboard/PowerCard.h"

#include "SorrelbyApp/views/dashboard/DeviceCardTestSupport.h"

#include <limits>

namespace Sorrelby {
namespace {

using DeviceCore::BatteryHealth;

class DeviceCardsOutsideInputTest : public ViewTest::ModelWidgetTest {};

TEST_F(DeviceCardsOutsideInputTest, PowerFiguresAtTheEndsOfTheirRange)
{
    BatteryHealth battery;
    battery.externalConnected = true;
    battery.powerInMilliwatts = std::numeric_limits<int>::max();
    battery.deviceLoadMilliwatts = std::numeric_limits<int>::min();
    battery.batteryPowerMilliwatts = std::numeric_limits<int>::min();
    model->setBattery(battery);
    const CardContent card = PowerCard::content(*model, model->clock()->now());
    const CardLine* flow = DeviceCardTest::kind(card, CardLine::Kind::flow);
    ASSERT_TRUE(flow);
    QStringList values;
    for (const CardLine::Node& node : flow->nodes)
        if (!node.value.isEmpty())
            values << node.value;
    EXPECT_EQ(values, (QStringList{"2147483.6 W", "2147483.6 W", "2147483.6 W"}));
}

} // namespace
} // namespace Sorrelby
