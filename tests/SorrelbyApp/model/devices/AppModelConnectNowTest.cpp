/*
 * Checks what happens when the user asks to connect a remembered device now. A run looks through
 * the listed devices first, then tries the addresses where the device was last seen, then the
 * neighbours on the network, and stops at the first success. While it runs, the device is in
 * connectingNow and has a status line in reachMessage; a success removes the line and a failure
 * leaves advice in it. The fixture records each change of that line, so a test can read the course
 * of a run from the recorded list.
 */
#include "SorrelbyApp/model/DeviceWorld.h"
#include "SorrelbyApp/model/ModelTestSupport.h"

#include "SorrelbyApp/model/AppModel.h"

#include "devicesim/session/LoopbackDevices.h"

#include <gtest/gtest.h>

#include <QObject>

namespace Sorrelby {
namespace {

using ModelTest::DeviceWorld;
using ModelTest::SimulatedDevices;
using ModelTest::pumpUntil;
using ModelTest::runToEnd;

constexpr const char* phoneUDID = "00008120-000A11CE0001";
constexpr const char* otherUDID = "00008120-000B0B000002";
constexpr const char* deskUDID = "00008103-000DE5C00004";

// Addresses where nothing answers: a connection there is refused at once.
std::vector<std::string> silentAddresses(int count)
{
    std::vector<std::string> addresses;
    // The counter becomes the last part of the address, so a count above 255 would not give valid
    // addresses. A count of 0 gives an empty list.
    for (int i = 1; i <= count; ++i)
        addresses.push_back("127.0.4." + std::to_string(i));
    return addresses;
}

// Holds the simulated devices and the recorder of status lines. A test about a device other than
// the phone must set watched before its run starts, or the recorder sees no line for it.
class ConnectNowTest : public ModelTest::WorldTest {
protected:
    NetworkTest::LoopbackDevices loopback;
    std::vector<std::string> lines; // every change of the line for `watched`, "-" for none
    std::string watched = phoneUDID;

    void makeModel(std::vector<DeviceCore::DeviceIdentity> remembered)
    {
        // The remembered devices are stored before the model is made, so that it can find them
        // there.
        ModelTest::storeIdentities(world.stores.stored(), remembered);
        model = world.make(loopback.socket.path());
        QObject::connect(model.get(), &AppModel::reachMessageChanged, [this] {
            const auto& messages = model->reachMessage();
            const auto found = messages.find(watched);
            const std::string line = found == messages.end() ? "-" : found->second;
            // The signal reports a change to any device's line, so the watched one may be the same
            // as before; recording it only when it differs keeps the expected lists exact. The
            // check for an empty list must come first, because back() needs an element.
            if (lines.empty() || lines.back() != line)
                lines.push_back(line);
        });
    }

    // Works as a wait only because connectNow puts the device into the set before it returns.
    // Otherwise the set could be found empty before the run had begun.
    bool finished() { return ModelTest::eventually([&] { return model->connectingNow().empty(); }); }
};

TEST_F(ConnectNowTest, WhenNothingAnswersItSaysWhatToDo)
{
    makeModel({ModelTest::identity(phoneUDID, "Kim's iPhone", "iPhone15,2", 700000000, std::vector<std::string>{"127.0.3.1"})});
    *world.neighbours = silentAddresses(12);
    model->connectNow(phoneUDID);
    EXPECT_EQ(model->connectingNow(), std::set<std::string>{phoneUDID});
    ASSERT_TRUE(finished());
    // No step finds the phone, so all the stages show up in order, and the advice stays after the
    // run has ended.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Looking over USB and Wi-Fi…",
                         "Trying where it was last seen…",
                         "Checking 12 devices on this network…",
                         "Couldn't reach Kim's iPhone. Wake and unlock it, check it's on the same Wi-Fi as this computer, "
                         "or plug it in.",
                     }));
    EXPECT_TRUE(model->reached().empty());
    EXPECT_FALSE(model->session());
}

TEST_F(ConnectNowTest, TheNeighboursAreCounted)
{
    makeModel({ModelTest::identity(phoneUDID, "Kim's iPhone")});
    for (const auto& [count, line] : std::vector<std::pair<int, std::string>>{
             {1, "Checking 1 device on this network…"}, {0, "Checking 0 devices on this network…"}}) {
        SCOPED_TRACE(count);
        // The advice from the previous round is still in the model, but the recorder adds a line
        // only on a change, so the new list starts with the first stage.
        lines.clear();
        *world.neighbours = silentAddresses(count);
        model->connectNow(phoneUDID);
        ASSERT_TRUE(finished());
        // The phone has no remembered address here, yet the stage for it is still announced. That
        // keeps the neighbour count at index 2 of four lines.
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[2], line);
    }
}

TEST_F(ConnectNowTest, OneRunPerRememberedDevice)
{
    makeModel({ModelTest::identity(phoneUDID, "Kim's iPhone")});
    // This device is not remembered, so there must be no run, no line and no task.
    model->connectNow(otherUDID);
    EXPECT_TRUE(model->connectingNow().empty());
    EXPECT_TRUE(model->reachMessage().empty());
    EXPECT_EQ(runningTasks(), 0);

    model->connectNow(phoneUDID);
    // The first run is still going, so the second call must not start another. One task and a
    // single Bonjour browse show that.
    model->connectNow(phoneUDID);
    EXPECT_EQ(runningTasks(), 1);
    ASSERT_TRUE(finished());
    EXPECT_EQ(world.bonjour->browses.load(), 1);
}

TEST_F(ConnectNowTest, AListedDeviceIsConnectedWithoutLookingFurther)
{
    // The phone is attached and listed, so the first stage must be enough: no line about addresses
    // or neighbours may appear.
    const std::int64_t muxID = loopback.simulator.addDevice(SimulatedDevices::device(phoneUDID, "Kim's iPhone"));
    makeModel({ModelTest::identity(phoneUDID, "Kim's iPhone")});
    model->connectNow(phoneUDID);
    ASSERT_TRUE(finished());
    EXPECT_EQ(lines, (std::vector<std::string>{"Looking over USB and Wi-Fi…", "-"}));
    ASSERT_TRUE(model->connectionState().isReady()) << model->connectionState().description();
    EXPECT_EQ(model->selectedUDID(), phoneUDID);

    // Already the selected device and ready: nothing is connected again. (Only a session's own connect asks
    // the type; the details' side connections start their sessions at once.)
    const auto session = model->session();
    // Counts the type queries that have arrived so far. The number staying the same after another
    // run shows that the ready session was reused.
    const std::size_t connects = loopback.simulator.snapshot(muxID).lockdown.gate->arrived("QueryType");
    model->connectNow(phoneUDID);
    ASSERT_TRUE(finished());
    EXPECT_EQ(model->session(), session);
    EXPECT_EQ(loopback.simulator.snapshot(muxID).lockdown.gate->arrived("QueryType"), connects);
}

TEST_F(ConnectNowTest, ADeviceFoundWhereItWasLastSeenIsConnected)
{
    auto desk = NetworkTest::LoopbackDevices::device(deskUDID, "Desk iPad", "iPad13,4");
    // Keeps the iPad out of the list of attached devices, so it can be found only at its
    // remembered address.
    desk.listed = false;
    loopback.add(2, desk);
    watched = deskUDID;
    makeModel({ModelTest::identity(deskUDID, "Desk iPad", "iPad13,4", 700000000, std::vector<std::string>{"127.0.0.2"})});
    model->connectNow(deskUDID);
    ASSERT_TRUE(finished());
    EXPECT_EQ(lines, (std::vector<std::string>{"Looking over USB and Wi-Fi…", "Trying where it was last seen…", "-"}));
    ASSERT_TRUE(model->connectionState().isReady()) << model->connectionState().description();
    EXPECT_EQ(model->reached().count(deskUDID), 1u);
    EXPECT_EQ(model->selectedUDID(), deskUDID);
}

TEST_F(ConnectNowTest, ADeviceFoundAfterTheUserChoseAnotherIsLeftAlone)
{
    auto desk = NetworkTest::LoopbackDevices::device(deskUDID, "Desk iPad", "iPad13,4");
    desk.listed = false;
    desk.lockdown.gate = std::make_shared<DeviceSim::RequestGate>();
    DeviceSim::RequestGate& gate = *desk.lockdown.gate;
    loopback.add(2, desk);
    watched = deskUDID;
    makeModel({ModelTest::identity(deskUDID, "Desk iPad", "iPad13,4", 700000000, std::vector<std::string>{"127.0.0.2"}),
               ModelTest::identity(otherUDID, "Work Phone", "iPhone14,5", 710000000)});
    // The hold must be in place before the run starts. It stops the connection halfway, which
    // gives the test time to choose another device; opening the gate then lets the late answer
    // come in.
    gate.hold("QueryType");
    model->connectNow(deskUDID);
    ASSERT_TRUE(ModelTest::heldAt(gate, "QueryType"));
    // The user's choice must win over the run already under way: the iPad's answer may neither
    // change the selection nor open a session, and its status line goes away.
    model->selectOffline(otherUDID);
    gate.open("QueryType");
    ASSERT_TRUE(finished());
    EXPECT_EQ(lines.back(), "-") << "its line is removed";
    EXPECT_TRUE(model->reached().empty());
    EXPECT_EQ(model->selectedUDID(), otherUDID);
    EXPECT_FALSE(model->session());
}

} // namespace
} // namespace Sorrelby
