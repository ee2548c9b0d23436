/*
 * Tests the figures that AppModel works out from device data: the attention items, whether it
 * opens on the start page, and the summaries of remembered devices. Most attention tests feed one
 * source at a time over data that otherwise calls for nothing, so the list holds just the item in
 * question. The summary tests give the model identities and put readings and scans on disk, then
 * check both the list that allDeviceSummaries() returns directly and the one that
 * refreshDeviceSummaries() publishes later. The last test gets its data through a connected phone
 * instead of setters.
 */
#include "SorrelbyApp/model/HealthTestSupport.h"
#include "SorrelbyApp/model/ModelWorld.h"

#include "SorrelbyApp/model/core/Tasks.h"
#include "SorrelbyApp/model/text/ByteText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <limits>

namespace Sorrelby {
namespace {

using DeviceCore::Date;
using Item = AppModel::AttentionItem;
constexpr double hour = 3600, day = 86400;
// Decimal gigabytes, 10^9 bytes and not 2^30, which makes 5 * GB of 100 * GB exactly 5 %.
constexpr std::int64_t GB = 1'000'000'000;

// One release that lists one product type, so the tests pair it with a device of that same type.
std::optional<OSUpdateFeed> feedListing(const std::string& productType, const std::string& version)
{
    OSUpdateFeed feed;
    feed.releases.push_back({version, "", std::nullopt, {productType}});
    return feed;
}

// The device class stays unset unless given. The iPhone tests leave it out and still expect the
// name iOS, while the iPad tests pass it.
DeviceCore::DeviceInfo info(const std::string& productType, const std::string& version,
                            std::optional<std::string> deviceClass = std::nullopt)
{
    DeviceCore::DeviceInfo result;
    result.udid = "00008120-0000000000000001";
    result.productType = productType;
    result.productVersion = version;
    result.deviceClass = std::move(deviceClass);
    return result;
}

// An absent capacity is distinct from one of 0, and the battery table has rows for both.
DeviceCore::BatteryHealth battery(std::optional<std::int64_t> design, std::optional<std::int64_t> full)
{
    DeviceCore::BatteryHealth health;
    health.designCapacity = design;
    health.fullChargeCapacity = full;
    return health;
}

// Creates the management facts even for nullopt, which keeps a device that did not say apart from
// one without such facts.
DeviceDetailsSnapshot management(std::optional<bool> blocked)
{
    DeviceDetailsSnapshot details;
    details.management = DeviceCore::ManagementInfo{};
    details.management->appDeletionBlocked = blocked;
    return details;
}

class AttentionItems : public ModelTest::ModelFixture {
protected:
    // Dates in these tests are set relative to the world's clock and not the system's, so their
    // ages do not depend on the day of the run.
    Date now() const { return world.clock->now(); }

    // An overview with a recent iCloud backup and plenty of room, so that it calls for nothing.
    DeviceCore::DeviceOverview quietOverview() const
    {
        DeviceCore::DeviceOverview overview;
        // One day is well short of the 8 at which the backup item appears, and 64 of 128 GB is 50
        // % free against a limit of 5 %.
        overview.backups.lastCloud = now().adding(-day);
        overview.storage.totalDataCapacity = 128 * GB;
        overview.storage.amountDataAvailable = 64 * GB;
        return overview;
    }
};

TEST_F(AttentionItems, TheBackupItemCountsWholeDays)
{
    // Part days are cut off: 30.5 days reads as 30, and 7 days 23 hours counts as 7, one short of
    // the 8 that bring up the item. A date in the future or one that is not a number brings up
    // nothing. An enormous age stops at 2147483647, the largest 32-bit int, instead of
    // overflowing.
    const struct {
        const char* name;
        std::optional<Date> lastCloud;
        std::vector<Item> items;
    } cases[] = {
        {"never", std::nullopt, {{"exclamationmark.icloud", "Never backed up to iCloud", Page::overview}}},
        {"8 days", now().adding(-8 * day), {{"exclamationmark.icloud", "iCloud backup is 8 days old", Page::overview}}},
        {"30 days", now().adding(-30.5 * day),
         {{"exclamationmark.icloud", "iCloud backup is 30 days old", Page::overview}}},
        {"7 days 23 hours", now().adding(-7 * day - 23 * hour), {}},
        {"in the future", now().adding(20 * day), {}},
        {"absurdly long ago", Date{-1e300},
         {{"exclamationmark.icloud", "iCloud backup is 2147483647 days old", Page::overview}}},
        {"not a number", Date{std::nan("")}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceCore::DeviceOverview overview = quietOverview();
        overview.backups.lastCloud = c.lastCloud;
        overview.backups.cloudEnabled = false; // not consulted
        model->setOverview(overview);
        EXPECT_EQ(model->attentionItems(), c.items);
    }
}

TEST_F(AttentionItems, TheFreeSpaceItemBelowFivePercent)
{
    // The amount wins over the total when both are present: 4 GB is shown, although 10 of 128 GB
    // would be about 7.8 % and call for nothing. The limit itself is excluded, so 5 of 100 GB
    // gives no item and one byte less does. Without a capacity, or with one of 0, there is no
    // share to compare and no item.
    const struct {
        const char* name;
        std::optional<std::int64_t> amount, total, capacity;
        std::optional<std::int64_t> shown;
    } cases[] = {
        {"the amount before the total", 4 * GB, 10 * GB, 128 * GB, 4 * GB},
        {"the total without the amount", std::nullopt, 6 * GB, 128 * GB, 6 * GB},
        {"exactly 5 %", 5 * GB, std::nullopt, 100 * GB, std::nullopt},
        {"just below", 5 * GB - 1, std::nullopt, 100 * GB, 5 * GB - 1},
        {"no capacity", 1 * GB, std::nullopt, std::nullopt, std::nullopt},
        {"capacity 0", 0, std::nullopt, 0, std::nullopt},
        {"no free figure", std::nullopt, std::nullopt, 128 * GB, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceCore::DeviceOverview overview = quietOverview();
        // Absent figures are assigned too, because quietOverview() has filled in an amount and a
        // capacity that would otherwise remain.
        overview.storage.amountDataAvailable = c.amount;
        overview.storage.totalDataAvailable = c.total;
        overview.storage.totalDataCapacity = c.capacity;
        model->setOverview(overview);
        std::vector<Item> expected;
        // The expected size comes from the same formatter, so the test fixes which figure is shown
        // and not how it is written.
        if (c.shown)
            expected.push_back({"externaldrive.badge.exclamationmark",
                                "Only " + ByteText::formatter().string(*c.shown) + " free", Page::freeUpSpace});
        EXPECT_EQ(model->attentionItems(), expected);
    }
}

TEST_F(AttentionItems, TheBatteryItemBelowEightyPercent)
{
    // The shown percentage is rounded, but the limit applies to the exact share: 2390 of 3000 is
    // 79.67 %, which reads as 80% and still brings up the item, while 2400 is exactly 80 % and
    // does not. A missing design capacity, or 0 for either figure, gives no item.
    const struct {
        std::optional<std::int64_t> design, full;
        const char* text; // none: no item
    } cases[] = {
        {3000, 2390, "Battery health 80%: Apple suggests a service"},
        {3000, 2250, "Battery health 75%: Apple suggests a service"},
        {1000, 785, "Battery health 79%: Apple suggests a service"}, // 78.5 rounds away from zero
        {3000, 2400, nullptr},
        {3000, 3500, nullptr},
        {0, 2000, nullptr},
        {3000, 0, nullptr},
        {std::nullopt, 2000, nullptr},
    };
    for (const auto& c : cases) {
        // Here -1 marks an absent capacity, in the trace text alone.
        SCOPED_TRACE(std::to_string(c.full.value_or(-1)) + " of " + std::to_string(c.design.value_or(-1)));
        model->setBattery(battery(c.design, c.full));
        std::vector<Item> expected;
        if (c.text)
            expected.push_back({"battery.25percent", c.text, Page::checkUp});
        EXPECT_EQ(model->attentionItems(), expected);
    }
}

TEST_F(AttentionItems, TheUpdateItemNamesTheSystemAndTheNewestRelease)
{
    model->setOSFeed(feedListing("iPhone15,2", "18.0"));
    model->setDeviceInfo(info("iPhone15,2", "17.5"));
    EXPECT_EQ(model->attentionItems(), (std::vector<Item>{{"arrow.down.circle", "iOS 18.0 is available", Page::dashboard}}));
    // The feed stays as it was; the device catches up with it, and the item goes.
    model->setDeviceInfo(info("iPhone15,2", "18.0"));
    EXPECT_TRUE(model->attentionItems().empty());

    model->setOSFeed(feedListing("iPad13,1", "18.1"));
    // The system's name follows the device, so the text says iPadOS here where it said iOS above.
    model->setDeviceInfo(info("iPad13,1", "17.5", "iPad"));
    EXPECT_EQ(model->attentionItems(),
              (std::vector<Item>{{"arrow.down.circle", "iPadOS 18.1 is available", Page::dashboard}}));
}

TEST_F(AttentionItems, TheDeletionItemFollowsTheManagementFacts)
{
    // Nothing but a definite true blocks deletion: false, no answer and no management facts at all
    // count as not blocked.
    const struct {
        const char* name;
        DeviceDetailsSnapshot details;
        bool blocked;
    } cases[] = {
        {"blocked", management(true), true},
        {"allowed", management(false), false},
        {"not said", management(std::nullopt), false},
        {"no management facts", DeviceDetailsSnapshot{}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model->setDetails(c.details);
        EXPECT_EQ(model->deletionBlocked(), c.blocked);
        std::vector<Item> expected;
        if (c.blocked)
            expected.push_back({"lock", "Deleting apps is turned off on this iPhone", Page::overview});
        EXPECT_EQ(model->attentionItems(), expected);
    }
    model->setDetails(management(true));
    model->setDeviceInfo(info("iPad13,1", "17.5", "iPad"));
    // Taking the last item is enough, because the deletion item stands at the end of the list, as
    // the next test checks.
    EXPECT_EQ(model->attentionItems().back().text, "Deleting apps is turned off on this iPad");
}

TEST_F(AttentionItems, AllFiveInOrderAndTwoWithoutAnOverview)
{
    // These sources are enough for the battery and update items. With no overview the backup item
    // stays away: not knowing the backup date is not the same as never having backed up.
    model->setBattery(battery(4000, 3000));
    model->setOSFeed(feedListing("iPhone15,2", "18.0"));
    model->setDeviceInfo(info("iPhone15,2", "17.5"));
    std::vector<std::string> symbols;
    for (const Item& item : model->attentionItems())
        symbols.push_back(item.symbol);
    EXPECT_EQ(symbols, (std::vector<std::string>{"battery.25percent", "arrow.down.circle"}));

    // Does not start from quietOverview(), so there is no backup date, and 1 of 128 GB is about
    // 0.8 % free. Both overview items appear and go ahead of the two already there.
    DeviceCore::DeviceOverview overview;
    overview.storage.totalDataCapacity = 128 * GB;
    overview.storage.amountDataAvailable = 1 * GB;
    model->setOverview(overview);
    model->setDetails(management(true));
    symbols.clear();
    for (const Item& item : model->attentionItems())
        symbols.push_back(item.symbol);
    EXPECT_EQ(symbols, (std::vector<std::string>{"exclamationmark.icloud", "externaldrive.badge.exclamationmark",
                                                 "battery.25percent", "arrow.down.circle", "lock"}));
}

// The tests build their own worlds, since the stored page has to be in place before make() creates
// the model.
class LaunchPage : public ModelTest::TaskTest {};

TEST_F(LaunchPage, OpensOnStartFromTheStoredPage)
{
    // A stored page decides alone: "start" opens on start even with a device remembered, while
    // "dashboard" and "apps" do not. With nothing stored the remembered devices decide, and having
    // none means start.
    const struct {
        const char* name;
        std::optional<std::string> stored;
        bool identities;
        bool onStart;
    } cases[] = {
        {"nothing stored", std::nullopt, false, true},
        {"a device remembered", std::nullopt, true, false},
        {"start", "start", true, true},
        {"dashboard", "dashboard", false, false},
        {"another page", "apps", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each row keeps a page or device stored by one row from reaching the
        // next.
        ModelTest::ModelWorld world;
        if (c.stored)
            world.stored().set("launch.page", *c.stored);
        if (c.identities)
            ModelTest::storeIdentities(world.stored(), {ModelTest::identity("00008120-0000000000000001", "Phone")});
        auto model = world.make();
        EXPECT_EQ(model->opensOnStart(), c.onStart);
    }
}

TEST_F(LaunchPage, WritingStoresThePageAndRaisesTheTickEveryTime)
{
    ModelTest::ModelWorld world;
    world.stored().set("launch.page", "dashboard");
    auto model = world.make();
    int ticks = 0;
    QObject::connect(model.get(), &AppModel::startTickChanged, model.get(), [&] { ++ticks; });
    const int before = model->startTick();
    // The store already holds "dashboard", so this write changes no value, yet the tick must go
    // up: it follows the writes and not the differences.
    model->setOpensOnStart(false);
    EXPECT_EQ(model->defaults()->string("launch.page"), "dashboard");
    EXPECT_EQ(model->startTick(), before + 1);
    model->setOpensOnStart(true);
    EXPECT_EQ(model->defaults()->string("launch.page"), "start");
    EXPECT_TRUE(model->opensOnStart());
    EXPECT_EQ(ticks, 2);
}

class DeviceSummaries : public ModelTest::ModelFixture {
protected:
    const std::string first = "00008120-0000000000000001";
    const std::string second = "00008120-0000000000000002";

    // Replaces the whole set of identities instead of adding to it, so a device left out of the
    // list is no longer remembered.
    void remember(const std::vector<DeviceCore::DeviceIdentity>& identities)
    {
        AppModel::Identities map;
        for (const auto& each : identities)
            map[each.udid] = each;
        model->setIdentities(map);
    }
    // Writes the battery history straight to disk, over an earlier one if there is any. Readings
    // are a day apart in the order given, so the last percentage is the newest.
    void storeBattery(const std::string& udid, const std::vector<double>& percents)
    {
        std::vector<BatteryReading> readings;
        for (std::size_t i = 0; i < percents.size(); ++i)
            readings.push_back({Date{700000000.0 + static_cast<double>(i) * day}, percents[i], std::nullopt});
        const auto folder = world.root / "data" / "Health" / udid;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "battery.json") << nlohmann::json(readings).dump();
    }
};

TEST_F(DeviceSummaries, OrderedByLastSeenWithTheUndatedLast)
{
    EXPECT_TRUE(model->allDeviceSummaries().empty());
    // The undated device is given first and is also the one online, yet it has to come last:
    // neither fact outweighs a last-seen date.
    remember({ModelTest::identity(first, "Never seen"), ModelTest::identity(second, "Seen", "iPhone15,2", 790000000)});
    DeviceCore::USBMuxDevice listed;
    listed.muxID = 3;
    listed.udid = first;
    listed.connectionType = "USB";
    model->setDevices({listed});
    const auto summaries = model->allDeviceSummaries();
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_EQ(summaries[0].id(), second);
    EXPECT_FALSE(summaries[0].online);
    EXPECT_EQ(summaries[1].id(), first);
    EXPECT_TRUE(summaries[1].online);
    // Nothing is stored for this device, so its figures stay empty and do not turn into zeros.
    EXPECT_FALSE(summaries[1].overview);
    EXPECT_FALSE(summaries[1].scan);
    EXPECT_FALSE(summaries[1].batteryHealth);

    remember({ModelTest::identity(second, "Seen", "iPhone15,2", 790000000)});
    ASSERT_EQ(model->allDeviceSummaries().size(), 1u);
}

TEST_F(DeviceSummaries, BatteryFiguresAndTheirTrend)
{
    remember({ModelTest::identity(first, "One"), ModelTest::identity(second, "Two")});
    // One reading gives a figure but no trend. With 95 and then 91.5 the trend is the newer minus
    // the older, -3.5, and the figure shown is the newer one, so both devices read 91.5.
    storeBattery(first, {91.5});
    storeBattery(second, {95, 91.5});
    for (const auto& summary : model->allDeviceSummaries()) {
        SCOPED_TRACE(summary.id());
        EXPECT_EQ(summary.batteryHealth, 91.5);
        ASSERT_TRUE(summary.batteryRead);
        if (summary.id() == first)
            EXPECT_FALSE(summary.batteryTrend);
        else
            EXPECT_EQ(summary.batteryTrend, -3.5);
    }
}

TEST_F(DeviceSummaries, TheOverviewAndTheNewestScanAsStored)
{
    remember({ModelTest::identity(first, "One")});
    DeviceCore::DeviceOverview overview;
    overview.identity.productVersion = "17.5";
    // Saved for the device and not set on the model, so the summary has to take the overview from
    // the store.
    model->healthStore()->updateDetails(first, [&](DeviceDetailsSnapshot& details) { details.lastOverview = overview; });
    DeviceCore::InstalledApp matched = ModelTest::app("com.example.bank", 100, 50);
    matched.store = DeviceCore::StoreMetadata{};
    matched.store->genre = "Finance";
    // The three apps add up to 100 + 50 + 200 = 350 bytes, the one without a size adding nothing.
    // The final 1 in the expected scan goes with the single app that has store metadata.
    ModelTest::saveScan(*world.scanStore, first, 790000000,
                        {matched, ModelTest::app("com.example.notes", 200), ModelTest::app("com.example.empty")});
    auto summaries = model->allDeviceSummaries();
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].overview, overview);
    EXPECT_EQ(summaries[0].scan, (AppModel::DeviceSummary::Scan{Date{790000000}, 3, 350, 1}));

    // A newer scan that does not decode hides the older one.
    const ScanRecord newer = ModelTest::saveScan(*world.scanStore, first, 790100000, {});
    // The scan was saved in the regular way first, so its record names an existing file, and just
    // the bytes are spoiled here.
    std::ofstream(newer.url) << "{not json";
    EXPECT_FALSE(model->allDeviceSummaries()[0].scan);
    EXPECT_FALSE(model->latestInventory(first));
    EXPECT_FALSE(model->latestInventory(second));
}

TEST_F(DeviceSummaries, TheListIsBuiltOffTheMainThreadAndTheLatestRebuildWins)
{
    remember({ModelTest::identity(first, "One", "iPhone15,2", 790000000)});
    storeBattery(first, {95});
    std::vector<std::vector<AppModel::DeviceSummary>> published;
    // Keeps the list as it stood at each signal, so the size of published is also the number of
    // publications.
    QObject::connect(model.get(), &AppModel::deviceSummariesChanged, model.get(),
                     [&] { published.push_back(model->deviceSummaries()); });
    model->refreshDeviceSummaries();
    ASSERT_TRUE(ModelTest::eventually([&] { return !published.empty(); }));
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0], model->allDeviceSummaries());
    ASSERT_TRUE(ModelTest::eventually([] { return runningTasks() == 0; }));
    EXPECT_FALSE(model->deviceSummariesTask());

    // With the scan store held here, a rebuild waits on a worker while the main thread goes on: the last
    // list stays. A second rebuild, with another device remembered, supersedes it.
    {
        ScanStore::Held held = world.scanStore->holdLock();
        storeBattery(first, {95, 90});
        model->refreshDeviceSummaries();
        // Spawned tasks start from the event loop, so without this the first rebuild would not
        // have begun when the second supersedes it.
        drainEvents();
        remember({ModelTest::identity(first, "One", "iPhone15,2", 790000000), ModelTest::identity(second, "Two")});
        model->refreshDeviceSummaries();
        drainEvents();
        EXPECT_EQ(published.size(), 1u);
        EXPECT_EQ(model->deviceSummaries(), published[0]);
    }
    // The lock was released at the end of the block, which lets the waiting reads go on. Waiting
    // for no running tasks, and not for a second list, also gives the superseded rebuild time to
    // end, so a wrong extra publication would be counted below.
    ASSERT_TRUE(ModelTest::eventually([] { return runningTasks() == 0; }));
    ASSERT_EQ(published.size(), 2u) << "only the later rebuild is published";
    ASSERT_EQ(published[1].size(), 2u);
    EXPECT_EQ(published[1][1].id(), second);
    // The file held just 95 when the first list was built and now holds 95 and 90, so the trend is
    // 90 - 95 = -5.
    EXPECT_EQ(published[1][0].batteryTrend, -5) << "the files are read afresh";

    // Nothing is cached: a rebuild with the same devices reads the changed files.
    ModelTest::saveScan(*world.scanStore, second, 790000000, {ModelTest::app("com.example.notes", 200)});
    model->refreshDeviceSummaries();
    ASSERT_TRUE(ModelTest::eventually([&] { return published.size() == 3; }));
    // Index 1 is the second device, which has no last-seen date and so comes after the dated one.
    ASSERT_TRUE(published[2][1].scan);
    EXPECT_EQ(published[2][1].scan->apps, 1);
}

TEST_F(DeviceSummaries, ADeviceForgottenWhileTheListIsReadIsNotListed)
{
    remember({ModelTest::identity(first, "One", "iPhone15,2", 790000000), ModelTest::identity(second, "Two")});
    model->refreshDeviceSummaries();
    ASSERT_TRUE(ModelTest::eventually([&] { return model->deviceSummaries().size() == 2; }));
    {
        // While the pool is busy the rebuild has begun but cannot finish its read, so forget()
        // falls in the middle of it.
        ModelTest::BusyPool busy;
        model->refreshDeviceSummaries();
        drainEvents();
        model->forget(second);
        ASSERT_EQ(model->deviceSummaries().size(), 1u) << "the last list no longer shows it";
        EXPECT_EQ(model->deviceSummaries()[0].id(), first);
    }
    // Lets the held-up read run to its end; checking any earlier would not show whether its result
    // brings the device back.
    ASSERT_TRUE(ModelTest::eventually([] { return runningTasks() == 0; }));
    ASSERT_EQ(model->deviceSummaries().size(), 1u) << "the read begun before the forget does not bring it back";
    EXPECT_EQ(model->deviceSummaries()[0].id(), first);
}

TEST_F(DeviceSummaries, AbsurdSizesInAScanSaturate)
{
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    remember({ModelTest::identity(first, "One")});
    // The two sizes together would be twice the largest 64-bit value. Signed overflow is undefined
    // in C++, so the sum has to stop at the maximum and not wrap to a negative size.
    ModelTest::saveScan(*world.scanStore, first, 790000000, {ModelTest::app("com.example.huge", most, most)});
    const auto summaries = model->allDeviceSummaries();
    ASSERT_EQ(summaries.size(), 1u);
    ASSERT_TRUE(summaries[0].scan);
    EXPECT_EQ(summaries[0].scan->bytes, most);
}

} // namespace
} // namespace Sorrelby

namespace Sorrelby::HealthTesting {
namespace {

TEST_F(HealthTest, TheFullPhoneCallsForItsBackupAndItsUpdate)
{
    addPhone();
    connect();
    // The update feed arrives some time after the connection, and the update item cannot be
    // expected before it is there.
    ASSERT_TRUE(ModelTest::eventually([&] { return model->osFeed().has_value(); }));
    const Date lastCloud = *Date::parseISO8601("2024-04-30T02:14:00Z");
    // The age is worked out from the world's clock and the phone's backup date; the cast drops the
    // part day, just as the model counts whole days.
    const auto days = static_cast<long>((world.stores.clock->now().secondsSince2001 - lastCloud.secondsSince2001) / 86400);
    EXPECT_EQ(model->attentionItems(),
              (std::vector<AppModel::AttentionItem>{
                  {"exclamationmark.icloud", "iCloud backup is " + std::to_string(days) + " days old", Page::overview},
                  {"arrow.down.circle", "iOS 18.0 is available", Page::dashboard}}));
}

} // namespace
} // namespace Sorrelby::HealthTesting
