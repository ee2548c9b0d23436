/*
 * Drives a real DeviceSession against a simulated phone and compares its answers with the JSON
 * profile that the phone was built from. The profile travels two ways: DeviceProfile loads it into
 * the simulator, from where it comes back through the session's services, and profileJSON parses
 * the same file straight into the model types. The helpers record and recordAt produce the
 * expected side, and ProfilePhone owns the simulated side and hands out a connected session.
 * Results that carry a reading time are compared with that time copied from the answer. A second
 * test feeds profiles with bad watch counts to the parser.
 */
#include "DeviceCore/session/DeviceSession.h"

#include "DeviceCore/models/AppUsageReport.h"
#include "DeviceCore/models/StabilityReport.h"
#include "SessionTestSupport.h"
#include "SessionRelease.h"
#include "tools/devicesim/DeviceProfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

using namespace DeviceCore;
using namespace SessionTest;
using nlohmann::json;

namespace {

std::string profilePath(const std::string& name)
{
    return std::string(SORRELBY_FIXTURES) + "/../../tools/devicesim/profiles/" + name;
}

json profileJSON(const std::string& name)
{
    // A file that cannot be opened leaves the text empty, and json::parse throws on empty text, so
    // a wrong name fails the test instead of giving an empty profile.
    std::ifstream file(profilePath(name));
    std::stringstream text;
    text << file.rdbuf();
    return json::parse(text.str());
}

template <typename T> T record(const json& profile, const char* key)
{
    // The profile is const, where looking up an absent key with [] is not allowed, so the key is
    // checked first. An absent section is parsed from an empty object.
    return (profile.contains(key) ? profile[key] : json::object()).get<T>();
}

// A record with a reading time, read at `fetchedAt`.
template <typename T> T recordAt(const json& profile, const char* key, Date fetchedAt)
{
    // A copy, so the caller's profile keeps its own content. Unlike record, this needs the key to
    // be present.
    json value = profile[key];
    // Any time that parses will do here, because the caller's time replaces it after parsing and
    // the comparison then turns on the other fields.
    value["fetchedAt"] = "2001-01-01T00:00:00Z";
    T result = value.get<T>();
    result.fetchedAt = fetchedAt;
    return result;
}

// The sample phone of the profile, behind the simulated multiplexer.
struct ProfilePhone {
    // Members are destroyed in reverse order, so the socket path outlives the simulator that
    // listens on it.
    DeviceSim::TemporarySocketPath socket;
    DeviceSim::DeviceSimulator simulator;
    DeviceSim::DeviceProfile profile;
    std::int64_t muxID = 0;

    explicit ProfilePhone(const std::string& name) : profile(DeviceSim::DeviceProfile::load(profilePath(name)))
    {
        simulator.start(socket.path());
        // The multiplexer's number for the phone is known only now, and connected() needs it to
        // address this device.
        muxID = simulator.addDevice(profile.simulatedDevice());
    }

    std::shared_ptr<DeviceSession> connected()
    {
        USBMuxDevice device;
        device.muxID = muxID;
        device.udid = profile.device.udid;
        device.connectionType = "USB";
        auto session =
            DeviceSession::make(device, std::make_shared<LiveTransport>(socket.path()), shortTimeouts(10));
        // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns
        // void.
        EXPECT_TRUE(await<ConnectionState>([&](auto done) { session->connect(done); })->isReady());
        return session;
    }
};

} // namespace

TEST(DeviceSessionProfile, TheSampleDevicesFactsThroughTheSession)
{
    ProfilePhone phone("iphone.json");
    const json source = profileJSON("iphone.json");
    auto session = phone.connected();
    ReleasedAtEnd sessionReleased{session};

    auto overview = await<DeviceOverview>([&](auto done) { session->overview(done); });
    ASSERT_TRUE(overview.ok()) << overview.error().what();
    EXPECT_EQ(overview->storage, record<DeviceOverview::Storage>(source, "storage"));
    EXPECT_EQ(overview->battery, record<DeviceOverview::Battery>(source, "battery"));
    EXPECT_EQ(overview->backups, record<DeviceOverview::Backups>(source, "backups"));
    EXPECT_EQ(overview->screen, record<DeviceOverview::Screen>(source, "screen"));
    EXPECT_EQ(overview->identity.marketingName, "iPhone 14 Pro");

    auto categories = await<StorageCategories>([&](auto done) { session->storageCategories(done); });
    ASSERT_TRUE(categories.ok()) << categories.error().what();
    EXPECT_EQ(*categories, recordAt<StorageCategories>(source, "storageCategories", categories->fetchedAt));
    auto management = await<ManagementInfo>([&](auto done) { session->managementInfo(done); });
    ASSERT_TRUE(management.ok()) << management.error().what();
    EXPECT_EQ(*management, recordAt<ManagementInfo>(source, "management", management->fetchedAt));
    auto setup = await<SetupInfo>([&](auto done) { session->setupInfo(done); });
    EXPECT_EQ(setup.value(), record<SetupInfo>(source, "setup"));
    auto battery = await<std::optional<BatteryHealth>>([&](auto done) { session->batteryHealth(done); });
    // The answer is an optional compared with a plain record, so an answer of none counts as
    // unequal and fails.
    EXPECT_EQ(battery.value(), record<BatteryHealth>(source, "batteryHealth"));
    EXPECT_EQ(await<std::optional<int>>([&](auto done) { session->pairedWatchCount(done); }).value(), 1);
    EXPECT_EQ(await<std::optional<bool>>([&](auto done) { session->wifiConnectionsEnabled(done); }).value(), true);

    // The expected list keeps the profile's order, and the comparison depends on it. A name falls
    // back from display name to bundle name to bundle ID, and a missing size counts as 0.
    std::vector<BuiltInAppSize> builtIn;
    for (const auto& value : source["apps"]) {
        const auto app = value.get<InstalledApp>();
        if (app.applicationType == "System")
            builtIn.push_back({app.bundleID, app.displayName.value_or(app.bundleName.value_or(app.bundleID)),
                               app.appSize.value_or(0), app.dataSize.value_or(0)});
    }
    EXPECT_EQ(await<std::vector<BuiltInAppSize>>([&](auto done) { session->builtInAppSizes(done); }).value(), builtIn);

    // The report files parse to the profile's events.
    auto usage = await<std::vector<DeviceSession::ReportFile>>([&](auto done) { session->newUsageReports({}, done); });
    ASSERT_TRUE(usage.ok()) << usage.error().what();
    // Events of all files are joined in the order the session returned the files, so this checks
    // file order as well as content.
    std::vector<AppUsageEvent> usageEvents;
    for (const auto& report : *usage)
        for (auto& event : AppUsageReport::parse(report.data))
            usageEvents.push_back(event);
    EXPECT_EQ(usageEvents, source["usageEvents"].get<std::vector<AppUsageEvent>>());
    auto stability =
        await<std::vector<DeviceSession::ReportFile>>([&](auto done) { session->newStabilityReports({}, done); });
    ASSERT_TRUE(stability.ok()) << stability.error().what();
    // For stability only the number of events is compared, not what they hold.
    std::size_t events = 0;
    for (const auto& report : *stability)
        events += StabilityReport::parse(report.data).size();
    EXPECT_EQ(events, source["stabilityEvents"].size());

    auto items = await<std::vector<CameraRollItem>>([&](auto done) { session->cameraRollItems(100, done); });
    ASSERT_TRUE(items.ok()) << items.error().what();
    ASSERT_EQ(items->size(), 6u);
    EXPECT_EQ(items->front().path, "/DCIM/100APPLE/IMG_0002.MOV");
    // Largest first; the strict comparison lets items of equal size stand in either order.
    EXPECT_TRUE(std::is_sorted(items->begin(), items->end(),
                               [](const CameraRollItem& a, const CameraRollItem& b) { return a.bytes > b.bytes; }));
    auto folders = await<std::map<std::string, MediaFolderSize>>([&](auto done) { session->mediaFolderSizes(1000, done); });
    ASSERT_TRUE(folders.ok()) << folders.error().what();
    std::vector<std::string> names;
    // A std::map walks its keys in byte order, which puts capitals before small letters, so
    // iTunes_Control comes last.
    for (const auto& [name, size] : *folders)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Books", "DCIM", "Downloads", "PhotoData", "iTunes_Control"}));
    EXPECT_EQ(folders->at("DCIM").photos, 2);
    EXPECT_EQ(folders->at("DCIM").videos, 3) << "one in each camera folder named IMG_0001.MOV";
    EXPECT_FALSE(folders->at("DCIM").truncated);
    EXPECT_TRUE(folders->at("PhotoData").truncated) << "its thumbnails folder is refused";
    EXPECT_EQ(folders->at("PhotoData").files, 1);
    EXPECT_TRUE(session->state().isReady());
}

TEST(DeviceSessionProfile, PairedWatchesMustBeASmallCount)
{
    json profile = {{"udid", "00008120-0016SIMULATED1"}};
    // One value for each way to be wrong: not a number, negative, too large and not whole. The 3
    // below shows that the otherwise minimal profile is accepted, so the throws come from the
    // count.
    for (const json& bad : {json("two"), json(-1), json(101), json(1.5)}) {
        profile["pairedWatches"] = bad;
        EXPECT_THROW(DeviceSim::DeviceProfile::fromJSON(profile), DeviceSim::DeviceProfileError) << bad.dump();
    }
    profile["pairedWatches"] = 3;
    EXPECT_EQ(DeviceSim::DeviceProfile::fromJSON(profile).pairedWatches, 3);
}
