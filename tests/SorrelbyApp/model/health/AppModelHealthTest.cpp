/*
 * Checks how connecting and refreshing fill a device's health figures, and how the model works out
 * sums and spans from them. The HealthRefresh tests use a simulated phone and iPad and compare the
 * log of device requests, the values the model shows and the JSON files in each device's folder.
 * The HealthFigures tests need no device: they set overview, details, apps or events directly and
 * check the result. Time moves only by advancing the test clock, which lets the rule of one
 * battery reading per day be tested at once.
 */
#include "SorrelbyApp/model/HealthTestSupport.h"

#include "SorrelbyApp/model/health/CachedHealth.h"

#include <latch>
#include <limits>
#include <thread>

namespace Sorrelby {
namespace {

using namespace HealthTesting;

class HealthRefresh : public HealthTest {};

TEST_F(HealthRefresh, ConnectingReadsTheFactsInOrderThenTheDetailsAndKeepsThem)
{
    addPhone();
    connect();
    const std::vector<std::string> log = phone.gate->log();
    // Each search starts one past the previous hit, so the indexes prove the order. A miss gives
    // npos, and npos + 1 wraps to 0, so a later search could still succeed from the top of the
    // log. That is why every index is asserted below, beginning with the first.
    const std::size_t overview = findEntry(log, "GetValue com.apple.disk_usage");
    const std::size_t battery = findEntry(log, "StartService com.apple.mobile.diagnostics_relay", {}, overview + 1);
    const std::size_t usage = findEntry(log, "AFC fileOpen", "xp_amp_app_usage", battery + 1);
    const std::size_t listing = findEntry(log, "AFC readDirectory", {}, usage + 1);
    const std::size_t stability = findEntry(log, "AFC fileOpen", {}, listing + 1);
    ASSERT_NE(overview, std::string::npos);
    ASSERT_NE(battery, std::string::npos) << "the battery after the overview";
    ASSERT_NE(usage, std::string::npos) << "the usage copy after the battery";
    ASSERT_NE(listing, std::string::npos) << "the crash-report listing after the usage copy";
    ASSERT_NE(stability, std::string::npos) << "the stability copy after the listing";
    // This is the first file opened after the listing. It must not be another usage report, or the
    // stability copy would not have been found at all.
    EXPECT_EQ(log[stability].find("xp_amp_app_usage"), std::string::npos) << log[stability];
    // These are searched from the start of the log, so not even one such request may come before
    // the stability copy.
    for (const char* later : {"GetValue com.apple.disk_usage.factory", "StartService com.apple.mobile.notification_proxy",
                              "Browse User"}) {
        const std::size_t first = findEntry(log, later);
        ASSERT_NE(first, std::string::npos) << later;
        EXPECT_GT(first, stability) << later << " comes only after the health refresh";
    }

    ASSERT_TRUE(model->battery());
    EXPECT_EQ(model->battery()->fullChargeCapacity, 2870);
    EXPECT_EQ(model->battery()->cycleCount, 412);
    const json readings = healthFile(phone.udid, "battery.json");
    ASSERT_TRUE(readings.is_array());
    ASSERT_EQ(readings.size(), 1u);
    EXPECT_DOUBLE_EQ(readings[0]["healthPercent"].get<double>(), 89.6875) << "2870 of 3200, exactly";
    EXPECT_EQ(readings[0]["cycleCount"], 412);
    EXPECT_EQ(model->batteryReadings().size(), 1u);

    for (const char* name : {"usage.json", "stability.json"}) {
        const json file = healthFile(phone.udid, name);
        ASSERT_TRUE(file.is_object()) << name;
        EXPECT_FALSE(file["processed"].empty()) << name;
        EXPECT_FALSE(file["events"].empty()) << name;
    }
    // The usage file lists the reports already merged by name, and the prefix shows that a usage
    // report was recorded and not a crash report.
    EXPECT_EQ(healthFile(phone.udid, "usage.json")["processed"][0].get<std::string>().rfind("xp_amp_app_usage", 0), 0u);
    EXPECT_EQ(model->usageReportAvailability(), DeviceCore::AppUsageReport::Availability::present);
    const AppRow& notes = model->rowsByID().at("com.example.notesplus");
    ASSERT_TRUE(notes.usage());
    EXPECT_EQ(notes.usage()->launches, 14);
    EXPECT_EQ(notes.usage()->foregroundSeconds, 2710);
    const AppRow& game = model->rowsByID().at("com.example.betagame");
    ASSERT_TRUE(game.stability());
    EXPECT_EQ(game.stability()->crashes, 1);
    EXPECT_EQ(game.stability()->closedForMemory, 1);

    const json details = healthFile(phone.udid, "details.json");
    for (const char* key : {"lastOverview", "storageCategories", "builtInApps", "builtInAppsAt", "management", "setup",
                            "pairedWatches"})
        EXPECT_TRUE(details.contains(key)) << key;
    EXPECT_FALSE(details.contains("mediaFolders"));
    EXPECT_EQ(details["pairedWatches"], 1);
    // Comparing the model with a fresh read shows that no field gets lost on the way through the
    // file.
    EXPECT_EQ(model->details(), model->healthStore()->details(phone.udid)) << "the file as read back";
    EXPECT_EQ(model->builtInIDs(), (std::set<std::string>{"com.apple.mobilemail", "com.apple.mobilesafari"}));
    EXPECT_EQ(model->wifiSyncEnabled(), std::optional<bool>(true));
    // One run after connecting and one after the scan's measuring, the flag set for each run only.
    EXPECT_EQ(readingDetails, (std::vector<bool>{true, false, true, false}));

    const std::optional<StorageUsage> usageBar = model->storageUsage();
    ASSERT_TRUE(usageBar);
    EXPECT_TRUE(usageBar->appsMeasured);
    // Space that no category claims has to land in some segment, or this sum would fall short of
    // the disk's size.
    std::int64_t sum = 0;
    for (const auto& [segment, bytes] : usageBar->bytes)
        sum += bytes;
    EXPECT_EQ(usageBar->bytes.size(), 8u);
    EXPECT_EQ(sum, 256000000000) << "the eight segments make up the disk";
    EXPECT_EQ(usageBar->bytes.at(StorageUsage::Segment::photos), 48200000000);
}

TEST_F(HealthRefresh, ReadingsKeepOnePerDayAndEveryReportIsCopiedOnce)
{
    addPhone();
    connect();
    const std::string usageName = healthFile(phone.udid, "usage.json")["processed"][0].get<std::string>();
    // Counts how often this one report was opened on the device. It must stay at 1 for as long as
    // the name is in the processed list.
    const auto copies = [&] { return phone.gate->arrived("AFC fileOpen /" + usageName); };
    ASSERT_EQ(copies(), 1u) << "the request names the report";

    // Later on the same day the reading is replaced; after the day's end a second one joins it.
    world.stores.clock->advance(60);
    ASSERT_TRUE(ModelTest::runToEnd(model->refreshHealth()));
    ASSERT_EQ(model->batteryReadings().size(), 1u);
    EXPECT_EQ(model->batteryReadings()[0].date, world.stores.clock->now()) << "the later reading";
    // 36 hours cross at least one day's end whatever the time of day, so this reading cannot
    // replace the earlier one.
    world.stores.clock->advance(36 * 3600);
    ASSERT_TRUE(ModelTest::runToEnd(model->refreshHealth()));
    EXPECT_EQ(model->batteryReadings().size(), 2u);
    EXPECT_EQ(healthFile(phone.udid, "battery.json").size(), 2u);
    EXPECT_EQ(copies(), 1u);

    // A new model over the same folders knows the report too.
    ModelTest::releaseModel(model, *world.stores.clock);
    connect();
    EXPECT_EQ(copies(), 1u);
    EXPECT_EQ(healthFile(phone.udid, "usage.json")["processed"].size(), 1u);

    // A report that appears between scans is merged after the next one.
    json changed = DeviceSim::DeviceProfile::loadJSON(profilePath("iphone-full.json"));
    changed["usageEvents"] = json::array({{{"bundleID", "com.example.runner"},
                                           {"launches", 5},
                                           {"foregroundSeconds", 600},
                                           {"start", "2024-05-02T00:00:00Z"},
                                           {"end", "2024-05-03T00:00:00Z"}}});
    const DeviceSim::DeviceProfile later = DeviceSim::DeviceProfile::fromJSON(changed);
    DeviceSim::DeviceProfile merged = DeviceSim::DeviceProfile::load(profilePath("iphone-full.json"));
    // The new root replaces the whole tree, so the original files are kept and the new ones added.
    // With the later profile's files alone, the first report could vanish from the device.
    for (const auto& [name, contents] : later.crashReportFiles)
        merged.crashReportFiles[name] = contents;
    phone.services.files.crashReports->setRoot(DeviceSim::FileServices::crashReportTree(merged));
    const int before = scansStarted;
    model->scan();
    // settled() could pass before the scan has begun, so the start is awaited first.
    ASSERT_TRUE(ModelTest::eventually([&] { return scansStarted > before; }));
    ASSERT_TRUE(settled());
    EXPECT_EQ(healthFile(phone.udid, "usage.json")["processed"].size(), 2u);
    // 5 of the 7 launches come from the new report, so a merge adds to the earlier figures and
    // does not replace them.
    EXPECT_EQ(model->rowsByID().at("com.example.runner").usage()->launches, 7);
}

TEST_F(HealthRefresh, TwoDevicesKeepTheirOwnFoldersAndForgettingOneLeavesTheCatalogue)
{
    addPhone();
    addPad();
    connect();
    switchTo(pad->udid);
    ASSERT_TRUE(model->battery());
    EXPECT_EQ(model->battery()->fullChargeCapacity, 7220);
    EXPECT_EQ(model->wifiSyncEnabled(), std::optional<bool>(true));
    EXPECT_FALSE(healthFile(pad->udid, "details.json").contains("pairedWatches")) << "an iPad has no watches";
    // The phone's file is read after the iPad has been refreshed, so a reading written to the
    // wrong folder would show here.
    EXPECT_EQ(healthFile(phone.udid, "battery.json")[0]["cycleCount"], 412);
    EXPECT_EQ(healthFile(pad->udid, "battery.json")[0]["cycleCount"], 120);
    DeviceCore::WidgetSpec clock{"com.apple.clock", "com.apple.clock.widgets", "clock", "small"};
    // Widgets are recorded without a device identifier, and their catalogue lies in the Health
    // folder itself. Forgetting a device must therefore remove that device's folder only.
    model->healthStore()->recordWidgets({clock});
    ASSERT_TRUE(std::filesystem::exists(world.stores.root / "data" / "Health" / "widget-catalog.json"));

    model->forget(pad->udid);
    EXPECT_FALSE(std::filesystem::exists(healthFolder(pad->udid)));
    EXPECT_TRUE(std::filesystem::exists(healthFolder(phone.udid) / "battery.json"));
    EXPECT_TRUE(std::filesystem::exists(world.stores.root / "data" / "Health" / "widget-catalog.json"));
}

TEST_F(HealthRefresh, EdgeCasesOfTheRefresh)
{
    // An empty crash-report store, then one with only other reports: no usage file is made.
    addPhone([](json& profile) {
        profile.erase("usageEvents");
        profile.erase("stabilityEvents");
    });
    // The store is emptied before connecting, so that the very first refresh already finds no
    // report.
    phone.services.files.crashReports->setRoot(DeviceSim::SimulatedFile::folder());
    connect();
    EXPECT_EQ(model->usageReportAvailability(), DeviceCore::AppUsageReport::Availability::noAnalyticsFiles);
    EXPECT_FALSE(std::filesystem::exists(healthFolder(phone.udid) / "usage.json"));
    EXPECT_FALSE(model->usageSummary());
    // A single unrelated report changes the answer from noAnalyticsFiles to notProduced: the store
    // has files, but none with usage.
    DeviceSim::SimulatedFile onlyCrashes = DeviceSim::SimulatedFile::folder();
    onlyCrashes.add("Other-2024-05-01-101010.ips", DeviceSim::SimulatedFile::file("{}\n{}"));
    phone.services.files.crashReports->setRoot(onlyCrashes);
    ASSERT_TRUE(ModelTest::runToEnd(model->refreshHealth()));
    EXPECT_EQ(model->usageReportAvailability(), DeviceCore::AppUsageReport::Availability::notProduced);
    EXPECT_FALSE(std::filesystem::exists(healthFolder(phone.udid) / "usage.json"));

    // A battery read that fails, and a listing that fails: nothing recorded or changed, and the later
    // steps still run.
    const auto readingsBefore = model->batteryReadings();
    sim.simulator.update(phone.muxID, [](DeviceSim::SimulatedDevice& device) {
        device.lockdown.refusedServices["com.apple.mobile.diagnostics_relay"] = "InvalidService";
        device.lockdown.refusedServices["com.apple.crashreportcopymobile"] = "InvalidService";
    });
    // The details are emptied so that the overview seen afterwards can only have come from the
    // reload of the stored files.
    model->setDetails(DeviceDetailsSnapshot());
    ASSERT_TRUE(ModelTest::runToEnd(model->refreshHealth()));
    EXPECT_EQ(model->batteryReadings(), readingsBefore);
    // A failed listing says nothing about the reports, so the answer of the last good one stays.
    EXPECT_EQ(model->usageReportAvailability(), DeviceCore::AppUsageReport::Availability::notProduced);
    EXPECT_TRUE(model->details().lastOverview) << "the reload of the cached health ran";
    EXPECT_TRUE(ModelTest::eventually([&] { return !model->isReadingStorageDetails() && !model->detailsTask(); }))
        << "the details run started";
    // Each run adds a true and a false, so four entries stand for two runs: the one after
    // connecting and the one after this refresh.
    EXPECT_GE(readingDetails.size(), 4u);
}

TEST_F(HealthRefresh, TheReloadReadsOnAWorkerAndShowsOnlyTheSelectedDevice)
{
    addPhone();
    connect();
    // The worker waits for the store's lock, which another thread holds: the main thread goes on.
    std::latch holding(1);
    std::latch release(1);
    std::thread holder([&] {
        model->healthStore()->updateDetails("someone-else", [&](DeviceDetailsSnapshot&) {
            holding.count_down();
            release.wait();
        });
    });
    // Without this wait the reload could take the lock first and end at once, and the test would
    // prove nothing.
    holding.wait();
    // The list is emptied so that a reading seen later must come from the reload.
    model->setBatteryReadings({});
    bool ended = false;
    QCoro::Task<> reload = model->loadCachedHealth(phone.udid);
    auto done = reload.then([&] { ended = true; });
    // The lock is released only further down, by this same thread. A reload that read the files on
    // the main thread would therefore block here for good, and the loop would never turn.
    EXPECT_FALSE(ModelTest::pumpUntil([&] { return ended; }, 0.2)) << "held by the store's lock";
    EXPECT_TRUE(model->batteryReadings().empty());
    // The release has to come before the join, as the holder returns only afterwards. Up to the
    // join only EXPECT is used, because leaving the test early would destroy a thread that is
    // still joinable and end the process.
    release.count_down();
    holder.join();
    ASSERT_TRUE(ModelTest::pumpUntil([&] { return ended; }, 10));
    EXPECT_EQ(model->batteryReadings().size(), 1u);

    // A reload for a device that is no longer selected shows nothing.
    model->setBatteryReadings({});
    // The reload runs to its end without error, but its result is not assigned, because the
    // identifier is not the selected device's.
    ASSERT_TRUE(ModelTest::runToEnd(model->loadCachedHealth("00008120-0000OTHER00001")));
    EXPECT_TRUE(model->batteryReadings().empty());

    // The pure read gives the files as they are.
    const CachedHealth read = readCachedHealth(*model->healthStore(), phone.udid);
    EXPECT_EQ(read.batteryReadings.size(), 1u);
    EXPECT_TRUE(read.usageSummary);
    EXPECT_TRUE(read.details.lastOverview);
    EXPECT_FALSE(read.stabilityEvents.empty());
}

TEST(HealthFigures, StabilityWatchedSpansTheDatedEvents)
{
    ModelTest::ModelWorld world;
    auto model = world.make();
    EXPECT_FALSE(model->stabilityWatched());
    DeviceCore::StabilityEvent undated;
    // The distant past marks an event without a date. Counting it would stretch the span back to
    // the beginning of time, so it is skipped.
    undated.date = DeviceCore::Date::distantPast();
    model->setStabilityEvents({undated});
    EXPECT_FALSE(model->stabilityWatched()) << "only the distant past";
    DeviceCore::StabilityEvent early = undated;
    early.date = DeviceCore::Date{700000000};
    model->setStabilityEvents({undated, early});
    // One dated event gives a span that starts and ends at the same moment, not an empty result.
    EXPECT_EQ(model->stabilityWatched(), (AppModel::WatchedSpan{early.date, early.date}));
    DeviceCore::StabilityEvent late = undated;
    late.date = DeviceCore::Date{710000000};
    // The latest event comes first here, so the span must be taken from the smallest and largest
    // date and not from the order of the list.
    model->setStabilityEvents({late, undated, early});
    EXPECT_EQ(model->stabilityWatched(), (AppModel::WatchedSpan{early.date, late.date}));
}

TEST(HealthFigures, StorageUsageCountsTheAppsOnlyOnceListed)
{
    ModelTest::ModelWorld world;
    auto model = world.make();
    EXPECT_FALSE(model->storageUsage()) << "no overview";
    DeviceCore::DeviceOverview overview;
    overview.storage.totalDiskCapacity = 1000;
    overview.storage.totalDataCapacity = 900;
    overview.storage.totalDataAvailable = 300;
    overview.storage.amountDataAvailable = 200;
    model->setOverview(overview);
    DeviceDetailsSnapshot details;
    // Both sizes of both apps count as built-in: 40 + 10 + 5 + 5 = 60.
    details.builtInApps = std::vector<DeviceCore::BuiltInAppSize>{{"com.apple.a", "A", 40, 10}, {"com.apple.b", "B", 5, 5}};
    details.storageCategories = DeviceCore::StorageCategories{};
    details.storageCategories->photos = 100;
    model->setDetails(details);

    std::optional<StorageUsage> usage = model->storageUsage();
    ASSERT_TRUE(usage);
    // The flag tells apps that have not been listed yet from apps that take no space, as the
    // segment reads 0 in both cases.
    EXPECT_FALSE(usage->appsMeasured);
    EXPECT_EQ(usage->bytes.at(StorageUsage::Segment::apps), 0);
    EXPECT_EQ(usage->bytes.at(StorageUsage::Segment::builtIn), 60);
    EXPECT_EQ(usage->bytes.at(StorageUsage::Segment::photos), 100);
    EXPECT_EQ(usage->bytes.at(StorageUsage::Segment::available), 200);
    // The figure matches 300 bytes available in all less the 200 available at once.
    EXPECT_EQ(usage->reportedPurgeable, 100);

    model->setApps({ModelTest::app("com.example.a", 150, 50)});
    usage = model->storageUsage();
    ASSERT_TRUE(usage);
    EXPECT_TRUE(usage->appsMeasured);
    EXPECT_EQ(usage->bytes.at(StorageUsage::Segment::apps), 150);
    EXPECT_EQ(usage->bytes.at(StorageUsage::Segment::data), 50);
    std::int64_t sum = 0;
    for (const auto& [segment, bytes] : usage->bytes)
        sum += bytes;
    // The 200 bytes now counted for the app and its data have to come out of another segment,
    // because the total remains the disk's 1000.
    EXPECT_EQ(sum, 1000);
}

TEST(HealthFigures, StorageUsageTakesNoNegativeSizeFromTheDevice)
{
    ModelTest::ModelWorld world;
    auto model = world.make();
    DeviceCore::DeviceOverview overview;
    overview.storage.totalDiskCapacity = 1000;
    overview.storage.totalDataCapacity = 900;
    overview.storage.amountDataAvailable = 200;
    model->setOverview(overview);

    // The first three figures are what the device reports; the last two are what the model must
    // show for them.
    struct Case {
        const char* what;
        std::int64_t appSize;
        std::int64_t dataSize;
        std::int64_t photos;
        std::int64_t builtIn;
        std::int64_t shownPhotos;
    };
    // The sum of two such values overflows, so this row also demands that negative sizes are
    // raised to 0 before they are added.
    const std::int64_t huge = std::numeric_limits<std::int64_t>::min();
    // Each size is raised to 0 by itself: 40 and -30 give 40, not 10. Negative photos leave the
    // built-in sum of 40 + 10 = 50 alone.
    for (const Case& c : {Case{"a negative data size", 40, -30, 100, 40, 100},
                          Case{"negative app and data sizes", -500, -500, 100, 0, 100},
                          Case{"negative photos", 40, 10, -400, 50, 0},
                          Case{"the smallest figures", huge, huge, huge, 0, 0}}) {
        SCOPED_TRACE(c.what);
        DeviceDetailsSnapshot details;
        details.builtInApps = std::vector<DeviceCore::BuiltInAppSize>{{"com.apple.a", "A", c.appSize, c.dataSize}};
        details.storageCategories = DeviceCore::StorageCategories{};
        details.storageCategories->photos = c.photos;
        model->setDetails(details);
        const std::optional<StorageUsage> usage = model->storageUsage();
        ASSERT_TRUE(usage);
        EXPECT_EQ(usage->bytes.at(StorageUsage::Segment::builtIn), c.builtIn);
        EXPECT_EQ(usage->bytes.at(StorageUsage::Segment::photos), c.shownPhotos);
        std::int64_t sum = 0;
        for (const auto& [segment, bytes] : usage->bytes) {
            // The sum alone would not do, since a negative segment could be balanced by one that
            // is too large.
            EXPECT_GE(bytes, 0);
            sum += bytes;
        }
        EXPECT_EQ(sum, 1000);
    }
}

} // namespace
} // namespace Sorrelby
