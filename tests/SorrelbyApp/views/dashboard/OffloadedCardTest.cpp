/*
 * Checks two cards about apps: one lists offloaded apps with the data they keep, the other lists
 * Apple's built-in apps by size. Tests fill the model with made-up apps or a details snapshot and
 * then compute the card's content from it. Both cards show a limited number of rows, so the tests
 * use more apps than fit and check which are picked and in what order. Placeholder sentences are
 * checked for the states in which there is nothing to list.
 */
#include "SorrelbyApp/views/dashboard/AppleAppsCard.h"
#include "SorrelbyApp/views/dashboard/OffloadedCard.h"

#include "SorrelbyApp/model/RowTestSupport.h"
#include "SorrelbyApp/model/text/ByteText.h"
#include "SorrelbyApp/views/dashboard/DeviceCardTestSupport.h"

namespace Sorrelby {
namespace {

using DeviceCore::BuiltInAppSize;
using DeviceCore::InstalledApp;

class OffloadedCardTest : public ViewTest::ModelWidgetTest {
protected:
    CardContent offloaded() const { return OffloadedCard::content(*model, model->clock()->now()); }
    CardContent appleApps() const { return AppleAppsCard::content(*model, model->clock()->now()); }

    // Starts from an empty snapshot, so any other details set before are lost.
    void setBuiltIn(std::optional<std::vector<BuiltInAppSize>> apps)
    {
        DeviceDetailsSnapshot details;
        details.builtInApps = std::move(apps);
        model->setDetails(details);
    }
};

// The permission map is empty but present, which marks the app as coming from a scan that read
// such details. Without it the card asks for a new scan instead of trusting the offloaded flag. A
// data size of nullopt is one that is not known.
InstalledApp scanned(const std::string& id, bool offloaded, std::optional<std::int64_t> data = 1000)
{
    return RowTest::app(id, [&](InstalledApp& app) {
        app.permissionPurposes = std::map<std::string, std::string>{};
        app.isOffloaded = offloaded;
        app.dataSize = data;
    });
}

// Uses the app's own formatter, so the expectations do not depend on how it writes units.
QString bytes(std::int64_t count)
{
    return QString::fromStdString(ByteText::string(count));
}

TEST_F(OffloadedCardTest, SentencesAndTheAction)
{
    struct Case {
        const char* name;
        std::vector<InstalledApp> apps;
        const char* sentence;
        bool action;
    };
    // In the second case the flag is set but the permission table is absent, so the app is not
    // listed; the card asks for another scan and still offers its action.
    const Case cases[] = {
        {"no scan", {}, "Appears after the first scan.", false},
        {"an older scan with an offloaded flag",
         {RowTest::app("com.example.old", [](InstalledApp& app) { app.isOffloaded = true; })},
         "Scan again to see which apps are offloaded.", true},
        {"nothing offloaded", {scanned("com.example.kept", false)},
         "No offloaded apps. iOS offloads apps you don't use when Settings \u203A Apps \u203A App Store \u203A "
         "Offload Unused Apps is on; it keeps their data and icon.",
         false},
    };
    for (const Case& c : cases) {
        model->setApps(c.apps);
        const CardContent card = offloaded();
        EXPECT_EQ(card.title, "Offloaded Apps");
        EXPECT_EQ(card.texts(), QStringList{c.sentence}) << c.name;
        EXPECT_EQ(static_cast<bool>(card.action), c.action) << c.name;
    }
}

TEST_F(OffloadedCardTest, EightOfTwelveInListOrderWithSeeAll)
{
    // The kept app sits at index 0, so the offloaded ones start at index 1 and apps[1] is
    // "com.example.off0".
    std::vector<InstalledApp> apps = {scanned("com.example.kept", false)};
    // Data sizes grow from 1 to 11 bytes along the list and the first is unknown. Sorting by size
    // would bring off11 to the top, so the expected names prove that list order is kept.
    for (int n = 0; n < 12; ++n)
        apps.push_back(scanned("com.example.off" + std::to_string(n), true, n == 0 ? std::nullopt
                                                                                   : std::optional<std::int64_t>(n)));
    apps[1].displayName = "<b>A & B</b>";
    model->setApps(apps);
    const CardContent card = offloaded();
    std::vector<QString> names = DeviceCardTest::rowTexts(card);
    ASSERT_EQ(names.size(), 8u);
    EXPECT_EQ(names[0], "<b>A & B</b>") << "outside names are plain text";
    EXPECT_EQ(names[1], "com.example.off1") << "no display or bundle name gives the identifier";
    EXPECT_EQ(names[7], "com.example.off7");
    const CardLine& first = card.lines.front();
    EXPECT_EQ(first.value, "n/a kept");
    EXPECT_EQ(card.lines[1].value, bytes(1) + " kept");
    // Dragging carries the identifier, although the row shows the display name.
    EXPECT_EQ(first.dragText, "com.example.off0");
    ASSERT_TRUE(first.icon);
    EXPECT_EQ(first.icon->fallback, std::nullopt) << "no listing, no fallback";
    EXPECT_EQ(card.lines.back().text,
              "The app is gone; its icon and data stay, and tapping the icon downloads it again.");

    // This search matches none of the apps. The row's action has to clear it, or the app it
    // selects would stay hidden on the apps page.
    model->setSearchText("zzz");
    card.lines[2].action(*model);
    EXPECT_EQ(model->page(), Page::apps);
    EXPECT_EQ(model->selection(), std::set<std::string>{"com.example.off2"});
    EXPECT_EQ(model->searchText(), "");
    ASSERT_TRUE(card.action);
    EXPECT_EQ(card.actionTitle, "See all");
    card.action(*model);
    EXPECT_EQ(model->filter(), AppFilter::offloaded);
    // All twelve offloaded apps are visible, including the four the card left out; the kept one is
    // filtered away.
    EXPECT_EQ(model->visibleRows().size(), 12u);
}

TEST_F(OffloadedCardTest, AppleAppsPlaceholders)
{
    EXPECT_EQ(appleApps().texts(), QStringList{"Appears once the iPhone is connected."});
    // An empty list while reading is still going on counts as unfinished, so the card says it is
    // measuring.
    model->setIsReadingStorageDetails(true);
    setBuiltIn(std::vector<BuiltInAppSize>{});
    const CardContent reading = appleApps();
    EXPECT_EQ(reading.texts(), QStringList{"Measuring Apple's apps\u2026"});
    EXPECT_EQ(reading.lines.front().symbol, "hourglass");
    // Once reading has stopped, the same empty list is treated like no list at all, and the
    // sentence follows the device class.
    model->setIsReadingStorageDetails(false);
    model->setDeviceInfo(DeviceCardTest::phone("USB", "iPad"));
    EXPECT_EQ(appleApps().texts(), QStringList{"Appears once the iPad is connected."});
    EXPECT_FALSE(appleApps().action);
}

TEST_F(OffloadedCardTest, ThirtyBuiltInAppsCountedSevenShownLargestFirst)
{
    std::vector<BuiltInAppSize> apps;
    // Adds up what the heading must show: 435,000 for 1000 * n over thirty apps, less 1000 because
    // app 4 has 3000, plus 500 of data, which makes 434,500.
    std::int64_t sum = 0;
    for (int n = 0; n < 30; ++n) {
        // Apps 3 and 4 tie; 3 comes first in the stored list and stays first.
        const std::int64_t size = n == 4 ? 3000 : 1000 * n;
        apps.push_back({"com.apple.app" + std::to_string(n), "App " + std::to_string(n), size, 0});
        sum += size;
    }
    // Data counts towards the total as well as the app itself, and the tooltip lists the two
    // apart.
    apps[29].dataSize = 500;
    sum += 500;
    setBuiltIn(apps);
    const CardContent card = appleApps();
    EXPECT_EQ(card.lines.front().text, "30 built-in apps use " + bytes(sum));
    const std::vector<QString> names = DeviceCardTest::rowTexts(card);
    EXPECT_EQ(names, (std::vector<QString>{"App 29", "App 28", "App 27", "App 26", "App 25", "App 24", "App 23"}));
    const CardLine& largest = card.lines[1];
    ASSERT_TRUE(largest.bar);
    EXPECT_EQ(largest.bar->value, largest.bar->scale) << "the largest bar fills the width";
    EXPECT_EQ(largest.toolTip, "App 29: app " + bytes(29000) + ", data " + bytes(500));
    // Built-in apps can be neither dragged nor opened from here, unlike the rows of the offloaded
    // card.
    EXPECT_TRUE(largest.dragText.isEmpty());
    EXPECT_FALSE(largest.action);
    EXPECT_TRUE(card.lines.back().text.startsWith("These can't be deleted from a computer."));

    // Beta is stored before Alpha, so sorting ties by name or identifier would turn them round and
    // fail the test.
    std::vector<BuiltInAppSize> ties = {{"com.apple.b", "Beta", 0, 0}, {"com.apple.a", "Alpha", 0, 0}};
    setBuiltIn(ties);
    const CardContent zero = appleApps();
    EXPECT_EQ(DeviceCardTest::rowTexts(zero), (std::vector<QString>{"Beta", "Alpha"})) << "stored order on ties";
    // With all sizes at zero the largest is zero too; a scale of 1 keeps the bar from dividing by
    // it.
    EXPECT_EQ(zero.lines[1].bar->scale, 1) << "a scale of at least one byte";
}

} // namespace
} // namespace Sorrelby
