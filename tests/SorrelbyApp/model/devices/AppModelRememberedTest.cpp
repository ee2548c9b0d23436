/*
 * Checks what the app model keeps about a device between connections: its identity and addresses,
 * its saved scans, its document sizes and its settings, and what viewing it offline or forgetting
 * it does with them. Where a test depends on what the model reads while it is built, it fills the
 * stores before calling makeModel. The tests then call the model and compare its state with what
 * the stores hold. Device listings that start in the background are awaited through the
 * simulator's request count, taken before the call that should cause one.
 */
#include "SorrelbyApp/model/DeviceWorld.h"
#include "SorrelbyApp/model/ModelTestSupport.h"

#include "SorrelbyApp/model/AppModel.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <set>

namespace Sorrelby {
namespace {

namespace fs = std::filesystem;
using DeviceCore::DeviceIdentity;
using DeviceCore::InstalledApp;
using ModelTest::DeviceWorld;
using ModelTest::SimulatedDevices;
using ModelTest::app;
using ModelTest::pumpUntil;
using ModelTest::runToEnd;

constexpr const char* phoneUDID = "00008120-000A11CE0001";
constexpr const char* padUDID = "00008103-000CA7000003";

// Reads the raw stored value instead of asking the model, so a test sees the exact shape that was
// written. A missing key gives JSON null, which a caller can tell from an empty object.
nlohmann::json storedIdentities(const UserDefaults& defaults)
{
    const auto data = defaults.data("devices.identities");
    if (!data)
        return nullptr;
    // The last argument turns exceptions off: malformed bytes give a discarded value, which fails
    // is_object(), instead of an exception that would end the test early.
    return nlohmann::json::parse(std::string(data->begin(), data->end()), nullptr, false);
}

// Returns a set so that a comparison ignores member order but still fails on an extra key as well
// as on a missing one.
std::set<std::string> keysOf(const nlohmann::json& object)
{
    std::set<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.insert(key);
    return keys;
}

// The fixture starts without a model of its own making: each test calls makeModel at the point
// where the stores are ready for it.
class RememberedTest : public ModelTest::WorldTest {
protected:
    SimulatedDevices sim;
    // Built from world, a member of the base class, which is therefore complete before this
    // initialiser runs.
    fs::path health = world.stores.root / "data" / "Health";

    void makeModel() { model = world.make(sim.socket.path()); }
};

TEST_F(RememberedTest, TheIdentitiesAreStoredAsOneObjectWithOnlyTheMembersKnown)
{
    makeModel();
    // The half second shows that the date is stored as a fraction and not rounded. 0.5 has an
    // exact binary form, so the equality check on the double further down is sound.
    DeviceIdentity full = ModelTest::identity(phoneUDID, "Kim's iPhone", "iPhone15,2", 790000000.5,
                                              std::vector<std::string>{"192.168.1.9", "fe80::1%en0"});
    full.deviceClass = "iPhone";
    full.hostName = "Kims-iPhone.local.";
    // Has no date, no addresses, no class and no host name. Its stored object must hold just three
    // keys, which proves that absent values are left out and not written as null.
    const DeviceIdentity bare = ModelTest::identity(padUDID, "Old iPad", "iPad8,1");
    model->setIdentities({{phoneUDID, full}, {padUDID, bare}});
    model->saveIdentities();

    const nlohmann::json json = storedIdentities(*world.stores.defaults);
    ASSERT_TRUE(json.is_object());
    EXPECT_EQ(keysOf(json), (std::set<std::string>{phoneUDID, padUDID}));
    EXPECT_EQ(keysOf(json[padUDID]), (std::set<std::string>{"udid", "name", "productType"}));
    EXPECT_EQ(keysOf(json[phoneUDID]),
              (std::set<std::string>{"udid", "name", "productType", "deviceClass", "lastSeen", "addresses", "hostName"}));
    EXPECT_EQ(json[phoneUDID]["lastSeen"].get<double>(), 790000000.5);
    EXPECT_EQ(json[phoneUDID]["addresses"], nlohmann::json::array({"192.168.1.9", "fe80::1%en0"}));

    // A second model over the same stores knows nothing but what was saved, so equal identities
    // prove the whole round trip from writing to reading.
    auto again = world.make(sim.socket.path());
    EXPECT_EQ(again->identities(), model->identities());
}

TEST_F(RememberedTest, RememberedAddressesComeNewestFirstWithoutRepeatsAndAtMostSix)
{
    makeModel();
    // No identity exists yet for this device. Addresses are added to a known identity and do not
    // create one, so both the model and the stored defaults stay empty.
    model->rememberAddresses({"10.0.0.1"}, phoneUDID, std::string("x.local."));
    EXPECT_TRUE(model->identities().empty());
    EXPECT_FALSE(world.stores.defaults->contains("devices.identities")) << "nothing written for a stranger";

    // Six addresses fill the list to its limit, so the next new address has to push the oldest one
    // out.
    auto identity = ModelTest::identity(phoneUDID, "Kim's iPhone", "iPhone15,2", std::nullopt,
                                        std::vector<std::string>{"a1", "a2", "a3", "a4", "a5", "a6"});
    identity.hostName = "Kims-iPhone.local.";
    model->setIdentities({{phoneUDID, identity}});
    struct Step {
        std::vector<std::string> given;
        std::optional<std::string> hostName;
        std::vector<std::string> addresses;
        std::string host;
    };
    // Step one puts b1 in front and makes seven, so a6 falls off. Step two moves a3 to the front
    // without adding one, so nothing falls off, and its empty host name leaves the old name in
    // place. Step three skips the empty address, puts c1 in front, drops a5 and takes over the new
    // host name.
    const std::vector<Step> steps{
        {{"b1"}, std::nullopt, {"b1", "a1", "a2", "a3", "a4", "a5"}, "Kims-iPhone.local."},
        {{"a3"}, std::string(""), {"a3", "b1", "a1", "a2", "a4", "a5"}, "Kims-iPhone.local."},
        {{"", "c1"}, std::string("New.local."), {"c1", "a3", "b1", "a1", "a2", "a4"}, "New.local."},
    };
    for (const auto& step : steps) {
        model->rememberAddresses(step.given, phoneUDID, step.hostName);
        const DeviceIdentity& now = model->identities().at(phoneUDID);
        EXPECT_EQ(now.addresses, step.addresses);
        EXPECT_EQ(now.hostName, step.host);
        // The stored copy is compared after each step without a call to saveIdentities, so
        // rememberAddresses has to save by itself.
        EXPECT_EQ(storedIdentities(*world.stores.defaults)[phoneUDID]["addresses"], nlohmann::json(step.addresses));
    }
}

TEST_F(RememberedTest, AnAbsentDeviceIsShownFromItsNewestScanAndComparedWithTheOneBefore)
{
    ModelTest::storeIdentities(world.stores.stored(), {ModelTest::identity(padUDID, "Old iPad", "iPad8,1", 700000000)});
    // The tray and the ticks name different apps, so the checks below would notice if one setting
    // were read in place of the other.
    world.stores.stored().set("tray." + std::string(padUDID), DefaultsValue::strings({"com.example.old"}));
    world.stores.stored().set("reinstall.ticked." + std::string(padUDID), DefaultsValue::strings({"com.example.new"}));
    // False is the telling value here, because a device without this setting gets large icons.
    world.stores.stored().set("homescreen.largeIcons." + std::string(padUDID), false);
    // The record is kept to be compared with the scan the model picks for comparison. It holds one
    // app where the newer scan holds two, so the app counts also tell the two scans apart.
    const ScanRecord older = ModelTest::saveScan(*world.stores.scanStore, padUDID, 780000000, {app("com.example.old", 5, 1)});
    ModelTest::saveScan(*world.stores.scanStore, padUDID, 790000000,
                        {app("com.example.new", 7, 2, "GBR"), app("com.example.old", 5, 1)});
    DeviceHealthStore store(health);
    store.saveLastHomeScreen(ModelTest::homeScreenWithWidget("com.example.new", "clock"), DeviceCore::HomeScreenMetrics::iPhone(), padUDID);
    store.recordBattery(DeviceCore::BatteryHealth{}, padUDID, DeviceCore::Date{790000000});
    makeModel();
    // Given a value beforehand so that the later check can see selectOffline clear it.
    model->setLastScan(DeviceCore::Date{1});
    // Taken before the selection: a count above it later proves that selecting the absent device
    // started a new listing.
    const std::size_t listings = sim.simulator.requestCount("ListDevices");

    model->selectOffline(padUDID);
    EXPECT_TRUE(model->isOffline());
    EXPECT_EQ(model->offlineScanDate(), DeviceCore::Date{790000000});
    // A scan shown offline sets the offline date alone. The cached date belongs to showCachedScan,
    // and setting both would describe one scan in two ways.
    EXPECT_FALSE(model->cachedScanDate());
    EXPECT_EQ(model->selectedUDID(), padUDID);
    EXPECT_TRUE(model->connectionState().isDisconnected());
    ASSERT_EQ(model->apps().size(), 2u);
    EXPECT_EQ(model->apps().front().bundleID, "com.example.new");
    EXPECT_EQ(model->scanRecords().size(), 2u);
    EXPECT_EQ(model->comparisonScan(), older);
    ASSERT_TRUE(model->comparisonInventory());
    EXPECT_EQ(model->comparisonInventory()->apps.size(), 1u);
    EXPECT_TRUE(model->homeScreenState());
    EXPECT_EQ(model->homeScreenMetrics(), DeviceCore::HomeScreenMetrics::iPhone());
    EXPECT_EQ(model->tray(), std::vector<std::string>{"com.example.old"});
    EXPECT_EQ(model->reinstallTicked(), std::set<std::string>{"com.example.new"});
    EXPECT_FALSE(model->homeScreenLargeIcons());
    EXPECT_FALSE(model->lastScan());
    // No device is connected, so the word has to come from the remembered product type iPad8,1.
    EXPECT_EQ(model->deviceWord(), "iPad");
    EXPECT_EQ(model->iconStore()->directory(), world.stores.root / "cache" / "Icons" / padUDID);

    // Then the listings come, for the phone's storefront, and the device is looked for.
    ASSERT_TRUE(ModelTest::eventually([&] { return model->store().size() == 2; }));
    // The app was saved with GBR, while the listing carries GB: the three-letter code is turned
    // into the two-letter one on the way.
    EXPECT_EQ(model->store().at("com.example.new").listing()->storefront, "GB");
    ASSERT_TRUE(ModelTest::eventually([&] { return sim.simulator.requestCount("ListDevices") > listings; }));
}

TEST_F(RememberedTest, AnAbsentDeviceWithoutAReadableScanShowsNoAppsAndIsStillLookedFor)
{
    makeModel();
    // Apps and an offline date are planted first, so that the empty results below show a real
    // clearing and not just an untouched start.
    model->setApps({app("com.example.shown")});
    model->setOfflineScanDate(DeviceCore::Date{5});
    // One scan only: its comparison is none. Then an unreadable newest scan.
    ModelTest::saveScan(*world.stores.scanStore, phoneUDID, 790000000, {app("com.example.one")});
    model->selectOffline(phoneUDID);
    EXPECT_TRUE(model->isOffline());
    EXPECT_FALSE(model->comparisonScan());

    const std::size_t listings = sim.simulator.requestCount("ListDevices");
    // This device has no scan at all. The apps and the offline date of the phone selected before
    // must go, or its apps would appear under the other device's name.
    model->selectOffline(padUDID);
    EXPECT_TRUE(model->apps().empty());
    EXPECT_FALSE(model->isOffline());
    EXPECT_FALSE(model->comparisonScan());
    EXPECT_TRUE(model->scanRecords().empty());
    ASSERT_TRUE(ModelTest::eventually([&] { return sim.simulator.requestCount("ListDevices") > listings; }));

    const ScanRecord broken = ModelTest::saveScan(*world.stores.scanStore, padUDID, 790000000, {app("com.example.one")});
    // The temporary stream truncates the file and closes it at the end of the statement, so the
    // unreadable content is in place before the next selection.
    std::ofstream(broken.url) << "not a scan";
    model->selectOffline(padUDID);
    EXPECT_TRUE(model->apps().empty());
    EXPECT_FALSE(model->isOffline());
    // The damaged scan still counts as a record: listing the scans does not depend on their
    // content being readable, but showing one does.
    EXPECT_EQ(model->scanRecords().size(), 1u);
}

TEST_F(RememberedTest, TheSavedScanAfterConnectingShowsOnlyWhileNoAppsAreShown)
{
    makeModel();
    ModelTest::saveScan(*world.stores.scanStore, phoneUDID, 790000000, {app("com.example.one", 1, 2)});
    // The records are handed over directly, since the test calls showCachedScan without a
    // connection that would have listed them.
    model->setScanRecords(world.stores.scanStore->list(phoneUDID));
    model->setApps({app("com.example.fresh")});
    model->showCachedScan(phoneUDID);
    EXPECT_EQ(model->apps().front().bundleID, "com.example.fresh");
    EXPECT_FALSE(model->cachedScanDate());

    model->setApps({});
    // An offline date is planted to show that the cached scan sets its own date and leaves this
    // one as it was.
    model->setOfflineScanDate(DeviceCore::Date{3});
    model->showCachedScan(phoneUDID);
    EXPECT_EQ(model->apps().front().bundleID, "com.example.one");
    EXPECT_EQ(model->cachedScanDate(), DeviceCore::Date{790000000});
    EXPECT_EQ(model->offlineScanDate(), DeviceCore::Date{3}) << "left alone";
}

// Needs no fixture, because carryOverSizes is static and works on its two lists alone: the freshly
// listed apps and those now shown.
TEST(CarryOverSizesTest, MissingSizesComeFromTheShownScan)
{
    // "a" appears twice with different sizes, so the result tells which one is used: the first,
    // with 10 and 1. "gone" is not in the new list and must not come back through the merge.
    const std::vector<InstalledApp> shown{app("a", 10, 1), app("b", 20, 2), app("a", 99, 99), app("gone", 5, 5)};
    struct Case {
        const char* name;
        InstalledApp listed;
        std::optional<std::int64_t> appSize;
        std::optional<std::int64_t> dataSize;
    };
    // Sizes are missing but documentsSize is 7, which checks that filling the first two from the
    // shown app leaves the third alone.
    InstalledApp withDocuments = app("b", std::nullopt, std::nullopt);
    withDocuments.documentsSize = 7;
    // The two sizes are filled independently. In the second case the app size is missing and
    // becomes 10, while the data size of 500 is kept although the shown scan says 1.
    const std::vector<Case> cases{
        {"no sizes: both carried, the earlier duplicate counts", app("a"), 10, 1},
        {"a data size of its own keeps it", app("a", std::nullopt, 500), 10, 500},
        {"sizes of its own stay", app("b", 1, 1), 1, 1},
        {"not in the shown scan", app("new"), std::nullopt, std::nullopt},
        {"documents stay the listed app's", withDocuments, 20, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = AppModel::carryOverSizes({c.listed}, shown);
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result[0].appSize, c.appSize);
        EXPECT_EQ(result[0].dataSize, c.dataSize);
        EXPECT_EQ(result[0].documentsSize, c.listed.documentsSize);
    }
    // The result follows the order of the new list (b, new, a) and not that of the shown one (a,
    // b).
    const auto result = AppModel::carryOverSizes({app("b"), app("new"), app("a")}, shown);
    ASSERT_EQ(result.size(), 3u) << "apps no longer listed drop out";
    EXPECT_EQ(result[0].bundleID, "b");
    EXPECT_EQ(result[1].bundleID, "new");
    EXPECT_EQ(result[2].bundleID, "a");
}

TEST_F(RememberedTest, DocumentSizesAreAllOrNothingAndAMeasuringTaskIsCancelled)
{
    makeModel();
    const std::string key = "documents.sizes." + std::string(phoneUDID);
    // Two to the power of 40 does not fit into 32 bits, so it would expose a narrowing on the way.
    // The shift starts from a 64-bit 1 because shifting a plain int that far is undefined.
    world.stores.defaults->set(key, DefaultsValue::Dictionary{{"com.a", 5}, {"com.b", std::int64_t{1} << 40}});
    TaskHandle measuring;
    // The handle is shared with the model: cancelling through the model's field is visible in the
    // local one.
    model->setDocumentsMeasureTask(measuring);
    model->loadDocumentSizes(phoneUDID);
    EXPECT_EQ(model->documentSizes(), (std::map<std::string, std::int64_t>{{"com.a", 5}, {"com.b", std::int64_t{1} << 40}}));
    EXPECT_TRUE(measuring.isCancelled());
    EXPECT_EQ(model->documentsMeasureTask(), measuring) << "the field keeps the task";

    // One value is text instead of a number. The valid 5 for com.a is dropped with it, since a
    // partial result would look like a complete measurement.
    world.stores.defaults->set(key, DefaultsValue::Dictionary{{"com.a", 5}, {"com.b", "12"}});
    model->loadDocumentSizes(phoneUDID);
    EXPECT_TRUE(model->documentSizes().empty());
    world.stores.defaults->set(key, DefaultsValue::strings({"com.a"}));
    // Filled again because the previous load left the sizes empty, and an empty result would
    // otherwise prove nothing about a stored list in place of a dictionary.
    model->setDocumentSizes({{"x", 1}});
    model->loadDocumentSizes(phoneUDID);
    EXPECT_TRUE(model->documentSizes().empty());
}

TEST_F(RememberedTest, ForgettingAnotherDeviceRemovesWhatIsKeptForItAndLeavesTheShownOne)
{
    sim.add(SimulatedDevices::device(phoneUDID, "Kim's iPhone"));
    ModelTest::storeIdentities(world.stores.stored(), {ModelTest::identity(padUDID, "Old iPad", "iPad8,1", 700000000)});
    UserDefaults& stored = world.stores.stored();
    for (const char* prefix : {"tray.", "reinstall.ticked."})
        stored.set(prefix + std::string(padUDID), DefaultsValue::strings({"com.example.old"}));
    stored.set("homescreen.largeIcons." + std::string(padUDID), false);
    stored.set("documents.sizes." + std::string(padUDID), DefaultsValue::Dictionary{{"com.example.old", 3}});
    ModelTest::saveScan(*world.stores.scanStore, padUDID, 790000000, {app("com.example.old")});
    DeviceHealthStore(health).recordBattery(DeviceCore::BatteryHealth{}, padUDID, DeviceCore::Date{790000000});
    HomeScreenSnapshots(world.stores.root / "data" / "HomeScreenLayouts")
        .save(ModelTest::homeScreenWithWidget("com.example.old", "clock"), padUDID, DeviceCore::Date{790000000});
    fs::create_directories(world.stores.root / "cache" / "Icons" / padUDID);
    makeModel();
    // Connects the phone, so that the forgotten iPad is not the device shown and there is a live
    // session to protect.
    runToEnd(model->refreshDevices(false));
    ASSERT_TRUE(model->connectionState().isReady());
    // Kept to check afterwards that the model still holds this very session and has not
    // reconnected.
    const auto session = model->session();
    // Puts the model into the state of a pending question about this device. at() throws if the
    // stored identity was not read when the model was built.
    model->setPendingForget(model->identities().at(padUDID));
    const std::size_t listings = sim.simulator.requestCount("ListDevices");

    model->forget(padUDID);
    EXPECT_EQ(model->identities().count(padUDID), 0u);
    EXPECT_FALSE(storedIdentities(*world.stores.defaults).contains(padUDID));
    EXPECT_FALSE(fs::exists(world.stores.root / "data" / "Scans" / padUDID));
    EXPECT_FALSE(fs::exists(health / padUDID));
    EXPECT_FALSE(fs::exists(world.stores.root / "cache" / "Icons" / padUDID));
    EXPECT_FALSE(fs::exists(world.stores.root / "data" / "HomeScreenLayouts" / padUDID));
    EXPECT_FALSE(world.stores.defaults->contains("tray." + std::string(padUDID)));
    EXPECT_FALSE(world.stores.defaults->contains("reinstall.ticked." + std::string(padUDID)));
    // Left behind as the stored settings of a device that is gone.
    EXPECT_TRUE(world.stores.defaults->contains("homescreen.largeIcons." + std::string(padUDID)));
    EXPECT_TRUE(world.stores.defaults->contains("documents.sizes." + std::string(padUDID)));
    EXPECT_FALSE(model->pendingForget());

    EXPECT_EQ(model->session(), session);
    EXPECT_EQ(model->selectedUDID(), phoneUDID);
    EXPECT_TRUE(model->connectionState().isReady());
    ASSERT_TRUE(ModelTest::eventually([&] { return sim.simulator.requestCount("ListDevices") > listings; }));
    // Checked after the new listing was seen, because before that a zero would only say that the
    // refresh had not begun.
    EXPECT_EQ(world.bonjour->browses.load(), 0) << "the refresh after forgetting does not discover";
}

TEST_F(RememberedTest, ForgettingTheShownDeviceClearsAllOfIt)
{
    sim.add(SimulatedDevices::device(phoneUDID, "Kim's iPhone"));
    world.stores.stored().set("tray." + std::string(phoneUDID), DefaultsValue::strings({"com.example.one"}));
    ModelTest::saveScan(*world.stores.scanStore, phoneUDID, 790000000, {app("com.example.one")});
    makeModel();
    runToEnd(model->refreshDevices(false));
    ASSERT_TRUE(model->connectionState().isReady());
    // Stops the test here if the connection brought no apps, as the check for an empty list after
    // forgetting would then pass without meaning.
    ASSERT_FALSE(model->apps().empty());
    // A scan in progress is imitated by its phase and a task handle. Forgetting has to reset the
    // phase and cancel the task, or a scan could still deliver results for a device that is no
    // longer selected.
    model->setScanPhase(AppModel::ScanPhase::measuring);
    TaskHandle scan;
    model->setScanTask(scan);

    model->forget(phoneUDID);
    EXPECT_FALSE(model->selectedUDID());
    EXPECT_FALSE(model->session());
    EXPECT_FALSE(model->deviceInfo());
    EXPECT_TRUE(model->connectionState().isDisconnected());
    EXPECT_EQ(model->scanPhase(), AppModel::ScanPhase::idle);
    EXPECT_TRUE(scan.isCancelled());
    EXPECT_TRUE(model->apps().empty());
    EXPECT_TRUE(model->store().empty());
    EXPECT_TRUE(model->tray().empty());
    EXPECT_TRUE(model->scanRecords().empty());
    EXPECT_FALSE(model->overview());
    EXPECT_FALSE(model->isOffline());
    EXPECT_FALSE(model->cachedScanDate());
    // Read before the event loop runs again. The refresh that follows finds the phone still
    // attached and adds its identity back.
    EXPECT_EQ(model->identities().count(phoneUDID), 0u);
    // Still attached: listed again, identified and remembered anew.
    ASSERT_TRUE(ModelTest::eventually([&] { return model->identities().count(phoneUDID) == 1; }));
}

} // namespace
} // namespace Sorrelby
