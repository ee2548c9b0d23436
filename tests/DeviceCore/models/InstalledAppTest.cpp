/*
 * Checks how one Browse dictionary becomes an InstalledApp and what the app then derives from its
 * fields. Entries are built in memory and passed to fromBrowseEntry, and the result is compared
 * either whole, with an app filled in by hand, or field by field. Store metadata is also tested
 * through its own entry point, and two tests run the copying and the moving overload on equal
 * entries and ask for equal results. The tests share nothing but the function that builds a
 * complete entry, so they can run in any order.
 */
#include "DeviceCore/models/InstalledApp.h"
#include "DeviceCore/models/AppPermission.h"
#include "DeviceCore/plist/PlistCodec.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace DeviceCore;

namespace {

// Builds a new dictionary on each call, so a test may erase or replace keys without touching
// another test's input. Some values are there to be dropped or converted: the number 7 and the
// unrecognised mode inside UIBackgroundModes, the NS key that is no permission, and the numeric
// ApplicationDSID that must come out as text.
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
    // Comparing with a default app whose fields are set by hand is strict both ways: a key the
    // parser skips and a field it should have left absent both show up as a difference.
    InstalledApp expected;
    expected.bundleID = "com.example.notes";
    expected.displayName = "Notes Plus";
    expected.bundleName = "NotesPlus";
    expected.shortVersion = "4.2";
    expected.buildVersion = "420";
    expected.applicationType = "User";
    expected.appSize = 123456789;
    expected.dataSize = 5000;
    // The expected date is itself made by parseISO8601, so the comparison shows that a text date
    // is read as that function reads it; the instant is not checked independently.
    expected.store = StoreMetadata{987654321, "Productivity", 6007, Date::parseISO8601("2019-09-24T07:00:00Z"),
                                   "USA", "Example Ltd", true};
    expected.supportsFileSharing = true;
    expected.permissionPurposes = std::map<std::string, std::string>{
        {"NSCameraUsageDescription", "Scan documents"},
        {"NSLocationWhenInUseUsageDescription", "Tag notes with places"}};
    // The raw list keeps text it does not recognise and loses only the number 7, so four array
    // elements give three values. The typed list checked below drops the unknown mode too and ends
    // with two.
    expected.backgroundModeValues = std::vector<std::string>{"fetch", "unknown-mode", "audio"};
    expected.isOffloaded = false;
    expected.isAppClip = false;
    expected.executable = "NotesPlus";
    // An account number is kept as its decimal text, which lets numeric and text identifiers share
    // one field.
    expected.accountKey = "1234567890";
    EXPECT_EQ(*app, expected);
    EXPECT_EQ(app->backgroundModes(), (std::vector{BackgroundMode::fetch, BackgroundMode::audio}));
    // The result follows the order of the AppPermission cases, not of the map: the camera key
    // sorts before the location key, yet location comes first here.
    EXPECT_EQ(app->permissions(),
              (std::vector<InstalledApp::Permission>{{AppPermission::locationWhenInUse, "Tag notes with places"},
                                                     {AppPermission::camera, "Scan documents"}}));
}

TEST(InstalledAppTest, BrowseEntryWithoutAUsableIdentifierGivesNoApp)
{
    // The empty text has the right type but is refused as well, because an app is told apart by
    // its identifier. An array is not searched for a usable text inside it.
    const Plist identifiers[] = {Plist(""), Plist(42), Plist(true), Plist(PlistArray{"com.example"})};
    for (const auto& identifier : identifiers) {
        PlistDictionary entry = fullEntry();
        // Replaces the good identifier and leaves the rest of the entry intact, so nothing but the
        // identifier can be the cause of a missing app.
        entry.set("CFBundleIdentifier", identifier);
        EXPECT_EQ(InstalledApp::fromBrowseEntry(entry), std::nullopt);
    }
    EXPECT_EQ(InstalledApp::fromBrowseEntry(PlistDictionary{}), std::nullopt);
}

TEST(InstalledAppTest, WrongTypedValuesAreAbsentButListsArePresent)
{
    // A value is not coerced to the type its key calls for: "12" is no size, the integer 1 is no
    // Boolean, and true is no number. The fraction 1.5 cannot serve as an account either, although
    // a whole number can.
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
    // The purposes map and the mode list are present but empty after parsing, whereas in a default
    // app they are absent. Without these two assignments the comparison would fail, since an empty
    // optional differs from one holding an empty container.
    expected.permissionPurposes = std::map<std::string, std::string>{};
    expected.backgroundModeValues = std::vector<std::string>{};
    EXPECT_EQ(*app, expected);
    // The display name and the bundle name both had the wrong type and are absent, so the name
    // falls back to the identifier.
    EXPECT_EQ(app->name(), "com.example.odd");
    EXPECT_TRUE(app->permissions().empty());
}

TEST(InstalledAppTest, SizesConvertWithoutOverflow)
{
    // Pairs a plist value with the size it must yield; nullopt means that the value cannot be
    // expressed as a signed 64-bit size and the field stays absent.
    struct Case {
        Plist value;
        std::optional<std::int64_t> size;
    };
    // The limits matter because converting a double outside the target range, or NaN, to an
    // integer is undefined in C++, so the range has to be checked before the cast. Truncation goes
    // towards zero, which is why -0.5 gives 0 and not -1.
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
        // Both size keys get the same value, so the app size and the data size are held to the
        // same conversion rules.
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
    // Three kinds of damage: a byte that can never occur in UTF-8, a lead byte with nothing after
    // it, and the three-byte form of a surrogate, which UTF-8 forbids. The bytes ef bf bd expected
    // below are U+FFFD, the replacement character.
    const PlistDictionary entry{{"CFBundleIdentifier", "com.example.\xff"}, {"CFBundleDisplayName", "Caf\xc3"},
                                {"NSCameraUsageDescription", "bad \xed\xa0\x80 text"}};
    const auto app = InstalledApp::fromBrowseEntry(entry);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundleID, "com.example.\xef\xbf\xbd");
    ASSERT_TRUE(app->displayName);
    // Checks the intact start and the presence of a replacement, but not the full length, so the
    // number of replacement characters per damaged sequence is left open here.
    EXPECT_EQ(app->displayName->substr(0, 3), "Caf");
    EXPECT_NE(app->displayName->find("\xef\xbf\xbd"), std::string::npos);
    EXPECT_EQ(app->permissions().at(0).reason.find('\xed'), std::string::npos);
}

TEST(InstalledAppTest, NameAndTotalSize)
{
    // One app is filled step by step, from the weakest source of a name to the strongest:
    // identifier, then bundle name, then display name. The order of the assignments matters,
    // because each check relies on the stronger sources still being absent.
    InstalledApp app;
    app.bundleID = "com.example.a";
    EXPECT_EQ(app.name(), "com.example.a");
    app.bundleName = "Bundle";
    EXPECT_EQ(app.name(), "Bundle");
    app.displayName = "";
    EXPECT_EQ(app.name(), ""); // a present display name wins even when empty

    // An absent part counts as zero only when the other part is known, so 10 and nothing give 10.
    // If both are absent the total is absent too, which differs from the known total 0 of two
    // zeros.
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
    // Two calendar keys lead to the same permission and must give a single result, with the text
    // "calendar". The microphone's empty purpose still counts as a request, while the key that
    // belongs to no permission is ignored. Calendars sort first in the map but third in the
    // result, so the order again comes from the cases.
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
    // A dictionary in which no field can be read gives no metadata at all, not an object with
    // every field empty. Bytes that do not decode as a property list, and a plain number, end the
    // same way.
    EXPECT_EQ(StoreMetadata::fromITunesMetadata(Plist(PlistDictionary{})), std::nullopt);
    EXPECT_EQ(StoreMetadata::fromITunesMetadata(Plist(PlistDictionary{{"genre", 5}})), std::nullopt);
    EXPECT_EQ(StoreMetadata::fromITunesMetadata(Plist(Bytes{1, 2, 3})), std::nullopt);
    EXPECT_EQ(StoreMetadata::fromITunesMetadata(Plist(42)), std::nullopt);
    const auto store = StoreMetadata::fromITunesMetadata(
        Plist(PlistDictionary{{"releaseDate", Date{100}}, {"hasOrEverHasHadIAP", false}, {"itemId", "123"}}));
    ASSERT_TRUE(store);
    EXPECT_EQ(store->releaseDate, Date{100});
    // Comparing the optional with false passes only if a value is present, so this tells a
    // recorded false from a missing key. The text "123" in the same dictionary is not converted to
    // an item number.
    EXPECT_EQ(store->hasInAppPurchases, false);
    EXPECT_EQ(store->itemID, std::nullopt);
    // Data holding a property list, binary or XML.
    const Plist metadata(PlistDictionary{{"genre", "Games"}, {"itemId", 5}});
    // The initialisers go by position: item number, genre, then the five fields the metadata
    // lacks. Both encodings below must give exactly this object.
    const StoreMetadata games{5, "Games", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(StoreMetadata::fromITunesMetadata(Plist(PlistBinary::encode(metadata))), games);
    const std::string xml = PlistXML::encode(metadata);
    EXPECT_EQ(StoreMetadata::fromITunesMetadata(Plist(Bytes(xml.begin(), xml.end()))), games);
    // An unreadable date costs only its own field. The genre is still there, so the metadata as a
    // whole exists.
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
    // Here both overloads have to agree on returning no app, the one outcome the other entries do
    // not reach.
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
        // The moving overload may leave its argument emptied, so it gets a copy. Using two
        // separate objects also matters because the order in which the two arguments of the
        // comparison are evaluated is not fixed.
        PlistDictionary taken = entry;
        EXPECT_EQ(InstalledApp::fromBrowseEntry(std::move(taken)), InstalledApp::fromBrowseEntry(entry));
    }
}

TEST(InstalledAppTest, BrowseEntryKnowsEveryKeyItReadsAndNoOther)
{
    // Each key a Browse entry is read for is found, and a key that differs from it in any one byte, is cut
    // short, runs on, or is empty is ignored.
    const auto variants = [](const std::string& key) {
        // The key must not be empty, since its size less one is used as a length. Texts with a
        // zero byte at either end catch a comparison that stops at a terminator, and the 300 extra
        // characters catch a length squeezed into one byte.
        std::vector<std::string> near{key.substr(0, key.size() - 1), key + "x", key + std::string(1, '\0'),
                                      std::string(1, '\0') + key, key + std::string(300, 'x'), ""};
        for (std::size_t at = 0; at < key.size(); ++at) {
            std::string changed = key;
            // Flipping this bit changes the case of a letter, so C (0x43) becomes c (0x63). One
            // variant is made per byte; with the six above, the twelve characters of CFBundleName
            // yield 18 variants.
            changed[at] ^= 0x20;
            near.push_back(changed);
        }
        return near;
    };
    // Supplies a valid identifier next to the key under test, so an app comes back even when that
    // key is ignored and its field can be inspected.
    const auto entryWith = [](const std::string& key, Plist value) {
        PlistDictionary entry{{"CFBundleIdentifier", "com.example.keys"}};
        entry.set(key, std::move(value));
        return entry;
    };
    for (const auto& key : AppPermissions::allKeys()) {
        const auto app = InstalledApp::fromBrowseEntry(entryWith(key, Plist("purpose")));
        ASSERT_TRUE(app) << key;
        EXPECT_EQ(app->permissionPurposes, (std::map<std::string, std::string>{{key, "purpose"}})) << key;
        for (const auto& other : variants(key)) {
            const auto near = InstalledApp::fromBrowseEntry(entryWith(other, Plist("purpose")));
            ASSERT_TRUE(near) << other;
            EXPECT_EQ(near->permissionPurposes, (std::map<std::string, std::string>{})) << other;
        }
    }
    // Pairs each text key with a pointer to the member it should fill, so that one loop can check
    // them all. The account key is in the list because it accepts text as well as whole numbers.
    const std::pair<std::string, std::optional<std::string> InstalledApp::*> texts[] = {
        {"CFBundleDisplayName", &InstalledApp::displayName},
        {"CFBundleName", &InstalledApp::bundleName},
        {"CFBundleShortVersionString", &InstalledApp::shortVersion},
        {"CFBundleVersion", &InstalledApp::buildVersion},
        {"ApplicationType", &InstalledApp::applicationType},
        {"CFBundleExecutable", &InstalledApp::executable},
        {"ApplicationDSID", &InstalledApp::accountKey},
    };
    for (const auto& [key, field] : texts) {
        EXPECT_EQ((*InstalledApp::fromBrowseEntry(entryWith(key, Plist("text")))).*field, "text") << key;
        for (const auto& other : variants(key))
            EXPECT_EQ((*InstalledApp::fromBrowseEntry(entryWith(other, Plist("text")))).*field, std::nullopt) << other;
    }
    // The identifier cannot go through the helper above, whose own identifier would hide the
    // effect. Here the near-miss is the entry's only key, so ignoring it must leave no app.
    for (const auto& other : variants("CFBundleIdentifier")) {
        PlistDictionary entry{{other, "com.example.keys"}};
        EXPECT_EQ(InstalledApp::fromBrowseEntry(entry), std::nullopt) << other;
    }
}

TEST(InstalledAppTest, TakingAnEntryWithRepeatedKeysOrHugeTextsGivesTheSameApp)
{
    // An entry built by hand may hold a key twice; the last of a field and the first of a purpose count, and
    // taking the texts must not change which.
    const std::string huge(1 << 20, 'h');
    // Appending without a check is what lets a key occur twice; set would replace the earlier
    // value. The repeats are interleaved, and the later display name ends in a lone lead byte, so
    // one of the huge texts also needs repair.
    PlistDictionary repeated;
    repeated.appendUnchecked("CFBundleIdentifier", Plist("com.example.first"));
    repeated.appendUnchecked("CFBundleDisplayName", Plist(huge));
    repeated.appendUnchecked("NSCameraUsageDescription", Plist("first purpose that lives on the heap"));
    repeated.appendUnchecked("CFBundleIdentifier", Plist("com.example.second"));
    repeated.appendUnchecked("NSCameraUsageDescription", Plist("second purpose that lives on the heap"));
    repeated.appendUnchecked("CFBundleDisplayName", Plist(huge + "\xC3"));
    repeated.appendUnchecked("UIBackgroundModes", Plist(PlistArray{huge, "fetch"}));
    repeated.appendUnchecked("UIBackgroundModes", Plist(PlistArray{"audio", huge}));
    // A good identifier followed by an empty one. The overload that moves must not settle on the
    // first and keep an app where the copying one gives none, or the reverse.
    PlistDictionary emptyIdentifier;
    emptyIdentifier.appendUnchecked("CFBundleIdentifier", Plist("com.example.first"));
    emptyIdentifier.appendUnchecked("CFBundleIdentifier", Plist(""));
    const PlistDictionary entries[] = {repeated, emptyIdentifier};
    for (const auto& entry : entries) {
        PlistDictionary taken = entry;
        EXPECT_EQ(InstalledApp::fromBrowseEntry(std::move(taken)), InstalledApp::fromBrowseEntry(entry));
    }
    const auto app = InstalledApp::fromBrowseEntry(repeated);
    ASSERT_TRUE(app);
    // Agreement of the overloads would also hold if both chose wrongly, so the choice itself is
    // pinned here: the second identifier, the first camera purpose, and the second mode list in
    // full, not merged with the first.
    EXPECT_EQ(app->bundleID, "com.example.second");
    EXPECT_EQ(app->permissionPurposes->at("NSCameraUsageDescription"), "first purpose that lives on the heap");
    EXPECT_EQ(app->backgroundModeValues, (std::vector<std::string>{"audio", huge}));
}
