/*
 * Checks how five property list domains are combined into one overview of a device, and how that
 * overview survives JSON. The two helpers supply a realistic global domain and disk usage, which
 * the full import and the JSON test share, so changing a value there affects both. Import
 * forgives: missing, ill-typed or non-finite entries become absent facts. Decoding is strict and
 * requires all seven parts, even those with nothing in them. Smaller tests cover the choice of the
 * free space figure and the lookup of marketing names.
 */
#include "DeviceCore/models/DeviceModelNames.h"
#include "DeviceCore/models/DeviceOverview.h"
#include "DeviceCore/models/JSONCoding.h"

#include <gtest/gtest.h>

#include <limits>

using namespace DeviceCore;
using nlohmann::json;

namespace {

// Includes awkward entries on purpose: a chip identifier stored as a number, a network code given
// once as a number and once as text, and a plain text among the carrier entries.
PlistDictionary globalDomain()
{
    return PlistDictionary{
        {"DeviceName", "Anna's iPhone"},
        {"ProductType", "iPhone15,2"},
        {"ModelNumber", "MQ9T3"},
        {"HardwareModel", "D73AP"},
        {"RegionInfo", "ZD/A"},
        {"ProductVersion", "17.5"},
        {"BuildVersion", "21F79"},
        {"ActivationState", "Activated"},
        {"SerialNumber", "F2LXK0ABCDEF"},
        {"UniqueDeviceID", "00008120-001A2B3C4D5E6F70"},
        {"UniqueChipID", 7323465456782154ll},
        {"WiFiAddress", "a4:c3:f0:11:22:33"},
        {"BluetoothAddress", "a4:c3:f0:11:22:34"},
        {"PhoneNumber", "+49 151 23456789"},
        {"IntegratedCircuitCardIdentity", "8949020000000000001"},
        {"InternationalMobileEquipmentIdentity", "356789101234567"},
        {"InternationalMobileEquipmentIdentity2", "356789101234575"},
        {"TimeZone", "Europe/Berlin"},
        {"PasswordProtected", true},
        {"TelephonyCapability", true},
        {"SIMStatus", "kCTSIMSupportSIMStatusReady"},
        {"SIMInserted", true},
        {"CarrierBundleInfoArray",
         PlistArray{PlistDictionary{{"CarrierName", "Telekom.de"}, {"CFBundleVersion", "59.0"}, {"MCC", "262"},
                                    {"MNC", 1}, {"Slot", "kOne"}, {"IsEmbedded", false}},
                    "not a line",
                    PlistDictionary{{"CarrierName", "Vodafone"}, {"MCC", "262"}, {"MNC", "02"},
                                    {"IsEmbedded", true}}}},
    };
}

// TotalSystemAvailable has no counterpart in the expected storage, so it shows that an extra key
// does no harm.
PlistDictionary diskUsage()
{
    return PlistDictionary{{"TotalDiskCapacity", 256000000000ll}, {"TotalDataCapacity", 240000000000ll},
                           {"TotalDataAvailable", 100000000000ll}, {"TotalSystemCapacity", 16000000000ll},
                           {"AmountDataReserved", 2000000000ll}, {"AmountDataAvailable", 90000000000ll},
                           {"TotalSystemAvailable", 5}};
}

} // namespace

TEST(DeviceOverviewTest, ReadsEveryPartFromTheFiveDomains)
{
    const PlistDictionary battery{{"BatteryCurrentCapacity", 83}, {"BatteryIsCharging", true},
                                  {"ExternalConnected", true}, {"FullyCharged", false}};
    const PlistDictionary backup{{"CloudBackupEnabled", true}, {"LastCloudBackupDate", Date{736250400}}};
    const PlistDictionary itunes{{"LastiTunesBackupDate", Date{736000000}}, {"WillEncrypt", true},
                                 {"ScreenWidth", 1179}, {"ScreenHeight", 2556}, {"ScreenScaleFactor", 3.0}};
    // The domains are told apart by position alone and share one type, so swapped arguments would
    // compile and merely yield absent facts. The order is global, disk usage, battery, backup,
    // iTunes, then the date of fetching.
    const auto overview = DeviceOverview::fromDomains(globalDomain(), diskUsage(), battery, backup, itunes, Date{1000});

    DeviceOverview::Identity identity;
    identity.name = "Anna's iPhone";
    identity.productType = "iPhone15,2";
    // Not part of the input: it is looked up from the product type iPhone15,2.
    identity.marketingName = "iPhone 14 Pro";
    identity.modelNumber = "MQ9T3";
    identity.hardwareModel = "D73AP";
    identity.regionInfo = "ZD/A";
    identity.productVersion = "17.5";
    identity.buildVersion = "21F79";
    identity.activationState = "Activated";
    identity.serialNumber = "F2LXK0ABCDEF";
    identity.udid = "00008120-001A2B3C4D5E6F70";
    // The numeric UniqueChipID is kept as decimal text.
    identity.ecid = "7323465456782154";
    identity.wifiAddress = "a4:c3:f0:11:22:33";
    identity.bluetoothAddress = "a4:c3:f0:11:22:34";
    identity.phoneNumber = "+49 151 23456789";
    identity.iccid = "8949020000000000001";
    identity.imei = "356789101234567";
    identity.imei2 = "356789101234575";
    identity.timeZone = "Europe/Berlin";
    // Taken from PasswordProtected in the global domain.
    identity.isLocked = true;
    EXPECT_EQ(overview.identity, identity);
    EXPECT_EQ(overview.fetchedAt, Date{1000});

    EXPECT_EQ(overview.storage, (DeviceOverview::Storage{256000000000ll, 240000000000ll, 100000000000ll,
                                                         16000000000ll, 2000000000ll, 90000000000ll}));
    EXPECT_EQ(overview.battery, (DeviceOverview::Battery{83, true, true, false}));
    EXPECT_EQ(overview.backups, (DeviceOverview::Backups{true, Date{736250400}, Date{736000000}, true}));
    EXPECT_EQ(overview.screen, (DeviceOverview::Screen{1179, 2556, 3.0}));

    CellularInfo cellular;
    cellular.hasCellular = true;
    cellular.simStatus = "kCTSIMSupportSIMStatusReady";
    cellular.physicalSIMInserted = true;
    // Follows IsEmbedded of the first carrier entry; the second entry has true there, so reading
    // the wrong one would fail.
    cellular.firstLineIsESIM = false;
    // Three entries give two lines, since the plain text between them is skipped. The numeric
    // network code 1 becomes "1" without padding, while the text "02" keeps its zero. Details
    // missing from the second entry stay absent.
    cellular.lines = {{"Telekom.de", "59.0", "262", "1", "kOne"},
                      {"Vodafone", std::nullopt, "262", "02", std::nullopt}};
    EXPECT_EQ(overview.cellular, cellular);
}

TEST(DeviceOverviewTest, EmptyOrIllTypedDomainsGiveAbsentFacts)
{
    const PlistDictionary empty;
    const auto bare = DeviceOverview::fromDomains(empty, empty, empty, empty, empty, Date{5});
    DeviceOverview expected;
    expected.fetchedAt = Date{5};
    EXPECT_EQ(bare, expected);

    // One dictionary serves as all five domains, so every part meets its bad values in a single
    // call. Numbers are not taken as booleans or the reverse, a fractional chip identifier is
    // refused, and so is a battery reading of 1e12. An ISO text is not accepted as the backup date
    // here, unlike the finish date in SetupInfo.
    const PlistDictionary wrong{
        {"DeviceName", 5},          {"ProductType", true},         {"PasswordProtected", "yes"},
        {"TotalDiskCapacity", "1"}, {"AmountDataAvailable", true}, {"BatteryCurrentCapacity", 1e12},
        {"BatteryIsCharging", 1},   {"CloudBackupEnabled", "on"},  {"LastCloudBackupDate", "2024-05-01T10:00:00Z"},
        {"ScreenWidth", "1179"},    {"ScreenScaleFactor", false},  {"CarrierBundleInfoArray", PlistDictionary{}},
        {"UniqueChipID", 1.5},      {"TelephonyCapability", 0},    {"SIMStatus", PlistArray{}},
    };
    const auto odd = DeviceOverview::fromDomains(wrong, wrong, wrong, wrong, wrong, Date{5});
    // The dump in the failure message shows which fact was wrongly filled in.
    EXPECT_EQ(odd, expected) << json(odd).dump();
}

TEST(DeviceOverviewTest, NonFiniteReadingsAreAbsent)
{
    for (const double value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()}) {
        const auto overview = DeviceOverview::fromDomains({}, {}, {}, {}, {{"ScreenScaleFactor", value}}, Date{736250400});
        // Keeping a NaN would also break comparison, because NaN is unequal to itself and the
        // overview would then differ from its own copy.
        EXPECT_EQ(overview.screen.scale, std::nullopt) << value;
        // Stored and read back, it is the same overview (a JSON writer would turn NaN into null).
        EXPECT_EQ(json(overview).get<DeviceOverview>(), overview) << value;
    }
}

TEST(DeviceOverviewTest, FreeNowPrefersTheAvailableDataAmount)
{
    DeviceOverview::Storage storage;
    // Goes through the states in order: neither amount known, just the total, both, and just the
    // preferred amount. With 100 and 90 both present the answer is 90, so the larger figure does
    // not win.
    EXPECT_EQ(storage.freeNow(), std::nullopt);
    storage.totalDataAvailable = 100;
    EXPECT_EQ(storage.freeNow(), 100);
    storage.amountDataAvailable = 90;
    EXPECT_EQ(storage.freeNow(), 90);
    storage.totalDataAvailable.reset();
    EXPECT_EQ(storage.freeNow(), 90);
}

TEST(DeviceOverviewTest, MarketingNames)
{
    EXPECT_EQ(marketingName("iPhone15,2"), "iPhone 14 Pro");
    EXPECT_EQ(marketingName("iPad13,18"), "iPad (10th generation)");
    EXPECT_EQ(marketingName("iPod9,1"), "iPod touch (7th generation)");
    // The lookup needs the exact identifier; other capitals or a trailing space find nothing.
    for (const char* unknown : {"", "iPhone99,9", "iphone15,2", "iPhone15,2 "})
        EXPECT_EQ(marketingName(unknown), std::nullopt) << unknown;
    PlistDictionary root{{"ProductType", "iPhone99,9"}};
    const auto overview = DeviceOverview::fromDomains(root, {}, {}, {}, {}, Date{});
    // A model without a known name still keeps its raw product type, so the overview can identify
    // it.
    EXPECT_EQ(overview.identity.productType, "iPhone99,9");
    EXPECT_EQ(overview.identity.marketingName, std::nullopt);
}

TEST(DeviceOverviewTest, JSONHasAllSevenPartsAndRoundTrips)
{
    const PlistDictionary backup{{"CloudBackupEnabled", false}, {"LastCloudBackupDate", Date{736250400}}};
    const auto full = DeviceOverview::fromDomains(globalDomain(), diskUsage(), {{"BatteryCurrentCapacity", 50}},
                                                  backup, {{"ScreenScaleFactor", 2.5}}, Date{736250400});
    const auto empty = DeviceOverview::fromDomains({}, {}, {}, {}, {}, Date{736250400});

    const json bare = empty;
    // Parts without facts are written as empty objects and the line list as an empty array,
    // because the decoder insists on their presence. Absent facts inside a part leave no member.
    EXPECT_EQ(bare.dump(), R"({"backups":{},"battery":{},"cellular":{"lines":[]},"fetchedAt":"2024-05-01T10:00:00Z",)"
                           R"("identity":{},"screen":{},"storage":{}})");
    for (const auto& overview : {full, empty})
        EXPECT_EQ(json(overview).get<DeviceOverview>(), overview);

    // Sub-second dates come back in whole seconds.
    auto fractional = full;
    // The fraction .6 would round up to 736250401, so expecting 736250400 shows that it is cut
    // off, not rounded.
    fractional.fetchedAt = Date{736250400.6};
    EXPECT_EQ(json(fractional).get<DeviceOverview>().fetchedAt, Date{736250400});

    const json good = full;
    for (const char* part : {"fetchedAt", "identity", "storage", "battery", "backups", "screen", "cellular"}) {
        // A fresh copy for each round, so exactly one part is missing and the others cannot be the
        // cause of the error.
        json missing = good;
        missing.erase(part);
        EXPECT_THROW(missing.get<DeviceOverview>(), JSONDecodingError) << part;
    }
    auto wrongType = good;
    wrongType["storage"]["totalDiskCapacity"] = "256 GB";
    EXPECT_THROW(wrongType.get<DeviceOverview>(), JSONDecodingError);
    // Restored from the good document before each new damage, otherwise the earlier fault would
    // still throw and hide whether the new one is noticed.
    wrongType = good;
    // The import turns a numeric network code into text, but JSON decoding makes no such
    // conversion for the country code. Index 0 exists because the shared global domain has carrier
    // lines.
    wrongType["cellular"]["lines"][0]["mcc"] = 262;
    EXPECT_THROW(wrongType.get<DeviceOverview>(), JSONDecodingError);
    wrongType = good;
    // The percentage has to be a whole number; a fraction is refused instead of being cut,
    // although the storage import from the factory domain does cut fractions.
    wrongType["battery"]["percent"] = 50.5;
    EXPECT_THROW(wrongType.get<DeviceOverview>(), JSONDecodingError);
}
