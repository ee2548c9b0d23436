/*
 * Checks how loosely typed property list replies become typed facts about storage, management,
 * setup and battery, and how those facts pass through JSON. The tests feed a dictionary to a
 * from... function and compare the whole resulting struct, so a field that should have stayed
 * absent is caught as well as a wrong value. Reading a reply is lenient, and an ill-typed entry
 * becomes an absent field. Decoding JSON is strict, and the wrong types tried here throw
 * JSONDecodingError. The date 736250400 used throughout counts seconds from the start of 2001 and
 * equals 2024-05-01T10:00:00Z.
 */
#include "DeviceCore/models/BatteryHealth.h"
#include "DeviceCore/models/JSONCoding.h"
#include "DeviceCore/models/ManagementInfo.h"
#include "DeviceCore/models/SetupInfo.h"
#include "DeviceCore/models/StorageCategories.h"

#include <gtest/gtest.h>

using namespace DeviceCore;
using nlohmann::json;

TEST(StorageCategoriesTest, FactoryDomain)
{
    // Mixes usable and unusable numbers: 3.9 is cut to 3, while the text "0" and the boolean true
    // do not count as numbers and give absent fields. The real 0 is kept, so zero and absent stay
    // distinct.
    const PlistDictionary factory{{"PhotoUsage", 5000000000ll}, {"CalendarUsage", 1200}, {"NotesUsage", 3.9},
                                  {"VoicemailUsage", "0"},       {"MediaCacheUsage", true}, {"WebAppCacheUsage", 0}};
    const auto categories = StorageCategories::fromFactory(factory, Date{736250400});
    EXPECT_EQ(categories, (StorageCategories{Date{736250400}, 5000000000ll, 1200, 3, std::nullopt, std::nullopt, 0}));
    EXPECT_EQ(StorageCategories::fromFactory({}, Date{1}), (StorageCategories{Date{1}}));

    const json encoded = categories;
    // The JSON library sorts object members by name, which makes the dumped text stable enough to
    // compare. The two absent categories are left out, not written as null.
    EXPECT_EQ(encoded.dump(), R"({"calendar":1200,"fetchedAt":"2024-05-01T10:00:00Z","notes":3,"photos":5000000000,)"
                              R"("webAppCache":0})");
    EXPECT_EQ(encoded.get<StorageCategories>(), categories);
    // Text in place of a number is an error here, although the same mistake in the factory
    // dictionary merely leaves the field absent.
    EXPECT_THROW(json::parse(R"({"fetchedAt":"2024-05-01T10:00:00Z","photos":"5"})").get<StorageCategories>(),
                 JSONDecodingError);
}

TEST(ManagementInfoTest, RepliesAndTheirAbsence)
{
    const PlistDictionary restriction{{"ProhibitAppDelete", true}, {"ProhibitAppInstall", false}};
    // The metadata lists the Wi-Fi profile first and OrderedIdentifiers lists it second, so the
    // result shows which order wins. The 7 among the identifiers is not text and yields no
    // profile.
    const PlistDictionary profileList{
        {"OrderedIdentifiers", PlistArray{"com.example.mdm", "com.example.wifi", 7}},
        {"ProfileMetadata",
         PlistDictionary{{"com.example.wifi", PlistDictionary{{"PayloadDisplayName", "Office Wi-Fi"}}},
                         {"com.example.mdm", PlistDictionary{{"PayloadDisplayName", "Device Management"},
                                                             {"PayloadOrganization", "Example GmbH"}}}}},
        {"Status", "Acknowledged"}};
    // Here the supervision flag sits inside CloudConfiguration; flatCloud further down has it at
    // the top level, and both shapes have to be read.
    const PlistDictionary cloud{{"CloudConfiguration", PlistDictionary{{"IsSupervised", true}}}};
    const auto info = ManagementInfo::fromReplies(restriction, &profileList, &cloud, Date{9});
    EXPECT_EQ(info.appDeletionBlocked, true);
    EXPECT_EQ(info.appInstallBlocked, false);
    EXPECT_EQ(info.isSupervised, true);
    EXPECT_EQ(info.profiles, (std::vector<ManagementInfo::Profile>{
                                 {"com.example.mdm", "Device Management", "Example GmbH"},
                                 {"com.example.wifi", "Office Wi-Fi", std::nullopt}}));

    // The profile list and cloud replies are passed as pointers, and null stands for a reply that
    // was not obtained. Just the date is set then.
    const auto nothing = ManagementInfo::fromReplies({}, nullptr, nullptr, Date{9});
    EXPECT_EQ(nothing, (ManagementInfo{Date{9}}));

    // A reply without a profile list or supervision flag leaves them absent; an empty list is a list.
    const PlistDictionary emptyReply;
    const PlistDictionary noProfiles{{"OrderedIdentifiers", PlistArray{}}, {"ProfileMetadata", PlistDictionary{}}};
    const PlistDictionary flatCloud{{"IsSupervised", false}};
    EXPECT_EQ(ManagementInfo::fromReplies({}, &emptyReply, &emptyReply, Date{}).profiles, std::nullopt);
    // The text "yes" is not taken as a boolean, so the deletion flag stays absent instead of
    // turning true or false.
    const auto unmanaged = ManagementInfo::fromReplies({{"ProhibitAppDelete", "yes"}}, &noProfiles, &flatCloud, Date{});
    EXPECT_EQ(unmanaged.profiles, std::vector<ManagementInfo::Profile>{});
    EXPECT_EQ(unmanaged.isSupervised, false);
    EXPECT_EQ(unmanaged.appDeletionBlocked, std::nullopt);

    // Metadata alone gives its own order; a profile without a name is named by its identifier.
    const PlistDictionary metadataOnly{{"ProfileMetadata", PlistDictionary{{"b", PlistDictionary{}}, {"a", 5}}}};
    EXPECT_EQ(ManagementInfo::fromReplies({}, &metadataOnly, nullptr, Date{}).profiles,
              (std::vector<ManagementInfo::Profile>{{"b", "b", std::nullopt}, {"a", "a", std::nullopt}}));
}

TEST(ManagementInfoTest, IsManagedTruthTable)
{
    using Profiles = std::optional<std::vector<ManagementInfo::Profile>>;
    const Profiles none;
    const Profiles empty = std::vector<ManagementInfo::Profile>{};
    const Profiles one = std::vector<ManagementInfo::Profile>{{"id", "name", std::nullopt}};
    struct Case {
        std::optional<bool> supervised;
        Profiles profiles;
        std::optional<bool> managed;
    };
    // Supervision or at least one profile is enough for true, even if the other fact is unknown.
    // False needs both facts known: not supervised and an empty list. The remaining combinations
    // stay unknown, for example an empty list with no supervision answer.
    const Case cases[] = {
        {true, none, true},          {true, empty, true},  {true, one, true},
        {false, one, true},          {std::nullopt, one, true},
        {false, empty, false},       {std::nullopt, empty, std::nullopt},
        {false, none, std::nullopt}, {std::nullopt, none, std::nullopt},
    };
    for (const auto& c : cases) {
        ManagementInfo info;
        info.isSupervised = c.supervised;
        info.profiles = c.profiles;
        EXPECT_EQ(info.isManaged(), c.managed);
    }
}

TEST(ManagementInfoTest, JSONLeavesAbsentFieldsOut)
{
    // Positional initialisation: the date, deletion blocked, installation blocked, profiles, then
    // supervised. Reordering the struct's fields would silently swap the flags, which share one
    // type.
    ManagementInfo info{Date{736250400}, true, std::nullopt,
                        std::vector<ManagementInfo::Profile>{{"id", "Name", "Org"}, {"id2", "Other", std::nullopt}},
                        false};
    const json encoded = info;
    // A false flag is written, while the absent appInstallBlocked and the second profile's missing
    // organization leave no member behind.
    EXPECT_EQ(encoded.dump(), R"({"appDeletionBlocked":true,"fetchedAt":"2024-05-01T10:00:00Z","isSupervised":false,)"
                              R"("profiles":[{"id":"id","name":"Name","organization":"Org"},{"id":"id2","name":"Other"}]})");
    EXPECT_EQ(encoded.get<ManagementInfo>(), info);
    const ManagementInfo bare{Date{736250400}};
    EXPECT_EQ(json(bare).dump(), R"({"fetchedAt":"2024-05-01T10:00:00Z"})");
    EXPECT_EQ(json(bare).get<ManagementInfo>(), bare);
    auto broken = encoded;
    // Damages a nested member, to show that strict decoding reaches into the profiles and reports
    // the same error type as at the top level.
    broken["profiles"][0]["name"] = 3;
    EXPECT_THROW(broken.get<ManagementInfo>(), JSONDecodingError);
}

TEST(SetupInfoTest, DomainsInOrderAndRestoreText)
{
    const PlistDictionary lower{{"SetupState", "SetupUsingAssistant"}};
    const PlistDictionary upper{{"RestoreState", "RestoredFromiCloudBackup"}, {"SetupFinishedDate", Date{736250400}}};
    // The first domain wins field by field, whichever key holds the state: its SetupState beats
    // the RestoreState of the second. The finish date is missing from the first, so it comes from
    // the second. The next check swaps the arguments and gets the other state.
    EXPECT_EQ(SetupInfo::fromDomains(lower, upper), (SetupInfo{"SetupUsingAssistant", Date{736250400}}));
    EXPECT_EQ(SetupInfo::fromDomains(upper, lower), (SetupInfo{"RestoredFromiCloudBackup", Date{736250400}}));
    EXPECT_EQ(SetupInfo::fromDomains({}, {}), SetupInfo{});
    EXPECT_EQ(SetupInfo::fromDomains({{"RestoreState", 4}, {"SetupFinishedDate", "soon"}}, {}), SetupInfo{});
    // A date may also arrive as ISO 8601 text; text that cannot be read as a date, such as "soon"
    // above, leaves the field absent.
    EXPECT_EQ(SetupInfo::fromDomains({{"SetupFinishedDate", "2024-05-01T10:00:00Z"}}, {}).setupFinished,
              Date{736250400});

    struct Case {
        std::optional<std::string> state, text;
    };
    // Several raw states share one wording. An unknown state is passed through as it is, empty
    // text stays empty, and an absent state gives no text at all.
    const Case cases[] = {
        {"RestoredFromiCloudBackup", "Set up from an iCloud backup"},
        {"RestoredFromiTunesBackup", "Set up from a computer backup"},
        {"RestoredFromMacBackup", "Set up from a computer backup"},
        {"RestoredFromComputerBackup", "Set up from a computer backup"},
        {"SetupAsNew", "Set up as new"},
        {"SetupUsingAssistant", "Set up as new"},
        {"RestoredFromDevice", "Set up from another device directly"},
        {"MigratedFromDevice", "Set up from another device directly"},
        {"SomethingNew", "SomethingNew"},
        {"", ""},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ((SetupInfo{c.state, std::nullopt}).restoreText(), c.text) << c.state.value_or("(none)");

    const SetupInfo info{"SetupAsNew", Date{736250400}};
    EXPECT_EQ(json(info).dump(), R"({"restoreState":"SetupAsNew","setupFinished":"2024-05-01T10:00:00Z"})");
    EXPECT_EQ(json(info).get<SetupInfo>(), info);
    EXPECT_EQ(json(SetupInfo{}).dump(), "{}");
}

TEST(BatteryHealthTest, IORegistryEntry)
{
    // Holds both a nominal capacity of 2870 and a raw maximum of 2900, and the expected full
    // charge is the nominal one. AvgTimeToEmpty is there as well, but the remaining minutes come
    // from TimeRemaining, 48.
    const PlistDictionary registry{
        {"CycleCount", 412},
        {"DesignCapacity", 3200},
        {"NominalChargeCapacity", 2870},
        {"AppleRawMaxCapacity", 2900},
        {"AppleRawCurrentCapacity", 2100},
        {"CurrentCapacity", 73},
        {"IsCharging", true},
        {"ExternalConnected", true},
        {"FullyCharged", false},
        {"AvgTimeToEmpty", 65535},
        {"TimeRemaining", 48},
        {"InstantAmperage", 18446744073709551116ull}, // -500 as the registry writes it
        {"Voltage", 4012},
        {"Temperature", 3125},
        {"PowerTelemetryData",
         PlistDictionary{{"SystemPowerIn", 9100}, {"SystemLoad", 3400}, {"BatteryPower", 5200}}},
        {"AdapterDetails", PlistDictionary{{"Watts", 20}, {"Description", "pd charger"}, {"IsWireless", false},
                                           {"AdapterVoltage", 9000}, {"Current", 2220}}},
        {"ChargerData", PlistDictionary{{"NotChargingReason", 0}, {"SlowChargingReason", 4},
                                        {"ThermallyLimited", false}}},
    };
    const auto health = BatteryHealth::fromIORegistry(registry);
    BatteryHealth expected;
    expected.cycleCount = 412;
    expected.designCapacity = 3200;
    expected.fullChargeCapacity = 2870;
    expected.remainingCapacity = 2100;
    expected.chargePercent = 73;
    expected.isCharging = true;
    expected.externalConnected = true;
    expected.fullyCharged = false;
    expected.timeRemainingMinutes = 48;
    expected.amperageMilliamps = -500;
    expected.voltageMillivolts = 4012;
    expected.powerInMilliwatts = 9100;
    expected.deviceLoadMilliwatts = 3400;
    expected.batteryPowerMilliwatts = 5200;
    // The registry value is in hundredths of a degree, so 3125 becomes 31.25. That fraction is
    // exact in binary, so plain equality works.
    expected.temperatureCelsius = 31.25;
    // One charger is put together from two dictionaries: the first five values come from
    // AdapterDetails, the last three from ChargerData.
    expected.charger = BatteryHealth::Charger{20, "pd charger", false, 9000, 2220, 0, 4, false};
    EXPECT_EQ(health, expected);
    EXPECT_EQ(json(health).get<BatteryHealth>(), health);

    EXPECT_EQ(BatteryHealth::fromIORegistry({}), BatteryHealth{});
    // The raw capacity stands in for a missing nominal one; wrong types and huge values are absent.
    const auto odd = BatteryHealth::fromIORegistry({{"AppleRawMaxCapacity", 2900}, {"CycleCount", "412"},
                                                    {"DesignCapacity", 1e20}, {"IsCharging", 1},
                                                    {"Temperature", "warm"}, {"AdapterDetails", 5},
                                                    {"PowerTelemetryData", PlistArray{}}});
    // Just one field is set. IsCharging given as the number 1 does not become true, and an
    // AdapterDetails that is no dictionary leaves the charger absent.
    BatteryHealth oddExpected;
    oddExpected.fullChargeCapacity = 2900;
    EXPECT_EQ(odd, oddExpected);
}
