/*
 * Blocks one piece of the phone's work, selects the iPad while it is blocked, then lets it go and
 * checks that the late result changes neither the iPad's properties and files nor the phone's own
 * details file. The fixture adds both devices and seeds the phone with a battery reading that can
 * be recognised anywhere. The parameter picks what is blocked, either through the phone's gate or
 * by occupying the health store's lock. The order matters: the block must be confirmed before the
 * switch, and the switch must be finished before the release.
 */
#include "SorrelbyApp/model/HealthTestSupport.h"

#include <latch>
#include <thread>

// Switching to another device while the first one's device work is held: nothing of the first device reaches
// the second's properties or files, and the first device's refresh goes no further.
namespace Sorrelby {
namespace {

using namespace HealthTesting;

// Five of these become a key for the phone's gate; cachedHealthReload has none and is blocked
// through the store's lock.
enum class Held { batteryRead, reportCopy, detailsRead, mediaWalk, cameraRollListing, cachedHealthReload };

class SwitchWhileHeld : public HealthTest, public ::testing::WithParamInterface<Held> {
protected:
    void SetUp() override
    {
        addPhone();
        addPad();
        // A reading the phone's files hold and the iPad's never could: half of its design capacity.
        DeviceHealthStore seeding(world.stores.root / "data" / "Health");
        DeviceCore::BatteryHealth half;
        half.designCapacity = 1000;
        half.fullChargeCapacity = 500;
        half.cycleCount = 999;
        seeding.recordBattery(half, phone.udid, world.stores.clock->now().adding(-3 * 86400));
    }

    bool nothingOfThePhoneOnThePad()
    {
        // 999 is the seeded count, so its presence would mean that the phone's history was carried
        // over; 412 is ruled out in the same way.
        for (const auto& reading : model->batteryReadings())
            if (reading.cycleCount == 999 || reading.cycleCount == 412)
                return false;
        // The stored file is held to more than the properties are: one reading with a count other
        // than 120 fails it. An empty file passes this loop, so the last condition still demands a
        // current battery with 120.
        const json readings = healthFile(pad->udid, "battery.json");
        for (const auto& reading : readings)
            if (reading["cycleCount"] != 120)
                return false;
        return model->battery() && model->battery()->cycleCount == 120 && model->deviceInfo()->udid == pad->udid;
    }
};

TEST_P(SwitchWhileHeld, NothingOfTheFirstDeviceReachesTheSecond)
{
    const Held held = GetParam();
    std::string hold;
    switch (held) {
    case Held::batteryRead:
        hold = "StartService com.apple.mobile.diagnostics_relay";
        break;
    case Held::reportCopy:
        hold = "AFC fileOpen";
        break;
    case Held::detailsRead:
        hold = "GetValue com.apple.disk_usage.factory";
        break;
    case Held::mediaWalk:
        hold = "AFC readDirectory /DCIM/100APPLE";
        break;
    case Held::cameraRollListing:
        hold = "AFC readDirectory /DCIM";
        break;
    case Held::cachedHealthReload:
        break;
    }

    std::latch holding(1);
    std::latch release(1);
    std::thread holder;
    // These four are reached by start() itself, so the block has to exist before the model does.
    // The other two are requested by hand on a model that is already connected.
    const bool during = held == Held::batteryRead || held == Held::reportCopy || held == Held::detailsRead ||
                        held == Held::cachedHealthReload;
    if (during) {
        if (!hold.empty())
            phone.gate->hold(hold);
        makeModel();
        model->start();
        if (held == Held::cachedHealthReload) {
            // The worker that reads the phone's files waits for the store's lock.
            holder = std::thread([&] {
                // The callback runs inside updateDetails, so waiting in it keeps the store
                // occupied. The first latch proves that the callback was entered, the second
                // decides when it may return.
                model->healthStore()->updateDetails("lock-holder", [&](DeviceDetailsSnapshot&) {
                    holding.count_down();
                    release.wait();
                });
            });
            holding.wait();
            ASSERT_TRUE(ModelTest::eventually([&] { return model->deviceInfo().has_value(); }));
        } else {
            ASSERT_TRUE(ModelTest::heldAt(*phone.gate, hold));
        }
    } else {
        connect();
        phone.gate->hold(hold);
        if (held == Held::mediaWalk)
            model->measureMedia();
        else
            model->readCameraRoll();
        ASSERT_TRUE(ModelTest::heldAt(*phone.gate, hold));
    }
    // Taken while the work is still blocked, so that a write by the phone's run after the switch
    // shows up as a difference at the end.
    const std::string phoneDetails = readText(healthFolder(phone.udid) / "details.json");

    model->select(pad->udid);
    ASSERT_TRUE(ModelTest::eventually([&] { return model->deviceInfo() && model->deviceInfo()->udid == pad->udid; }));
    EXPECT_FALSE(model->isReadingCameraRoll()) << "another device connected";
    // The store has to be given back before settled() is asked, since a worker may still be
    // waiting for it. Joining also ends the use of the two local latches.
    if (holder.joinable()) {
        release.count_down();
        holder.join();
    }
    ASSERT_TRUE(settled());
    if (!hold.empty())
        phone.gate->open(hold);
    // The condition is never true, so this runs for its whole time limit and gives the released
    // work a chance to deliver its late result. Without it the checks below could pass merely
    // because nothing had arrived yet.
    ModelTest::pumpUntil([] { return false; }, 0.5);
    ASSERT_TRUE(settled());

    EXPECT_TRUE(nothingOfThePhoneOnThePad());
    EXPECT_FALSE(model->cameraRoll()) << "the phone's late listing is not the iPad's";
    EXPECT_FALSE(model->details().mediaFolders);
    EXPECT_FALSE(healthFile(pad->udid, "details.json").contains("mediaFolders"));
    EXPECT_EQ(healthFile(pad->udid, "details.json")["lastOverview"]["identity"]["productType"], "iPad13,1");
    EXPECT_EQ(readText(healthFolder(phone.udid) / "details.json"), phoneDetails) << "the phone's run wrote nothing later";
    // detailsRead is left out because its own gate key is the disk usage request, which has by
    // then arrived once and would break the zero count.
    if (during && held != Held::detailsRead) {
        // The phone's ready sequence stopped with its refresh: no subscription, no details, no scan.
        EXPECT_EQ(phone.gate->arrived("StartService com.apple.mobile.notification_proxy"), 0u);
        EXPECT_EQ(phone.gate->arrived("GetValue com.apple.disk_usage.factory"), 0u);
        EXPECT_EQ(phone.gate->arrived("Browse User"), 0u);
    }
    if (held == Held::reportCopy) {
        EXPECT_FALSE(std::filesystem::exists(healthFolder(phone.udid) / "usage.json")) << "the copy was not merged";
    }

    // The iPad's own listing can be read now.
    model->readCameraRoll();
    ASSERT_TRUE(ModelTest::eventually([&] { return !model->isReadingCameraRoll(); }));
    ASSERT_TRUE(model->cameraRoll());
    EXPECT_EQ(model->cameraRoll()->size(), 6u);
}

// A new Held value needs an entry here, a key in the switch and, if start() reaches it, a place in
// the condition for during.
INSTANTIATE_TEST_SUITE_P(Health, SwitchWhileHeld,
                         ::testing::Values(Held::batteryRead, Held::reportCopy, Held::detailsRead, Held::mediaWalk,
                                           Held::cameraRollListing, Held::cachedHealthReload));

} // namespace
} // namespace Sorrelby
