/*
 * Checks how one dashboard number becomes a value text, a label, a tint, a symbol and a click
 * action. The model tests put state into the fixture's model through its setters and then call
 * figure(), which computes the figure from the model as it is at that moment, so a setter must
 * come before the call it should affect. Unknown figures and counted zeros are kept apart
 * throughout. The drop tests need no model: they check which drag texts name a figure and how a
 * given width is divided into columns.
 */
#include "SorrelbyApp/views/dashboard/NumberFigure.h"

#include "SorrelbyApp/model/RowTestSupport.h"
#include "SorrelbyApp/model/text/ByteText.h"
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include <limits>

namespace Sorrelby {
namespace {

using N = DashboardNumber;
// Stands for a figure that is not known, as opposed to "0" for one that was counted and came to
// nothing.
const QString dash = QString::fromUtf8("\u2014");

class NumberFigureTest : public ViewTest::ModelWidgetTest {
protected:
    NumberFigure figure(N number) const { return NumberFigure::of(*model, number); }

    // The first amount includes space that can be cleared on demand, the second does not, so
    // purgeable space is their difference. The capacities stay fixed because only the two
    // available amounts matter to these tests.
    void showStorage(std::int64_t withPurgeable, std::int64_t withoutPurgeable)
    {
        DeviceCore::DeviceOverview overview;
        overview.storage.totalDiskCapacity = 128'000'000'000;
        overview.storage.totalDataCapacity = 120'000'000'000;
        overview.storage.totalDataAvailable = withPurgeable;
        overview.storage.amountDataAvailable = withoutPurgeable;
        model->setOverview(overview);
    }
};

TEST_F(NumberFigureTest, BeforeTheFirstScanCountsAreZeroAndUnknownsAreDashes)
{
    struct Case {
        N number;
        QString value;
        QString label;
    };
    // Counts taken from the app list or the bin start at zero, while figures that need something
    // read from the device or watched over time start as a dash.
    const Case cases[] = {
        {N::appCount, "0", "Apps you installed"},
        {N::appBytes, QString::fromStdString(ByteText::string(std::int64_t{0})), "Used by those apps"},
        {N::free, dash, "Free on the iPhone"},
        {N::purgeable, dash, "Purgeable: iOS clears it when it needs room"},
        {N::thinkTwice, "0", "Apps to think twice about"},
        {N::notListed, "0", "No longer in the App Store"},
        {N::recycleBin, "0", "In the Recycle Bin"},
        {N::batteryHealth, dash, "Battery health"},
        {N::notOpened, dash, "Not opened while watched"},
        {N::backgroundLocation, dash, "Can use location in the background"},
        {N::tracking, dash, "Can ask to track you"},
        {N::offloaded, dash, "Offloaded apps"},
        {N::photos, dash, "Photo library"},
    };
    for (const Case& c : cases) {
        const NumberFigure shown = figure(c.number);
        const std::string name = DashboardNumbers::rawValue(c.number);
        EXPECT_EQ(shown.value, c.value) << name;
        EXPECT_EQ(shown.label, c.label) << name;
        EXPECT_EQ(shown.tint, std::nullopt) << name;
        // The bin is expected to show its filled symbol by name; the other numbers here take
        // theirs from DashboardNumbers.
        EXPECT_EQ(shown.symbol, c.number == N::recycleBin ? "trash.fill" : DashboardNumbers::symbol(c.number));
        // Even a figure shown as a dash can be clicked.
        EXPECT_TRUE(shown.action) << name;
    }
}

// Health is full charge over design capacity, with the last stored reading as fallback. The tint
// is judged before rounding: 1592 of 2000 is 79.6, which shows as 80% but is still orange, while
// 1600 of 2000 is exactly 80 and is not.
TEST_F(NumberFigureTest, BatteryHealthFromCapacitiesElseTheLastReading)
{
    struct Case {
        std::optional<int> design;
        std::optional<int> full;
        std::optional<int> cycles;
        std::vector<double> readings;
        QString value;
        bool orange;
        QString label;
    };
    // More than 100 percent is capped, so 2400 of 2000 shows 100%. A design capacity of 0 cannot
    // be divided by, so that case uses the last reading, 88. Infinity is capped like any large
    // value, but NaN has no place in the range and counts as unknown.
    const Case cases[] = {
        {2000, 1592, {}, {}, "80%", true, "Battery health"},          // 79.6
        {2000, 1600, {}, {}, "80%", false, "Battery health"},         // 80.0
        {2000, 1990, 412, {}, "100%", false, "Battery health, 412 cycles"}, // 99.5 rounds up
        {2000, 2400, {}, {}, "100%", false, "Battery health"},
        {0, 1600, {}, {92, 88}, "88%", false, "Battery health"},
        {2000, {}, 7, {92, 78.4}, "78%", true, "Battery health, 7 cycles"},
        {{}, {}, 5, {}, dash, false, "Battery health, 5 cycles"},
        // Readings from a health file not written here: never a wrapped integer.
        {{}, {}, {}, {1e300}, "100%", false, "Battery health"},
        {{}, {}, {}, {-1e300}, "0%", true, "Battery health"},
        {{}, {}, {}, {std::numeric_limits<double>::infinity()}, "100%", false, "Battery health"},
        {{}, {}, {}, {std::numeric_limits<double>::quiet_NaN()}, dash, false, "Battery health"},
    };
    for (const Case& c : cases) {
        // A new report for each case keeps capacities and cycles of the case before from filling
        // in values this one leaves out.
        DeviceCore::BatteryHealth battery;
        battery.designCapacity = c.design;
        battery.fullChargeCapacity = c.full;
        battery.cycleCount = c.cycles;
        model->setBattery(battery);
        std::vector<BatteryReading> readings;
        // The readings share one date, so which of them is the last rests on their position in the
        // list.
        for (double health : c.readings)
            readings.push_back({DeviceCore::Date{0}, health, std::nullopt});
        // Set even when the list is empty, or a case without readings would fall back on those of
        // the case before.
        model->setBatteryReadings(readings);
        const NumberFigure shown = figure(N::batteryHealth);
        EXPECT_EQ(shown.value, c.value) << c.full.value_or(-1);
        // An absent tint compares unequal to orange, so this one check covers both the tinted and
        // the untinted cases.
        EXPECT_EQ(shown.tint == ViewStyle::Tint::orange, c.orange) << c.full.value_or(-1);
        EXPECT_EQ(shown.label, c.label);
    }
}

TEST_F(NumberFigureTest, FreeAndPurgeableFollowTheStorageFigures)
{
    // 50 GB with purgeable space and 40 GB without it give 40 GB free now and 50 - 40 = 10 GB
    // purgeable.
    showStorage(50'000'000'000, 40'000'000'000);
    EXPECT_EQ(figure(N::free).value, "40 GB");
    EXPECT_EQ(figure(N::free).label, "Free now, +10 GB purgeable");
    EXPECT_EQ(figure(N::purgeable).value, "10 GB");

    // No purgeable bytes: the label names the device instead.
    showStorage(50'000'000'000, 50'000'000'000);
    EXPECT_EQ(figure(N::purgeable).value, QString::fromStdString(ByteText::string(std::int64_t{0})));
    EXPECT_EQ(figure(N::free).label, "Free on the iPhone");

    figure(N::free).action(*model);
    EXPECT_EQ(model->page(), Page::overview);
}

// One app with a permission table is enough to turn the permission and offload counts from dashes
// into zeros, although the second app is given none.
TEST_F(NumberFigureTest, AppFiguresCountRowsAndTintWhatNeedsAttention)
{
    // An empty permission table still says the scan read permissions.
    model->setApps({RowTest::app("com.example.a", [](DeviceCore::InstalledApp& app) { app.permissionPurposes.emplace(); }),
                    RowTest::app("com.example.b")});
    EXPECT_EQ(figure(N::appCount).value, "2");
    EXPECT_EQ(figure(N::backgroundLocation).value, "0");
    EXPECT_EQ(figure(N::tracking).value, "0");
    EXPECT_EQ(figure(N::offloaded).value, "0");
    EXPECT_EQ(figure(N::notListed).tint, std::nullopt);

    // The third identifier belongs to no app in the list and is counted all the same: the bin
    // figure counts identifiers, not matching rows.
    model->setTray({"com.example.a", "com.example.b", "com.example.c"});
    EXPECT_EQ(figure(N::recycleBin).value, "3");
    figure(N::recycleBin).action(*model);
    EXPECT_TRUE(model->showTray());

    figure(N::tracking).action(*model);
    EXPECT_EQ(model->page(), Page::apps);
    EXPECT_EQ(model->filter(), AppFilter::tracking);

    DeviceDetailsSnapshot details = model->details();
    details.storageCategories.emplace();
    EXPECT_EQ(figure(N::photos).value, dash);
    details.storageCategories->photos = 3'000'000'000;
    // The edited snapshot is a local copy and reaches the model only here. 3,000,000,000 bytes
    // read as 3 GB, so the units are decimal.
    model->setDetails(details);
    EXPECT_EQ(figure(N::photos).value, "3 GB");
}

// Adding sizes must never overflow a signed 64-bit integer, so the sum stops at the largest value.
// A negative size adds nothing: -5 GB, 2 GB and 1 GB give 3 GB, where a plain sum would give -2
// GB.
TEST_F(NumberFigureTest, TheAppsSizeSaturatesAndCountsNoNegativeSize)
{
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t GB = 1'000'000'000;
    // A size of nullopt is one that was not reported; it adds nothing to the total.
    const auto sized = [](const std::string& id, std::optional<std::int64_t> appSize,
                          std::optional<std::int64_t> dataSize) {
        return RowTest::app(id, [&](DeviceCore::InstalledApp& app) {
            app.appSize = appSize;
            app.dataSize = dataSize;
        });
    };
    // The first case would overflow within a single app, the second only when the sizes of two
    // apps are added, so both additions have to saturate.
    const struct {
        const char* name;
        std::vector<DeviceCore::InstalledApp> apps;
        std::int64_t shown;
    } cases[] = {
        {"sizes near the largest value", {sized("a", most - 1, most - 1)}, most},
        {"apps and data beyond the largest value together", {sized("a", most, std::nullopt), sized("b", std::nullopt, 1)}, most},
        {"an app of -5 GB", {sized("a", -5 * GB, std::nullopt), sized("b", 2 * GB, 1 * GB)}, 3 * GB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model->setApps(c.apps);
        EXPECT_EQ(figure(N::appBytes).value, QString::fromStdString(ByteText::string(c.shown)));
    }
}

// A drop counts only while customizing, and only the first text is looked at: a figure in second
// place is refused, while junk after a figure does no harm. The name after the prefix must match
// exactly, including its case.
TEST(NumberFigureDropTest, OnlyAFigurePayloadFirstInTheListWhileCustomizing)
{
    struct Case {
        QStringList texts;
        bool customizing;
        std::optional<N> figure;
    };
    const Case cases[] = {
        {{"dashboard-number:photos"}, true, N::photos},
        {{"dashboard-number:photos"}, false, {}},
        {{}, true, {}},
        {{"dashboard-tile:storage"}, true, {}},
        {{"com.example.notes", "dashboard-number:free"}, true, {}},
        {{"dashboard-number:Photos"}, true, {}},
        {{"dashboard-number:"}, true, {}},
        {{"dashboard-number:free", "junk"}, true, N::free},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumberFigure::dropped(c.texts, c.customizing), c.figure) << c.texts.join("|").toStdString();
    // The text a drag carries must be the very one that dropped() reads back.
    EXPECT_EQ(NumberFigure::payload(N::photos), "dashboard-number:photos");
}

// Columns are at least 150 wide with gaps of 12, so two fit from 2 * 150 + 12 = 312. At 800 there
// are five of (800 - 4 * 12) / 5 = 150.4. A lone column takes the full width up to 260, and the
// count stays at one even for a width of 0.
TEST(NumberFigureDropTest, AdaptiveColumnsBetween150And260)
{
    const std::tuple<double, int, double> cases[] = {
        {0, 1, 0}, {149, 1, 149}, {311, 1, 260}, {312, 2, 150}, {800, 5, 150.4}, {1264, 7, 170.2857},
    };
    for (const auto& [width, columns, column] : cases) {
        EXPECT_EQ(NumberFigure::columnCount(width), columns) << width;
        // The tolerance is needed because 1192 / 7 is written here with four decimals.
        EXPECT_NEAR(NumberFigure::columnWidth(width), column, 0.001) << width;
    }
}

} // namespace
} // namespace Sorrelby
