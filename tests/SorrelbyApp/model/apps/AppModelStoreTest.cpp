/*
 * Runs refreshStore against a store client that can be told to fail, refuse or wait, and checks
 * the results, notice, progress and rows the model then holds. A test sets its apps first, because
 * the lookup works from them, then either runs the lookup to its end or holds the client and acts
 * while a request is open. The cache folder lies under the world's root, so a test can fill,
 * delete or block it.
 */
#include "SorrelbyApp/model/DeviceWorld.h"
#include "SorrelbyApp/model/ModelTestSupport.h"

#include "SorrelbyApp/model/AppModel.h"

#include "AppStoreMetadata/StoreCache.h"
#include "AppStoreMetadata/StoreLookupError.h"
#include "AppStoreMetadata/Timing.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QSignalSpy>

#include <filesystem>
#include <fstream>

namespace Sorrelby {
namespace {

namespace fs = std::filesystem;
using AppStoreMetadata::StoreLookupError;
using ModelTest::DeviceWorld;
using ModelTest::app;
using ModelTest::pumpUntil;
using ModelTest::runToEnd;

constexpr const char* phoneUDID = "00008120-000A11CE0001";
constexpr const char* otherUDID = "00008120-000B0B000002";

// Numbering from 100 keeps every suffix at three digits for up to 900 apps, so identifier order
// equals list order: a count of 3 gives 100, 101 and 102.
std::vector<DeviceCore::InstalledApp> apps(const std::string& prefix, int count, std::optional<std::string> storefront = "USA")
{
    std::vector<DeviceCore::InstalledApp> result;
    for (int i = 0; i < count; ++i)
        result.push_back(app(prefix + std::to_string(100 + i), std::nullopt, std::nullopt, storefront));
    return result;
}

// The world is declared before the model made from it, and so outlives it. The recording lambda
// writes to progress, which would be destroyed before the model; TearDown therefore releases the
// model while all members still exist.
class StoreTest : public ModelTest::TaskTest {
protected:
    DeviceWorld world;
    std::unique_ptr<AppModel> model = world.make((world.stores.root / "no-usbmuxd").string());
    fs::path cacheFolder = world.stores.root / "cache" / "StoreLookup";
    std::vector<std::optional<AppModel::StoreProgress>> progress;

    void SetUp() override
    {
        model->setSelectedUDID(std::string(phoneUDID));
        QObject::connect(model.get(), &AppModel::storeProgressChanged, [this] { progress.push_back(model->storeProgress()); });
    }
    void TearDown() override
    {
        ModelTest::releaseModel(model, *world.stores.clock);
        TaskTest::TearDown();
    }

    // Cached names start with "Cached", the client's with "Listing of", so a test can tell where a
    // listing came from. Apps that report USA are found under the storefront US.
    void cache(const std::vector<DeviceCore::InstalledApp>& cached, const std::string& storefront)
    {
        AppStoreMetadata::StoreCache store(cacheFolder);
        for (const auto& each : cached) {
            AppStoreMetadata::StoreListing listing;
            listing.bundleID = each.bundleID;
            listing.trackID = 1;
            listing.name = "Cached " + each.bundleID;
            listing.storefront = storefront;
            store.store({each.bundleID, storefront, AppStoreMetadata::systemNow(), listing});
        }
    }
};

// Eight apps come from the cache and the other two share one request, which fails: hence 2 of 10
// and a request count of 1. Failed identifiers still count as done, so progress ends at 10 of 10.
// The failure is not kept as an answer; the next refresh asks again.
TEST_F(StoreTest, FailedIdentifiersAreSummedUpInOneNotice)
{
    std::vector<DeviceCore::InstalledApp> ten = apps("com.example.app", 10);
    cache(std::vector<DeviceCore::InstalledApp>(ten.begin(), ten.begin() + 8), "US");
    world.storeClient->setOffline({ten[8].bundleID, ten[9].bundleID});
    model->setApps(ten);
    runToEnd(model->refreshStore());
    EXPECT_EQ(model->storeNotice(), "Store details are unavailable because the computer is offline. (2 of 10 apps)");
    ASSERT_EQ(model->store().size(), 10u);
    EXPECT_EQ(model->store().at(ten[0].bundleID).listing()->name, "Cached " + ten[0].bundleID);
    EXPECT_EQ(model->store().at(ten[9].bundleID).error()->kind(), StoreLookupError::Kind::offline);
    EXPECT_EQ(model->storeProgress(), (AppModel::StoreProgress{10, 10}));
    EXPECT_EQ(world.storeClient->requests(), 1);

    // Everything from the cache now works out: no notice.
    world.storeClient->setOffline({});
    runToEnd(model->refreshStore());
    EXPECT_FALSE(model->storeNotice());
    EXPECT_EQ(model->store().at(ten[9].bundleID).listing()->name, "Listing of " + ten[9].bundleID);
}

// The spies are made after the second refresh, so they count the third alone. isCopyOf is used
// because rows made afresh from the same values would also pass ==.
TEST_F(StoreTest, ALookupWithTheSameAnswersLeavesTheRowsAsTheyWere)
{
    const std::vector<DeviceCore::InstalledApp> three = apps("com.example.app", 3);
    model->setApps(three);
    runToEnd(model->refreshStore());
    runToEnd(model->refreshStore()); // now answered from the cache
    ASSERT_EQ(model->store().size(), 3u);
    const std::vector<AppRow> before = model->allRows();
    QSignalSpy store(model.get(), &AppModel::storeChanged);
    QSignalSpy rows(model.get(), &AppModel::allRowsChanged);
    runToEnd(model->refreshStore());
    EXPECT_EQ(store.count() + rows.count(), 0);
    ASSERT_EQ(model->allRows().size(), 3u);
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(model->allRows()[i].isCopyOf(before[i])) << "row " << i << " stands";

    // With the cache left in place, its answers would hide the offline client. The change is
    // announced once, not app by app.
    world.storeClient->setOffline({three[1].bundleID});
    fs::remove_all(cacheFolder);
    runToEnd(model->refreshStore());
    EXPECT_EQ(store.count(), 1);
    EXPECT_EQ(rows.count(), 1);
    EXPECT_EQ(model->allRows()[1].listingStatus(), AppRow::ListingStatus::unavailable);
}

TEST_F(StoreTest, TheFirstFailureInIdentifierOrderSpeaksAndRepeatsAreCounted)
{
    // The first batch of fifty fails offline, the second is refused; the refused identifiers sort first.
    std::vector<DeviceCore::InstalledApp> list = apps("com.z.app", 50);
    const auto early = apps("com.a.app", 10);
    list.insert(list.end(), early.begin(), early.end());
    list.push_back(list.front());
    world.storeClient->setOffline({list.front().bundleID});
    world.storeClient->setRefused({early.front().bundleID});
    model->setApps(list);
    runToEnd(model->refreshStore());
    EXPECT_EQ(model->storeNotice(), "Apple's store service returned an error (418). (60 of 61 apps)");
}

// The first app names no storefront, so the second app's gbr decides for the whole lookup and
// reaches the listing as the two-letter GB. FRA comes too late.
TEST_F(StoreTest, TheStorefrontIsThatOfTheFirstAppThatNamesOne)
{
    model->setApps({app("com.example.plain"), app("com.example.british", std::nullopt, std::nullopt, "gbr"),
                    app("com.example.french", std::nullopt, std::nullopt, "FRA")});
    runToEnd(model->refreshStore());
    ASSERT_TRUE(model->store().at("com.example.plain").listing());
    EXPECT_EQ(model->store().at("com.example.plain").listing()->storefront, "GB");
}

// An empty list ends the refresh before it touches the cache, the client, the progress or the
// earlier notice.
TEST_F(StoreTest, NoAppsNoLookup)
{
    model->setStoreNotice("earlier");
    runToEnd(model->refreshStore());
    EXPECT_FALSE(fs::exists(cacheFolder));
    EXPECT_EQ(model->storeNotice(), "earlier");
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(world.storeClient->requests(), 0);
}

TEST_F(StoreTest, ACacheThatCannotBeMadeIsSaidAndTheListingsStay)
{
    fs::create_directories(cacheFolder.parent_path());
    // A plain file at the folder's path makes creating the folder fail. The test provokes the same
    // error itself, because the message in the notice is the platform's and differs between
    // systems.
    std::ofstream(cacheFolder) << "in the way";
    std::error_code expected;
    fs::create_directories(cacheFolder, expected);
    ASSERT_TRUE(expected);
    model->setApps(apps("com.example.app", 2));
    const auto kept = std::map<std::string, AppStoreMetadata::StoreLookupResult>{
        {"com.example.app100", AppStoreMetadata::StoreLookupResult::notListed()}};
    model->setStore(kept);
    runToEnd(model->refreshStore());
    EXPECT_EQ(model->storeNotice(), "Store details could not be cached (" + expected.message() + ").");
    EXPECT_EQ(model->store(), kept);
    EXPECT_EQ(world.storeClient->requests(), 0);
}

// The device may change only once the request is open and its first progress, 0 of 3, is recorded.
// What arrives afterwards is dropped: no results, no new notice, no 3 of 3.
TEST_F(StoreTest, AnotherDeviceChosenDuringTheLookupKeepsWhatWasShown)
{
    model->setApps(apps("com.example.app", 3));
    model->setStoreNotice("earlier");
    world.storeClient->hold();
    QCoro::Task<> lookup = model->refreshStore();
    ASSERT_TRUE(ModelTest::eventually([&] { return world.storeClient->requests() == 1; }));
    ASSERT_TRUE(ModelTest::eventually([&] { return progress.size() == 1; }));
    model->setSelectedUDID(std::string(otherUDID));
    world.storeClient->release();
    ASSERT_TRUE(ModelTest::eventually([&] { return lookup.isReady(); }));
    EXPECT_TRUE(model->store().empty());
    EXPECT_EQ(model->storeNotice(), "earlier");
    EXPECT_EQ(progress, (std::vector<std::optional<AppModel::StoreProgress>>{AppModel::StoreProgress{0, 3}}))
        << "the lookup's later progress belongs to the device no longer shown";
}

// Both lookups are open at once and released together. Only the newer may still report, so 5 of 5
// appears and 3 of 3 does not.
TEST_F(StoreTest, ProgressOfASupersededLookupIsDropped)
{
    model->setApps(apps("com.example.app", 3));
    world.storeClient->hold();
    QCoro::Task<> first = model->refreshStore();
    ASSERT_TRUE(ModelTest::eventually([&] { return world.storeClient->requests() == 1 && progress.size() == 1; }));
    model->setApps(apps("com.example.app", 5));
    QCoro::Task<> second = model->refreshStore();
    ASSERT_TRUE(ModelTest::eventually([&] { return world.storeClient->requests() == 2 && progress.size() == 2; }));
    world.storeClient->release();
    ASSERT_TRUE(ModelTest::eventually([&] { return first.isReady() && second.isReady(); }));
    // The predicate is never true, so the event loop runs for the full time. Finished tasks alone
    // would not prove that no late progress signal is still queued.
    pumpUntil([] { return false; }, 0.05);
    EXPECT_EQ(progress, (std::vector<std::optional<AppModel::StoreProgress>>{
                            AppModel::StoreProgress{0, 3}, AppModel::StoreProgress{0, 5}, AppModel::StoreProgress{5, 5}}));

    // After the scan cleared it, nothing of an ended lookup comes back.
    model->resetScanState();
    pumpUntil([] { return false; }, 0.05);
    EXPECT_FALSE(model->storeProgress());
}

// The client stays held until after the checks, so the cancelling ends the lookup, not an answer.
// Unlike a change of device, it leaves a result for each app and a notice.
TEST_F(StoreTest, StoppingTheCallingTaskStopsTheLookup)
{
    model->setApps(apps("com.example.app", 3));
    world.storeClient->hold();
    TaskHandle scan;
    QCoro::Task<> lookup = model->refreshStore(scan);
    ASSERT_TRUE(ModelTest::eventually([&] { return world.storeClient->requests() == 1; }));
    scan.cancel();
    ASSERT_TRUE(ModelTest::eventually([&] { return lookup.isReady(); }));
    ASSERT_EQ(model->store().size(), 3u);
    EXPECT_EQ(model->store().begin()->second.error()->kind(), StoreLookupError::Kind::cancelled);
    EXPECT_EQ(model->storeNotice(), "Store lookup was cancelled. (3 of 3 apps)");
    world.storeClient->release();
}

} // namespace
} // namespace Sorrelby
