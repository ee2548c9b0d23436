/*
 * Checks how battery figures and saved readings become the text and numbers of a card, without a
 * model or widget. BatteryHealthCard::of prefers a health computed from the two capacities, then
 * the newest saved reading, and last a placeholder sentence. The tests follow that order and then
 * feed in numbers outside 0 to 100, which must not leak into the text. The chart range is worked
 * out from the readings by a separate function, tested on its own at the end.
 */
#include "SorrelbyApp/views/dashboard/BatteryHealthCard.h"

#include "SorrelbyApp/views/ViewsTestSupport.h"

#include <limits>

namespace Sorrelby {
namespace {

using Kind = BatteryHealthCard::Kind;

// Sets only the two capacities, so charge, cycles and temperature stay unset and their lines must
// be missing or empty.
DeviceCore::BatteryHealth capacities(std::optional<int> design, std::optional<int> full)
{
    DeviceCore::BatteryHealth battery;
    battery.designCapacity = design;
    battery.fullChargeCapacity = full;
    return battery;
}

// All readings carry the same time, so their order in the vector is the only thing that marks the
// newest: it is the last one.
std::vector<BatteryReading> readings(std::vector<double> healths)
{
    std::vector<BatteryReading> made;
    for (double health : healths)
        made.push_back({DeviceCore::Date::fromUnix(1714555800), health, std::nullopt});
    return made;
}

// Health is full capacity over design capacity. 1590 of 2000 is 79.5, which prints as 80% but
// counts as worn, because wear is judged before rounding; 1600 is exactly 80 and is not worn. 2100
// of 2000 would be 105 and is held at 100%, while the capacity line keeps the real figures.
TEST(BatteryHealthCardTest, HealthGaugeHeadlineAndLines)
{
    struct Case {
        int design;
        int full;
        const char* gauge;
        bool worn;
        const char* headline;
    };
    const Case cases[] = {
        {2000, 1590, "80%", true, "Worn: Apple suggests a battery service below 80%"}, // 79.5
        {2000, 1600, "80%", false, "Health 80% of new"},
        {2000, 2100, "100%", false, "Health 100% of new"},
    };
    for (const Case& c : cases) {
        const BatteryHealthCard card = BatteryHealthCard::of(capacities(c.design, c.full), {}, "iPhone");
        EXPECT_EQ(card.kind, Kind::health);
        EXPECT_EQ(card.gaugeLabel, c.gauge) << c.full;
        EXPECT_EQ(card.worn, c.worn) << c.full;
        EXPECT_EQ(card.headline, c.headline) << c.full;
        EXPECT_EQ(card.capacities, "Holds " + QString::number(c.full) + " of " + QString::number(c.design) + " mAh");
        EXPECT_EQ(card.cycles, std::nullopt);
        EXPECT_EQ(card.chargeLine, "");
        EXPECT_EQ(card.chartRange, std::nullopt) << "no chart without two readings";
    }

    DeviceCore::BatteryHealth battery = capacities(2000, 1800);
    battery.cycleCount = 412;
    battery.chargePercent = 57;
    battery.externalConnected = true;
    battery.temperatureCelsius = 31.6;
    // The lowest reading is 88 and the chart starts 5 below it, hence 83 to 100. The temperature
    // of 31.6 rounds to 32.
    BatteryHealthCard card = BatteryHealthCard::of(battery, readings({92, 88}), "iPhone");
    EXPECT_EQ(card.cycles, "412 charge cycles");
    EXPECT_EQ(card.chargeLine, QString::fromUtf8("57% charged \u00B7 plugged in \u00B7 32 \u00B0C"));
    EXPECT_EQ(card.chartRange, (std::pair<double, double>{83, 100}));
    // The battery is still plugged in here; charging replaces that wording and does not add to it.
    battery.isCharging = true;
    card = BatteryHealthCard::of(battery, {}, "iPhone");
    EXPECT_EQ(card.chargeLine, QString::fromUtf8("57% charged \u00B7 charging \u00B7 32 \u00B0C"));
}

TEST(BatteryHealthCardTest, FallsBackToTheNewestReadingThenThePlaceholder)
{
    // Three ways to have no usable health: a design capacity of zero, which cannot be divided by,
    // both capacities missing, and no battery data at all. They must lead to the same fallback.
    for (const auto& battery : {std::optional(capacities(0, 1600)), std::optional(capacities({}, {})),
                                std::optional<DeviceCore::BatteryHealth>()}) {
        // Made anew in each round because the cycle count is added to the last reading further
        // down. That reading, 87.5, prints as 88%; the older 91 is not used.
        std::vector<BatteryReading> saved = readings({91, 87.5});
        BatteryHealthCard card = BatteryHealthCard::of(battery, saved, "iPhone");
        EXPECT_EQ(card.kind, Kind::lastReading);
        EXPECT_EQ(card.sentence, "88% health when last connected (May 1, 2024).");
        saved.back().cycleCount = 301;
        card = BatteryHealthCard::of(battery, saved, "iPhone");
        EXPECT_EQ(card.sentence, "88% health when last connected (May 1, 2024), 301 cycles.");
        card = BatteryHealthCard::of(battery, {}, "iPad");
        EXPECT_EQ(card.kind, Kind::placeholder);
        EXPECT_EQ(card.sentence, "Battery health appears once the iPad is connected.");
    }
}

// Huge and infinite values are held to 0 or 100 before they become whole numbers, since converting
// a double that does not fit an integer is undefined in C++. NaN has no nearest end, so the card
// acts as if there were no reading.
TEST(BatteryHealthCardTest, AReadingOutsideItsRangeReadsAsAWholePercent)
{
    // A health file not written here can hold any number; the sentence never shows a wrapped integer.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, const char*> cases[] = {
        {1e300, "100% health when last connected (May 1, 2024)."},
        {inf, "100% health when last connected (May 1, 2024)."},
        {-1e300, "0% health when last connected (May 1, 2024)."},
        {nan, "Battery health appears once the iPhone is connected."},
    };
    for (const auto& [health, sentence] : cases)
        EXPECT_EQ(BatteryHealthCard::of(std::nullopt, readings({health}), "iPhone").sentence, sentence) << health;
}

// The bottom is the lowest reading minus 5, kept between 0 and 95, and the top stays at 100. So 3
// gives 0 and not -2, and 106 gives 95 and not 101, which would lie above the top. A NaN is passed
// over, leaving 90 to give 85.
TEST(BatteryHealthCardTest, TheChartRangeIsNeverEmpty)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<std::vector<double>, double> cases[] = {
        {{92, 88}, 83}, {{3, 50}, 0}, {{100, 100}, 95}, {{106, 110}, 95}, {{nan, 90}, 85},
    };
    for (const auto& [healths, bottom] : cases)
        EXPECT_EQ(BatteryHealthCard::chartRangeOf(readings(healths)), (std::pair<double, double>{bottom, 100}))
            << healths.front();
}

} // namespace
} // namespace Sorrelby
