/*
 * Checks that an AppInventory survives being written to a scan file and read back, that damaged
 * files are turned away, and that size totals hold up under odd numbers. `sampleInventory`
 * supplies the data for the inventory tests, which copy it and change single fields. The last two
 * tests cover BuiltInAppSize: first how it is made from a loosely typed browse entry, then its
 * stricter JSON form.
 */
#include "DeviceCore/models/AppInventory.h"
#include "DeviceCore/models/BuiltInAppSize.h"
#include "DeviceCore/models/JSONCoding.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace DeviceCore;
using nlohmann::json;

namespace {

// A file that can't be opened yields an empty string, so the comparison fails and nothing is
// thrown. Binary mode keeps the bytes as they are stored.
std::string readFixture(const std::string& name)
{
    std::ifstream file(std::string(SORRELBY_FIXTURES) + "/models/" + name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// These values are matched against the stored scan file, and the sizes 123456789 and 5000 come
// back in the expected totals, so a change here has to be made there too.
InstalledApp everyFieldApp()
{
    InstalledApp app;
    app.bundleID = "com.example.notes";
    app.displayName = "Notes Plus";
    app.bundleName = "NotesPlus";
    app.shortVersion = "4.2";
    app.buildVersion = "420";
    app.applicationType = "User";
    app.appSize = 123456789;
    app.dataSize = 5000;
    app.documentsSize = 1200;
    app.store = StoreMetadata{987654321, "Productivity", 6007, Date::parseISO8601("2019-09-24T07:00:00Z"), "USA",
                              "Example Ltd", true};
    app.supportsFileSharing = true;
    app.permissionPurposes = std::map<std::string, std::string>{{"NSCameraUsageDescription", "Scan documents"}};
    app.backgroundModeValues = std::vector<std::string>{"fetch"};
    app.isOffloaded = false;
    app.isAppClip = false;
    app.executable = "NotesPlus";
    app.accountKey = "1234567890";
    return app;
}

// The tests address the apps by position: 0 is filled in, 1 has only its identifier, and 2 has an
// empty map, an empty list and a store with nothing but a genre. Apps 1 and 2 make sure that an
// absent collection and an empty one stay different after a round trip.
AppInventory sampleInventory()
{
    AppInventory inventory;
    inventory.device = {"00008110-000A", "Anna's iPhone", "iPhone15,2", "17.5", false, "iPhone", "USB"};
    inventory.scannedAt = *Date::parseISO8601("2024-05-01T12:30:45Z");
    InstalledApp bare;
    bare.bundleID = "com.example.bare";
    InstalledApp emptyLists;
    emptyLists.bundleID = "com.example.lists";
    emptyLists.permissionPurposes = std::map<std::string, std::string>{};
    emptyLists.backgroundModeValues = std::vector<std::string>{};
    emptyLists.store = StoreMetadata{};
    emptyLists.store->genre = "Games";
    inventory.apps = {everyFieldApp(), bare, emptyLists};
    return inventory;
}

} // namespace

TEST(AppInventoryTest, ScanFileMatchesTheStoredForm)
{
    // The comparison is byte for byte, so key order and spacing belong to the form. Only newlines
    // at the end of the fixture are dropped, as toScanFile() writes none.
    auto expected = readFixture("scan-2024-05-01T12-30-45.json");
    while (!expected.empty() && expected.back() == '\n')
        expected.pop_back();
    EXPECT_EQ(sampleInventory().toScanFile(), expected);
}

TEST(AppInventoryTest, ScanFileRoundTrips)
{
    // Each variant is a copy of the sample with a few fields changed: no apps, device fields
    // unset, or flags turned on with a size of -1.
    const auto sample = sampleInventory();
    AppInventory noApps = sample;
    noApps.apps.clear();
    AppInventory bareDevice = sample;
    bareDevice.device.isLocked = std::nullopt;
    bareDevice.device.deviceClass = std::nullopt;
    bareDevice.device.link = "Wi-Fi";
    AppInventory offloaded = sample;
    offloaded.apps[0].isOffloaded = true;
    offloaded.apps[0].isAppClip = true;
    offloaded.apps[0].appSize = -1; // kept as the device reported it
    for (const auto& inventory : {sample, noApps, bareDevice, offloaded}) {
        const auto decoded = AppInventory::fromScanFile(inventory.toScanFile());
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, inventory);
    }
}

TEST(AppInventoryTest, ScanDatesAreWrittenInWholeSeconds)
{
    auto inventory = sampleInventory();
    // The time becomes 12:30:45.75 and is written as 12:30:45. The fraction is cut off; rounding
    // would have given 46.
    inventory.scannedAt = inventory.scannedAt.adding(0.75);
    const auto text = inventory.toScanFile();
    EXPECT_NE(text.find(R"("scannedAt":"2024-05-01T12:30:45Z")"), std::string::npos);
    EXPECT_EQ(AppInventory::fromScanFile(text)->scannedAt, inventory.scannedAt.wholeSeconds());
}

TEST(AppInventoryTest, UndecodableFilesCountAsMissing)
{
    const auto good = json::parse(sampleInventory().toScanFile());
    // Changes a fresh copy each time, so a text made this way has a single fault and `good` stays
    // intact for the next.
    auto mutate = [&](auto change) {
        json copy = good;
        change(copy);
        return copy.dump();
    };
    // One bad field is enough to reject the whole file; the app that holds it is not skipped.
    // Types are taken strictly: 1.5 and "12" are no sizes, and 0 is no false.
    const std::string broken[] = {
        "",
        "not json",
        "[]",
        R"({"device":{},"scannedAt":"2024-05-01T12:30:45Z","apps":[]})",
        mutate([](json& j) { j.erase("apps"); }),
        mutate([](json& j) { j["scannedAt"] = 736250400; }),
        mutate([](json& j) { j["scannedAt"] = "2024-05-01 12:30:45"; }),
        mutate([](json& j) { j["apps"][0]["appSize"] = 1.5; }),
        mutate([](json& j) { j["apps"][0]["appSize"] = "12"; }),
        mutate([](json& j) { j["apps"][0]["isOffloaded"] = 0; }),
        mutate([](json& j) { j["apps"][0]["permissionPurposes"]["NSCameraUsageDescription"] = 1; }),
        mutate([](json& j) { j["apps"][0]["backgroundModeValues"] = "fetch"; }),
        mutate([](json& j) { j["apps"][0]["store"] = "USA"; }),
        mutate([](json& j) { j["apps"][0]["store"]["itemID"] = "987"; }),
        mutate([](json& j) { j["apps"][1] = "com.example.bare"; }),
        mutate([](json& j) { j["device"]["isLocked"] = "no"; }),
    };
    for (const auto& text : broken)
        EXPECT_EQ(AppInventory::fromScanFile(text), std::nullopt) << text;
    // Unknown keys and nulls are tolerated.
    EXPECT_TRUE(AppInventory::fromScanFile(mutate([](json& j) {
        j["version"] = 2;
        j["apps"][0]["shortVersion"] = nullptr;
    })));
}

TEST(AppInventoryTest, TotalsSumTheAppsThatReportSizes)
{
    // App 1 gets only an app size and app 2 only a data size. Each total adds what is there, and
    // an unset size contributes nothing.
    auto inventory = sampleInventory();
    inventory.apps[1].appSize = 10;
    inventory.apps[2].dataSize = 7;
    EXPECT_EQ(inventory.totalAppBytes(), 123456789 + 10);
    EXPECT_EQ(inventory.totalDataBytes(), 5000 + 7);
    inventory.apps.clear();
    EXPECT_EQ(inventory.totalAppBytes(), 0);
}

TEST(AppInventoryTest, TotalsCountNoNegativeSizeAndSaturate)
{
    auto inventory = sampleInventory();
    // App 1 takes the sizes of the row while app 0 keeps adding 123456789 and 5000. A negative
    // size counts as 0 and isn't subtracted, so -5'000'000'000 leaves 123456789. INT64_MAX plus
    // 123456789 would overflow a signed integer, which is undefined, so the total stops at
    // INT64_MAX.
    const struct {
        const char* name;
        std::optional<std::int64_t> appSize;
        std::optional<std::int64_t> dataSize;
        std::int64_t appBytes;
        std::int64_t dataBytes;
    } cases[] = {
        {"an app of -5 GB", -5'000'000'000, 0, 123456789, 5000},
        {"the least sizes", INT64_MIN, INT64_MIN, 123456789, 5000},
        {"the largest sizes", INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        inventory.apps[1].appSize = c.appSize;
        inventory.apps[1].dataSize = c.dataSize;
        EXPECT_EQ(inventory.totalAppBytes(), c.appBytes);
        EXPECT_EQ(inventory.totalDataBytes(), c.dataBytes);
    }
}

TEST(BuiltInAppSizeTest, BrowseEntries)
{
    // `size` is empty for entries that give no result: those without a usable identifier and those
    // without any numeric size.
    struct Case {
        const char* what;
        PlistDictionary entry;
        std::optional<BuiltInAppSize> size;
    };
    // The name is the display name, then the bundle name, then the identifier; an empty or
    // non-string name is passed over. One numeric size is enough and the other counts as 0. A
    // fraction is cut, 9.9 to 9. 18446744073709551615 is 2^64 - 1, beyond a signed 64-bit size, so
    // it counts as 0, yet the entry is kept.
    const Case cases[] = {
        {"display name",
         {{"CFBundleIdentifier", "com.apple.mobilesafari"}, {"CFBundleDisplayName", "Safari"},
          {"CFBundleName", "MobileSafari"}, {"StaticDiskUsage", 1000}, {"DynamicDiskUsage", 200}},
         BuiltInAppSize{"com.apple.mobilesafari", "Safari", 1000, 200}},
        {"empty display name falls back to the bundle name",
         {{"CFBundleIdentifier", "com.apple.a"}, {"CFBundleDisplayName", ""}, {"CFBundleName", "A"},
          {"StaticDiskUsage", 5}},
         BuiltInAppSize{"com.apple.a", "A", 5, 0}},
        {"no names: the identifier",
         {{"CFBundleIdentifier", "com.apple.b"}, {"CFBundleName", 3}, {"DynamicDiskUsage", 9.9}},
         BuiltInAppSize{"com.apple.b", "com.apple.b", 0, 9}},
        {"no size", {{"CFBundleIdentifier", "com.apple.c"}, {"CFBundleName", "C"}}, std::nullopt},
        {"sizes that are not numbers",
         {{"CFBundleIdentifier", "com.apple.c"}, {"StaticDiskUsage", "5"}, {"DynamicDiskUsage", true}},
         std::nullopt},
        {"no identifier", {{"CFBundleIdentifier", 7}, {"StaticDiskUsage", 5}}, std::nullopt},
        {"empty identifier", {{"CFBundleIdentifier", ""}, {"StaticDiskUsage", 5}}, std::nullopt},
        {"a number too large for a size counts 0",
         {{"CFBundleIdentifier", "com.apple.d"}, {"StaticDiskUsage", 18446744073709551615ull}},
         BuiltInAppSize{"com.apple.d", "com.apple.d", 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuiltInAppSize::fromBrowseEntry(c.entry), c.size) << c.what;
}

TEST(BuiltInAppSizeTest, JSONUnderTheFieldNames)
{
    const BuiltInAppSize size{"com.apple.mobilesafari", "Safari", 1000, 200};
    // nlohmann::json keeps object keys sorted, which is why appSize comes first here whatever the
    // order of the fields.
    EXPECT_EQ(json(size).dump(), R"({"appSize":1000,"bundleID":"com.apple.mobilesafari","dataSize":200,"name":"Safari"})");
    EXPECT_EQ(json(size).get<BuiltInAppSize>(), size);
    // Unlike a browse entry, where 9.9 became 9 and a missing size 0, the JSON form throws for a
    // fractional size and for a missing one.
    EXPECT_THROW(json::parse(R"({"appSize":1.5,"bundleID":"a","dataSize":2,"name":"n"})").get<BuiltInAppSize>(),
                 JSONDecodingError);
    EXPECT_THROW(json::parse(R"({"bundleID":"a","dataSize":2,"name":"n"})").get<BuiltInAppSize>(), JSONDecodingError);
}
