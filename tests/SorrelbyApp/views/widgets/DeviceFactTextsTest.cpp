/*
 * Checks how raw device readings become short texts, symbols and colours. Readings are optional,
 * and the tables pair combinations of missing, zero and real values with the exact text expected,
 * or with none where there is nothing to say. Two helpers build charger readings, and a scope
 * object swaps the default locale, because digit grouping follows it while decimals keep a point.
 * The later tests turn a battery into a label and its symbol, and pick a colour for each storage
 * segment from a palette.
 */
#include "SorrelbyApp/views/widgets/DeviceFactTexts.h"

#include "SorrelbyApp/views/ViewsTestSupport.h"
#include "SorrelbyApp/views/widgets/BatteryLabel.h"
#include "SorrelbyApp/views/widgets/StorageSegmentColor.h"
#include "SorrelbyApp/views/widgets/Symbols.h"

#include <QLabel>
#include <QLocale>

#include <clocale>

namespace Sorrelby {
namespace {

using Battery = DeviceCore::BatteryHealth;
using Charger = DeviceCore::BatteryHealth::Charger;

// Fills in what a charger reports about itself; the reasons for holding or slowing a charge stay
// unset.
Charger charger(std::optional<int> watts, std::optional<std::string> description, std::optional<bool> wireless,
                std::optional<int> millivolts, std::optional<int> milliamps)
{
    Charger made;
    made.watts = watts;
    made.description = description;
    made.isWireless = wireless;
    made.voltageMillivolts = millivolts;
    made.currentMilliamps = milliamps;
    return made;
}

// The counterpart of charger(): sets only the two reason codes that chargingHoldText() reads.
Charger holding(std::optional<int> notCharging, std::optional<int> slow)
{
    Charger made;
    made.notChargingReason = notCharging;
    made.slowChargingReason = slow;
    return made;
}

// Sets the default locale for one test and puts the old one back.
class LocaleScope {
public:
    explicit LocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(saved_); }

private:
    // Initialised before the constructor's body runs, so it holds the old default and not the new
    // locale.
    QLocale saved_ = QLocale();
};

TEST(DeviceFactTextsTest, ChargerTextJoinsWhatIsKnown)
{
    struct Case {
        Charger charger;
        const char* text;
    };
    // Zero watts count as unknown. Voltage appears only together with a current above zero, so
    // 5000 mV alone or with 0 mA still reads "Connected". Amperes keep one decimal, so 1040 mA is
    // "1.0 A", and a charger that is not wireless gets no word for it.
    const Case cases[] = {
        {charger({}, {}, {}, {}, {}), "Connected"},
        {charger(0, {}, {}, {}, {}), "Connected"},
        {charger(20, {}, false, 9000, 2220), "20 W \u00B7 9 V, 2.2 A"},
        {charger(7, "MagSafe", true, {}, {}), "7 W \u00B7 wireless \u00B7 MagSafe"},
        {charger({}, {}, {}, 5000, {}), "Connected"},
        {charger({}, {}, {}, 5000, 0), "Connected"},
        {charger({}, {}, false, 5000, 1040), "5 V, 1.0 A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceFactTexts::chargerText(c.charger), QString::fromUtf8(c.text)) << c.text;
}

TEST(DeviceFactTextsTest, BatteryFlowNamesTheDirectionAndTheMagnitudes)
{
    // Fixes the digit grouping, so that 1250 mA is written "1,250" on every machine.
    LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        std::optional<int> amps;
        std::optional<int> power;
        std::optional<const char*> text;
    };
    // The sign of the current gives the direction, and power decides when the current is missing
    // or zero: -300 mA with +900 mW is draining, 0 mA with 300 mW is charging. It is idle only
    // when each known value is zero, and with neither known there is no text.
    const Case cases[] = {
        {{}, {}, {}},
        {{}, 0, "Idle (no current in or out)"},
        {0, {}, "Idle (no current in or out)"},
        {0, 0, "Idle (no current in or out)"},
        {1250, 4800, "Charging at 4.8 W (1,250 mA)"},
        {-420, {}, "Draining (420 mA)"},
        {{}, -1600, "Draining at 1.6 W"},
        {0, 300, "Charging at 0.3 W (0 mA)"},
        {500, 0, "Charging at 0.0 W (500 mA)"},
        {-300, 900, "Draining at 0.9 W (300 mA)"},
    };
    for (const Case& c : cases) {
        Battery battery;
        battery.amperageMilliamps = c.amps;
        battery.batteryPowerMilliwatts = c.power;
        const std::optional<QString> text = DeviceFactTexts::batteryFlowText(battery);
        if (c.text)
            EXPECT_EQ(text, QString(*c.text)) << *c.text;
        else
            EXPECT_EQ(text, std::nullopt);
    }
}

TEST(DeviceFactTextsTest, DecimalsKeepAPointWhateverTheLocale)
{
    // The application's start sets the C library's locale from the session; a German one must not turn
    // the point into a comma.
    LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    const char* saved = std::setlocale(LC_NUMERIC, nullptr);
    // Copied into a string, because the pointer from setlocale() may be overwritten by the next
    // call to it.
    const std::string restore = saved ? saved : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    Battery battery;
    battery.amperageMilliamps = 1250;
    battery.batteryPowerMilliwatts = 4800;
    // Two rules meet in one text: the watts keep their point, while the milliamps follow the
    // German default locale and are grouped as "1.250".
    EXPECT_EQ(DeviceFactTexts::batteryFlowText(battery), QString("Charging at 4.8 W (1.250 mA)"));
    EXPECT_EQ(DeviceFactTexts::chargerText(charger({}, {}, {}, 9000, 2220)),
              QString("9 V, 2.2 A"));
    // The C locale belongs to the whole process, so it has to be put back for the tests that
    // follow.
    std::setlocale(LC_NUMERIC, restore.c_str());
}

TEST(DeviceFactTextsTest, HoldMinutesAndSIMTexts)
{
    EXPECT_EQ(DeviceFactTexts::chargingHoldText({}), std::nullopt);
    // A reason code of zero means no reason, the same as a missing one.
    EXPECT_EQ(DeviceFactTexts::chargingHoldText(holding(0, 0)), std::nullopt);
    EXPECT_EQ(DeviceFactTexts::chargingHoldText(holding(0, 1024)),
              QString("iOS is charging slowly (reason code 1024)"));
    // When both codes are set, the one for not charging wins over the one for charging slowly.
    EXPECT_EQ(DeviceFactTexts::chargingHoldText(holding(12345, 4)),
              QString("iOS is holding charging (reason code 12345)"));

    // Zero and negative counts give no text. From 60 on the hours are split off, so 135 is 2 h 15
    // min, and a full hour still shows its "0 min".
    const std::pair<std::optional<int>, std::optional<const char*>> minutes[] = {
        {{}, {}}, {0, {}}, {-5, {}}, {45, "45 min"}, {59, "59 min"}, {60, "1 h 0 min"}, {135, "2 h 15 min"},
    };
    for (const auto& [count, text] : minutes) {
        if (text)
            EXPECT_EQ(DeviceFactTexts::minutesText(count), QString(*text)) << *text;
        else
            EXPECT_EQ(DeviceFactTexts::minutesText(count), std::nullopt) << count.value_or(-999);
    }

    struct Sim {
        std::optional<std::string> status;
        std::optional<bool> physical;
        std::optional<bool> eSIM;
        std::optional<const char*> text;
    };
    // An eSIM takes precedence when both kinds are reported. A known absence of a physical SIM is
    // worth a text, while an unknown one is left out. The status is appended as it came.
    const Sim sims[] = {
        {{}, {}, {}, {}},
        {"kCTSIMSupportSIMStatusReady", true, true, "eSIM, kCTSIMSupportSIMStatusReady"},
        {{}, true, false, "Physical SIM"},
        {{}, false, {}, "No physical SIM"},
        {"Ready", {}, {}, "Ready"},
    };
    for (const Sim& sim : sims) {
        const std::optional<QString> text = DeviceFactTexts::simText(sim.status, sim.physical, sim.eSIM);
        if (sim.text)
            EXPECT_EQ(text, QString(*sim.text));
        else
            EXPECT_EQ(text, std::nullopt);
    }
}

TEST(BatteryLabelTest, LevelSymbolStateAndAccessibleName)
{
    struct Case {
        std::optional<int> percent;
        std::optional<bool> charging;
        std::optional<bool> pluggedIn;
        const char* text;
        std::optional<std::string> symbol;
        bool green;
        const char* state;
        const char* accessibleName;
    };
    // The symbol is the nearest quarter: 12 is still empty and 13 is 25, 87 is 75 and 88 is full.
    // Charging turns it into the green bolt. Without a percentage there is neither symbol nor
    // state, even on a charger.
    const Case cases[] = {
        {12, {}, {}, "12%", "battery.0percent", false, "", "Battery 12 percent"},
        {13, false, false, "13%", "battery.25percent", false, "", "Battery 13 percent"},
        {87, {}, {}, "87%", "battery.75percent", false, "", "Battery 87 percent"},
        {88, {}, {}, "88%", "battery.100percent", false, "", "Battery 88 percent"},
        {-3, {}, {}, "-3%", "battery.100percent", false, "", "Battery -3 percent"},
        {40, true, true, "40%", "battery.100percent.bolt", true, "Charging", "Battery 40 percent, charging"},
        {50, false, true, "50%", "battery.50percent", false, "Plugged in", "Battery 50 percent"},
        {{}, true, true, "Not reported", {}, false, "", "Not reported"},
    };
    for (const Case& c : cases) {
        Battery battery;
        battery.chargePercent = c.percent;
        battery.isCharging = c.charging;
        battery.externalConnected = c.pluggedIn;
        // Set in every case, including 12 percent, to show that this flag alone adds no state
        // text.
        battery.fullyCharged = true;
        const BatteryLabel::Description description = BatteryLabel::describe(battery);
        EXPECT_EQ(description.percentText, QString(c.text));
        EXPECT_EQ(description.symbol, c.symbol) << c.text;
        EXPECT_EQ(description.symbolGreen, c.green) << c.text;
        EXPECT_EQ(description.state, QString(c.state)) << c.text;
        EXPECT_EQ(description.accessibleName, QString(c.accessibleName));

        // The widget is built from the same battery, to show that it uses the description and
        // creates its symbol label only when there is a symbol.
        const BatteryLabel label(battery);
        EXPECT_EQ(label.accessibleName(), QString(c.accessibleName));
        EXPECT_EQ(label.findChild<QLabel*>("batterySymbol") != nullptr, c.symbol.has_value()) << c.text;
        // The symbol name must also exist in the symbol table, or the label would have nothing to
        // draw.
        if (c.symbol) {
            EXPECT_TRUE(Symbols::entry(*c.symbol).has_value()) << *c.symbol;
        }
    }
}

TEST(StorageSegmentColorTest, FixedColoursAndAFreeSegmentThatFollowsThePalette)
{
    using Segment = StorageUsage::Segment;
    // The palettes differ only in their text colour, so any difference between the results must
    // come from that role.
    QPalette light;
    light.setColor(QPalette::WindowText, Qt::black);
    QPalette dark;
    dark.setColor(QPalette::WindowText, Qt::white);
    EXPECT_EQ(storageSegmentColor(Segment::apps, light), QColor::fromRgbF(0.96f, 0.26f, 0.40f));
    EXPECT_EQ(storageSegmentColor(Segment::apps, light), storageSegmentColor(Segment::apps, dark));
    // QColor stores alpha as an integer, so 0.55 does not come back exactly.
    EXPECT_NEAR(storageSegmentColor(Segment::purgeable, light).alphaF(), 0.55, 0.01);
    EXPECT_EQ(storageSegmentColor(Segment::system, light).alphaF(), 1.0);
    const QColor freeLight = storageSegmentColor(Segment::available, light);
    const QColor freeDark = storageSegmentColor(Segment::available, dark);
    // rgb() leaves the alpha out, so the colours themselves must differ and not just their
    // opacity.
    EXPECT_NE(freeLight.rgb(), freeDark.rgb());
    EXPECT_LT(freeLight.alphaF(), 1.0);
}

} // namespace
} // namespace Sorrelby
