#include "DeviceCore/session/DeviceSession.h"

#include "FactTestSupport.h"

#include <gtest/gtest.h>

using namespace DeviceCore;
using namespace SessionTest;
using DeviceSim::ConfigurationReply;
using DeviceSim::LockdownFault;
using DeviceSim::SimulatedApp;
using DeviceSim::SimulatedDevice;

namespace {

constexpr const char* factory = "com.apple.disk_usage.factory";
constexpr const char* restriction = "com.apple.mobile.restriction";
constexpr const char* purplebuddy = "com.apple.purplebuddy";
constexpr const char* purpleBuddy = "com.apple.PurpleBuddy";

DeviceSession::FactLimits shortLimits(double seconds = 0.3)
{
    return DeviceSession::FactLimits{seconds, seconds, seconds, seconds, seconds, seconds};
}

const DeviceSim::FactServiceContent managedContent{
    std::nullopt,
    PlistDictionary{{"OrderedIdentifiers", PlistArray{Plist("com.example.wifi")}},
                    {"ProfileMetadata",
                     PlistDictionary{{"com.example.wifi", PlistDictionary{{"PayloadDisplayName", "Office Wi-Fi"}}}}}},
    PlistDictionary{{"CloudConfiguration", PlistDictionary{{"IsSupervised", true}}}},
    0};

ManagementInfo expectedManagement(const PlistDictionary& restrictionDomain, bool withReplies, Date fetchedAt)
{
    return ManagementInfo::fromReplies(restrictionDomain, withReplies ? &*managedContent.profileList : nullptr,
                                       withReplies ? &*managedContent.cloudConfiguration : nullptr, fetchedAt);
}

SimulatedApp systemApp(PlistDictionary attributes)
{
    attributes.set("ApplicationType", Plist("System"));
    return SimulatedApp{std::move(attributes), false};
}

} // namespace

TEST(DeviceSessionFacts, StorageCategoriesFromTheFactoryDomain)
{
    struct Case {
        const char* name;
        std::function<void(SimulatedDevice&)> setUp;
        PlistDictionary expectedDomain;
    };
    const PlistDictionary sizes{{"PhotoUsage", 48200000000LL}, {"NotesUsage", 84000000}};
    const std::vector<Case> cases{
        {"the device's sizes", [&](SimulatedDevice& device) { device.domains[factory] = sizes; }, sizes},
        {"an empty domain", [](SimulatedDevice& device) { device.domains[factory] = {}; }, {}},
        {"no domain", [](SimulatedDevice&) {}, {}},
        {"a value that is no dictionary",
         [](SimulatedDevice& device) { device.lockdown.domainValues[factory] = Plist(12); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedPhone phone(c.setUp);
        auto session = phone.connected();
        auto categories = await<StorageCategories>([&](auto done) { session->storageCategories(done); });
        ASSERT_TRUE(categories.ok()) << categories.error().what();
        EXPECT_EQ(*categories, StorageCategories::fromFactory(c.expectedDomain, categories->fetchedAt));
    }

    SimulatedPhone refusing([](SimulatedDevice& device) { device.lockdown.refusedDomains[factory] = "NotAllowed"; });
    auto session = refusing.connected();
    auto refused = await<StorageCategories>([&](auto done) { session->storageCategories(done); });
    EXPECT_EQ(refused.error(), DeviceError::lockdown("NotAllowed"));
    EXPECT_TRUE(session->state().isReady());
}

TEST(DeviceSessionFacts, BuiltInAppSizesBrowseTheSystemApps)
{
    std::vector<SimulatedApp> apps = DeviceSim::InstallationProxyService::sampleApps(2);
    apps.push_back(systemApp({{"CFBundleIdentifier", "com.apple.mobilesafari"},
                              {"CFBundleDisplayName", "Safari"},
                              {"StaticDiskUsage", 50000000},
                              {"DynamicDiskUsage", 2000000}}));
    apps.push_back(systemApp({{"CFBundleIdentifier", "com.apple.Maps"}, {"CFBundleName", "Maps"}, {"StaticDiskUsage", 9}}));
    apps.push_back(systemApp({{"CFBundleIdentifier", "com.apple.nosizes"}, {"CFBundleName", "No sizes"}}));
    apps.push_back(systemApp({{"CFBundleName", "No identifier"}, {"StaticDiskUsage", 1}}));
    SimulatedPhone phone({}, apps);
    auto session = phone.connected();
    auto sizes = await<std::vector<BuiltInAppSize>>([&](auto done) { session->builtInAppSizes(done); });
    ASSERT_TRUE(sizes.ok()) << sizes.error().what();
    EXPECT_EQ(*sizes, (std::vector<BuiltInAppSize>{{"com.apple.mobilesafari", "Safari", 50000000, 2000000},
                                                   {"com.apple.Maps", "Maps", 9, 0}}));

    const auto requests = phone.proxy->requests();
    ASSERT_EQ(requests.size(), 1u);
    const PlistDictionary* options = requests[0].find("ClientOptions")->dictionary();
    EXPECT_EQ(*options->find("ApplicationType"), Plist("System"));
    EXPECT_EQ(*options->find("ReturnAttributes"),
              Plist(PlistArray{Plist("CFBundleIdentifier"), Plist("CFBundleDisplayName"), Plist("CFBundleName"),
                               Plist("StaticDiskUsage"), Plist("DynamicDiskUsage")}));

    // An error reply of the device fails the operation and leaves the session alone.
    phone.proxy->setKnobs({.browseErrorAfterPages = 0});
    auto refused = await<std::vector<BuiltInAppSize>>([&](auto done) { session->builtInAppSizes(done); });
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind(), DeviceError::Kind::service);
    EXPECT_TRUE(session->state().isReady());
}

TEST(DeviceSessionFacts, ManagementFromTheRestrictionDomainAndTwoProfileRequests)
{
    const PlistDictionary restrictions{{"ProhibitAppDelete", true}};
    FactPhone device([&](SimulatedDevice& phone) { phone.domains[restriction] = restrictions; }, managedContent);
    auto session = device.phone.connected();
    auto info = await<ManagementInfo>([&](auto done) { session->managementInfo(done); });
    ASSERT_TRUE(info.ok()) << info.error().what();
    EXPECT_EQ(*info, expectedManagement(restrictions, true, info->fetchedAt));
    EXPECT_EQ(info->appDeletionBlocked, true);
    EXPECT_EQ(info->isSupervised, true);
    // Each request on a stream of its own.
    using Request = DeviceSim::SimulatedConfigurationService::Request;
    EXPECT_EQ(device.services.configuration->requests(),
              (std::vector<Request>{{1, "GetProfileList"}, {2, "GetCloudConfiguration"}}));
}

TEST(DeviceSessionFacts, ManagementNeverFailsForWhatTheDeviceRefusesOrWithholds)
{
    struct Case {
        const char* name;
        std::function<void(FactPhone&)> setUp;
        bool restrictionRead;
        bool repliesRead;
    };
    const std::vector<Case> cases{
        {"no MCInstall",
         [](FactPhone& device) {
             device.update([](SimulatedDevice& phone) { phone.services.erase("com.apple.mobile.MCInstall"); });
         },
         true, false},
        {"a silent MCInstall",
         [](FactPhone& device) { device.services.configuration->setReply(ConfigurationReply::silent); }, true, false},
        {"MCInstall answering with no dictionary",
         [](FactPhone& device) { device.services.configuration->setReply(ConfigurationReply::nonDictionary); }, true,
         false},
        {"the restriction domain refused",
         [](FactPhone& device) {
             device.update([](SimulatedDevice& phone) { phone.lockdown.refusedDomains[restriction] = "NotAllowed"; });
         },
         false, true},
    };
    const PlistDictionary restrictions{{"ProhibitAppDelete", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FactPhone device([&](SimulatedDevice& phone) { phone.domains[restriction] = restrictions; }, managedContent);
        auto session = device.phone.connected();
        session->setFactLimits(shortLimits());
        c.setUp(device);
        auto info = await<ManagementInfo>([&](auto done) { session->managementInfo(done); });
        ASSERT_TRUE(info.ok()) << info.error().what();
        EXPECT_EQ(*info, expectedManagement(c.restrictionRead ? restrictions : PlistDictionary{}, c.repliesRead,
                                            info->fetchedAt));
        EXPECT_TRUE(session->state().isReady());
    }
}

TEST(DeviceSessionFacts, ManagementOnADeviceThatStopsAnsweringAsksNothingMoreOnItsLockdown)
{
    FactPhone device([](SimulatedDevice& phone) { phone.domains[restriction] = {{"ProhibitAppDelete", true}}; },
                     managedContent);
    auto session = device.phone.connected();
    session->setFactLimits(shortLimits());
    // The side connection's restriction read is the next GetValue the device sees.
    device.update([](SimulatedDevice& phone) {
        phone.lockdown.faults["GetValue"] = LockdownFault{LockdownFault::Kind::silence};
    });
    auto info = await<ManagementInfo>([&](auto done) { session->managementInfo(done); });
    ASSERT_TRUE(info.ok()) << info.error().what();
    EXPECT_EQ(*info, expectedManagement({}, false, info->fetchedAt));
    // A late reply could answer a StartService: none was sent after the timeout.
    EXPECT_TRUE(device.services.configuration->requests().empty());
    EXPECT_TRUE(session->state().isReady());
}

TEST(DeviceSessionFacts, SetupFromBothBuddyDomains)
{
    struct Case {
        const char* name;
        std::function<void(SimulatedDevice&)> setUp;
        PlistDictionary first;
        PlistDictionary second;
    };
    const PlistDictionary lower{{"SetupFinishedDate", Date{700000000}}};
    const PlistDictionary upper{{"RestoreState", "RestoredFromiCloudBackup"}, {"SetupFinishedDate", Date{1}}};
    const std::vector<Case> cases{
        {"both domains",
         [&](SimulatedDevice& device) {
             device.domains[purplebuddy] = lower;
             device.domains[purpleBuddy] = upper;
         },
         lower, upper},
        {"both refused",
         [&](SimulatedDevice& device) {
             device.lockdown.refusedDomains[purplebuddy] = "NotAllowed";
             device.lockdown.refusedDomains[purpleBuddy] = "NotAllowed";
         },
         {}, {}},
        {"the first refused",
         [&](SimulatedDevice& device) {
             device.lockdown.refusedDomains[purplebuddy] = "NotAllowed";
             device.domains[purpleBuddy] = upper;
         },
         {}, upper},
        // After a read that timed out its late reply could answer the second: it is not asked.
        {"the first too slow",
         [&](SimulatedDevice& device) {
             device.domains[purplebuddy] = lower;
             device.domains[purpleBuddy] = upper;
             device.lockdown.slowDomains[purplebuddy] = 0.6;
         },
         {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedPhone phone;
        auto session = phone.connected();
        session->setFactLimits(shortLimits(0.2));
        phone.simulator.update(phone.muxID, c.setUp);
        auto info = await<SetupInfo>([&](auto done) { session->setupInfo(done); });
        ASSERT_TRUE(info.ok()) << info.error().what();
        EXPECT_EQ(*info, SetupInfo::fromDomains(c.first, c.second));
        EXPECT_TRUE(session->state().isReady());
    }
}

TEST(DeviceSessionFacts, SideFactsOfASessionThatIsNotConnected)
{
    SimulatedPhone phone;
    auto session = phone.session();
    EXPECT_EQ(await<StorageCategories>([&](auto done) { session->storageCategories(done); }).error(),
              DeviceError::notConnected());
    EXPECT_EQ(await<std::vector<BuiltInAppSize>>([&](auto done) { session->builtInAppSizes(done); }).error(),
              DeviceError::notConnected());
    EXPECT_EQ(await<ManagementInfo>([&](auto done) { session->managementInfo(done); }).error(),
              DeviceError::notConnected());
    EXPECT_EQ(await<SetupInfo>([&](auto done) { session->setupInfo(done); }).error(), DeviceError::notConnected());
    EXPECT_EQ(phone.simulator.requestCount("Connect"), 0u);
}
