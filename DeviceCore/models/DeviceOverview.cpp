/*
 * Builds the device overview from lockdown property lists and carries it to and from JSON.
 * `fromDomains` is the entry from the device side: it spreads five dictionaries over the identity,
 * storage, battery, backup, screen and cellular sections, leaving what it cannot read absent. On
 * the JSON side each section has its own pair of functions, and the pair for the whole overview
 * calls them by section. The key names in a `to_json` and its `from_json` are repeated by hand and
 * have to stay the same.
 */
#include "DeviceCore/models/DeviceOverview.h"

#include "DeviceCore/models/DeviceKeys.h"
#include "DeviceCore/models/DeviceModelNames.h"
#include "DeviceCore/models/JSONCoding.h"
#include "DeviceCore/models/PlistReading.h"

namespace DeviceCore {

namespace {

std::optional<std::string> text(const PlistDictionary& dictionary, std::string_view key)
{
    return PlistReading::string(dictionary, key);
}

// The first of the two dictionaries that holds the key with a value of the right type.
template <typename Read>
auto either(const PlistDictionary& first, const PlistDictionary& second, std::string_view key, Read read)
{
    // `value` is an optional, so the test asks whether something was read, not whether it is true.
    // A false in the first dictionary is therefore kept and not overridden by a true in the
    // second; the second is read only when the first gave nothing.
    auto value = read(first, key);
    return value ? value : read(second, key);
}

// Each field is read on its own, so one missing or ill-typed key does not affect the others.
DeviceOverview::Identity identityFrom(const PlistDictionary& root)
{
    namespace Key = DeviceKeys::Identity;
    DeviceOverview::Identity identity;
    identity.name = text(root, Key::name);
    identity.productType = text(root, Key::productType);
    // The marketing name does not come from the device but from the model table: "iPhone15,2"
    // gives "iPhone 14 Pro". It stays absent when the product type is missing or not in the table.
    if (identity.productType)
        identity.marketingName = marketingName(*identity.productType);
    identity.modelNumber = text(root, Key::modelNumber);
    identity.hardwareModel = text(root, Key::hardwareModel);
    identity.regionInfo = text(root, Key::regionInfo);
    identity.productVersion = text(root, Key::productVersion);
    identity.buildVersion = text(root, Key::buildVersion);
    identity.activationState = text(root, Key::activationState);
    identity.serialNumber = text(root, Key::serialNumber);
    identity.udid = text(root, Key::udid);
    // The device sends this one as an integer, which a plain text read would not accept. It is
    // kept as decimal text, so 1234 becomes "1234".
    identity.ecid = PlistReading::textOrIntegerText(root.find(Key::ecid));
    identity.wifiAddress = text(root, Key::wifiAddress);
    identity.bluetoothAddress = text(root, Key::bluetoothAddress);
    identity.phoneNumber = text(root, Key::phoneNumber);
    identity.iccid = text(root, Key::iccid);
    identity.iccid2 = text(root, Key::iccid2);
    identity.imei = text(root, Key::imei);
    identity.imei2 = text(root, Key::imei2);
    identity.timeZone = text(root, Key::timeZone);
    identity.isLocked = PlistReading::boolean(root, Key::isLocked);
    return identity;
}

} // namespace

// `root` serves both the identity and the cellular section, and `itunes` serves both as the
// fallback for backups and as the source of the screen. The dictionaries all have the same type,
// so the compiler will not notice swapped arguments. The time comes from the caller; no clock is
// read here.
DeviceOverview DeviceOverview::fromDomains(const PlistDictionary& root, const PlistDictionary& diskUsage,
                                           const PlistDictionary& battery, const PlistDictionary& backup,
                                           const PlistDictionary& itunes, Date fetchedAt)
{
    using namespace PlistReading;
    DeviceOverview overview;
    overview.fetchedAt = fetchedAt;
    overview.identity = identityFrom(root);

    namespace StorageKey = DeviceKeys::Storage;
    // Capacities take the 64-bit reader, since a figure such as 128000000000 does not fit in 32
    // bits.
    overview.storage.totalDiskCapacity = int64(diskUsage, StorageKey::totalDiskCapacity);
    overview.storage.totalDataCapacity = int64(diskUsage, StorageKey::totalDataCapacity);
    overview.storage.totalDataAvailable = int64(diskUsage, StorageKey::totalDataAvailable);
    overview.storage.totalSystemCapacity = int64(diskUsage, StorageKey::totalSystemCapacity);
    overview.storage.amountDataReserved = int64(diskUsage, StorageKey::amountDataReserved);
    overview.storage.amountDataAvailable = int64(diskUsage, StorageKey::amountDataAvailable);

    namespace BatteryKey = DeviceKeys::Battery;
    overview.battery.percent = integer(battery, BatteryKey::percent);
    overview.battery.isCharging = boolean(battery, BatteryKey::isCharging);
    overview.battery.isPluggedIn = boolean(battery, BatteryKey::isPluggedIn);
    overview.battery.fullyCharged = boolean(battery, BatteryKey::fullyCharged);

    namespace BackupKey = DeviceKeys::Backups;
    // One reader per value type lets `either` apply the same fallback rule to booleans and dates.
    const auto readBool = [](const PlistDictionary& d, std::string_view key) { return boolean(d, key); };
    const auto readDate = [](const PlistDictionary& d, std::string_view key) { return date(d, key); };
    // The fallback is decided per key, not per dictionary: `lastCloud` may come from `backup`
    // while `localEncrypted` comes from `itunes`.
    overview.backups.cloudEnabled = either(backup, itunes, BackupKey::cloudEnabled, readBool);
    overview.backups.lastCloud = either(backup, itunes, BackupKey::lastCloud, readDate);
    overview.backups.lastLocal = either(backup, itunes, BackupKey::lastLocal, readDate);
    overview.backups.localEncrypted = either(backup, itunes, BackupKey::localEncrypted, readBool);

    namespace ScreenKey = DeviceKeys::Screen;
    // Unlike the backup facts, the screen has a single source, so without the iTunes domain all
    // three values are absent.
    overview.screen.width = integer(itunes, ScreenKey::width);
    overview.screen.height = integer(itunes, ScreenKey::height);
    overview.screen.scale = real(itunes, ScreenKey::scale);

    overview.cellular = CellularInfo::fromGlobalDomain(root);
    return overview;
}

// Starting from an empty object makes the section an object, not null, even when no field is
// known.
void to_json(nlohmann::json& json, const DeviceOverview::Identity& identity)
{
    using JSONCoding::putOptional;
    json = nlohmann::json::object();
    putOptional(json, "name", identity.name);
    putOptional(json, "productType", identity.productType);
    // The derived name is stored along with the product type, so a saved overview shows the name
    // it had when it was made.
    putOptional(json, "marketingName", identity.marketingName);
    putOptional(json, "modelNumber", identity.modelNumber);
    putOptional(json, "hardwareModel", identity.hardwareModel);
    putOptional(json, "regionInfo", identity.regionInfo);
    putOptional(json, "productVersion", identity.productVersion);
    putOptional(json, "buildVersion", identity.buildVersion);
    putOptional(json, "activationState", identity.activationState);
    putOptional(json, "serialNumber", identity.serialNumber);
    putOptional(json, "udid", identity.udid);
    // Already text at this point, so it is written as a JSON string and not as a number.
    putOptional(json, "ecid", identity.ecid);
    putOptional(json, "wifiAddress", identity.wifiAddress);
    putOptional(json, "bluetoothAddress", identity.bluetoothAddress);
    putOptional(json, "phoneNumber", identity.phoneNumber);
    putOptional(json, "iccid", identity.iccid);
    putOptional(json, "iccid2", identity.iccid2);
    putOptional(json, "imei", identity.imei);
    putOptional(json, "imei2", identity.imei2);
    putOptional(json, "timeZone", identity.timeZone);
    putOptional(json, "isLocked", identity.isLocked);
}

// Every field is assigned, so an `identity` that is reused keeps nothing from its earlier
// contents. All are optional here: a key renamed on the writing side only would come back as
// absent instead of raising an error.
void from_json(const nlohmann::json& json, DeviceOverview::Identity& identity)
{
    using JSONCoding::optionalString;
    identity.name = optionalString(json, "name");
    identity.productType = optionalString(json, "productType");
    // Taken from the document and not looked up again from `productType`, so a later change to the
    // model table does not alter saved overviews.
    identity.marketingName = optionalString(json, "marketingName");
    identity.modelNumber = optionalString(json, "modelNumber");
    identity.hardwareModel = optionalString(json, "hardwareModel");
    identity.regionInfo = optionalString(json, "regionInfo");
    identity.productVersion = optionalString(json, "productVersion");
    identity.buildVersion = optionalString(json, "buildVersion");
    identity.activationState = optionalString(json, "activationState");
    identity.serialNumber = optionalString(json, "serialNumber");
    identity.udid = optionalString(json, "udid");
    identity.ecid = optionalString(json, "ecid");
    identity.wifiAddress = optionalString(json, "wifiAddress");
    identity.bluetoothAddress = optionalString(json, "bluetoothAddress");
    identity.phoneNumber = optionalString(json, "phoneNumber");
    identity.iccid = optionalString(json, "iccid");
    identity.iccid2 = optionalString(json, "iccid2");
    identity.imei = optionalString(json, "imei");
    identity.imei2 = optionalString(json, "imei2");
    identity.timeZone = optionalString(json, "timeZone");
    identity.isLocked = JSONCoding::optionalBoolean(json, "isLocked");
}

void to_json(nlohmann::json& json, const DeviceOverview::Storage& storage)
{
    using JSONCoding::putOptional;
    json = nlohmann::json::object();
    putOptional(json, "totalDiskCapacity", storage.totalDiskCapacity);
    putOptional(json, "totalDataCapacity", storage.totalDataCapacity);
    putOptional(json, "totalDataAvailable", storage.totalDataAvailable);
    putOptional(json, "totalSystemCapacity", storage.totalSystemCapacity);
    putOptional(json, "amountDataReserved", storage.amountDataReserved);
    putOptional(json, "amountDataAvailable", storage.amountDataAvailable);
}

// Uses `optionalInteger`, the counterpart of the `int64` reader in `fromDomains`; the smaller
// battery and screen numbers go through `optionalInt`.
void from_json(const nlohmann::json& json, DeviceOverview::Storage& storage)
{
    using JSONCoding::optionalInteger;
    storage.totalDiskCapacity = optionalInteger(json, "totalDiskCapacity");
    storage.totalDataCapacity = optionalInteger(json, "totalDataCapacity");
    storage.totalDataAvailable = optionalInteger(json, "totalDataAvailable");
    storage.totalSystemCapacity = optionalInteger(json, "totalSystemCapacity");
    storage.amountDataReserved = optionalInteger(json, "amountDataReserved");
    storage.amountDataAvailable = optionalInteger(json, "amountDataAvailable");
}


void to_json(nlohmann::json& json, const DeviceOverview::Battery& battery)
{
    using JSONCoding::putOptional;
    json = nlohmann::json::object();
    putOptional(json, "percent", battery.percent);
    putOptional(json, "isCharging", battery.isCharging);
    putOptional(json, "isPluggedIn", battery.isPluggedIn);
    putOptional(json, "fullyCharged", battery.fullyCharged);
}

// An absent flag stays absent and does not become false, so "unknown" and "not charging" remain
// distinct after a round trip.
void from_json(const nlohmann::json& json, DeviceOverview::Battery& battery)
{
    using JSONCoding::optionalBoolean;
    battery.percent = JSONCoding::optionalInt(json, "percent");
    battery.isCharging = optionalBoolean(json, "isCharging");
    battery.isPluggedIn = optionalBoolean(json, "isPluggedIn");
    battery.fullyCharged = optionalBoolean(json, "fullyCharged");
}

void to_json(nlohmann::json& json, const DeviceOverview::Backups& backups)
{
    using namespace JSONCoding;
    json = nlohmann::json::object();
    putOptional(json, "cloudEnabled", backups.cloudEnabled);
    // The two dates become ISO-8601 text in whole seconds. A fraction of a second is lost, so an
    // overview read back may not equal the one that was written.
    putOptionalISODate(json, "lastCloud", backups.lastCloud);
    putOptionalISODate(json, "lastLocal", backups.lastLocal);
    putOptional(json, "localEncrypted", backups.localEncrypted);
}

// The date readers have to match the ISO form used for writing; a number of seconds is the other
// form, which `DeviceIdentity` uses for the user defaults.
void from_json(const nlohmann::json& json, DeviceOverview::Backups& backups)
{
    using namespace JSONCoding;
    backups.cloudEnabled = optionalBoolean(json, "cloudEnabled");
    backups.lastCloud = optionalISODate(json, "lastCloud");
    backups.lastLocal = optionalISODate(json, "lastLocal");
    backups.localEncrypted = optionalBoolean(json, "localEncrypted");
}

void to_json(nlohmann::json& json, const DeviceOverview::Screen& screen)
{
    using JSONCoding::putOptional;
    json = nlohmann::json::object();
    putOptional(json, "width", screen.width);
    putOptional(json, "height", screen.height);
    putOptional(json, "scale", screen.scale);
}

void from_json(const nlohmann::json& json, DeviceOverview::Screen& screen)
{
    screen.width = JSONCoding::optionalInt(json, "width");
    screen.height = JSONCoding::optionalInt(json, "height");
    // The scale is read as a general number because it may have a fraction, while width and height
    // are whole.
    screen.scale = JSONCoding::optionalNumber(json, "scale");
}

// Assigning a section makes the JSON library find that type's `to_json` in this namespace; the
// cellular one is declared with `CellularInfo`. The section keys are written even when nothing
// inside them is known.
void to_json(nlohmann::json& json, const DeviceOverview& overview)
{
    json = nlohmann::json::object();
    json["fetchedAt"] = overview.fetchedAt.iso8601();
    json["identity"] = overview.identity;
    json["storage"] = overview.storage;
    json["battery"] = overview.battery;
    json["backups"] = overview.backups;
    json["screen"] = overview.screen;
    json["cellular"] = overview.cellular;
}

// Each section is built as a separate value and then assigned, in this order. If the battery
// section throws, the time, identity and storage are already replaced while the rest is still old,
// so a caller that catches the error should discard the target.
void from_json(const nlohmann::json& json, DeviceOverview& overview)
{
    using namespace JSONCoding;
    // The time is read with the `require` form, unlike the optional fields inside the sections:
    // `fetchedAt` is a plain `Date` with no way to say "unknown".
    overview.fetchedAt = requireISODate(json, "fetchedAt");
    overview.identity = record<DeviceOverview::Identity>(member(json, "identity"), "identity");
    overview.storage = record<DeviceOverview::Storage>(member(json, "storage"), "storage");
    overview.battery = record<DeviceOverview::Battery>(member(json, "battery"), "battery");
    overview.backups = record<DeviceOverview::Backups>(member(json, "backups"), "backups");
    overview.screen = record<DeviceOverview::Screen>(member(json, "screen"), "screen");
    overview.cellular = record<CellularInfo>(member(json, "cellular"), "cellular");
}

} // namespace DeviceCore
