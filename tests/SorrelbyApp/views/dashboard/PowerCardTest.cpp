/*
 * Checks the card that tells how the device is powered: a status line, a row showing where power
 * flows, a time estimate and a footnote. Tests build a battery report, give it to the model and
 * compute the card from it. Most report fields are optional, and much of what is checked is how
 * the card deals with a value that is absent as opposed to one that is zero. Lines are looked up
 * by kind, symbol or opening words where their position may shift.
 */
#include "SorrelbyApp/views/dashboard/PowerCard.h"

#include "SorrelbyApp/views/dashboard/DeviceCardTestSupport.h"

namespace Sorrelby {
namespace {

using C = CardLine::Colour;
using K = CardLine::Kind;
using DeviceCore::BatteryHealth;

class PowerCardTest : public ViewTest::ModelWidgetTest {
protected:
    CardContent content() const { return PowerCard::content(*model, model->clock()->now()); }
};

// The details action does not depend on a report, so it is there beside the placeholder.
TEST_F(PowerCardTest, WithoutABatteryReportOnlyThePlaceholderAndTheDetailsAction)
{
    const CardContent card = content();
    EXPECT_EQ(card.title, "Charging and Power");
    EXPECT_EQ(card.texts(), QStringList{"Power details appear once the iPhone is connected."});
    ASSERT_TRUE(card.action);
    EXPECT_EQ(card.actionTitle, "Details");
    // Starts from another page, so that arriving at the overview can only come from the action.
    model->setPage(Page::dashboard);
    card.action(*model);
    EXPECT_EQ(model->page(), Page::overview);
}

TEST_F(PowerCardTest, StatusFlowAndEstimateFollowTheReport)
{
    // An absent charge means the status has no detail, and an absent estimate means no line may
    // start with "About ".
    struct Case {
        const char* name;
        std::function<void(BatteryHealth&)> report;
        const char* symbol;
        C symbolColour;
        const char* status;
        std::optional<QString> charge;
        QStringList flow; // node labels and connector symbols, left to right; empty without a flow row
        QStringList values;
        std::optional<QString> estimate;
    };
    // Sets a charger of 20 watts but no measured power, so a case using this alone has no flow
    // row.
    const auto wired = [](BatteryHealth& b) {
        b.externalConnected = true;
        b.isCharging = true;
        b.charger = BatteryHealth::Charger{};
        b.charger->watts = 20;
    };
    const Case cases[] = {
        {"on battery",
         [](BatteryHealth& b) {
             b.externalConnected = false;
             b.isCharging = false;
             b.chargePercent = 64;
             // 95 minutes are written as 1 h 35 min; the 45 of the next case have no hour part.
             b.minutesToEmpty = 95;
             // The minus sign means power leaves the battery. The card uses it for the label "From
             // battery" and shows the amount without it, as 1.8 W.
             b.batteryPowerMilliwatts = -1800;
         },
         "battery.75percent", C::secondary, "On battery", QString("64% charged"),
         {"iPhone using", "arrow.left", "From battery"}, {QString::fromUtf8("\u2014"), "", "1.8 W"},
         QString("About 1 h 35 min left at this draw, by the battery's own estimate.")},
        {"wired charger",
         [&](BatteryHealth& b) {
             wired(b);
             // The figures fit together: 20,000 mW come in, 3,500 are used and the remaining
             // 16,500 go into the battery.
             b.powerInMilliwatts = 20000;
             b.deviceLoadMilliwatts = 3500;
             b.batteryPowerMilliwatts = 16500;
             b.timeRemainingMinutes = 45;
         },
         "powerplug", C::green, "20 W", std::nullopt,
         {"From charger", "arrow.right", "iPhone using", "plus", "Into battery"},
         {"20.0 W", "", "3.5 W", "", "16.5 W"}, QString("About 45 min to full, by the battery's own estimate.")},
        {"wireless charger",
         [&](BatteryHealth& b) {
             wired(b);
             // Wireless charging changes the symbol and adds a word to the status; the watts are
             // shown as before.
             b.charger->isWireless = true;
         },
         "bolt.circle", C::green, "20 W \u00B7 wireless", std::nullopt, {}, {}, std::nullopt},
        {"charger not reported",
         [](BatteryHealth& b) {
             // Charging is reported without a word on the charger itself, so the status says so,
             // yet the symbol is green because charging alone decides its colour.
             b.isCharging = true;
             // One known figure is enough for a flow row, and the battery's unknown share is shown
             // as a dash.
             b.deviceLoadMilliwatts = 2000;
         },
         "battery.75percent", C::green, "Charger: not reported", std::nullopt,
         {"iPhone using", "arrow.left", "Into battery"}, {"2.0 W", "", QString::fromUtf8("\u2014")}, std::nullopt},
        {"battery power of zero, charger attached without figures",
         [](BatteryHealth& b) {
             b.externalConnected = true;
             // Zero is a measured value, not an absent one: it brings up the flow row and reads
             // 0.0 W, while the two unknown figures become dashes.
             b.batteryPowerMilliwatts = 0;
         },
         "powerplug", C::secondary, "Charger connected", std::nullopt,
         {"From charger", "arrow.right", "iPhone using", "plus", "Into battery"},
         {QString::fromUtf8("\u2014"), "", QString::fromUtf8("\u2014"), "", "0.0 W"}, std::nullopt},
        {"no minutes to full while charging",
         [&](BatteryHealth& b) {
             wired(b);
             // Zero minutes means there is no estimate, so the card must not say "About 0 min".
             b.timeRemainingMinutes = 0;
         },
         "powerplug", C::green, "20 W", std::nullopt, {}, {}, std::nullopt},
        {"full",
         [](BatteryHealth& b) {
             b.externalConnected = true;
             // Adds "full" to the charge text. The symbol stays in the secondary colour since the
             // device is attached but not charging.
             b.fullyCharged = true;
             b.chargePercent = 100;
         },
         "powerplug", C::secondary, "Charger connected", QString("100% charged, full"), {}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Each case fills in a fresh report, so nothing carries over from the one before.
        BatteryHealth battery;
        c.report(battery);
        model->setBattery(battery);
        const CardContent card = content();
        ASSERT_FALSE(card.lines.empty()) << c.name;
        const CardLine& status = card.lines.front();
        EXPECT_EQ(status.symbol, c.symbol) << c.name;
        EXPECT_EQ(status.symbolColour, c.symbolColour) << c.name;
        EXPECT_EQ(status.text, QString::fromUtf8(c.status)) << c.name;
        EXPECT_EQ(status.detail, c.charge) << c.name;
        const CardLine* flow = DeviceCardTest::kind(card, K::flow);
        // Checked before the contents, because the block below is skipped when there is no flow
        // row and would let a missing one pass.
        ASSERT_EQ(flow != nullptr, !c.flow.isEmpty()) << c.name;
        if (flow) {
            QStringList labels;
            QStringList values;
            for (const CardLine::Node& node : flow->nodes) {
                // Connectors have no label, so their symbol takes its place and one list describes
                // the whole row from left to right.
                labels << (node.label.isEmpty() ? QString::fromStdString(node.symbol) : node.label);
                values << node.value;
            }
            EXPECT_EQ(labels, c.flow) << c.name;
            EXPECT_EQ(values, c.values) << c.name;
        }
        const QStringList texts = card.texts();
        // Collects every estimate instead of the first, so a second one fails the comparison just
        // as a missing one does.
        QStringList estimates;
        for (const QString& text : texts)
            if (text.startsWith("About "))
                estimates << text;
        EXPECT_EQ(estimates, c.estimate ? QStringList{*c.estimate} : QStringList{}) << c.name;
    }
}

// The same report is changed and set again for the second half, so the negative power and current
// remain while the charger is added.
TEST_F(PowerCardTest, FlowLineHoldAndFootnote)
{
    BatteryHealth battery;
    battery.externalConnected = false;
    battery.batteryPowerMilliwatts = -1800;
    battery.amperageMilliamps = -420;
    model->setBattery(battery);
    CardContent card = content();
    EXPECT_TRUE(card.texts().filter("Draining").size() == 1) << card.texts().join("|").toStdString();
    // No refresh time is known yet, so the footnote explains when values are read; once there is a
    // time it begins with "Read at ".
    EXPECT_EQ(card.lines.back().text, "Read when connected, and every 30 seconds while connected. Battery use per "
                                      "app isn't shared with a computer.");

    battery.externalConnected = true;
    battery.charger = BatteryHealth::Charger{};
    // A reason for not charging brings up an orange warning line with a thermometer.
    battery.charger->notChargingReason = 1;
    model->setBattery(battery);
    model->setLastLightRefresh(DeviceCore::Date::fromUnix(1714555800));
    card = content();
    // The loop checks the colour of each matching line, and this flag proves that there was one to
    // check.
    bool hold = false;
    for (const CardLine& line : card.lines)
        if (line.symbol == "thermometer.medium") {
            hold = true;
            EXPECT_EQ(line.colour, C::orange);
        }
    EXPECT_TRUE(hold);
    EXPECT_TRUE(card.lines.back().text.startsWith("Read at ")) << card.lines.back().text.toStdString();
}

TEST_F(PowerCardTest, AnIPadNamesItsOwnNode)
{
    model->setDeviceInfo(DeviceCardTest::phone("USB", "iPad"));
    BatteryHealth battery;
    // The only figure in the report; it is enough to bring up the flow row whose first node is
    // checked.
    battery.deviceLoadMilliwatts = 2400;
    model->setBattery(battery);
    const CardContent card = content();
    const CardLine* flow = DeviceCardTest::kind(card, K::flow);
    ASSERT_TRUE(flow);
    EXPECT_EQ(flow->nodes.front().label, "iPad using");
    EXPECT_EQ(flow->nodes.front().symbol, "ipad");
}

} // namespace
} // namespace Sorrelby
