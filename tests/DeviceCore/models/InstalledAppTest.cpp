#include "DeviceCore/models/InstalledApp.h"
#include "DeviceCore/plist/PlistCodec.h"

#include <gtest/gtest.h>

#include <limits>

using namespace DeviceCore;

namespace {

PlistDictionary fullEntry()
{
    return PlistDictionary{
        {"CFBundleIdentifier", "com.example.notes"},
        {"CFBundleDisplayName", "Notes Plus"},
        {"CFBundleName", "NotesPlus"},
        {"CFBundleShortVersionString", "4.2"},
        {"CFBundleVersion", "420"},
        {"ApplicationType", "User"},
        {"StaticDiskUsage", 123456789},
        {"DynamicDiskUsage", 5000},
        {"UIFileSharingEnabled", true},
        {"UIBackgroundModes", PlistArray{"fetch", "unknown-mode", 7, "audio"}},
        {"IsDemotedApp", false},
        {"IsAppClip", false},
        {"CFBundleExecutable", "NotesPlus"},
        {"ApplicationDSID", 1234567890},
        {"iTunesMetadata", PlistDictionary{{"itemId", 987654321}, {"genre", "Productivity"}, {"genreId", 6007},
                                           {"releaseDate", "2019-09-24T07:00:00Z"},
                                           {"storefrontCountryCode", "USA"}, {"artistName", "Example Ltd"},
                                           {"hasOrEverHasHadIAP", true}}},
        {"NSCameraUsageDescription", "Scan documents"},
        {"NSLocationWhenInUseUsageDescription", "Tag notes with places"},
        {"NSNotAPermissionKey", "ignored"},
    };
}

} // namespace

TEST(InstalledAppTest, BrowseEntryFillsEveryField)
{
    const auto app = InstalledApp::fromBrowseEntry(fullEntry());
    ASSERT_TRUE(app);
    InstalledApp expected;
    expected.bundleID = "com.example.notes";
    expected.displayName = "Notes Plus";
    expected.bundleName = "NotesPlus";
    expected.shortVersion = "4.2";
    expected.buildVersion = "420";
    expected.applicationType = "User";
    expected.appSize = 123456789;
    expected.dataSize = 5000;
    expected.store = StoreMetadata{987654321, "Productivity", 6007, Date::parseISO8601("2019-09-24T07:00:00Z"),
                                   "USA", "Example Ltd", true};
    expected.supportsFileSharing = true;
    expected.permissionPurposes = std::map<std::string, std::string>{
        {"NSCameraUsageDescription", "Scan documents"},
        {"NSLocationWhenInUseUsageDescription", "Tag notes with places"}};
    expected.backgroundModeValues = std::vector<std::string>{"fetch", "unknown-mode", "audio"};
    expected.isOffloaded = false;
    expected.isAppClip = false;
    expected.executable = "NotesPlus";
    expected.accountKey = "1234567890";
    EXPECT_EQ(*app, expected);
    EXPECT_EQ(app->backgroundModes(), (std::vector{BackgroundMode::fetch, BackgroundMode::audio}));
    EXPECT_EQ(app->permissions(),
              (std::vector<InstalledApp::Permission>{{AppPermission::locationWhenInUse, "Tag notes with places"},
                                                     {AppPermission::camera, "Scan documents"}}));
}

TEST(InstalledAppTest, BrowseEntryWithoutAUsableIdentifierGivesNoApp)
{
    const Plist identifiers[] = {Plist(""), Plist(42), Plist(true), Plist(PlistArray{"com.example"})};
    for (const auto& identifier : identifiers) {
        PlistDictionary entry = fullEntry();
        entry.set("CFBundleIdentifier", identifier);
        EXPECT_EQ(InstalledApp::fromBrowseEntry(entry), std::nullopt);
    }
    EXPECT_EQ(InstalledApp::fromBrowseEntry(PlistDictionary{}), std::nullopt);
}

TEST(InstalledAppTest, WrongTypedValuesAreAbsentButListsArePresent)
{
    const PlistDictionary entry{
        {"CFBundleIdentifier", "com.example.odd"},
        {"CFBundleDisplayName", 5},
        {"CFBundleName", PlistDictionary{}},
        {"ApplicationType", false},
        {"StaticDiskUsage", "12"},
        {"DynamicDiskUsage", true},
        {"UIFileSharingEnabled", 1},
        {"UIBackgroundModes", "fetch"},
        {"IsDemotedApp", "YES"},
        {"iTunesMetadata", "not metadata"},
        {"ApplicationDSID", 1.5},
        {"NSCameraUsageDescription", 3},
    };
    const auto app = InstalledApp::fromBrowseEntry(entry);
    ASSERT_TRUE(app);
    InstalledApp expected;
    expected.bundleID = "com.example.odd";
    expected.permissionPurposes = std::map<std::string, std::string>{};
    expected.backgroundModeValues = std::vector<std::string>{};
    EXPECT_EQ(*app, expected);
    EXPECT_EQ(app->name(), "com.example.odd");
    EXPECT_TRUE(app->permissions().empty());
}

TEST(InstalledAppTest, SizesConvertWithoutOverflow)
{
    struct Case {
        Plist value;
        std::optional<std::int64_t> size;
    };
    const Case cases[] = {
        {Plist(0), 0},
        {Plist(std::numeric_limits<std::int64_t>::max()), std::numeric_limits<std::int64_t>::max()},
        {Plist(18446744073709551615ull), std::nullopt},   // above the signed range
        {Plist(1234.99), 1234},                           // a real truncates
        {Plist(-0.5), 0},
        {Plist(1e300), std::nullopt},
        {Plist(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
        {Plist(std::numeric_limits<double>::infinity()), std::nullopt},
        {Plist(true), std::nullopt},                      // a Boolean is not a number
        {Plist(Date{0}), std::nullopt},
    };
    for (const auto& c : cases) {
        PlistDictionary entry{{"CFBundleIdentifier", "com.example.a"}, {"StaticDiskUsage", c.value},
                              {"DynamicDiskUsage", c.value}};
        const auto app = InstalledApp::fromBrowseEntry(entry);
        ASSERT_TRUE(app);
        EXPECT_EQ(app->appSize, c.size);
        EXPECT_EQ(app->dataSize, c.size);
    }
}

TEST(InstalledAppTest, InvalidUTF8IsReplaced)
{
    const PlistDictionary entry{{"CFBundleIdentifier", "com.example.\xff"}, {"CFBundleDisplayName", "Caf\xc3"},
                                {"NSCameraUsageDescription", "bad \xed\xa0\x80 text"}};
    const auto app = InstalledApp::fromBrowseEntry(entry);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundleID, "com.example.\xef\xbf\xbd");
    ASSERT_TRUE(app->displayName);
    EXPECT_EQ(app->displayName->substr(0, 3), "Caf");
    EXPECT_NE(app->displayName->find("\xef\xbf\xbd"), std::string::npos);
    EXPECT_EQ(app->permissions().at(0).reason.find('\xed'), std::string::npos);
}

TEST(InstalledAppTest, NameAndTotalSize)
{
    InstalledApp app;
    app.bundleID = "com.example.a";
    EXPECT_EQ(app.name(), "com.example.a");
    app.bundleName = "Bundle";
    EXPECT_EQ(app.name(), "Bundle");
    app.displayName = "";
    EXPECT_EQ(app.name(), ""); // a present display name wins even when empty

    struct Case {
        std::optional<std::int64_t> appSize, dataSize, total;
    };
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {10, std::nullopt, 10},
        {std::nullopt, 7, 7},
        {10, 7, 17},
        {0, 0, 0},
        {max, 5, max}, // saturates rather than overflowing
    };
    for (const auto& c : cases) {
        app.appSize = c.appSize;
        app.dataSize = c.dataSize;
        EXPECT_EQ(app.totalSize(), c.total);
    }
}

TEST(InstalledAppTest, PermissionsTakeTheFirstKeyOfEachCaseInCaseOrder)
{
    InstalledApp app;
    app.bundleID = "com.example.a";
    EXPECT_TRUE(app.permissions().empty()); // absent map
    app.permissionPurposes = std::map<std::string, std::string>{
        {"NSNearbyInteractionAllowOnceUsageDescription", "once"},
        {"NSCalendarsWriteOnlyAccessUsageDescription", "write"},
        {"NSCalendarsUsageDescription", "calendar"},
        {"NSLocationAlwaysUsageDescription", "always"},
        {"NSMicrophoneUsageDescription", ""},
        {"SomethingElse", "x"},
    };
    EXPECT_EQ(app.permissions(), (std::vector<InstalledApp::Permission>{
                                     {AppPermission::locationAlways, "always"},
                                     {AppPermission::microphone, ""},
                                     {AppPermission::calendars, "calendar"},
                                     {AppPermission::nearby, "once"},
                                 }));
}

TEST(InstalledAppTest, StoreMetadataAsDictionaryOrMissing)
{
    EXPECT_EQ(StoreMetadata::fromITunesMetadata(Plist(PlistDictionary{})), std::nullopt);
    EXPECT_EQ(StoreMetadata::fromITunesMetadata(Plist(PlistDictionary{{"genre", 5}})), std::nullopt);
    EXPECT_EQ(StoreMetadata::fromITunesMetadata(Plist(Bytes{1, 2, 3})), std::nullopt);
    EXPECT_EQ(StoreMetadata::fromITunesMetadata(Plist(42)), std::nullopt);
    const auto store = StoreMetadata::fromITunesMetadata(
        Plist(PlistDictionary{{"releaseDate", Date{100}}, {"hasOrEverHasHadIAP", false}, {"itemId", "123"}}));
    ASSERT_TRUE(store);
    EXPECT_EQ(store->releaseDate, Date{100});
    EXPECT_EQ(store->hasInAppPurchases, false);
    EXPECT_EQ(store->itemID, std::nullopt);
    // Data holding a property list, binary or XML.
    const Plist metadata(PlistDictionary{{"genre", "Games"}, {"itemId", 5}});
    const StoreMetadata games{5, "Games", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(StoreMetadata::fromITunesMetadata(Plist(PlistBinary::encode(metadata))), games);
    const std::string xml = PlistXML::encode(metadata);
    EXPECT_EQ(StoreMetadata::fromITunesMetadata(Plist(Bytes(xml.begin(), xml.end()))), games);
    const auto badDate =
        StoreMetadata::fromITunesMetadata(Plist(PlistDictionary{{"releaseDate", "24 Sep 2019"}, {"genre", "Games"}}));
    ASSERT_TRUE(badDate);
    EXPECT_EQ(badDate->releaseDate, std::nullopt);
}

TEST(InstalledAppTest, TakingAnEntryGivesTheSameAppAsReadingIt)
{
    // The overload that moves texts out of the entry must read every field as the copying one does,
    // also where a text needs repair or a value has the wrong type.
    PlistDictionary noIdentifier = fullEntry();
    noIdentifier.erase("CFBundleIdentifier");
    PlistDictionary numberAccount = fullEntry();
    numberAccount.set("ApplicationDSID", "account-text");
    const PlistDictionary entries[] = {
        fullEntry(),
        noIdentifier,
        numberAccount,
        PlistDictionary{{"CFBundleIdentifier", "com.example.\xff"}, {"CFBundleDisplayName", "Caf\xc3"},
                        {"UIBackgroundModes", PlistArray{"fetch", "\xc3", 1, "a long background mode name here"}},
                        {"NSCameraUsageDescription", "bad \xed\xa0\x80 text"},
                        {"NSMicrophoneUsageDescription", "a purpose long enough to live on the heap"}},
        PlistDictionary{{"CFBundleIdentifier", "com.example.odd"}, {"CFBundleDisplayName", 5},
                        {"UIBackgroundModes", "fetch"}, {"ApplicationDSID", 1.5}, {"NSCameraUsageDescription", 3}},
    };
    for (const auto& entry : entries) {
        PlistDictionary taken = entry;
        EXPECT_EQ(InstalledApp::fromBrowseEntry(std::move(taken)), InstalledApp::fromBrowseEntry(entry));
    }
}
