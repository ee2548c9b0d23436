/*
 * Checks how the app model turns the attached devices, the remembered identities and the connected
 * device's details into sidebar rows, and how choosing a row leads to a connection, an offline
 * view or a bare change of page. It also covers home screen values that depend on the device: the
 * metrics in force, the screen aspect, a chosen posture and the icon size. The model is given a
 * socket path with no service behind it, so the tests set its state through setters, and a
 * connection attempt ends in failure.
 */
#include "SorrelbyApp/model/DeviceWorld.h"
#include "SorrelbyApp/model/ModelTestSupport.h"

#include "SorrelbyApp/model/AppModel.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace Sorrelby {
namespace {

using DeviceCore::HomeScreenMetrics;
using DeviceCore::USBMuxDevice;
using ModelTest::DeviceWorld;
using ModelTest::pumpUntil;
using Posture = HomeScreenMetrics::FoldablePosture;

constexpr const char* phoneUDID = "00008120-000A11CE0001";
constexpr const char* wifiUDID = "00008120-000B0B000002";
constexpr const char* padUDID = "00008103-000CA7000003";
constexpr double now = 800000000;

// The multiplexer number is 1 for every entry, so tests tell entries apart by UDID and connection
// type alone.
USBMuxDevice entry(const std::string& udid, const std::string& type)
{
    USBMuxDevice device;
    device.muxID = 1;
    device.udid = udid;
    device.connectionType = type;
    return device;
}

// Starts from the iPhone metrics, so that two results differ just in columns and size. An empty
// width or height stands for a device that did not report it.
HomeScreenMetrics metrics(std::int64_t columns, std::optional<std::int64_t> width, std::optional<std::int64_t> height)
{
    HomeScreenMetrics result = HomeScreenMetrics::iPhone();
    result.columns = columns;
    result.widthPoints = width;
    result.heightPoints = height;
    return result;
}

class SidebarTest : public ModelTest::TaskTest {
protected:
    DeviceWorld world;
    // Declared after world, which its initialiser uses: members are built in the order of their
    // declaration.
    std::unique_ptr<AppModel> model = world.make((world.stores.root / "no-usbmuxd").string());

    void TearDown() override
    {
        // The model is released while world and its clock still exist, and before the base class
        // does its own clean-up.
        ModelTest::releaseModel(model, *world.stores.clock);
        TaskTest::TearDown();
    }

    // Replaces the model's whole identity map. Entries are keyed by UDID, so of two with the same
    // UDID the later one stays.
    void remember(std::vector<DeviceCore::DeviceIdentity> identities)
    {
        AppModel::Identities all;
        for (auto& identity : identities)
            all[identity.udid] = identity;
        model->setIdentities(std::move(all));
    }
};

TEST_F(SidebarTest, PresentDevicesComeFirstInListingOrderThenAbsentOnesLatestSeenFirst)
{
    // The absent devices are given out of order, last week's before yesterday's, so the expected
    // order can't come from the input.
    remember({ModelTest::identity(phoneUDID, "Kim's iPhone", "iPhone15,2", now),
              ModelTest::identity(wifiUDID, "Kim's Mini", "iPad14,1", now),
              ModelTest::identity("00008120-0000000LASTWEEK", "Old Phone", "iPhone12,1", now - 7 * 86400),
              ModelTest::identity("00008120-00000000NEVER", "Never Seen", "iPod9,1"),
              ModelTest::identity("00008120-0000YESTERDAY", "Spare iPad", "iPad8,1", now - 86400)});
    model->setDevices({entry(phoneUDID, "USB"), entry(wifiUDID, "Network"), entry("00008120-0000000000ABCD", "USB"),
                       entry("00008120-0000000000BEEF", "Other")});
    // Describes a listed device that has no remembered identity, so its row can get its name and
    // family only from the connection.
    DeviceCore::DeviceInfo info;
    info.udid = "00008120-0000000000BEEF";
    info.name = "Connected Pad";
    info.productType = "iPad13,4";
    info.deviceClass = "iPad";
    model->setDeviceInfo(info);

    const auto rows = model->sidebarDevices();
    using Row = AppModel::SidebarDevice;
    const DeviceCore::Date seen{now};
    // A name comes from the identity, else from the connected device, else from the last four
    // characters of the UDID. "Network" is shown as Wi-Fi, while "Other" passes through unchanged.
    // With no known product the family falls back to iPhone. Among the absent devices, one day ago
    // comes before seven days ago, and the one without a date comes last.
    const std::vector<Row> expected{
        Row{phoneUDID, "Kim's iPhone", "iPhone", std::string("USB"), seen},
        Row{wifiUDID, "Kim's Mini", "iPad", std::string("Wi-Fi"), seen},
        Row{"00008120-0000000000ABCD", "Device …ABCD", "iPhone", std::string("USB"), std::nullopt},
        Row{"00008120-0000000000BEEF", "Connected Pad", "iPad", std::string("Other"), std::nullopt},
        Row{"00008120-0000YESTERDAY", "Spare iPad", "iPad", std::nullopt, DeviceCore::Date{now - 86400}},
        Row{"00008120-0000000LASTWEEK", "Old Phone", "iPhone", std::nullopt, DeviceCore::Date{now - 7 * 86400}},
        Row{"00008120-00000000NEVER", "Never Seen", "iPod touch", std::nullopt, std::nullopt},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(rows[0].isOnline());
    EXPECT_FALSE(rows[4].isOnline());
    // A UDID shorter than four characters is used whole instead of reading before its start.
    EXPECT_EQ(model->displayName(entry("ABC", "USB")), "Device …ABC");

    // Putting the rows into a hashed set exercises their hash together with their equality: two
    // rows taken as equal would make the set smaller than the list.
    const std::unordered_set<Row> unique(rows.begin(), rows.end());
    EXPECT_EQ(unique.size(), rows.size());
}

TEST_F(SidebarTest, ChoosingARowConnectsAListedDeviceShowsAnAbsentOneOfflineOrOnlySwitchesThePage)
{
    remember({ModelTest::identity(phoneUDID, "Kim's iPhone"), ModelTest::identity(padUDID, "Old iPad", "iPad8,1")});
    model->setDevices({entry(phoneUDID, "USB"), entry(wifiUDID, "Network")});
    EXPECT_FALSE(model->sidebarSelection());
    // An empty selection is ignored and must neither fail nor select a device.
    model->setSidebarSelection(std::nullopt);
    EXPECT_FALSE(model->selectedUDID());

    // This device is in the list, so choosing it starts a connection. The UDID and the page change
    // at once, while one background task tries to connect and then fails for want of a
    // multiplexer.
    model->setSidebarSelection(AppModel::SidebarItem(wifiUDID, Page::insights));
    EXPECT_EQ(model->selectedUDID(), wifiUDID) << "selected at once";
    EXPECT_EQ(model->page(), Page::insights);
    EXPECT_EQ(runningTasks(), 1);
    ASSERT_TRUE(ModelTest::eventually([&] { return model->connectionState().failure() != nullptr; }))
        << model->connectionState().description();
    EXPECT_EQ(model->sidebarSelection(), AppModel::SidebarItem(wifiUDID, Page::insights));

    // Another page of the device shown, or all devices: the page alone.
    const auto state = model->connectionState();
    model->setSidebarSelection(AppModel::SidebarItem(wifiUDID, Page::apps));
    model->setSidebarSelection(AppModel::SidebarItem("", Page::allDevices));
    EXPECT_EQ(model->page(), Page::allDevices);
    EXPECT_EQ(model->selectedUDID(), wifiUDID);
    EXPECT_EQ(model->connectionState(), state);
    EXPECT_EQ(runningTasks(), 0);

    // This device is remembered but not listed, so it is shown offline, and its name and family
    // come from the identity.
    model->setSidebarSelection(AppModel::SidebarItem(padUDID, Page::dashboard));
    EXPECT_EQ(model->selectedUDID(), padUDID);
    EXPECT_TRUE(model->connectionState().isDisconnected());
    EXPECT_EQ(model->page(), Page::dashboard);
    EXPECT_TRUE(model->isPad()) << "a remembered iPad shown offline";
    EXPECT_EQ(model->osName(), "iOS") << "no device is connected";
    EXPECT_FALSE(model->devicePosture());
    EXPECT_EQ(model->selectedDeviceName(), "Old iPad");
    EXPECT_EQ(model->identityFamily(padUDID), "iPad");
    EXPECT_FALSE(model->identityFamily(wifiUDID));
    EXPECT_EQ(model->selectedEntry(), std::nullopt);
    // Waits for the refresh started by the offline selection. If it were still running, it could
    // empty the device list after the next line fills it.
    ASSERT_TRUE(ModelTest::eventually([] { return runningTasks() == 0; }));

    // The refresh found no multiplexer here and emptied the list.
    model->setDevices({entry(phoneUDID, "USB")});
    model->setSelectedUDID(std::string(phoneUDID));
    EXPECT_EQ(model->selectedEntry(), entry(phoneUDID, "USB"));
}

TEST_F(SidebarTest, TheConnectedDeviceNamesTheSystem)
{
    DeviceCore::DeviceInfo info;
    info.udid = padUDID;
    info.productType = "iPad13,4";
    model->setDeviceInfo(info);
    EXPECT_EQ(model->osName(), "iPadOS");
    EXPECT_TRUE(model->isPad());
    // The UDID stays the same, so the changed product type alone decides the system name and the
    // family.
    info.productType = "iPhone15,2";
    model->setDeviceInfo(info);
    EXPECT_EQ(model->osName(), "iOS");
    EXPECT_FALSE(model->isPad());
}

TEST_F(SidebarTest, TheMetricsInForceAndTheScreenAspect)
{
    HomeScreenMetrics sixColumns = metrics(6, 1000, 1400);
    // Differs from the reported metrics in the column count alone: large icons on an iPad limit
    // six columns to four and leave the screen size as reported.
    HomeScreenMetrics cappedPad = sixColumns;
    cappedPad.columns = 4;
    HomeScreenMetrics padDefault = AppModel::iPadDefaultMetrics();
    HomeScreenMetrics cappedDefault = padDefault;
    cappedDefault.columns = 4;
    // The closed screen is taller than wide and the open one wider than tall, which gives the two
    // metrics different postures.
    const HomeScreenMetrics closed = metrics(4, 500, 900);
    const HomeScreenMetrics open = metrics(4, 1000, 800);
    struct Case {
        const char* name;
        std::string productType;
        std::optional<HomeScreenMetrics> reported;
        bool largeIcons;
        std::optional<Posture> pose;
        HomeScreenMetrics expected;
    };
    // The column limit is specific to the iPad: the same six columns with large icons stay six on
    // a phone. A chosen posture matters for a phone with a posture of its own and is ignored on an
    // iPad.
    const std::vector<Case> cases{
        {"a phone without metrics", "iPhone15,2", std::nullopt, true, std::nullopt, HomeScreenMetrics::iPhone()},
        {"an iPad without metrics, large icons", "iPad13,4", std::nullopt, true, std::nullopt, cappedDefault},
        {"an iPad without metrics, small icons", "iPad13,4", std::nullopt, false, std::nullopt, padDefault},
        {"an iPad's six columns, large icons", "iPad13,4", sixColumns, true, std::nullopt, cappedPad},
        {"a phone's metrics as reported", "iPhone15,2", sixColumns, true, std::nullopt, sixColumns},
        {"a foldable in its own posture", "iPhone15,2", open, true, std::nullopt, open},
        {"a foldable shown closed", "iPhone15,2", open, true, Posture::closed, open.showing(Posture::closed)},
        {"an iPad is never shown folded", "iPad13,4", closed, false, Posture::open, closed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceCore::DeviceInfo info;
        info.udid = phoneUDID;
        info.productType = c.productType;
        model->setDeviceInfo(info);
        // Set before the pose, because new metrics with another posture clear a chosen pose. In
        // the opposite order the pose of a case could be lost before it is checked.
        model->setHomeScreenMetrics(c.reported);
        model->setHomeScreenPose(c.pose);
        model->setHomeScreenLargeIcons(c.largeIcons);
        EXPECT_EQ(model->activeMetrics(), c.expected);
    }

    model->setDeviceInfo(std::nullopt);
    // The last case above leaves an open pose behind, which must not influence the aspect checks.
    model->setHomeScreenPose(std::nullopt);
    // The aspect is height divided by width: 900 / 500 gives 1.8. A missing width or a height of
    // zero gives no usable ratio, so the result is the same 956 / 440 as without metrics.
    for (const auto& [reported, aspect] : std::vector<std::pair<std::optional<HomeScreenMetrics>, double>>{
             {std::nullopt, 956.0 / 440.0},
             {metrics(4, std::nullopt, 900), 2.172727272727273},
             {metrics(4, 400, 0), 2.172727272727273},
             {metrics(4, 500, 900), 1.8}}) {
        model->setHomeScreenMetrics(reported);
        EXPECT_DOUBLE_EQ(model->screenAspect(), aspect);
    }
}

TEST_F(SidebarTest, AChosenPostureLastsWhileThePostureShownStaysTheSame)
{
    const HomeScreenMetrics closed = metrics(4, 500, 900);
    const HomeScreenMetrics open = metrics(4, 1000, 800);
    model->setHomeScreenMetrics(closed);
    EXPECT_EQ(model->devicePosture(), Posture::closed);
    model->setHomeScreenPose(Posture::open);
    // Setting the same closed metrics again, as a repeated read of the device would, keeps the
    // choice. The next call changes the posture from closed to open and so drops it.
    model->setHomeScreenMetrics(closed);
    EXPECT_EQ(model->homeScreenPose(), Posture::open);
    model->setHomeScreenMetrics(open);
    EXPECT_FALSE(model->homeScreenPose());
    EXPECT_EQ(model->devicePosture(), Posture::open);
}

TEST_F(SidebarTest, TheIconSizeIsKeptPerDevice)
{
    // The device is selected first because the setter takes no UDID and stores the value under the
    // selected one.
    model->setSelectedUDID(std::string(phoneUDID));
    model->setHomeScreenLargeIcons(false);
    EXPECT_EQ(world.stores.defaults->boolean("homescreen.largeIcons." + std::string(phoneUDID)), false);

    model->setSelectedUDID(std::string(padUDID));
    // The model still holds false from the phone at this point, so a result of true shows that the
    // value was loaded for this device and not carried over.
    model->loadHomeScreenLargeIcons(padUDID);
    EXPECT_TRUE(model->homeScreenLargeIcons());
    EXPECT_EQ(world.stores.defaults->boolean("homescreen.largeIcons." + std::string(padUDID)), true)
        << "a missing setting is written as soon as it is loaded";

    // Text where a Bool is expected. The model already holds true from the load before, so falling
    // back to true changes nothing and the stored text survives.
    world.stores.defaults->set("homescreen.largeIcons." + std::string(wifiUDID), "no");
    model->setSelectedUDID(std::string(wifiUDID));
    model->loadHomeScreenLargeIcons(wifiUDID);
    EXPECT_TRUE(model->homeScreenLargeIcons()) << "a value that is no Bool means large icons";
    EXPECT_EQ(world.stores.defaults->string("homescreen.largeIcons." + std::string(wifiUDID)), "no")
        << "an unchanged value is not written";
}

} // namespace
} // namespace Sorrelby
