/*
 * Checks how AppModel builds its device list from the multiplexer's listing, the direct entries it
 * already holds and a Bonjour discovery. The tests seed a simulated multiplexer and the stores,
 * make a model on the simulator's socket, run refreshDevices to its end and compare UDIDs in list
 * order. The flag passed to refreshDevices decides whether a discovery follows the listing, and
 * the browser's count of browses shows whether one ran. The race tests at the end hold a device's
 * answer at a gate, so that a discovery is still under way while a second refresh runs or the
 * model is destroyed.
 */
#include "SorrelbyApp/model/DeviceWorld.h"
#include "SorrelbyApp/model/ModelTestSupport.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/devices/MultiplexerOnDemand.h"

#include "DeviceCore/lockdown/DeviceError.h"
#include "devicesim/session/LoopbackDevices.h"
#include "devicesim/session/SessionTestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace Sorrelby {
namespace {

namespace fs = std::filesystem;
using DeviceCore::ConnectionState;
using DeviceCore::DeviceError;
using DeviceCore::USBMuxDevice;
using ModelTest::DeviceWorld;
using ModelTest::SimulatedDevices;
using ModelTest::pumpUntil;
using ModelTest::runToEnd;

constexpr const char* phoneUDID = "00008120-000A11CE0001";
constexpr const char* otherUDID = "00008120-000B0B000002";
constexpr const char* deskUDID = "00008103-000DE5C00004";

// Builds an entry as the model holds it for a device reached by address instead of through the
// multiplexer. The text and the binary address both come from the same last number, so they agree.
USBMuxDevice directEntry(const std::string& udid, std::uint8_t last)
{
    USBMuxDevice device;
    device.udid = udid;
    device.connectionType = "Network";
    device.networkAddress = NetworkTest::loopbackText(last);
    device.directAddress = NetworkTest::loopback(last);
    return device;
}

// Keeps the list's order, so comparing the result also checks which source comes first.
std::vector<std::string> udidsOf(const std::vector<USBMuxDevice>& devices)
{
    std::vector<std::string> udids;
    for (const auto& device : devices)
        udids.push_back(device.udid);
    return udids;
}

class DeviceListTest : public ModelTest::WorldTest {
protected:
    SimulatedDevices sim;

    // Takes the socket path so that a test can name one where nothing listens.
    void makeModel(const std::string& socket) { model = world.make(socket); }
    void makeModel() { makeModel(sim.socket.path()); }
};

TEST_F(DeviceListTest, DirectEntriesStayWithoutDiscoveryAndOnlyReachedOnesAfterIt)
{
    sim.add(SimulatedDevices::device(phoneUDID, "Kim's iPhone"));
    makeModel();
    // An absent device is selected, so that no connection is made.
    model->setSelectedUDID(std::string("00008120-00000000NONE"));
    // One direct entry is only in the list, the other also in the reached map. A plain refresh
    // keeps both after the multiplexer's devices; a refresh with discovery drops the first unless
    // the discovery finds it again.
    model->setDevices({directEntry(deskUDID, 3)});
    model->setReached({{otherUDID, directEntry(otherUDID, 4)}});

    runToEnd(model->refreshDevices(false));
    EXPECT_EQ(udidsOf(model->devices()), (std::vector<std::string>{phoneUDID, deskUDID, otherUDID}));
    // A second plain refresh shows that kept entries are neither lost nor added twice.
    runToEnd(model->refreshDevices(false));
    EXPECT_EQ(udidsOf(model->devices()), (std::vector<std::string>{phoneUDID, deskUDID, otherUDID}));

    // Discovery finds nothing: of the direct entries only the reached one stays.
    runToEnd(model->refreshDevices(true));
    EXPECT_EQ(udidsOf(model->devices()), (std::vector<std::string>{phoneUDID, otherUDID}));
    // One browse after three refreshes: the two plain ones started none.
    EXPECT_EQ(world.bonjour->browses.load(), 1);
    EXPECT_FALSE(model->isLookingForDevices());
    EXPECT_FALSE(model->session()) << "the selected device is not listed: the reach loop looks for it";
    EXPECT_TRUE(model->connectionState().isDisconnected());
}

TEST_F(DeviceListTest, WithNothingSelectedTheFirstListedDeviceIsConnectedAndWithNothingListedNone)
{
    makeModel();
    // An empty listing is not a failure, so no error is left and the state stays disconnected.
    runToEnd(model->refreshDevices(true));
    EXPECT_TRUE(model->devices().empty());
    EXPECT_FALSE(model->session());
    EXPECT_TRUE(model->connectionState().isDisconnected());
    EXPECT_FALSE(model->lastError());

    sim.add(SimulatedDevices::device(phoneUDID, "Kim's iPhone"));
    sim.add(SimulatedDevices::device(otherUDID, "Work Phone"));
    runToEnd(model->refreshDevices(false));
    EXPECT_EQ(udidsOf(model->devices()), (std::vector<std::string>{phoneUDID, otherUDID}));
    // Asserted, not expected, because the next line dereferences the ready info.
    ASSERT_TRUE(model->connectionState().readyInfo()) << model->connectionState().description();
    EXPECT_EQ(model->connectionState().readyInfo()->udid, phoneUDID);
    EXPECT_EQ(model->selectedUDID(), phoneUDID);
}

TEST_F(DeviceListTest, ListedDevicesAreIdentifiedOnceAndStampedOnEveryListing)
{
    // Stored before the model is made, so that the model starts out knowing Work Phone and only
    // Kim's iPhone needs identifying.
    ModelTest::storeIdentities(world.stores.stored(), {ModelTest::identity(otherUDID, "Work Phone", "iPhone14,5", 1000)});
    sim.add(SimulatedDevices::device(phoneUDID, "Kim's iPhone"));
    sim.add(SimulatedDevices::device(otherUDID, "Work Phone"));
    makeModel();
    model->setSelectedUDID(std::string("00008120-00000000NONE"));

    runToEnd(model->refreshDevices(false));
    // The identity may arrive after the refresh itself has ended, so wait for it before at(),
    // which throws on a missing key.
    ASSERT_TRUE(ModelTest::eventually([&] { return model->identities().count(phoneUDID) == 1; }));
    const auto first = model->identities().at(phoneUDID);
    EXPECT_EQ(first.name, "Kim's iPhone");
    EXPECT_EQ(first.productType, "iPhone15,2");
    EXPECT_EQ(first.deviceClass, "iPhone");
    EXPECT_EQ(model->identities().at(otherUDID).lastSeen, world.stores.clock->now());

    // Moving the clock makes the second listing's stamp differ from the first one's. Without it
    // the checks below would pass even if nothing was stamped again.
    world.stores.clock->advance(60);
    runToEnd(model->refreshDevices(false));
    EXPECT_EQ(model->identities().at(phoneUDID).lastSeen, world.stores.clock->now());
    EXPECT_EQ(model->identities().at(otherUDID).lastSeen, world.stores.clock->now());
    EXPECT_EQ(model->identities().at(phoneUDID).name, "Kim's iPhone");
    // A second reader on the same file shows that the identities were written out and not just
    // held in memory.
    UserDefaults reread(world.stores.defaultsFile, {"sorrelby"});
    EXPECT_TRUE(reread.data("devices.identities"));
}

TEST_F(DeviceListTest, RememberingKeepsStoredAddressesAndRefusesUnsafeUDIDs)
{
    makeModel();
    auto kept = ModelTest::identity(phoneUDID, "Kim's iPhone", "iPhone15,2", 10, std::vector<std::string>{"10.0.0.7"});
    kept.hostName = "Kims-iPhone.local";
    model->rememberIdentity(kept);
    world.stores.clock->advance(5);
    // This identity brings a new name but no addresses or host name. The name is replaced, the two
    // missing values are kept from the first call, and the stamp is the clock's time, five seconds
    // on.
    model->rememberIdentity(ModelTest::identity(phoneUDID, "Kim's New Name"));
    const auto remembered = model->identities().at(phoneUDID);
    EXPECT_EQ(remembered.name, "Kim's New Name");
    EXPECT_EQ(remembered.addresses, std::vector<std::string>{"10.0.0.7"});
    EXPECT_EQ(remembered.hostName, "Kims-iPhone.local");
    EXPECT_EQ(remembered.lastSeen, world.stores.clock->now());

    // Empty, parent folder, relative path, separator, 65 characters, and a trailing newline. Each
    // must leave no entry, and the size check after the loop shows that the good one is still
    // there alone.
    for (const std::string& udid : std::vector<std::string>{"", "..", "../../Scans", "a/b", std::string(65, 'A'), "00008120\n"}) {
        SCOPED_TRACE(udid);
        model->rememberIdentity(ModelTest::identity(udid, "Odd"));
        EXPECT_EQ(model->identities().count(udid), 0u);
    }
    EXPECT_EQ(model->identities().size(), 1u);
}

TEST_F(DeviceListTest, AFailedListingEmptiesTheListAndLeavesAConnectedSessionAlone)
{
    sim.add(SimulatedDevices::device(phoneUDID, "Kim's iPhone"));
    makeModel();
    runToEnd(model->refreshDevices(false));
    ASSERT_TRUE(model->connectionState().isReady());
    // The scan that follows the connection ends first; one that lost the multiplexer would change the state.
    ASSERT_TRUE(ModelTest::eventually([&] {
        // An idle phase alone would also hold before the scan begins, so the wait also asks for a
        // result: an error or a finished scan.
        return model->scanPhase() == AppModel::ScanPhase::idle && (model->lastError() || model->lastScan());
    }));

    // From here a listing fails, while the session made earlier still exists.
    sim.simulator.stop();
    runToEnd(model->refreshDevices(true));
    EXPECT_TRUE(model->devices().empty());
    ASSERT_TRUE(model->lastError());
    EXPECT_EQ(model->lastError()->kind(), DeviceError::Kind::usbmuxdUnavailable);
    EXPECT_TRUE(model->connectionState().isReady()) << "the session's own state stays";
    EXPECT_TRUE(model->session());
    EXPECT_EQ(world.bonjour->browses.load(), 0) << "a failed listing ends the refresh";
}

TEST_F(DeviceListTest, WithoutAMultiplexerTheListingFailsUnlessOneStartsOnDemand)
{
    // Nothing creates this path, so the first listing fails for want of a socket.
    const std::string missing = (world.stores.root / "no-usbmuxd").string();
    makeModel(missing);
    runToEnd(model->refreshDevices(true));
    ASSERT_TRUE(model->lastError());
    const DeviceError* failure = model->connectionState().failure();
    // The failure shows in the connection state as well as in lastError. The pointer is asserted
    // because it is dereferenced next.
    ASSERT_TRUE(failure) << model->connectionState().description();
    EXPECT_EQ(*failure, *model->lastError());
    EXPECT_NE(failure->guidance().find("usbmuxd"), std::string::npos);

    // Changes one member of a copy and hands the whole back, so the rest of the test environment
    // stays as it was.
    AppModel::DeviceEnvironment environment = model->deviceEnvironment();
    environment.multiplexerStartsOnDemand = [] { return true; };
    model->setDeviceEnvironment(environment);
    // With a multiplexer that can start on demand, the missing socket counts as an empty listing:
    // the earlier error is cleared and the discovery runs. One browse in total shows that the
    // failed refresh above never got that far.
    runToEnd(model->refreshDevices(true));
    EXPECT_FALSE(model->lastError());
    EXPECT_TRUE(model->devices().empty());
    EXPECT_TRUE(model->connectionState().isDisconnected()) << model->connectionState().description();
    EXPECT_EQ(world.bonjour->browses.load(), 1) << "an empty listing goes on to the discovery";
}

TEST(MultiplexerOnDemandTest, ASocketMissingAndAProgramInstalled)
{
    QTemporaryDir folder;
    const fs::path root = folder.path().toStdString();
    const fs::path bin = root / "bin";
    const fs::path sbin = root / "sbin";
    const fs::path empty = root / "empty";
    fs::create_directories(bin);
    fs::create_directories(sbin);
    fs::create_directories(empty);
    const auto program = [](const fs::path& file, bool executable) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its mode is set.
        std::ofstream(file) << "#!/bin/sh\n";
        ::chmod(file.c_str(), executable ? 0755 : 0644);
    };
    program(bin / "usbmuxd", true);
    // A longer name that begins the same way, so that only an exact match counts.
    program(empty / "usbmuxd-not", true);
    const fs::path socket = root / "usbmuxd.socket";
    const fs::path present = root / "present.socket";
    // An ordinary file is enough here: that the path exists is what turns the answer to false.
    std::ofstream(present) << "";

    struct Case {
        const char* name;
        fs::path socket;
        std::string path;
        std::vector<fs::path> system;
        bool expected;
    };
    // The socket must be missing and the program found on PATH or in a system folder. In the first
    // case the search passes over the folder with only the similar name and finds the program in
    // the second one. The "::" adds empty PATH entries, which must not match anything.
    const std::vector<Case> cases{
        {"on PATH", socket, empty.string() + ":" + bin.string(), {}, true},
        {"in the system folder", socket, empty.string(), {bin}, true},
        {"nowhere", socket, empty.string() + "::", {sbin}, false},
        {"the socket is there", present, bin.string(), {}, false},
        {"empty PATH", socket, "", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(multiplexerStartsOnDemand(c.socket, c.path, c.system), c.expected);
    }
    // Written after the loop because the "nowhere" case needs this folder without the program.
    // Mode 0644 leaves it unable to run.
    program(sbin / "usbmuxd", false);
    EXPECT_FALSE(multiplexerStartsOnDemand(socket, "", {sbin})) << "a file that can't be run is no program";
}

TEST(DeviceListRaceTest, TwoInterleavedRefreshesEndWithTheLaterWritersListAndOneDiscovery)
{
    NetworkTest::LoopbackDevices loopback;
    auto desk = NetworkTest::LoopbackDevices::device(deskUDID, "Desk iPad", "iPad13,4");
    // The multiplexer leaves this device out, so only the Bonjour service below, which carries the
    // same loopback number 2, leads to it.
    desk.listed = false;
    desk.lockdown.gate = std::make_shared<DeviceSim::RequestGate>();
    // The gate is held through a shared pointer, so the test can still close and open it after the
    // device has been handed to the simulator.
    DeviceSim::RequestGate& gate = *desk.lockdown.gate;
    loopback.add(2, desk);
    loopback.simulator.addDevice(SimulatedDevices::device(phoneUDID, "Kim's iPhone"));

    DeviceWorld world;
    ModelTest::storeIdentities(world.stores.stored(), {ModelTest::identity(deskUDID, "Desk iPad", "iPad13,4")});
    world.bonjour->services.push_back(DeviceCoreTest::FakeBonjourBrowser::device(
        "Desk-iPad", "Desk-iPad.local.", {DeviceCoreTest::FakeBonjourBrowser::ipv4(2)}));
    auto model = world.make(loopback.socket.path());
    // Not attached yet when the first refresh lists, so that refresh has no selected device to
    // connect.
    model->setSelectedUDID(std::string(otherUDID));

    gate.hold("QueryType");
    // The task is kept and not run to its end. It has listed the phone alone and now waits in its
    // discovery for the desk device's answer.
    QCoro::Task<> earlier = model->refreshDevices(true);
    ASSERT_TRUE(ModelTest::heldAt(gate, "QueryType"));
    EXPECT_TRUE(model->isLookingForDevices());

    loopback.simulator.addDevice(SimulatedDevices::device(otherUDID, "Work Phone"));
    // This refresh lists both phones and ends while the first is still held. It finds a discovery
    // already running and starts no other, which the count of one browse confirms below.
    runToEnd(model->refreshDevices(true));
    EXPECT_EQ(udidsOf(model->devices()), (std::vector<std::string>{phoneUDID, otherUDID}));
    EXPECT_TRUE(model->isLookingForDevices());

    gate.open("QueryType");
    ASSERT_TRUE(ModelTest::eventually([&] { return earlier.isReady(); }));
    EXPECT_EQ(world.bonjour->browses.load(), 1);
    EXPECT_FALSE(model->isLookingForDevices());
    // The earlier listing, written last, wins; the discovered device came with it.
    EXPECT_EQ(udidsOf(model->devices()), (std::vector<std::string>{phoneUDID, deskUDID}));
    EXPECT_TRUE(model->devices().back().isDirect());
    EXPECT_EQ(model->identities().at(deskUDID).lastSeen, world.stores.clock->now());
    // The model goes first, since its tasks must end before the count can reach zero.
    ModelTest::releaseModel(model, *world.stores.clock);
    EXPECT_TRUE(ModelTest::eventually([] { return runningTasks() == 0; }));
}

// A device that never answers its identification doesn't keep the discovery, or the model's task for it,
// past the model: the discovery ends with the model, long before the identification's own limit.
TEST(DeviceListRaceTest, ADiscoveryHeldByADeviceEndsWithTheModel)
{
    NetworkTest::LoopbackDevices loopback;
    auto desk = NetworkTest::LoopbackDevices::device(deskUDID, "Desk iPad", "iPad13,4");
    desk.listed = false;
    desk.lockdown.gate = std::make_shared<DeviceSim::RequestGate>();
    DeviceSim::RequestGate& gate = *desk.lockdown.gate;
    loopback.add(2, desk);

    DeviceWorld world;
    ModelTest::storeIdentities(world.stores.stored(), {ModelTest::identity(deskUDID, "Desk iPad", "iPad13,4")});
    world.bonjour->services.push_back(DeviceCoreTest::FakeBonjourBrowser::device(
        "Desk-iPad", "Desk-iPad.local.", {DeviceCoreTest::FakeBonjourBrowser::ipv4(2)}));
    auto model = world.make(loopback.socket.path());

    // Held before the discovery starts, or the request could pass before the test looks.
    gate.hold("QueryType");
    model->lookForDevices();
    ASSERT_TRUE(ModelTest::heldAt(gate, "QueryType"));
    ASSERT_TRUE(model->isLookingForDevices());

    model.reset();
    // The gate is still closed here, so it cannot be the device's answer that ends the tasks.
    EXPECT_TRUE(pumpUntil([] { return runningTasks() == 0; }, 3)) << "the discovery outlived the model";
    gate.open("QueryType");
    // A late answer, arriving after the model is gone, must not leave a task running either.
    EXPECT_TRUE(ModelTest::eventually([] { return runningTasks() == 0; }));
}

} // namespace
} // namespace Sorrelby
