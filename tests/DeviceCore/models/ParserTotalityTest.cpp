/*
 * Feeds random input to the device parsers and demands only that they do not throw, whatever the
 * types, nesting or values. One test builds dictionaries from keys the parsers know, filled with
 * values of arbitrary type, and hands them to the dictionary readers; the other strings JSON
 * fragments together for the two report parsers. Both use fixed seeds, and the first prints its
 * round number on failure.
 */
#include "DeviceCore/models/AppUsageReport.h"
#include "DeviceCore/models/BatteryHealth.h"
#include "DeviceCore/models/BuiltInAppSize.h"
#include "DeviceCore/models/DeviceOverview.h"
#include "DeviceCore/models/InstalledApp.h"
#include "DeviceCore/models/ManagementInfo.h"
#include "DeviceCore/models/SetupInfo.h"
#include "DeviceCore/models/StabilityReport.h"
#include "DeviceCore/models/StorageCategories.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace DeviceCore;

namespace {

// Keys the parsers look for, so that random dictionaries reach their code paths.
const std::vector<std::string> interestingKeys = {
    "CFBundleIdentifier", "CFBundleDisplayName", "CFBundleName", "StaticDiskUsage", "DynamicDiskUsage",
    "iTunesMetadata", "UIBackgroundModes", "ApplicationDSID", "NSCameraUsageDescription", "ApplicationType",
    "itemId", "releaseDate", "hasOrEverHasHadIAP", "DeviceName", "ProductType", "UniqueChipID",
    "PasswordProtected", "CarrierBundleInfoArray", "MCC", "IsEmbedded", "TotalDiskCapacity",
    "BatteryCurrentCapacity", "LastCloudBackupDate", "ScreenScaleFactor", "PhotoUsage", "ProhibitAppDelete",
    "OrderedIdentifiers", "ProfileMetadata", "PayloadDisplayName", "CloudConfiguration", "IsSupervised",
    "RestoreState", "SetupState", "SetupFinishedDate", "InstantAmperage", "Temperature", "PowerTelemetryData",
    "BatteryPower", "AdapterDetails", "Watts", "ChargerData", "AvgTimeToEmpty", "com.example.a"};

// Draws plist values from a generator it owns, so each value depends on all the draws before it.
// Adding or removing a draw changes the input of the rounds that follow.
class RandomPlist {
public:
    explicit RandomPlist(unsigned seed) : m_random(seed) {}

    Plist value(int depth)
    {
        // At depth 0 only the nine plain kinds can be drawn, which ends the recursion. Above that,
        // 9 gives an array while 10 and 11 both fall to the default, making dictionaries twice as
        // likely as arrays.
        switch (pick(depth > 0 ? 12 : 9)) {
        case 0: return Plist(randomString());
        // Shifts the generator's 32-bit output to the range from -2147483648 to 2147483647, so
        // negative numbers are as common as positive ones.
        case 1: return Plist(static_cast<long long>(m_random()) - (1ll << 31));
        // One of the three largest unsigned values, none of which fits a signed 64-bit integer.
        case 2: return Plist(std::numeric_limits<unsigned long long>::max() - pick(3));
        case 3: return Plist(std::numeric_limits<long long>::min());
        case 4: {
            const double reals[] = {0.5, -1e300, 1e300, std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::infinity(), -0.0, 65535.0};
            // The bound has to equal the number of reals listed above.
            return Plist(reals[pick(7)]);
        }
        case 5: return Plist(pick(2) == 0);
        case 6: return Plist(Date{static_cast<double>(m_random()) * (pick(2) ? 1e6 : -1)});
        // Up to four 0xff bytes, possibly none: data that does not hold a property list, for
        // parsers that try to decode it.
        case 7: return Plist(Bytes(pick(5), 0xff));
        case 8: return Plist(interestingKeys[pick(interestingKeys.size())]);
        case 9: {
            PlistArray array;
            for (std::size_t i = pick(4); i > 0; --i)
                array.push_back(value(depth - 1));
            return Plist(std::move(array));
        }
        default: return Plist(dictionary(depth - 1));
        }
    }

    PlistDictionary dictionary(int depth)
    {
        PlistDictionary result;
        // Makes up to eleven draws, but a key drawn twice replaces its earlier value, so the
        // result may be smaller. The depth is passed on unchanged; it falls by one only where a
        // value opens a container.
        for (std::size_t i = pick(12); i > 0; --i)
            result.set(interestingKeys[pick(interestingKeys.size())], value(depth));
        return result;
    }

private:
    std::size_t pick(std::size_t count) { return count ? m_random() % count : 0; }
    std::string randomString()
    {
        const char* texts[] = {"", "User", "System", "com.apple.x", "\xff\xfe", "2024-05-01T10:00:00Z", "fetch",
                               "RestoredFromDevice"};
        // The bound must match the eight texts above.
        return texts[pick(8)];
    }
    std::mt19937 m_random;
};

} // namespace

TEST(ParserTotalityTest, RandomDeviceDictionariesNeverThrow)
{
    RandomPlist random(20240501);
    for (int round = 0; round < 3000; ++round) {
        // Depth 3 allows three further levels of containers below the outer dictionary. The second
        // dictionary lets parsers with several sources see ones that disagree.
        const PlistDictionary a = random.dictionary(3);
        const PlistDictionary b = random.dictionary(3);
        EXPECT_NO_THROW({
            if (auto app = InstalledApp::fromBrowseEntry(a)) {
                // Not throwing is not enough here: an app that is returned must also have a
                // non-empty identifier.
                EXPECT_FALSE(app->bundleID.empty());
                (void)app->permissions();
                (void)app->backgroundModes();
                (void)app->totalSize();
            }
            (void)BuiltInAppSize::fromBrowseEntry(a);
            (void)DeviceOverview::fromDomains(a, b, a, b, a, Date{});
            (void)StorageCategories::fromFactory(a, Date{});
            (void)ManagementInfo::fromReplies(a, &b, &a, Date{}).isManaged();
            (void)SetupInfo::fromDomains(a, b).restoreText();
            (void)BatteryHealth::fromIORegistry(a);
        }) << round;
    }
}

TEST(ParserTotalityTest, RandomReportTextsNeverThrow)
{
    std::mt19937 random(7);
    // Pieces of valid reports mixed with trouble: 1e999 is too large for a double, \xff is not
    // valid UTF-8, and brackets rarely balance. The line breaks let a text fall into several
    // lines.
    const std::string fragments[] = {"{", "}", "[", "]", "\"bug_type\":", "\"309\"", "\"298\"", ",", ":", "\n",
                                  "\"processes\"", "\"reason\"", "\"x\"", "1e999", "-1", "\"launches\"",
                                  "\"eventType\"", "\"bundleId\"", "\"rangeStartTimestamp\"", "\xff", "null"};
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // Joins up to 39 fragments; a draw of zero leaves the text empty, so that case is covered
        // as well.
        for (int i = static_cast<int>(random() % 40); i > 0; --i)
            text += fragments[random() % std::size(fragments)];
        EXPECT_NO_THROW((void)AppUsageReport::parse(text));
        EXPECT_NO_THROW((void)StabilityReport::parse(text));
    }
}
