/*
 * Checks the ticks on the reinstall list and the list the model builds from its apps and deletion
 * records. Ticks live in the model and are written to the defaults under a key for each device,
 * but only while a device is ready, so a test calls connect before it expects anything stored. The
 * list takes its name, family and removed apps from the connected device and falls back to general
 * values without one.
 */
#include "SorrelbyApp/model/ModelWorld.h"
#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/model/AppModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace Sorrelby {
namespace {

using namespace RowTest;

using AppModelReinstallTest = ModelTest::ModelFixture;

// Spelled out in full, so a change to the stored key fails here instead of passing unnoticed.
constexpr const char* keyA = "reinstall.ticked.UDID-A";

// Puts the same info into the device info and the ready state, so the model describes one device
// whichever of them it reads.
void connect(AppModel& model, const std::string& udid)
{
    DeviceCore::DeviceInfo info{udid, "Anna's iPad", "iPad13,4", "17.5", false, "iPad", "USB"};
    model.setDeviceInfo(info);
    model.setConnectionState(DeviceCore::ConnectionState::ready(info));
}

TEST_F(AppModelReinstallTest, TicksAreStoredSortedForTheConnectedDevice)
{
    connect(*model, "UDID-A");
    QSignalSpy ticks(model.get(), &AppModel::reinstallTickedChanged);
    model->setReinstallTicked("b.app", true);
    model->setReinstallTicked("a.app", true);
    // Ticked as b, then a, but stored in sorted order.
    EXPECT_EQ(world.defaults->object(keyA), DefaultsValue::strings({"a.app", "b.app"}));
    model->setReinstallTicked("a.app", true);
    EXPECT_EQ(ticks.count(), 3) << "ticking a ticked app still notifies";
    EXPECT_EQ(world.defaults->object(keyA), DefaultsValue::strings({"a.app", "b.app"}));
    model->setReinstallTicked("b.app", false);
    EXPECT_EQ(world.defaults->object(keyA), DefaultsValue::strings({"a.app"}));
    model->clearReinstallTicks();
    EXPECT_EQ(world.defaults->object(keyA), DefaultsValue(DefaultsValue::Array{})) << "cleared: an empty array";
    ticks.clear();
    // Nothing is ticked any more, so unlike a repeated tick this stays silent.
    model->clearReinstallTicks();
    EXPECT_EQ(ticks.count(), 0);

    world.defaults->set("reinstall.ticked.UDID-B", DefaultsValue::strings({"x", "y"}));
    // Loading goes by the identifier passed in, not by the connected device, which is still
    // UDID-A.
    model->loadReinstallTicks("UDID-B");
    EXPECT_EQ(model->reinstallTicked(), (std::set<std::string>{"x", "y"}));
    // A device with nothing stored empties the set, so x and y do not carry over to it.
    model->loadReinstallTicks("UDID-C");
    EXPECT_TRUE(model->reinstallTicked().empty());
}

TEST_F(AppModelReinstallTest, TicksWithoutAReadyDeviceAreNotStored)
{
    world.defaults->set(keyA, DefaultsValue::strings({"kept"}));
    model->setSelectedUDID("UDID-A");
    model->loadReinstallTicks("UDID-A");
    // A selected device is not enough: the tick changes the set in memory while the stored value
    // stays as it was.
    model->setReinstallTicked("new", true);
    EXPECT_EQ(model->reinstallTicked(), (std::set<std::string>{"kept", "new"}));
    EXPECT_EQ(world.defaults->object(keyA), DefaultsValue::strings({"kept"}));
}

TEST_F(AppModelReinstallTest, TheListFollowsTheModel)
{
    model->setApps({app("a.one", [](InstalledApp& a) { a.displayName = "One"; })});
    const ReinstallList offline = model->reinstallList();
    EXPECT_EQ(offline.deviceName, "iPhone");
    EXPECT_EQ(offline.family, "iPhone");
    EXPECT_EQ(offline.generatedAt, world.clock->now());
    EXPECT_EQ(offline.entries().size(), 1u);

    connect(*model, "UDID-A");
    // Both records are of removed apps, but one belongs to UDID-B, so the list for UDID-A counts
    // 1.
    model->setDeletionRecords({DeletionRecord(world.clock->now(), "UDID-A", "Anna's iPad", "gone", "Gone",
                                              std::nullopt, std::nullopt, std::nullopt, std::nullopt, true),
                               DeletionRecord(world.clock->now(), "UDID-B", "Other", "elsewhere", "Elsewhere",
                                              std::nullopt, std::nullopt, std::nullopt, std::nullopt, true)});
    const ReinstallList list = model->reinstallList();
    EXPECT_EQ(list.deviceName, "Anna's iPad");
    EXPECT_EQ(list.title(), "Apps to install on a new iPad");
    EXPECT_EQ(list.removedCount(), 1);
    model->setReinstallIncludesRemoved(false);
    EXPECT_EQ(model->reinstallList().removedCount(), 0);
}

} // namespace
} // namespace Sorrelby
