/*
 * Checks how the app model finds, connects, loses and changes devices, against a simulated
 * multiplexer with simulated phones behind it. Most tests attach a device, make the model, let it
 * connect through start, refreshDevices or connect, and then change something: a detach, a
 * pairing, a second device or a failing read. Several hold a request at a device's gate, so that
 * an answer arrives after the state has moved on and must be dropped. Work in the model is
 * asynchronous, so the tests wait for a state to appear, and before they send an event they wait
 * until the model is listening.
 */
#include "SorrelbyApp/model/DeviceWorld.h"
#include "SorrelbyApp/model/ModelTestSupport.h"

#include "SorrelbyApp/model/AppModel.h"

#include "DeviceCore/models/JSONCoding.h"
#include "devicesim/session/SessionTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

namespace Sorrelby {
namespace {

using DeviceCore::ConnectionState;
using DeviceCore::DeviceError;
using DeviceCore::USBMuxDevice;
using ModelTest::DeviceWorld;
using ModelTest::SimulatedDevices;
using ModelTest::pumpUntil;
using ModelTest::runToEnd;

constexpr const char* phoneUDID = "00008120-000A11CE0001";
constexpr const char* otherUDID = "00008120-000B0B000002";
constexpr const char* padUDID = "00008103-000CA7000003";

// Gives each test its own simulator. Devices may be added before or after makeModel, but stored
// settings and scans that the model should restore have to be written first.
class ConnectTest : public ModelTest::WorldTest {
protected:
    SimulatedDevices sim;

    void makeModel(DeviceCore::Timeouts timeouts = ModelTest::roomyTimeouts) { model = world.make(sim.socket.path(), timeouts); }

    // Waits for the ready state of this very device and for its details, since the tests read
    // deviceInfo right afterwards. Checking the udid keeps a device that was ready before from
    // ending the wait.
    bool readyWith(const std::string& udid)
    {
        return ModelTest::eventually([&] {
            const auto* info = model->connectionState().readyInfo();
            return info && info->udid == udid && model->deviceInfo();
        });
    }

    USBMuxDevice listed(const std::string& udid)
    {
        for (const auto& device : model->devices())
            if (device.udid == udid)
                return device;
        ADD_FAILURE() << udid << " is not listed";
        return {};
    }
};

TEST_F(ConnectTest, StartConnectsTheListedDeviceAndRestoresWhatIsKeptForIt)
{
    const auto usb = SimulatedDevices::device(phoneUDID, "Kim's iPhone");
    // The same phone is attached twice, over USB and over the network. The model must merge the
    // two into one entry and prefer USB.
    sim.add(usb);
    sim.add(SimulatedDevices::onNetwork(usb));

    // Kept from earlier runs: a saved scan, the recycle bin, reinstall ticks and the icon size of the
    // phone; two other remembered devices with the Home Screens last read from them.
    UserDefaults& stored = world.stores.stored();
    // The phone itself is not among the remembered devices, so finding it in the stored identities
    // later shows that connecting added it.
    ModelTest::storeIdentities(stored, {ModelTest::identity(padUDID, "Old iPad", "iPad8,1", 700000000),
                                        ModelTest::identity(otherUDID, "Work Phone", "iPhone14,5", 710000000)});
    stored.set("tray." + std::string(phoneUDID), DefaultsValue::strings({"com.example.one"}));
    stored.set("reinstall.ticked." + std::string(phoneUDID), DefaultsValue::strings({"com.example.two", "com.example.one"}));
    stored.set("homescreen.largeIcons." + std::string(phoneUDID), false);
    // A second store on the folder the model uses, so the test can prepare files there and later
    // read what the model wrote.
    DeviceHealthStore health(world.stores.root / "data" / "Health");
    // The two Home Screens belong to devices that are not attached. Their widgets must still reach
    // the catalog, which gathers from all remembered devices.
    health.saveLastHomeScreen(ModelTest::homeScreenWithWidget("com.example.pad", "weather"), std::nullopt, padUDID);
    health.saveLastHomeScreen(ModelTest::homeScreenWithWidget("com.example.work", "mail"), std::nullopt, otherUDID);
    const ScanRecord saved = ModelTest::saveScan(*world.stores.scanStore, phoneUDID, 790000000,
                                                 {ModelTest::app("com.example.one", 100, 10, "USA"),
                                                  ModelTest::app("com.example.two", 200, 20)});
    makeModel();

    model->start();
    ASSERT_TRUE(readyWith(phoneUDID)) << model->connectionState().description();
    // Being ready comes before the saved scan and its listings are in place, so the test waits for
    // both listings before it reads them.
    ASSERT_TRUE(ModelTest::eventually([&] { return model->store().size() == 2; }));

    ASSERT_EQ(model->devices().size(), 1u) << "one entry per device, over USB";
    EXPECT_EQ(model->devices().front().connectionType, "USB");
    EXPECT_EQ(model->selectedUDID(), phoneUDID);
    EXPECT_EQ(model->deviceInfo()->name, "Kim's iPhone");

    const auto data = world.stores.defaults->data("devices.identities");
    ASSERT_TRUE(data);
    // The identities are stored as raw bytes, so they are copied into a string and parsed here.
    // This checks the stored form itself and not just what the model reads back.
    const auto json = nlohmann::json::parse(std::string(data->begin(), data->end()));
    ASSERT_TRUE(json.contains(phoneUDID));
    EXPECT_EQ(json[phoneUDID]["udid"], phoneUDID);
    EXPECT_EQ(json[phoneUDID]["name"], "Kim's iPhone");
    EXPECT_EQ(json[phoneUDID]["productType"], "iPhone15,2");
    EXPECT_TRUE(json[phoneUDID]["lastSeen"].is_number());
    // Adding the phone must not push out the devices remembered before.
    EXPECT_TRUE(json.contains(padUDID) && json.contains(otherUDID));

    // The saved scan shows at once, with listings.
    EXPECT_EQ(model->cachedScanDate(), DeviceCore::Date{790000000});
    ASSERT_EQ(model->apps().size(), 2u);
    EXPECT_EQ(model->apps().front().appSize, 100);
    ASSERT_TRUE(model->store().at("com.example.one").listing());
    EXPECT_EQ(model->store().at("com.example.one").listing()->name, "Listing of com.example.one");
    EXPECT_FALSE(model->storeNotice());
    EXPECT_EQ(model->scanRecords(), std::vector<ScanRecord>{saved});
    EXPECT_EQ(model->comparisonScan(), saved) << "right after connecting, the newest scan is the comparison";
    ASSERT_TRUE(model->comparisonInventory());
    EXPECT_EQ(model->comparisonInventory()->apps.size(), 2u);

    EXPECT_EQ(model->tray(), std::vector<std::string>{"com.example.one"});
    // The ticks were stored as a list in another order; the model keeps them as a set, so order
    // plays no part.
    EXPECT_EQ(model->reinstallTicked(), (std::set<std::string>{"com.example.one", "com.example.two"}));
    EXPECT_FALSE(model->homeScreenLargeIcons());
    EXPECT_FALSE(model->isOffline());

    // The overview is read after the device is ready, alongside the store listings.
    ASSERT_TRUE(ModelTest::eventually([&] { return bool(model->overview()); }));
    EXPECT_EQ(model->overview()->identity.name, "Kim's iPhone");
    EXPECT_FALSE(model->overviewError());
    EXPECT_TRUE(model->lastLightRefresh());
    // The overview is also written to the health store, which can still offer it when the device
    // is gone.
    ASSERT_TRUE(health.details(phoneUDID).lastOverview);
    EXPECT_EQ(health.details(phoneUDID).lastOverview->identity.name, "Kim's iPhone");

    std::set<std::string> containers;
    for (const auto& spec : model->widgetCatalog())
        containers.insert(spec.container);
    EXPECT_EQ(containers, (std::set<std::string>{"com.example.pad", "com.example.work"}));
    EXPECT_EQ(model->widgetCatalog(), health.widgetCatalog());
}

TEST_F(ConnectTest, ADetachDisconnectsAndAReattachConnectsAgain)
{
    std::int64_t muxID = sim.add(SimulatedDevices::device(phoneUDID, "Kim's iPhone"));
    makeModel();
    model->start();
    ASSERT_TRUE(readyWith(phoneUDID));
    // A detach sent before the model listens could go unnoticed, so the wait comes before the
    // first change.
    ASSERT_TRUE(sim.simulator.waitForListenerCount(1, std::chrono::seconds(30)));

    // A device that is not the session's only refreshes the list.
    const std::int64_t other = sim.add(SimulatedDevices::device(otherUDID, "Work Phone"));
    ASSERT_TRUE(ModelTest::eventually([&] { return model->devices().size() == 2; }));
    sim.simulator.removeDevice(other);
    // Waiting for the list to shrink shows that this detach has been handled. Only then does it
    // mean something that the session is still ready.
    ASSERT_TRUE(ModelTest::eventually([&] { return model->devices().size() == 1; }));
    EXPECT_TRUE(model->connectionState().isReady());

    sim.simulator.removeDevice(muxID);
    // The lost session and the shorter list are waited for together, because one may show before
    // the other.
    ASSERT_TRUE(ModelTest::eventually([&] { return model->connectionState().isDisconnected() && model->devices().empty(); }));
    EXPECT_FALSE(model->session());
    EXPECT_FALSE(model->deviceInfo());
    EXPECT_EQ(model->selectedUDID(), phoneUDID) << "the device stays selected";

    muxID = sim.add(SimulatedDevices::device(phoneUDID, "Kim's iPhone"));
    ASSERT_TRUE(readyWith(phoneUDID)) << model->connectionState().description();
    // The reattached phone gets a new multiplexer id, and the session must use that one, not the
    // id of the old attachment.
    EXPECT_EQ(model->session()->device().muxID, muxID);
}

TEST_F(ConnectTest, AMultiplexerThatEndsShowsTheDeviceUnpluggedAndConnectsItWhenItIsBack)
{
    const std::int64_t muxID = sim.add(SimulatedDevices::device(phoneUDID, "Kim's iPhone"));
    makeModel();
    model->start();
    ASSERT_TRUE(readyWith(phoneUDID));
    ASSERT_TRUE(sim.simulator.waitForListenerCount(1, std::chrono::seconds(30)));
    // The scan that follows the connection ends first (this phone has no apps to list).
    ASSERT_TRUE(ModelTest::eventually([&] {
        // Idle alone would also be true before the scan has begun, so an error or a finished scan
        // is needed as a sign that it ran.
        return model->scanPhase() == AppModel::ScanPhase::idle && (model->lastError() || model->lastScan());
    }));
    // Counts the loops already asleep on the test clock. One sleeper more after the stop means
    // that the model is waiting to open the event stream again.
    const std::size_t loops = world.stores.clock->pendingSleeps();
    const auto apps = model->apps();

    // Its process ends; the system starts it again a little later.
    sim.simulator.stop();
    ASSERT_TRUE(ModelTest::eventually([&] {
        return model->connectionState().isDisconnected() && world.stores.clock->pendingSleeps() > loops;
    })) << model->connectionState().description();
    EXPECT_FALSE(model->session());
    EXPECT_FALSE(model->deviceInfo());
    EXPECT_TRUE(model->devices().empty());
    EXPECT_EQ(model->selectedUDID(), phoneUDID) << "the device stays selected";
    // The row now comes from the remembered identity, since the list of attached devices is empty.
    const auto rows = model->sidebarDevices();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().udid, phoneUDID);
    EXPECT_FALSE(rows.front().isOnline());
    EXPECT_EQ(model->apps(), apps) << "what is shown of it stays, as after an unplug";
    // While it is away, the listings tried meanwhile find nothing attached rather than a failure.
    world.stores.clock->advance(AppModel::reachInterval);
    // The condition is never true, so this runs the event loop for the full 0.3 seconds, giving a
    // wrong error or state change time to show.
    ModelTest::pumpUntil([] { return false; }, 0.3);
    EXPECT_TRUE(model->connectionState().isDisconnected()) << model->connectionState().description();
    EXPECT_FALSE(model->lastError());
    EXPECT_EQ(model->selectedUDID(), phoneUDID);
    EXPECT_EQ(model->sidebarDevices().size(), 1u);

    // Starts again on the same socket path, where the model will look. Nothing reconnects until
    // the clock is moved past the reopen delay.
    sim.simulator.start(sim.socket.path());
    sim.gate(muxID).reopen(); // the stop shut the phone's own gate too
    world.stores.clock->advance(AppModel::eventsReopenDelay);
    ASSERT_TRUE(readyWith(phoneUDID)) << model->connectionState().description();
    ASSERT_EQ(model->devices().size(), 1u);
    EXPECT_EQ(model->devices().front().udid, phoneUDID);
}

TEST_F(ConnectTest, AnUntrustedDeviceIsConnectedAgainWhenItPairs)
{
    auto device = SimulatedDevices::device(phoneUDID, "Kim's iPhone");
    // The phone is attached but its pairing is still open, so the first connection must end as
    // untrusted instead of ready.
    device.lockdown.trust = DeviceSim::LockdownScenario::Trust::pairingPending;
    const std::int64_t muxID = sim.add(device);
    makeModel();
    model->start();
    ASSERT_TRUE(ModelTest::eventually([&] { return model->connectionState().untrustedReason().has_value(); }))
        << model->connectionState().description();
    ASSERT_TRUE(sim.simulator.waitForListenerCount(1, std::chrono::seconds(30)));

    // The phone must be trusted before the event goes out. The model connects as soon as it hears
    // of the pairing and would otherwise meet the old state again.
    sim.simulator.update(muxID, [](DeviceSim::SimulatedDevice& d) { d.lockdown.trust = DeviceSim::LockdownScenario::Trust::trusted; });
    sim.simulator.sendPaired(muxID);
    ASSERT_TRUE(readyWith(phoneUDID)) << model->connectionState().description();
}

TEST_F(ConnectTest, APairingEventOtherwiseConnectsNothing)
{
    auto device = SimulatedDevices::device(phoneUDID, "Kim's iPhone");
    // A locked phone is not an untrusted one, so a pairing event gives no reason to connect it
    // again.
    device.lockdown.trust = DeviceSim::LockdownScenario::Trust::locked;
    const std::int64_t muxID = sim.add(device);
    makeModel();
    model->start();
    ASSERT_TRUE(ModelTest::eventually([&] { return model->connectionState().isLocked(); })) << model->connectionState().description();
    ASSERT_TRUE(sim.simulator.waitForListenerCount(1, std::chrono::seconds(30)));
    const auto session = model->session();
    // Together with the session pointer, this count shows that no new connection was tried, not
    // even one that ended in the same state.
    const std::size_t connects = sim.gate(muxID).arrived("StartSession");
    sim.simulator.sendPaired(muxID);
    // The event goes before this later attach through the same loop.
    sim.add(SimulatedDevices::device(otherUDID, "Work Phone"));
    // Events are handled in order, so once the second device is listed the pairing event has been
    // dealt with as well. Without this, the checks below could pass too early.
    ASSERT_TRUE(ModelTest::eventually([&] { return model->devices().size() == 2; }));
    EXPECT_EQ(model->session(), session);
    EXPECT_EQ(sim.gate(muxID).arrived("StartSession"), connects);
}

TEST_F(ConnectTest, ConnectingAnotherDeviceLeavesNothingOfThePreviousOneShown)
{
    sim.add(SimulatedDevices::device(phoneUDID, "Kim's iPhone"));
    auto locked = SimulatedDevices::device(otherUDID, "Work Phone");
    // The second device stays locked, so nothing of its own gets loaded. Whatever is still shown
    // after the change would have to come from the first.
    locked.lockdown.trust = DeviceSim::LockdownScenario::Trust::locked;
    sim.add(locked);
    world.stores.stored().set("tray." + std::string(phoneUDID), DefaultsValue::strings({"com.example.one"}));
    world.stores.stored().set("reinstall.ticked." + std::string(phoneUDID), DefaultsValue::strings({"com.example.one"}));
    world.stores.stored().set("documents.sizes." + std::string(phoneUDID), DefaultsValue::Dictionary{{"com.example.one", 5}});
    ModelTest::saveScan(*world.stores.scanStore, phoneUDID, 780000000, {ModelTest::app("com.example.one")});
    ModelTest::saveScan(*world.stores.scanStore, phoneUDID, 790000000, {ModelTest::app("com.example.one")});
    makeModel();
    runToEnd(model->refreshDevices(false));
    ASSERT_TRUE(readyWith(phoneUDID));
    // These make sure that there is something to clear; without them the checks for emptiness
    // below would prove nothing.
    ASSERT_FALSE(model->tray().empty());
    ASSERT_EQ(model->scanRecords().size(), 2u);
    ASSERT_FALSE(model->documentSizes().empty());
    ASSERT_FALSE(model->apps().empty());

    runToEnd(model->connect(std::string(otherUDID)));
    EXPECT_TRUE(model->connectionState().isLocked()) << model->connectionState().description();
    EXPECT_EQ(model->selectedUDID(), otherUDID);
    // A locked device still has a session, but no details, because these are read only once it is
    // ready.
    EXPECT_TRUE(model->session());
    EXPECT_FALSE(model->deviceInfo());
    EXPECT_TRUE(model->apps().empty());
    EXPECT_TRUE(model->tray().empty());
    EXPECT_TRUE(model->reinstallTicked().empty());
    EXPECT_TRUE(model->scanRecords().empty());
    EXPECT_FALSE(model->comparisonScan());
    EXPECT_FALSE(model->comparisonInventory());
    EXPECT_TRUE(model->documentSizes().empty());
    EXPECT_FALSE(model->cachedScanDate());
    EXPECT_FALSE(model->overview());
    // Clearing wrote nothing for either device.
    EXPECT_EQ(world.stores.defaults->array("tray." + std::string(phoneUDID))->size(), 1u);
    // The key must be missing altogether. An empty list stored for the new device would mean that
    // clearing the screen had been saved as a change by the user.
    EXPECT_FALSE(world.stores.defaults->contains("tray." + std::string(otherUDID)));
    EXPECT_FALSE(world.stores.defaults->contains("reinstall.ticked." + std::string(otherUDID)));
}

TEST_F(ConnectTest, ConnectingNothingOrAnUnlistedDeviceEndsDisconnectedWithoutASession)
{
    sim.add(SimulatedDevices::device(phoneUDID, "Kim's iPhone"));
    makeModel();
    runToEnd(model->refreshDevices(false));
    ASSERT_TRUE(readyWith(phoneUDID));

    // This device is known to nobody, so there is nothing to connect to, but the selection still
    // moves to it and the phone's session and apps go.
    runToEnd(model->connect(std::string(otherUDID)));
    EXPECT_TRUE(model->connectionState().isDisconnected());
    EXPECT_EQ(model->selectedUDID(), otherUDID);
    EXPECT_FALSE(model->session());
    EXPECT_TRUE(model->apps().empty());

    // Passing no device clears the selection too, unlike the unlisted device above.
    runToEnd(model->connect(std::nullopt));
    EXPECT_TRUE(model->connectionState().isDisconnected());
    EXPECT_FALSE(model->selectedUDID());
    EXPECT_FALSE(model->session());
}

TEST_F(ConnectTest, ANetworkDeviceMovesOverToUSBOnceNoScanRuns)
{
    const auto usb = SimulatedDevices::device(phoneUDID, "Kim's iPhone");
    // The 9 becomes the last part of the phone's network address, which is checked below.
    sim.add(SimulatedDevices::onNetwork(usb, 9));
    makeModel();
    model->start();
    ASSERT_TRUE(readyWith(phoneUDID));
    ASSERT_TRUE(sim.simulator.waitForListenerCount(1, std::chrono::seconds(30)));
    EXPECT_EQ(model->session()->device().connectionType, "Network");
    EXPECT_EQ(model->identities().at(phoneUDID).addresses, std::vector<std::string>{"192.168.1.9"})
        << "a device ready over the network is remembered at its address";

    // Plugged in during a scan: the list shows USB, the session stays.
    model->setScanPhase(AppModel::ScanPhase::listing);
    // Kept for comparison: while a scan is under way, the session must remain this same object
    // although a USB connection is now on offer.
    const auto networkSession = model->session();
    sim.add(usb);
    ASSERT_TRUE(ModelTest::eventually([&] { return model->devices().size() == 1 && model->devices().front().connectionType == "USB"; }));
    // The refresh caused by the attach has to end before the session is compared, or a move to USB
    // could still be on its way.
    ASSERT_TRUE(ModelTest::eventually([&] { return !model->isLookingForDevices(); }));
    // Runs the event loop for a full 0.1 seconds, so that a move started by mistake would have
    // time to happen.
    pumpUntil([] { return false; }, 0.1);
    EXPECT_EQ(model->session(), networkSession);

    model->setScanPhase(AppModel::ScanPhase::idle);
    // With the scan over, the next refresh is what moves the session to USB.
    runToEnd(model->refreshDevices(false));
    ASSERT_TRUE(readyWith(phoneUDID));
    EXPECT_EQ(model->session()->device().connectionType, "USB");
    EXPECT_EQ(model->identities().at(phoneUDID).addresses, std::vector<std::string>{"192.168.1.9"})
        << "over USB the addresses stay as they were";
}

TEST_F(ConnectTest, OfTwoConnectsTheLaterOneWinsWhicheverAnswersLast)
{
    const std::int64_t first = sim.add(SimulatedDevices::device(phoneUDID, "Kim's iPhone"));
    sim.add(SimulatedDevices::device(otherUDID, "Work Phone"));
    makeModel();
    // Fills the list by hand without connecting anything, so both connections of this test are the
    // ones it starts itself.
    model->setDevices(model->manager()->listDevices(true));

    // The first connection is stopped inside its session start, so the second can begin later and
    // still finish earlier.
    sim.gate(first).hold("StartSession");
    // The task is kept so the test can tell when this overtaken connection has ended.
    QCoro::Task<> earlier = model->connect(std::string(phoneUDID));
    ASSERT_TRUE(ModelTest::heldAt(sim.gate(first), "StartSession"));
    runToEnd(model->connect(std::string(otherUDID)));
    ASSERT_TRUE(readyWith(otherUDID));

    sim.gate(first).open("StartSession");
    // Only after the earlier connection has run to its end do the checks below show that its late
    // answer changed nothing.
    ASSERT_TRUE(ModelTest::eventually([&] { return earlier.isReady(); }));
    // State, details, selection and session are set separately, so each is checked for traces of
    // the overtaken connection.
    EXPECT_EQ(model->connectionState().readyInfo()->udid, otherUDID);
    EXPECT_EQ(model->deviceInfo()->udid, otherUDID);
    EXPECT_EQ(model->selectedUDID(), otherUDID);
    EXPECT_EQ(model->session()->device().udid, otherUDID);
}

TEST_F(ConnectTest, ADetachDuringAHeldConnectDropsItsAnswer)
{
    const std::int64_t muxID = sim.add(SimulatedDevices::device(phoneUDID, "Kim's iPhone"));
    ModelTest::storeIdentities(world.stores.stored(), {ModelTest::identity(phoneUDID, "Kim's iPhone")});
    makeModel();
    DeviceSim::RequestGate& gate = sim.gate(muxID);
    // Set before start, so that the connection made during start-up is the one that gets stuck.
    gate.hold("StartSession");
    model->start();
    ASSERT_TRUE(ModelTest::heldAt(gate, "StartSession"));
    ASSERT_TRUE(sim.simulator.waitForListenerCount(1, std::chrono::seconds(30)));
    EXPECT_TRUE(model->connectionState().isConnecting());

    sim.simulator.removeDevice(muxID);
    ASSERT_TRUE(ModelTest::eventually([&] { return model->connectionState().isDisconnected() && model->devices().empty(); }));
    // The answer is let through only after the detach has been handled. It now belongs to a
    // connection the model has given up and must not make the phone ready again.
    gate.open("StartSession");
    // The start-up refresh, which waited for that connect, ends; the loops run on.
    ASSERT_TRUE(ModelTest::eventually([] { return runningTasks() == 3; }));
    EXPECT_TRUE(model->connectionState().isDisconnected()) << model->connectionState().description();
    EXPECT_FALSE(model->session());
    EXPECT_FALSE(model->deviceInfo());
}

TEST_F(ConnectTest, AnOverviewReadOfASessionReplacedMeanwhileIsDropped)
{
    const std::int64_t first = sim.add(SimulatedDevices::device(phoneUDID, "Kim's iPhone"));
    sim.add(SimulatedDevices::device(otherUDID, "Work Phone"));
    makeModel();
    model->setDevices(model->manager()->listDevices(true));
    runToEnd(model->connect(std::string(phoneUDID)));
    ASSERT_TRUE(readyWith(phoneUDID));
    DeviceHealthStore health(world.stores.root / "data" / "Health");
    // Connecting has already stored an overview for the phone. It is removed here so that one
    // found later could only come from the read below.
    health.updateDetails(phoneUDID, [](DeviceDetailsSnapshot& details) { details.lastOverview.reset(); });

    sim.gate(first).hold("GetValue");
    QCoro::Task<> reading = model->refreshOverview();
    // The read must have reached the phone before the other device is connected, otherwise there
    // would be no old read to drop.
    ASSERT_TRUE(ModelTest::heldAt(sim.gate(first), "GetValue"));
    runToEnd(model->connect(std::string(otherUDID)));
    ASSERT_TRUE(readyWith(otherUDID));
    sim.gate(first).open("GetValue");
    ASSERT_TRUE(ModelTest::eventually([&] { return reading.isReady(); }));

    ASSERT_TRUE(model->overview());
    // The overview shown comes from the new device's own read and was not replaced by the phone's
    // answer, which arrived later.
    EXPECT_EQ(model->overview()->identity.name, "Work Phone");
    EXPECT_FALSE(health.details(phoneUDID).lastOverview) << "nothing stored for the device let go of";
    ASSERT_TRUE(health.details(otherUDID).lastOverview);
    EXPECT_EQ(health.details(otherUDID).lastOverview->identity.name, "Work Phone");
}

TEST_F(ConnectTest, AFailedOverviewReadKeepsTheOverviewAndSaysWhy)
{
    const std::int64_t muxID = sim.add(SimulatedDevices::device(phoneUDID, "Kim's iPhone"));
    makeModel();
    runToEnd(model->refreshDevices(false));
    ASSERT_TRUE(readyWith(phoneUDID));
    ASSERT_TRUE(model->overview());
    // Remembered to show that a failed read does not count as a refresh.
    const auto stamped = model->lastLightRefresh();
    sim.simulator.update(muxID, [](DeviceSim::SimulatedDevice& d) {
        // Makes a value read fail with an error code. The fault is not taken away again, yet the
        // second refresh below succeeds, so it is used up by the first.
        d.lockdown.faults["GetValue"] = DeviceSim::LockdownFault{DeviceSim::LockdownFault::Kind::errorCode, "InvalidService", 1};
    });
    // Moves the time on, so that a stamp set by the failed read would differ from the one
    // remembered.
    world.stores.clock->advance(1);
    runToEnd(model->refreshOverview());
    // An overview that is a little old is worth more than none, so the failure only adds its
    // message beside it.
    EXPECT_TRUE(model->overview());
    EXPECT_EQ(model->overviewError(), DeviceError::lockdown("InvalidService").guidance());
    EXPECT_EQ(model->lastLightRefresh(), stamped);
    // A read that succeeds must clear the message of the one before.
    runToEnd(model->refreshOverview());
    EXPECT_FALSE(model->overviewError());
}

} // namespace
} // namespace Sorrelby
