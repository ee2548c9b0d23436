/*
 * Runs a DeviceSession against a simulated phone and checks the facts it gathers beside its main
 * connection: storage categories, built-in app sizes, management, setup, media folder sizes and
 * Camera Roll files. A test first shapes the simulated device through domains, file trees or
 * injected faults, then calls the session through await, which hands it a completion callback and
 * gives back the Result. Expected values are either written out or built by the same factory
 * functions from the same input, with the time of fetching taken from the actual result. Several
 * tests add their faults only after connecting, so that the connection itself succeeds and the
 * fault meets the fact being read. Most also check that the session is still ready afterwards,
 * since a refused or broken side request must not end it.
 */
#include "DeviceCore/session/DeviceSession.h"

#include "DeviceCore/services/AFCClient.h"
#include "FactTestSupport.h"
#include "SessionRelease.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>

using namespace DeviceCore;
using namespace SessionTest;
using DeviceSim::AFCFault;
using DeviceSim::ConfigurationReply;
using DeviceSim::LockdownFault;
using DeviceSim::SimulatedApp;
using DeviceSim::SimulatedDevice;
using DeviceSim::SimulatedFile;
using Operation = DeviceCore::AFCProtocol::Operation;

namespace {

constexpr const char* factory = "com.apple.disk_usage.factory";
constexpr const char* restriction = "com.apple.mobile.restriction";
// These two domain names differ only in the case of one letter, and the device holds them as
// separate domains with separate values. Folding them together would drop one of the two setup
// reads.
constexpr const char* purplebuddy = "com.apple.purplebuddy";
constexpr const char* purpleBuddy = "com.apple.PurpleBuddy";

// Gives all six limits the same value, so a test need not know which of them bounds the request it
// makes slow or silent. The default of 0.3 seconds keeps the cases that wait for a timeout short.
DeviceSession::FactLimits shortLimits(double seconds = 0.3)
{
    return DeviceSession::FactLimits{seconds, seconds, seconds, seconds, seconds, seconds};
}

// Shared by the management tests both as what the device answers and as what the expected value is
// built from. Changing a reply here therefore changes both sides, except for the fields a test
// checks by name.
const DeviceSim::FactServiceContent managedContent{
    std::nullopt,
    PlistDictionary{{"OrderedIdentifiers", PlistArray{Plist("com.example.wifi")}},
                    {"ProfileMetadata",
                     PlistDictionary{{"com.example.wifi", PlistDictionary{{"PayloadDisplayName", "Office Wi-Fi"}}}}}},
    PlistDictionary{{"CloudConfiguration", PlistDictionary{{"IsSupervised", true}}}},
    0};

// A null pointer stands for a reply that did not arrive, so withReplies set to false describes a
// device from which only the restriction domain could be used. The pointers lead into the constant
// above, which outlives the call. The caller passes the fetchedAt of the actual result, because
// that time cannot be known beforehand and would make the comparison fail.
ManagementInfo expectedManagement(const PlistDictionary& restrictionDomain, bool withReplies, Date fetchedAt)
{
    return ManagementInfo::fromReplies(restrictionDomain, withReplies ? &*managedContent.profileList : nullptr,
                                       withReplies ? &*managedContent.cloudConfiguration : nullptr, fetchedAt);
}

// The LL suffixes make the product 64 bits wide: about 1.7e18, which fits below the limit of about
// 9.2e18 but would overflow 32 bits.
constexpr std::int64_t shotAt = 1714557600LL * 1000000000LL; // 2024-05-01T10:00:00Z in nanoseconds

// One repeated byte value makes the content follow from the length alone, so the copy tests can
// rebuild what they expect from a count. Without a modification time the file is created with
// none.
SimulatedFile bytes(std::size_t count, std::optional<std::int64_t> modified = {})
{
    return SimulatedFile::file(Bytes(count, 0x5A), modified);
}

// A media tree with a Live Photo, two videos of equal size, a symbolic link, a folder the device
// refuses to list, a top-level file and a top-level folder whose information is refused.
SimulatedFile mediaTree()
{
    SimulatedFile root = SimulatedFile::folder();
    // This is the first file a walk meets, and the expectations for a limit of one rest on that.
    // It shares its base name with the .MOV added next, which makes the two a Live Photo.
    root.add("DCIM/100APPLE/IMG_0001.HEIC", bytes(10, shotAt));
    root.add("DCIM/100APPLE/IMG_0001.MOV", bytes(20));
    root.add("DCIM/100APPLE/IMG_0002.MOV", bytes(30));
    root.add("DCIM/100APPLE/IMG_0003.MP4", bytes(30));
    // The target holds a 5-byte photo that is also reached directly. A walk that followed the link
    // would count it twice and give DCIM 100 bytes instead of 95.
    root.add("DCIM/100APPLE/Latest", SimulatedFile::symlink("/DCIM/102APPLE"));
    // The largest file of the tree lies in the folder whose listing is refused, so a walk that got
    // past the refusal would put it at the head of the sorted list.
    root.add("DCIM/101APPLE/IMG_0050.JPG", bytes(99));
    root.add("DCIM/102APPLE/IMG_0100.JPG", bytes(5));
    root.add("Books/book.epub", bytes(7));
    root.add("Downloads", SimulatedFile::folder());
    root.add("top.txt", bytes(3));
    root.add("Secret/file", bytes(1));
    return root;
}

// Covers the two points at which a walk can be refused. The first fault denies the listing of a
// folder already known to be one, which leaves its top-level folder measured but marked as
// truncated. The second denies the information on a top-level entry, so the walk cannot tell that
// it is a folder and gives it no key.
void refuseTheOddEntries(FilePhone& device)
{
    device.files.media->addFault(AFCFault{AFCFault::Kind::status, Operation::readDirectory, "/DCIM/101APPLE", 8, 0, -1});
    device.files.media->addFault(AFCFault{AFCFault::Kind::status, Operation::getFileInfo, "/Secret", 7, 0, -1});
}

// Keeps the order of the items, so comparing the result checks the sorting as well as the
// selection.
std::vector<std::string> paths(const std::vector<CameraRollItem>& items)
{
    std::vector<std::string> result;
    for (const auto& item : items)
        result.push_back(item.path);
    return result;
}

// Takes the attributes by value because it adds the application type to them before moving them
// into the app. The callers can then list just the attributes their case is about.
SimulatedApp systemApp(PlistDictionary attributes)
{
    attributes.set("ApplicationType", Plist("System"));
    return SimulatedApp{std::move(attributes), false};
}

} // namespace

// An empty domain, a missing one and a value of the wrong type all count as "no sizes" and succeed
// with what an empty dictionary gives. Only a refusal by the device becomes an error.
TEST(DeviceSessionFacts, StorageCategoriesFromTheFactoryDomain)
{
    struct Case {
        const char* name;
        std::function<void(SimulatedDevice&)> setUp;
        PlistDictionary expectedDomain;
    };
    const PlistDictionary sizes{{"PhotoUsage", 48200000000LL}, {"NotesUsage", 84000000}};
    // The last case sets domainValues instead of domains, because the value has to be something
    // other than a dictionary.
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
        // Declared after the session and so destroyed before it, also when a failed ASSERT leaves
        // the test early. The other tests keep this order too.
        ReleasedAtEnd sessionReleased{session};
        auto categories = await<StorageCategories>([&](auto done) { session->storageCategories(done); });
        // Has to be an ASSERT: the next line dereferences the result, which holds a value only on
        // success.
        ASSERT_TRUE(categories.ok()) << categories.error().what();
        EXPECT_EQ(*categories, StorageCategories::fromFactory(c.expectedDomain, categories->fetchedAt));
    }

    // A refused domain differs from a missing one: the device's own error text comes back as a
    // lockdown error, and the session stays usable.
    SimulatedPhone refusing([](SimulatedDevice& device) { device.lockdown.refusedDomains[factory] = "NotAllowed"; });
    auto session = refusing.connected();
    ReleasedAtEnd sessionReleased{session};
    auto refused = await<StorageCategories>([&](auto done) { session->storageCategories(done); });
    EXPECT_EQ(refused.error(), DeviceError::lockdown("NotAllowed"));
    EXPECT_TRUE(session->state().isReady());
}

TEST(DeviceSessionFacts, BuiltInAppSizesBrowseTheSystemApps)
{
    // Neither of these two sample apps may show up in the result, which holds system apps alone.
    std::vector<SimulatedApp> apps = DeviceSim::InstallationProxyService::sampleApps(2);
    apps.push_back(systemApp({{"CFBundleIdentifier", "com.apple.mobilesafari"},
                              {"CFBundleDisplayName", "Safari"},
                              {"StaticDiskUsage", 50000000},
                              {"DynamicDiskUsage", 2000000}}));
    // Lacks both a display name and a dynamic size: the name falls back to CFBundleName and the
    // missing size counts as 0, which gives {"com.apple.Maps", "Maps", 9, 0}.
    apps.push_back(systemApp({{"CFBundleIdentifier", "com.apple.Maps"}, {"CFBundleName", "Maps"}, {"StaticDiskUsage", 9}}));
    // This app and the next are left out of the result, one for having no size at all, the other
    // for having no identifier. One missing size alone, as with Maps, does not drop an app.
    apps.push_back(systemApp({{"CFBundleIdentifier", "com.apple.nosizes"}, {"CFBundleName", "No sizes"}}));
    apps.push_back(systemApp({{"CFBundleName", "No identifier"}, {"StaticDiskUsage", 1}}));
    SimulatedPhone phone({}, apps);
    auto session = phone.connected();
    ReleasedAtEnd sessionReleased{session};
    auto sizes = await<std::vector<BuiltInAppSize>>([&](auto done) { session->builtInAppSizes(done); });
    ASSERT_TRUE(sizes.ok()) << sizes.error().what();
    EXPECT_EQ(*sizes, (std::vector<BuiltInAppSize>{{"com.apple.mobilesafari", "Safari", 50000000, 2000000},
                                                   {"com.apple.Maps", "Maps", 9, 0}}));

    const auto requests = phone.proxy->requests();
    // One browse serves the whole answer. The ASSERT also guards the access to the first request
    // below.
    ASSERT_EQ(requests.size(), 1u);
    const PlistDictionary* options = requests[0].find("ClientOptions")->dictionary();
    EXPECT_EQ(*options->find("ApplicationType"), Plist("System"));
    // Arrays compare in order, so adding, removing or moving a requested attribute in the session
    // means changing this list too.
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
    ReleasedAtEnd sessionReleased{session};
    auto info = await<ManagementInfo>([&](auto done) { session->managementInfo(done); });
    ASSERT_TRUE(info.ok()) << info.error().what();
    EXPECT_EQ(*info, expectedManagement(restrictions, true, info->fetchedAt));
    // Checked by name because the comparison above builds its expected value with fromReplies: a
    // mistake in that function could appear on both sides and cancel out. One field comes from the
    // restriction domain, the next from the cloud configuration.
    EXPECT_EQ(info->appDeletionBlocked, true);
    EXPECT_EQ(info->isSupervised, true);
    // Each request on a stream of its own.
    using Request = DeviceSim::SimulatedConfigurationService::Request;
    // The number tells the streams apart, and comparing vectors fixes the order as well: the
    // profile list is asked for before the cloud configuration.
    EXPECT_EQ(device.services.configuration->requests(),
              (std::vector<Request>{{1, "GetProfileList"}, {2, "GetCloudConfiguration"}}));
}

// Management information is put together from whatever could be read. A source that is absent,
// silent, malformed or refused leaves its part empty, and the operation still succeeds.
TEST(DeviceSessionFacts, ManagementNeverFailsForWhatTheDeviceRefusesOrWithholds)
{
    struct Case {
        const char* name;
        std::function<void(FactPhone&)> setUp;
        // These two flags choose the input of the expected value: the restriction dictionary or an
        // empty one, and both profile replies or neither.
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
             // A refusal is an answer, so the connection is still in step and the two profile
             // requests go ahead. The test after this one shows the contrast: after a timeout
             // nothing more is asked.
             device.update([](SimulatedDevice& phone) { phone.lockdown.refusedDomains[restriction] = "NotAllowed"; });
         },
         false, true},
    };
    const PlistDictionary restrictions{{"ProhibitAppDelete", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FactPhone device([&](SimulatedDevice& phone) { phone.domains[restriction] = restrictions; }, managedContent);
        auto session = device.phone.connected();
        ReleasedAtEnd sessionReleased{session};
        session->setFactLimits(shortLimits());
        // Runs after the session has connected with the device intact, so the change affects only
        // the management requests. The short limits are set before it because the silent case ends
        // only by running into one.
        c.setUp(device);
        auto info = await<ManagementInfo>([&](auto done) { session->managementInfo(done); });
        ASSERT_TRUE(info.ok()) << info.error().what();
        EXPECT_EQ(*info, expectedManagement(c.restrictionRead ? restrictions : PlistDictionary{}, c.repliesRead,
                                            info->fetchedAt));
        EXPECT_TRUE(session->state().isReady());
    }
}

// A timeout leaves a reply outstanding, and a later request on the same lockdown connection could
// take that reply for its own. The session therefore gives up on the profile requests too and
// returns what it has, here nothing, as a success.
TEST(DeviceSessionFacts, ManagementOnADeviceThatStopsAnsweringAsksNothingMoreOnItsLockdown)
{
    FactPhone device([](SimulatedDevice& phone) { phone.domains[restriction] = {{"ProhibitAppDelete", true}}; },
                     managedContent);
    auto session = device.phone.connected();
    ReleasedAtEnd sessionReleased{session};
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
    // The two domains carry different finishing dates, and only this one has a restore state, so
    // the values read from them can be told apart.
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
             // Both reads are refused and the operation still succeeds, with the same information
             // that two empty domains give.
             device.lockdown.refusedDomains[purplebuddy] = "NotAllowed";
             device.lockdown.refusedDomains[purpleBuddy] = "NotAllowed";
         },
         {}, {}},
        {"the first refused",
         [&](SimulatedDevice& device) {
             // A refusal of the first domain does not stop the second from being read, so the
             // restore state still arrives.
             device.lockdown.refusedDomains[purplebuddy] = "NotAllowed";
             device.domains[purpleBuddy] = upper;
         },
         {}, upper},
        // After a read that timed out its late reply could answer the second: it is not asked.
        {"the first too slow",
         [&](SimulatedDevice& device) {
             device.domains[purplebuddy] = lower;
             device.domains[purpleBuddy] = upper;
             // The reply takes 0.6 seconds against the limit of 0.2 set below, so the first read
             // times out. The second domain does hold values here, and the empty dictionary
             // expected for it shows that it was not read.
             device.lockdown.slowDomains[purplebuddy] = 0.6;
         },
         {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedPhone phone;
        auto session = phone.connected();
        ReleasedAtEnd sessionReleased{session};
        session->setFactLimits(shortLimits(0.2));
        // Changes the device only once the session is connected and the limits are set, so the
        // refusals and the delay meet the two setup reads and not the connecting.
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
    // Takes the session without connecting it. The four operations must fail at once rather than
    // connect on their own, which the count of Connect requests at the end confirms.
    auto session = phone.session();
    ReleasedAtEnd sessionReleased{session};
    EXPECT_EQ(await<StorageCategories>([&](auto done) { session->storageCategories(done); }).error(),
              DeviceError::notConnected());
    EXPECT_EQ(await<std::vector<BuiltInAppSize>>([&](auto done) { session->builtInAppSizes(done); }).error(),
              DeviceError::notConnected());
    EXPECT_EQ(await<ManagementInfo>([&](auto done) { session->managementInfo(done); }).error(),
              DeviceError::notConnected());
    EXPECT_EQ(await<SetupInfo>([&](auto done) { session->setupInfo(done); }).error(), DeviceError::notConnected());
    EXPECT_EQ(phone.simulator.requestCount("Connect"), 0u);
}

TEST(DeviceSessionFacts, MediaFolderSizesOfTheTopLevelFolders)
{
    FilePhone device(mediaTree(), SimulatedFile::folder());
    refuseTheOddEntries(device);
    auto session = device.phone.connected();
    ReleasedAtEnd sessionReleased{session};
    // A limit is passed on each call, so the same session can be measured several times with
    // different limits and with faults added in between.
    const auto measure = [&](int limit) {
        return await<std::map<std::string, MediaFolderSize>>(
            [&](auto done) { session->mediaFolderSizes(limit, done); });
    };
    auto sizes = measure(100);
    ASSERT_TRUE(sizes.ok()) << sizes.error().what();
    // No key for the top-level file or the refused folder; the refused subfolder truncates DCIM.
    const std::map<std::string, MediaFolderSize> expected{
        {"DCIM", MediaFolderSize{95, 5, 2, 2, true}},
        {"Books", MediaFolderSize{7, 1, 0, 0, false}},
        {"Downloads", MediaFolderSize{}},
    };
    // DCIM adds up to 10 + 20 + 30 + 30 + 5 = 95 bytes in 5 files. The photos are the .HEIC and
    // the .JPG. Of the three movies only two count as videos, since IMG_0001.MOV belongs to the
    // Live Photo: its bytes and its file are counted, but it is neither a photo nor a video. An
    // empty folder such as Downloads keeps its key, with zeros.
    EXPECT_EQ(*sizes, expected);

    // The limit counts files within each top-level folder.
    auto limited = measure(1);
    ASSERT_TRUE(limited.ok()) << limited.error().what();
    // DCIM stops after its first file, the 10-byte .HEIC, and is marked as truncated because more
    // files follow. Books holds exactly one file, so it reaches the limit without being cut and
    // stays unmarked.
    EXPECT_EQ(limited->at("DCIM"), (MediaFolderSize{10, 1, 1, 0, true}));
    EXPECT_EQ(limited->at("Books"), (MediaFolderSize{7, 1, 0, 0, false}));

    // "/" that cannot be listed fails.
    device.files.media->addFault(AFCFault{AFCFault::Kind::status, Operation::readDirectory, "/", 7});
    auto refused = measure(100);
    ASSERT_FALSE(refused.ok());
    // A refused subfolder only makes a size incomplete, but without the listing of the root there
    // are no folders to report, so the refusal becomes the result.
    EXPECT_EQ(refused.error().kind(), DeviceError::Kind::protocolFailure);
    EXPECT_TRUE(session->state().isReady());
}

TEST(DeviceSessionFacts, CameraRollItemsInWalkOrderCutThenSortedLargestFirst)
{
    FilePhone device(mediaTree(), SimulatedFile::folder());
    refuseTheOddEntries(device);
    auto session = device.phone.connected();
    ReleasedAtEnd sessionReleased{session};
    const auto items = [&](int limit) {
        return await<std::vector<CameraRollItem>>([&](auto done) { session->cameraRollItems(limit, done); });
    };
    // The limit lies far above the five files that can be reached, so nothing is cut and only the
    // sorting and the skipped entries show.
    auto all = items(100);
    ASSERT_TRUE(all.ok()) << all.error().what();
    // Equal sizes keep the walk's order; the link is neither listed nor followed.
    EXPECT_EQ(paths(*all), (std::vector<std::string>{"/DCIM/100APPLE/IMG_0002.MOV", "/DCIM/100APPLE/IMG_0003.MP4",
                                                     "/DCIM/100APPLE/IMG_0001.MOV", "/DCIM/100APPLE/IMG_0001.HEIC",
                                                     "/DCIM/102APPLE/IMG_0100.JPG"}));
    // The file's time is given in nanoseconds since 1970, while Date counts seconds from the start
    // of 2001, which lies 978307200 seconds later: 1714557600 - 978307200 = 736250400.
    EXPECT_EQ((*all)[3], (CameraRollItem{"/DCIM/100APPLE/IMG_0001.HEIC", 10, Date{736250400}}));

    // The limit cuts the walk, not the sorted list: one item is the first file met, not the largest.
    EXPECT_EQ(paths(items(1).value()), (std::vector<std::string>{"/DCIM/100APPLE/IMG_0001.HEIC"}));
    // The walk meets files of 10, 20 and 30 bytes and stops there, so the second 30-byte file is
    // missing although it is larger than two of those listed. Sorting then turns the three around.
    EXPECT_EQ(paths(items(3).value()), (std::vector<std::string>{"/DCIM/100APPLE/IMG_0002.MOV",
                                                                 "/DCIM/100APPLE/IMG_0001.MOV",
                                                                 "/DCIM/100APPLE/IMG_0001.HEIC"}));
    // Limits of zero and below are no error: they give an empty list.
    EXPECT_TRUE(items(0).value().empty());
    EXPECT_TRUE(items(-1).value().empty());
}

// A status reply that refuses a folder is passed over even when it is /DCIM itself, so a device
// without a readable Camera Roll gives an empty list and not an error. A broken stream is treated
// differently, as a later test shows.
TEST(DeviceSessionFacts, ACameraRollTheDeviceLacksOrRefusesIsEmpty)
{
    struct Case {
        const char* name;
        SimulatedFile tree;
        std::vector<AFCFault> faults;
    };
    // Here /DCIM can be listed but both folders in it are refused, so the walk gets past the top
    // and still finds nothing.
    SimulatedFile refusedFolders = SimulatedFile::folder();
    refusedFolders.add("DCIM/100APPLE/a.jpg", bytes(1));
    refusedFolders.add("DCIM/101APPLE/b.jpg", bytes(1));
    const std::vector<Case> cases{
        {"no /DCIM", SimulatedFile::folder(), {}},
        {"/DCIM refused", mediaTree(), {AFCFault{AFCFault::Kind::status, Operation::readDirectory, "/DCIM", 7}}},
        {"only refused folders",
         refusedFolders,
         {AFCFault{AFCFault::Kind::status, Operation::readDirectory, "/DCIM/100APPLE", 7},
          AFCFault{AFCFault::Kind::status, Operation::readDirectory, "/DCIM/101APPLE", 7}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FilePhone device(c.tree, SimulatedFile::folder());
        for (const auto& fault : c.faults)
            device.files.media->addFault(fault);
        auto session = device.phone.connected();
        ReleasedAtEnd sessionReleased{session};
        auto items = await<std::vector<CameraRollItem>>([&](auto done) { session->cameraRollItems(10, done); });
        ASSERT_TRUE(items.ok()) << items.error().what();
        EXPECT_TRUE(items->empty());
    }
}

TEST(DeviceSessionFacts, MediaWalksStopAtTheDepthCap)
{
    // "/DCIM/100APPLE" holds a photo and a folder at the cap's depth; "/DCIM/101APPLE" nests without end.
    std::string atCap = "DCIM/100APPLE";
    // DCIM/100APPLE is itself level 1, so the loop starts at 2 and adds one folder for each
    // further level. With the 256 levels named in the error message below, that makes 255 folders
    // called "d", and the last one lies exactly at the cap.
    for (std::size_t level = 2; level <= maximumFolderDepth; ++level)
        atCap += "/d";
    SimulatedFile tree = SimulatedFile::folder();
    tree.add("DCIM/100APPLE/IMG_0001.JPG", bytes(4));
    // A file inside the folder at the cap must still be found. At 6 bytes it is larger than the
    // photo near the top and so comes first in the sorted list.
    tree.add(atCap + "/IMG_0002.JPG", bytes(6));
    // Starts out empty, so the first listing shows that a tree reaching just to the cap succeeds.
    // It becomes endless only afterwards.
    tree.add("DCIM/101APPLE", SimulatedFile::folder());
    tree.add("Books/book.epub", bytes(7));
    FilePhone device(tree, SimulatedFile::folder());
    auto session = device.phone.connected();
    ReleasedAtEnd sessionReleased{session};
    const auto items = [&] {
        return await<std::vector<CameraRollItem>>([&](auto done) { session->cameraRollItems(100, done); });
    };
    auto whole = items();
    ASSERT_TRUE(whole.ok()) << whole.error().what();
    EXPECT_EQ(paths(*whole), (std::vector<std::string>{"/" + atCap + "/IMG_0002.JPG", "/DCIM/100APPLE/IMG_0001.JPG"}));

    // The Camera Roll listing fails; the folder sizes are lower bounds of what lies above the cap.
    device.files.media->setEndlessFolder("DCIM/101APPLE");
    // Drops the requests of the first listing, which also listed /DCIM/101APPLE, so the counts
    // below cover the endless walk alone.
    device.files.media->clearRequests();
    const auto started = std::chrono::steady_clock::now();
    auto endless = items();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(endless.error(), DeviceError::protocolFailure("folders nested more than 256 levels deep below /DCIM"));
    // No listing below the cap was asked for.
    EXPECT_EQ(device.files.media->requestCount(Operation::readDirectory, "/DCIM/101APPLE"), 1u);
    std::size_t listings = 0;
    for (const auto& request : device.files.media->requests())
        listings += request.operation == Operation::readDirectory && request.path.starts_with("/DCIM/101APPLE");
    // One listing for each allowed level, counting /DCIM/101APPLE as the first. One more would
    // mean that the walk had asked for a folder below the cap before giving up.
    EXPECT_EQ(listings, maximumFolderDepth);
    // A generous bound that catches a walk which ends much too late. The steady clock is not moved
    // by changes to the system time.
    EXPECT_LT(took, std::chrono::seconds(5));

    auto sizes = await<std::map<std::string, MediaFolderSize>>([&](auto done) { session->mediaFolderSizes(100, done); });
    ASSERT_TRUE(sizes.ok()) << sizes.error().what();
    // The two photos above the cap give 4 + 6 = 10 bytes, and the mark for truncation says that
    // the endless folder was cut off. The depth cap ends only the part below it, so Books is
    // measured as usual.
    EXPECT_EQ(sizes->at("DCIM"), (MediaFolderSize{10, 2, 2, 0, true}));
    EXPECT_EQ(sizes->at("Books"), (MediaFolderSize{7, 1, 0, 0, false}));
    EXPECT_TRUE(session->state().isReady());
}

TEST(DeviceSessionFacts, MediaWalksPassOverNamesThatAreNoChildOfTheirFolder)
{
    SimulatedFile tree = SimulatedFile::folder();
    tree.add("DCIM/100APPLE/IMG_0001.JPG", bytes(4));
    tree.add("Downloads/big.mov", bytes(50));
    // Added directly: a path would split these names. Each leads to a path that names something else:
    // a folder outside, another folder's file, the folder itself.
    SimulatedFile* dcim = tree.child("DCIM");
    dcim->children.emplace_back("../Downloads", SimulatedFile::folder());
    // If this name were joined to /DCIM, the photo would be met a second time and DCIM would come
    // to 8 bytes in 2 files instead of 4 in 1.
    dcim->children.emplace_back("100APPLE/IMG_0001.JPG", bytes(4));
    dcim->children.emplace_back("x/..", SimulatedFile::folder());
    // Kept after the last use of dcim, since adding to the root's children may move the entry that
    // pointer leads to.
    tree.children.emplace_back("x/..", SimulatedFile::folder());
    FilePhone device(tree, SimulatedFile::folder());
    auto session = device.phone.connected();
    ReleasedAtEnd sessionReleased{session};

    auto items = await<std::vector<CameraRollItem>>([&](auto done) { session->cameraRollItems(100, done); });
    ASSERT_TRUE(items.ok()) << items.error().what();
    EXPECT_EQ(paths(*items), std::vector<std::string>{"/DCIM/100APPLE/IMG_0001.JPG"});
    auto sizes = await<std::map<std::string, MediaFolderSize>>([&](auto done) { session->mediaFolderSizes(100, done); });
    ASSERT_TRUE(sizes.ok()) << sizes.error().what();
    EXPECT_EQ(*sizes, (std::map<std::string, MediaFolderSize>{{"DCIM", MediaFolderSize{4, 1, 1, 0, false}},
                                                              {"Downloads", MediaFolderSize{50, 1, 0, 1, false}}}));
    // Checks the requests and not just the results: the odd names have to be dropped before a path
    // is built from them and sent to the device.
    for (const auto& request : device.files.media->requests())
        EXPECT_EQ(request.path.find("/.."), std::string::npos) << request.path;
    // One request comes from the Camera Roll walk and one from the folder sizes. A third would
    // mean that the name with a slash in it had been looked up as well.
    EXPECT_EQ(device.files.media->requestCount(Operation::getFileInfo, "/DCIM/100APPLE/IMG_0001.JPG"), 2u);
}

// A status reply concerns one entry and the walk can go on, but after a lost connection or an
// unreadable reply nothing further on the stream can be relied on. Passing over such an entry
// would present an incomplete result as a complete one.
TEST(DeviceSessionFacts, AStreamFailureEndsAWalkInsteadOfBeingPassedOver)
{
    FilePhone device(mediaTree(), SimulatedFile::folder());
    device.files.media->addFault(AFCFault{AFCFault::Kind::drop, Operation::getFileInfo, "/DCIM/100APPLE/IMG_0002.MOV"});
    auto session = device.phone.connected();
    ReleasedAtEnd sessionReleased{session};
    auto items = await<std::vector<CameraRollItem>>([&](auto done) { session->cameraRollItems(10, done); });
    EXPECT_EQ(items.error(), DeviceError::disconnected());
    // Placed on /Books, which the folder sizes ask about and the Camera Roll walk does not, since
    // that stays below /DCIM. A reply with a wrong header is reported as a protocol failure, not
    // as a disconnection.
    device.files.media->addFault(AFCFault{AFCFault::Kind::wrongMagic, Operation::getFileInfo, "/Books"});
    auto sizes = await<std::map<std::string, MediaFolderSize>>([&](auto done) { session->mediaFolderSizes(10, done); });
    ASSERT_FALSE(sizes.ok());
    EXPECT_EQ(sizes.error().kind(), DeviceError::Kind::protocolFailure);
    EXPECT_TRUE(session->state().isReady());
}

TEST(DeviceSessionFacts, CopyingOneCameraRollFile)
{
    SimulatedFile tree = mediaTree();
    // Contains a zero byte, so a copy that treated the content as text ending there would come out
    // too short. It takes the place of the 10-byte file that mediaTree put at this path.
    const Bytes photo{'h', 'e', 'i', 'c', 0, 1, 2};
    tree.add("DCIM/100APPLE/IMG_0001.HEIC", SimulatedFile::file(photo));
    FilePhone device(tree, SimulatedFile::folder());
    // The session is made by hand here because it needs this wrapper around the phone's transport,
    // which counts the connections opened.
    auto transport = std::make_shared<WatchingTransport>(device.phone.transport);
    auto session = DeviceSession::make(device.phone.usbDevice(), transport, shortTimeouts());
    ReleasedAtEnd sessionReleased{session};
    ASSERT_TRUE(await<ConnectionState>([&](auto done) { session->connect(done); })->isReady());
    DeviceCoreTest::ScratchFolder folder;
    const auto copy = [&](const std::string& path, const std::filesystem::path& to) {
        return await<std::int64_t>([&](auto done) { session->copyCameraRollItem(path, to, done); });
    };

    auto written = copy("/DCIM/100APPLE/IMG_0001.HEIC", folder.path() / "photo.heic");
    ASSERT_TRUE(written.ok()) << written.error().what();
    EXPECT_EQ(*written, static_cast<std::int64_t>(photo.size()));
    std::ifstream file(folder.path() / "photo.heic", std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(file), {}), photo);

    // Paths outside the Camera Roll are refused before anything is opened.
    const std::size_t opened = transport->openedCount();
    // Covers the folder itself, ways out of it through "..", a path elsewhere and one without the
    // leading slash. A plain file name with two dots in a row, such as a..b.jpg, is refused as
    // well.
    for (const char* path : {"/DCIM", "/DCIM/../Books/book.epub", "/DCIM/100APPLE/..", "/DCIM/a..b.jpg", "/Books/book.epub",
                             "DCIM/100APPLE/IMG_0001.HEIC"}) {
        EXPECT_EQ(copy(path, folder.path() / "refused").error(), DeviceError::protocolFailure("not a Camera Roll path"))
            << path;
    }
    // An unchanged count means that these paths were turned down without a connection, and the
    // next line shows that no destination file was created either.
    EXPECT_EQ(transport->openedCount(), opened);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "refused"));

    // This path has a valid form and so gets past the check. It is the device that reports the
    // file as absent, and the session stays ready.
    auto missing = copy("/DCIM/100APPLE/IMG_9999.HEIC", folder.path() / "missing");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind(), DeviceError::Kind::protocolFailure);
    EXPECT_TRUE(session->state().isReady());
}

// Several Camera Roll files over one connection: each failed file (a path outside the Camera Roll, one
// gone, one whose open loses the connection) fails alone with its earlier file kept, the files after a
// lost connection go on over a new one, and a file longer than its listed size is copied whole. The open
// that loses the connection is the first request: over TLS nothing after a failed request can be read,
// so a loss later in the stream could belong to any request still unanswered.
TEST(DeviceSessionFacts, CopyingSeveralCameraRollFiles)
{
    FilePhone device(mediaTree(), SimulatedFile::folder());
    device.files.media->addFault(AFCFault{AFCFault::Kind::drop, Operation::fileOpen, "/DCIM/100APPLE/IMG_0002.MOV"});
    auto session = device.phone.connected();
    ReleasedAtEnd sessionReleased{session};
    DeviceCoreTest::ScratchFolder folder;
    // The listed size is what the caller tells the session, and written is the expected result,
    // empty for a file that fails. The two differ on purpose for IMG_0003.MP4: listed as 0, it is
    // still copied with all of its 30 bytes.
    struct Item {
        const char* path;
        std::int64_t listed;
        std::optional<std::int64_t> written;
    };
    const Item items[] = {
        {"/Books/book.epub", 7, std::nullopt},           {"/DCIM/100APPLE/IMG_0002.MOV", 30, std::nullopt},
        {"/DCIM/100APPLE/IMG_0001.MOV", 20, 20},         {"/DCIM/100APPLE/IMG_9999.MOV", 5, std::nullopt},
        {"/DCIM/101APPLE/IMG_0050.JPG", 99, 99},         {"/DCIM/100APPLE/IMG_0003.MP4", 0, 30},
    };
    std::vector<DeviceSession::CameraRollCopy> copies;
    std::vector<std::optional<std::int64_t>> expected;
    for (std::size_t i = 0; i < std::size(items); ++i) {
        const auto destination = folder.path() / ("copy" + std::to_string(i));
        // Each destination starts with known content, so a kept file can be told from a replaced
        // one. The temporary stream closes at the end of the statement, which puts the text on
        // disk before the copying starts.
        std::ofstream(destination, std::ios::binary) << "older";
        copies.push_back({items[i].path, items[i].listed, destination});
        expected.push_back(items[i].written);
    }
    auto written = await<std::vector<std::optional<std::int64_t>>>(
        [&](auto done) { session->copyCameraRollItems(copies, done); });
    // The operation as a whole succeeds although three of the six files fail. Those failures show
    // only as empty entries, at the same positions as the files in the request.
    ASSERT_TRUE(written.ok()) << written.error().what();
    EXPECT_EQ(*written, expected);
    for (std::size_t i = 0; i < std::size(items); ++i) {
        std::ifstream file(copies[i].destination, std::ios::binary);
        const Bytes contents(std::istreambuf_iterator<char>(file), {});
        if (items[i].written)
            EXPECT_EQ(contents, Bytes(static_cast<std::size_t>(*items[i].written), 0x5A)) << items[i].path;
        else
            EXPECT_EQ(contents, (Bytes{'o', 'l', 'd', 'e', 'r'})) << items[i].path;
    }
    // The six destinations existed before the copying, so exactly six entries means that nothing
    // was added beside them.
    EXPECT_EQ(static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder.path()),
                                                     std::filesystem::directory_iterator())),
              std::size(items))
        << "no temporary file is left";
    // The path outside the Camera Roll is turned down by the session, so the device is not asked
    // to open it.
    EXPECT_EQ(device.files.media->requestCount(Operation::fileOpen, "/Books/book.epub"), 0u);
    EXPECT_EQ(device.files.media->requestCount(Operation::fileOpen, "/DCIM/100APPLE/IMG_0002.MOV"), 1u)
        << "the file that lost the connection is not asked for again";
    EXPECT_TRUE(session->state().isReady());
}

// A copy that fails in the middle, over a file an earlier copy left: that file stays as it was, and
// nothing else is left beside it.
TEST(DeviceSessionFacts, AnInterruptedCopyLeavesTheEarlierCopy)
{
    SimulatedFile tree = mediaTree();
    tree.add("DCIM/100APPLE/IMG_0001.HEIC", bytes(4096));
    SimulatedFile reports = SimulatedFile::folder();
    reports.add("Report-1.ips", bytes(4096));
    FilePhone device(tree, reports);
    auto session = device.phone.connected();
    ReleasedAtEnd sessionReleased{session};
    struct Case {
        const char* name;
        std::shared_ptr<DeviceSim::SimulatedFileService> files;
        // The path under which the file service knows the file, used to place the read fault. The
        // crash report copy below takes the name without the leading slash, so the two spellings
        // differ.
        std::string devicePath;
        std::function<Result<std::int64_t>(const std::filesystem::path&)> copy;
    };
    const std::vector<Case> cases{
        {"Camera Roll", device.files.media, "/DCIM/100APPLE/IMG_0001.HEIC",
         [&](const std::filesystem::path& to) {
             return await<std::int64_t>(
                 [&](auto done) { session->copyCameraRollItem("/DCIM/100APPLE/IMG_0001.HEIC", to, done); });
         }},
        {"crash report", device.files.crashReports, "/Report-1.ips",
         [&](const std::filesystem::path& to) {
             return await<std::int64_t>([&](auto done) { session->copyCrashReport("Report-1.ips", to, done); });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so the count of its entries at the end covers this copy
        // alone.
        DeviceCoreTest::ScratchFolder folder;
        const auto destination = folder.path() / "copy";
        {
            // The inner block closes the stream, so the earlier content is completely written
            // before the copy runs.
            std::ofstream older(destination, std::ios::binary);
            older << "the earlier copy";
        }
        // The file has 4096 bytes and reading fails after 1000, so the copy breaks off with part
        // of the content already received. An error on opening would not reach this state.
        c.files->failReadsAfter(c.devicePath, 1000, DeviceCore::AFCProtocol::Status::noResources);
        auto failed = c.copy(destination);
        // The expected text is taken from AFCError itself, so rewording that message does not
        // break this test.
        EXPECT_EQ(failed.error(), DeviceError::protocolFailure(AFCClient::AFCError(4, 15, true).what()));
        std::ifstream file(destination, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "the earlier copy");
        // The one entry is the earlier copy. A partial file left behind would make it two.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
        EXPECT_TRUE(session->state().isReady());
    }
}
