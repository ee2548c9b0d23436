/*
 * Turns a JSON profile into a simulated device. The file is first merged over its base; then each
 * typed section is parsed into the same record type the app uses and written back as property
 * lists or report files, so a misspelt value fails while loading and not in the middle of a test.
 * Order matters: typed sections come first, raw domains then replace single keys, and the Home
 * Screen is built last, from the finished app list and device class. A final step copies the
 * device and attaches the services that answer from this content.
 */
#include "tools/devicesim/DeviceProfile.h"

#include "tools/devicesim/DeviceSimulator.h"
#include "tools/devicesim/FileServices.h"

#include "tools/devicesim/ProfileFactServices.h"

#include "DeviceCore/models/AppUsageReport.h"
#include "DeviceCore/models/BatteryHealth.h"
#include "DeviceCore/models/DeviceKeys.h"
#include "DeviceCore/models/DeviceOverview.h"
#include "DeviceCore/models/InstalledApp.h"
#include "DeviceCore/models/JSONCoding.h"
#include "DeviceCore/models/ManagementInfo.h"
#include "DeviceCore/models/SetupInfo.h"
#include "DeviceCore/models/StabilityReport.h"
#include "DeviceCore/models/StorageCategories.h"
#include "DeviceCore/transport/PlistChannel.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace DeviceCore;
namespace Keys = DeviceCore::DeviceKeys;
using nlohmann::json;

namespace DeviceSim {

namespace {

// Counts the steps from a profile to its base. The first file has depth 0, so eight bases behind
// it still load and a ninth fails. This also ends the recursion when a profile names itself as its
// base.
constexpr int maximumBaseDepth = 8;

// ---- plain values ----

std::optional<Bytes> base64Decode(std::string_view text)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Bytes bytes;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        // Padding and line breaks are skipped wherever they stand, so the text may be wrapped and
        // the padding may be left out. Any other character outside the alphabet makes the whole
        // text invalid.
        if (c == '=' || c == '\n' || c == '\r' || c == ' ')
            continue;
        const auto index = alphabet.find(c);
        if (index == std::string::npos)
            return std::nullopt;
        // Each character adds six bits, and a byte leaves as soon as eight are there. For "TQ==",
        // T is 19 and Q is 16, so the buffer holds 19 * 64 + 16 = 1232 with 12 bits; shifting by 4
        // gives 77, the letter M, and the last four bits are dropped. Old bits that are shifted
        // out at the top have been written already.
        buffer = (buffer << 6) | static_cast<std::uint32_t>(index);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xff));
        }
    }
    return bytes;
}

// An absent value leaves the key out altogether, so the dictionary shows a value the profile does
// not give as missing, not as empty or zero.
template <typename T> void put(PlistDictionary& dictionary, std::string_view key, const std::optional<T>& value)
{
    if (value)
        dictionary.set(std::string(key), Plist(*value));
}

// Negative readings as the battery registry writes them: unsigned two's complement.
void putRegistrySigned(PlistDictionary& dictionary, std::string_view key, const std::optional<int>& value)
{
    if (!value)
        return;
    // Widening to 64 bits first keeps the sign, so -1500 is written as 2^64 - 1500, which is
    // 18446744073709550116. Zero and positive values go out as plain integers.
    if (*value < 0)
        dictionary.set(std::string(key), Plist(static_cast<unsigned long long>(static_cast<std::int64_t>(*value))));
    else
        dictionary.set(std::string(key), Plist(*value));
}

// A decimal text is an integer on the device.
Plist numberOrText(const std::string& text)
{
    // At most 18 digits pass, which fit in a long long, so stoll cannot overflow. Empty, signed or
    // longer text stays text. Leading zeros are lost on the way: "0012" becomes 12.
    if (!text.empty() && text.size() < 19 && text.find_first_not_of("0123456789") == std::string::npos)
        return Plist(static_cast<long long>(std::stoll(text)));
    return Plist(text);
}

// A record's JSON form, with a placeholder reading time when the profile gives none.
template <typename T> T recordOf(const json& value, const char* what, bool needsTime = false)
{
    if (!value.is_object())
        throw DeviceProfileError(std::string(what) + ": expected an object");
    // The placeholder time goes into a copy, because the caller's profile is const and the time is
    // no part of it.
    json copy = value;
    if (needsTime && !copy.contains("fetchedAt"))
        copy["fetchedAt"] = "2001-01-01T00:00:00Z";
    // Whatever the parser throws comes out as a DeviceProfileError that begins with the section's
    // name, so the message tells where in the profile to look.
    try {
        return JSONCoding::record<T>(copy, what);
    } catch (const std::exception& error) {
        throw DeviceProfileError(std::string(what) + ": " + error.what());
    }
}

std::string stamp(Date date)
{
    // "2024-05-01 12:30:45.00 +0000", the reports' own form.
    std::string iso = date.iso8601();
    // Index 10 must be the T between date and time, and the last character the Z. The fraction is
    // written as .00 whatever the date holds, so parts of a second are lost.
    iso[10] = ' ';
    iso.pop_back();
    return iso + ".00 +0000";
}

// ---- the device's dictionaries, written with the parsers' key tables ----

void writeIdentity(PlistDictionary& root, const DeviceOverview::Identity& identity)
{
    namespace Key = Keys::Identity;
    // The root already holds a name and a UDID when this runs. A value given here replaces that
    // entry; an absent one leaves it alone.
    put(root, Key::name, identity.name);
    put(root, Key::productType, identity.productType);
    put(root, Key::modelNumber, identity.modelNumber);
    put(root, Key::hardwareModel, identity.hardwareModel);
    put(root, Key::regionInfo, identity.regionInfo);
    put(root, Key::productVersion, identity.productVersion);
    put(root, Key::buildVersion, identity.buildVersion);
    put(root, Key::activationState, identity.activationState);
    put(root, Key::serialNumber, identity.serialNumber);
    put(root, Key::udid, identity.udid);
    // The record holds this number as text, while the device sends an integer, hence the
    // conversion back.
    if (identity.ecid)
        root.set(std::string(Key::ecid), numberOrText(*identity.ecid));
    put(root, Key::wifiAddress, identity.wifiAddress);
    put(root, Key::bluetoothAddress, identity.bluetoothAddress);
    put(root, Key::phoneNumber, identity.phoneNumber);
    put(root, Key::iccid, identity.iccid);
    put(root, Key::iccid2, identity.iccid2);
    put(root, Key::imei, identity.imei);
    put(root, Key::imei2, identity.imei2);
    put(root, Key::timeZone, identity.timeZone);
    put(root, Key::isLocked, identity.isLocked);
}

void writeCellular(PlistDictionary& root, const CellularInfo& cellular)
{
    namespace Key = Keys::Cellular;
    put(root, Key::hasCellular, cellular.hasCellular);
    put(root, Key::simStatus, cellular.simStatus);
    put(root, Key::physicalSIMInserted, cellular.physicalSIMInserted);
    // With no lines the key is left out, rather than set to an empty array.
    if (cellular.lines.empty())
        return;
    PlistArray lines;
    for (const auto& line : cellular.lines) {
        PlistDictionary entry;
        put(entry, Key::carrier, line.carrier);
        put(entry, Key::settingsVersion, line.settingsVersion);
        put(entry, Key::mcc, line.mcc);
        put(entry, Key::mnc, line.mnc);
        put(entry, Key::slot, line.slot);
        // The list is still empty while the first entry is being built, so the eSIM flag goes to
        // the first line alone. The check must therefore stay ahead of the append below.
        if (lines.empty())
            put(entry, Key::isESIM, cellular.firstLineIsESIM);
        lines.emplace_back(std::move(entry));
    }
    root.set(std::string(Key::lines), Plist(std::move(lines)));
}

// The caller assigns the result to the domain as a whole. A section without values thus still
// creates the domain, but an empty one.
PlistDictionary storageDomain(const DeviceOverview::Storage& storage)
{
    namespace Key = Keys::Storage;
    PlistDictionary domain;
    put(domain, Key::totalDiskCapacity, storage.totalDiskCapacity);
    put(domain, Key::totalDataCapacity, storage.totalDataCapacity);
    put(domain, Key::totalDataAvailable, storage.totalDataAvailable);
    put(domain, Key::totalSystemCapacity, storage.totalSystemCapacity);
    put(domain, Key::amountDataReserved, storage.amountDataReserved);
    put(domain, Key::amountDataAvailable, storage.amountDataAvailable);
    return domain;
}

PlistDictionary batteryDomain(const DeviceOverview::Battery& battery)
{
    namespace Key = Keys::Battery;
    PlistDictionary domain;
    put(domain, Key::percent, battery.percent);
    put(domain, Key::isCharging, battery.isCharging);
    put(domain, Key::isPluggedIn, battery.isPluggedIn);
    put(domain, Key::fullyCharged, battery.fullyCharged);
    return domain;
}

PlistDictionary backupDomain(const DeviceOverview::Backups& backups)
{
    namespace Key = Keys::Backups;
    PlistDictionary domain;
    put(domain, Key::cloudEnabled, backups.cloudEnabled);
    put(domain, Key::lastCloud, backups.lastCloud);
    put(domain, Key::lastLocal, backups.lastLocal);
    put(domain, Key::localEncrypted, backups.localEncrypted);
    return domain;
}

PlistDictionary screenDomain(const DeviceOverview::Screen& screen)
{
    namespace Key = Keys::Screen;
    PlistDictionary domain;
    put(domain, Key::width, screen.width);
    put(domain, Key::height, screen.height);
    put(domain, Key::scale, screen.scale);
    return domain;
}

PlistDictionary factoryDomain(const StorageCategories& categories)
{
    namespace Key = Keys::StorageCategories;
    PlistDictionary domain;
    put(domain, Key::photos, categories.photos);
    put(domain, Key::calendar, categories.calendar);
    put(domain, Key::notes, categories.notes);
    put(domain, Key::voicemail, categories.voicemail);
    put(domain, Key::mediaCache, categories.mediaCache);
    put(domain, Key::webAppCache, categories.webAppCache);
    return domain;
}

// The reverse of reading a battery registry: readings that may be negative are written unsigned,
// the temperature is scaled, and the charger's fields are spread over two nested dictionaries. A
// nested dictionary appears only if it has at least one value.
PlistDictionary registryEntry(const BatteryHealth& health)
{
    namespace Key = Keys::BatteryHealth;
    PlistDictionary entry;
    put(entry, Key::cycleCount, health.cycleCount);
    put(entry, Key::designCapacity, health.designCapacity);
    put(entry, Key::fullChargeCapacity, health.fullChargeCapacity);
    put(entry, Key::remainingCapacity, health.remainingCapacity);
    put(entry, Key::chargePercent, health.chargePercent);
    put(entry, Key::isCharging, health.isCharging);
    put(entry, Key::externalConnected, health.externalConnected);
    put(entry, Key::fullyCharged, health.fullyCharged);
    put(entry, Key::minutesToEmpty, health.minutesToEmpty);
    put(entry, Key::timeRemainingMinutes, health.timeRemainingMinutes);
    putRegistrySigned(entry, Key::amperage, health.amperageMilliamps);
    put(entry, Key::voltage, health.voltageMillivolts);
    // The registry counts hundredths of a degree, so 31.25 becomes 3125. Rounding matters because
    // a product may land just below the whole number: 0.29 * 100 is slightly less than 29 in a
    // double, and a plain cast would give 28.
    if (health.temperatureCelsius)
        entry.set(std::string(Key::temperature), Plist(static_cast<long long>(std::llround(*health.temperatureCelsius * 100))));
    PlistDictionary power;
    putRegistrySigned(power, Key::powerIn, health.powerInMilliwatts);
    putRegistrySigned(power, Key::deviceLoad, health.deviceLoadMilliwatts);
    putRegistrySigned(power, Key::batteryPower, health.batteryPowerMilliwatts);
    if (!power.empty())
        entry.set(std::string(Key::powerTelemetry), Plist(std::move(power)));
    // One charger record feeds two dictionaries: what the adapter is, and why it charges slowly or
    // not at all. A charger without any values leaves no trace in the entry.
    if (health.charger) {
        const auto& charger = *health.charger;
        PlistDictionary adapter;
        put(adapter, Key::adapterWatts, charger.watts);
        put(adapter, Key::adapterDescription, charger.description);
        put(adapter, Key::adapterIsWireless, charger.isWireless);
        put(adapter, Key::adapterVoltage, charger.voltageMillivolts);
        put(adapter, Key::adapterCurrent, charger.currentMilliamps);
        if (!adapter.empty())
            entry.set(std::string(Key::adapter), Plist(std::move(adapter)));
        PlistDictionary data;
        put(data, Key::notChargingReason, charger.notChargingReason);
        put(data, Key::slowChargingReason, charger.slowChargingReason);
        put(data, Key::thermallyLimited, charger.thermallyLimited);
        if (!data.empty())
            entry.set(std::string(Key::chargerData), Plist(std::move(data)));
    }
    return entry;
}

PlistDictionary browseEntry(const InstalledApp& app)
{
    namespace Key = Keys::App;
    PlistDictionary entry;
    // The bundle ID is written without a check, as the one field of the record that is not
    // optional here.
    entry.set(std::string(Key::bundleID), Plist(app.bundleID));
    put(entry, Key::displayName, app.displayName);
    put(entry, Key::bundleName, app.bundleName);
    put(entry, Key::shortVersion, app.shortVersion);
    put(entry, Key::buildVersion, app.buildVersion);
    put(entry, Key::applicationType, app.applicationType);
    put(entry, Key::staticDiskUsage, app.appSize);
    put(entry, Key::dynamicDiskUsage, app.dataSize);
    // The metadata is set even when it stays empty, so an app with a store record remains distinct
    // from one without.
    if (app.store) {
        namespace StoreKey = Keys::Store;
        PlistDictionary metadata;
        put(metadata, StoreKey::itemID, app.store->itemID);
        put(metadata, StoreKey::genre, app.store->genre);
        put(metadata, StoreKey::genreID, app.store->genreID);
        put(metadata, StoreKey::releaseDate, app.store->releaseDate);
        put(metadata, StoreKey::storefrontCountryCode, app.store->storefrontCountryCode);
        put(metadata, StoreKey::artistName, app.store->artistName);
        put(metadata, StoreKey::hasInAppPurchases, app.store->hasInAppPurchases);
        entry.set(std::string(Key::storeMetadata), Plist(std::move(metadata)));
    }
    put(entry, Key::fileSharing, app.supportsFileSharing);
    // An empty list and a missing one differ: the first gives an empty array, the second no key.
    if (app.backgroundModeValues) {
        PlistArray modes(app.backgroundModeValues->begin(), app.backgroundModeValues->end());
        entry.set(std::string(Key::backgroundModes), Plist(std::move(modes)));
    }
    put(entry, Key::offloaded, app.isOffloaded);
    put(entry, Key::appClip, app.isAppClip);
    put(entry, Key::executable, app.executable);
    if (app.accountKey)
        entry.set(std::string(Key::accountKey), numberOrText(*app.accountKey));
    // Each purpose becomes a key of the entry itself, next to the bundle ID, and is not nested in
    // a dictionary of its own.
    if (app.permissionPurposes) {
        for (const auto& [key, purpose] : *app.permissionPurposes)
            entry.set(key, Plist(purpose));
    }
    return entry;
}

void writeManagement(DeviceProfile& profile, const ManagementInfo& management)
{
    namespace Key = Keys::Management;
    // Indexing creates the domain, so a management section leaves a restriction domain behind even
    // when neither flag is given.
    PlistDictionary& restriction = profile.device.domains[std::string(Keys::Domain::restriction)];
    put(restriction, Key::appDeletionBlocked, management.appDeletionBlocked);
    put(restriction, Key::appInstallBlocked, management.appInstallBlocked);
    // A missing list leaves the profile list unset. An empty list still produces a reply, with an
    // empty order and empty metadata, which says that no profiles are installed.
    if (management.profiles) {
        PlistArray order;
        PlistDictionary metadata;
        // The ID goes both into the order array and in as the metadata key. This is what ties the
        // two together, so they must be filled from the same item.
        for (const auto& item : *management.profiles) {
            order.emplace_back(item.id);
            PlistDictionary fields{{std::string(Key::profileName), Plist(item.name)}};
            put(fields, Key::profileOrganization, item.organization);
            metadata.set(item.id, Plist(std::move(fields)));
        }
        profile.profileList = PlistDictionary{{std::string(Key::profileOrder), Plist(std::move(order))},
                                              {std::string(Key::profileMetadata), Plist(std::move(metadata))},
                                              {"Status", Plist("Acknowledged")}};
    }
    if (management.isSupervised) {
        profile.cloudConfiguration = PlistDictionary{
            {std::string(Key::cloudConfiguration),
             Plist(PlistDictionary{{std::string(Key::isSupervised), Plist(*management.isSupervised)}})},
            {"Status", Plist("Acknowledged")}};
    }
}

void writeUsageReport(DeviceProfile& profile, const std::vector<AppUsageEvent>& events)
{
    auto [name, bytes] = DeviceProfile::usageReport(events);
    profile.crashReportFiles[name] = std::move(bytes);
}

} // namespace

// A report is two JSON texts: a header on the first line, then an array with one record per event,
// in the order given. The header must stay on a single line, so it is dumped without indentation,
// while the records may span many lines.
std::pair<std::string, Bytes> DeviceProfile::usageReport(const std::vector<AppUsageEvent>& events)
{
    namespace Key = Keys::UsageRecord;
    json records = json::array();
    for (const auto& event : events) {
        records.push_back({{std::string(Key::eventType), std::string(Key::launches)},
                           {std::string(Key::bundleID), event.bundleID},
                           {std::string(Key::start), event.start.unixSeconds()},
                           {std::string(Key::end), event.end.unixSeconds()},
                           {std::string(Key::count), event.launches},
                           {std::string(Key::foregroundDuration), event.foregroundSeconds}});
    }
    // The first event in the list dates the report, not the earliest one, so callers pass events
    // in time order if the date should be the start. With no events, a default date stands in and
    // the records are an empty array.
    const Date first = events.empty() ? Date{} : events.front().start;
    const json header = {{"bug_type", "225"}, {"timestamp", stamp(first)}};
    const std::string text = header.dump() + "\n" + records.dump(1) + "\n";
    // The name depends on the first start alone, so two reports that begin at the same moment get
    // the same name.
    return {"xp_amp_app_usage_dnu-" + first.fileNameStamp() + ".ips", Bytes(text.begin(), text.end())};
}

std::pair<std::string, Bytes> DeviceProfile::usageReportOpening(const std::string& bundleID, Date after)
{
    // An hour's report that starts a minute after `after`, with two launches and ten minutes on screen.
    AppUsageEvent event;
    event.bundleID = bundleID;
    event.start = after.adding(60);
    event.end = after.adding(3660);
    event.launches = 2;
    event.foregroundSeconds = 600;
    return usageReport({event});
}

namespace {

void writeStabilityReports(DeviceProfile& profile, const std::vector<StabilityEvent>& events)
{
    namespace Key = Keys::StabilityReport;
    // The pointers refer to elements of the caller's vector, which outlives this map and does not
    // change meanwhile.
    std::map<double, std::vector<const StabilityEvent*>> lowMemory; // by date: one report per event
    for (const auto& event : events) {
        // A crash is written at once as a file of its own. The other kinds wait until the loop has
        // ended, because a low memory report lists several processes and must first gather the
        // events that share its date.
        if (event.kind != StabilityEvent::Kind::crash) {
            lowMemory[event.date.secondsSince2001].push_back(&event);
            continue;
        }
        json header = {{std::string(Key::bugType), std::string(Key::crashType)}};
        // The distant past stands for an event without a date. Its header then has no timestamp,
        // while the file name still carries the stamp of that date.
        if (event.date != Date::distantPast())
            header[std::string(Key::timestamp)] = stamp(event.date);
        if (event.process)
            header[std::string(Key::process)] = *event.process;
        if (event.bundleID)
            header[std::string(Key::bundleID)] = *event.bundleID;
        const std::string text = header.dump() + "\n" + json{{"exception", {{"type", "EXC_CRASH"}}}}.dump() + "\n";
        // Files are kept by name, so a second crash of the same process with the same stamp
        // replaces the first. A crash without a process is filed under "Unknown".
        const std::string name = event.process.value_or("Unknown") + "-" + event.date.fileNameStamp() + ".ips";
        profile.crashReportFiles[name] = Bytes(text.begin(), text.end());
    }
    for (const auto& [seconds, group] : lowMemory) {
        const Date date{seconds};
        json processes = json::array();
        json body = json::object();
        for (const StabilityEvent* event : group) {
            json process = json::object();
            if (event->process)
                process[std::string(Key::processName)] = *event->process;
            if (event->bundleID)
                process[std::string(Key::processBundleID)] = *event->bundleID;
            // The reason marks a process that was closed for memory. For the other kind the
            // process is named as the largest one in the report's body instead, and if a date has
            // several of those, the last one counts. Both kinds are listed among the processes.
            if (event->kind == StabilityEvent::Kind::closedForMemory)
                process[std::string(Key::reason)] = "per-process-limit";
            else if (event->process)
                body[std::string(Key::largestProcess)] = *event->process;
            processes.push_back(std::move(process));
        }
        body[std::string(Key::processes)] = std::move(processes);
        json header = {{std::string(Key::bugType), std::string(Key::lowMemoryType)}};
        if (date != Date::distantPast())
            header[std::string(Key::timestamp)] = stamp(date);
        const std::string text = header.dump() + "\n" + body.dump(2) + "\n";
        profile.crashReportFiles["JetsamEvent-" + date.fileNameStamp() + ".ips"] = Bytes(text.begin(), text.end());
    }
}

// Names are matched exactly, including case. An unknown one is an error rather than a default, so
// a typing mistake cannot quietly turn into another trust state.
LockdownScenario::Trust trustNamed(const std::string& name)
{
    using T = LockdownScenario::Trust;
    static const std::map<std::string, T> names = {{"trusted", T::trusted},
                                                   {"locked", T::locked},
                                                   {"pairingPending", T::pairingPending},
                                                   {"denied", T::denied},
                                                   {"invalidHost", T::invalidHost},
                                                   {"noPairRecord", T::noPairRecord}};
    const auto it = names.find(name);
    if (it == names.end())
        throw DeviceProfileError("lockdown.trust: unknown value " + name);
    return it->second;
}

// Missing and null mean the same: no section. Null needs the check because a profile without a
// base is returned as it was read, while merging over a base would already have removed the key.
// The pointer leads into the profile and is valid as long as that is.
const json* section(const json& profile, const char* key)
{
    const auto it = profile.find(key);
    return it == profile.end() || it->is_null() ? nullptr : &*it;
}

json loadWithBase(const std::filesystem::path& path, int depth)
{
    if (depth > maximumBaseDepth)
        throw DeviceProfileError("profile bases nest too deep: " + path.string());
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw DeviceProfileError("cannot read profile " + path.string());
    std::stringstream text;
    text << file.rdbuf();
    // With exceptions turned off, broken JSON yields a discarded value. That is no object either,
    // so the one check below catches both syntax errors and files that hold something else.
    json profile = json::parse(text.str(), nullptr, false);
    if (!profile.is_object())
        throw DeviceProfileError("not a JSON object: " + path.string());
    const auto base = profile.find("base");
    if (base == profile.end())
        return profile;
    if (!base->is_string())
        throw DeviceProfileError("base: expected a file name");
    // The base is looked up next to the profile that names it, not in the working directory; an
    // absolute path is taken as it is. The base may have a base too, which the recursion merges
    // first.
    json merged = loadWithBase(path.parent_path() / base->get<std::string>(), depth + 1);
    // The key has done its work and must not reach the merged result, which would otherwise still
    // seem to need a base.
    profile.erase("base");
    // The profile is the patch and wins over its base. Objects merge key by key, arrays are
    // replaced as a whole, and null removes a key: {"battery": {"percent": null}} over a battery
    // with percent 50 and isCharging true leaves just isCharging.
    merged.merge_patch(profile);
    return merged;
}

} // namespace

Plist plistFromJSON(const json& value)
{
    switch (value.type()) {
    case json::value_t::string:
        return Plist(value.get<std::string>());
    case json::value_t::boolean:
        return Plist(value.get<bool>());
    case json::value_t::number_integer:
        return Plist(static_cast<long long>(value.get<std::int64_t>()));
    // The JSON parser stores whole numbers from zero up as unsigned and negative ones as signed,
    // so 5 arrives here and -5 in the case above.
    case json::value_t::number_unsigned:
        return Plist(static_cast<unsigned long long>(value.get<std::uint64_t>()));
    case json::value_t::number_float:
        return Plist(value.get<double>());
    case json::value_t::array: {
        PlistArray array;
        for (const auto& element : value)
            array.push_back(plistFromJSON(element));
        return Plist(std::move(array));
    }
    case json::value_t::object: {
        // JSON has no dates or raw bytes, so an object with one special key stands for them. With
        // a second key beside it, or a value that is not a string, it is an ordinary dictionary;
        // with a string that does not parse, it is an error.
        if (value.size() == 1 && value.contains("$date") && value["$date"].is_string()) {
            if (auto date = Date::parseISO8601(value["$date"].get<std::string>()))
                return Plist(*date);
            throw DeviceProfileError("$date: expected an ISO-8601 date");
        }
        if (value.size() == 1 && value.contains("$data") && value["$data"].is_string()) {
            if (auto bytes = base64Decode(value["$data"].get<std::string>()))
                return Plist(std::move(*bytes));
            throw DeviceProfileError("$data: expected base64 text");
        }
        PlistDictionary dictionary;
        for (const auto& [key, element] : value.items())
            dictionary.set(key, plistFromJSON(element));
        return Plist(std::move(dictionary));
    }
    // JSON null ends here, as property lists have no such value. A null nested inside an array or
    // object fails the whole conversion.
    default:
        throw DeviceProfileError("a value that no property list holds");
    }
}

DeviceProfile DeviceProfile::fromJSON(const json& profile)
{
    if (!profile.is_object())
        throw DeviceProfileError("a profile is a JSON object");
    DeviceProfile result;
    SimulatedDevice& device = result.device;
    // The UDID is the one value a profile must have; name and connection type fall back to
    // defaults, and the product ID may stay unset.
    try {
        device.udid = JSONCoding::requireString(profile, "udid");
        device.name = JSONCoding::optionalString(profile, "name").value_or("iPhone");
        device.connectionType = JSONCoding::optionalString(profile, "connectionType").value_or("USB");
        device.productID = JSONCoding::optionalInteger(profile, "productID");
    } catch (const std::exception& error) {
        throw DeviceProfileError(error.what());
    }

    // This reference is used until the end of the method, while later sections add more domains.
    // The container must therefore keep references to its elements valid when it grows.
    PlistDictionary& root = device.domains[""];
    root.set(std::string(Keys::Identity::udid), Plist(device.udid));
    root.set(std::string(Keys::Identity::name), Plist(device.name));
    if (const auto* deviceClass = section(profile, "deviceClass")) {
        if (!deviceClass->is_string())
            throw DeviceProfileError("deviceClass: expected a string");
        root.set(std::string(Keys::Identity::deviceClass), Plist(deviceClass->get<std::string>()));
    }
    if (const auto* identity = section(profile, "identity"))
        writeIdentity(root, recordOf<DeviceOverview::Identity>(*identity, "identity"));
    if (const auto* cellular = section(profile, "cellular")) {
        // A profile may leave out the lines. The record is given an empty list in their place, and
        // writeCellular then writes no lines key.
        json copy = *cellular;
        if (copy.is_object() && !copy.contains("lines"))
            copy["lines"] = json::array();
        writeCellular(root, recordOf<CellularInfo>(copy, "cellular"));
    }
    const auto domainFor = [&](std::string_view name) -> PlistDictionary& { return device.domains[std::string(name)]; };
    if (const auto* storage = section(profile, "storage"))
        domainFor(Keys::Domain::diskUsage) = storageDomain(recordOf<DeviceOverview::Storage>(*storage, "storage"));
    if (const auto* battery = section(profile, "battery"))
        domainFor(Keys::Domain::battery) = batteryDomain(recordOf<DeviceOverview::Battery>(*battery, "battery"));
    if (const auto* backups = section(profile, "backups"))
        domainFor(Keys::Domain::backup) = backupDomain(recordOf<DeviceOverview::Backups>(*backups, "backups"));
    if (const auto* screen = section(profile, "screen"))
        domainFor(Keys::Domain::iTunes) = screenDomain(recordOf<DeviceOverview::Screen>(*screen, "screen"));
    // The last argument lets the profile omit the reading time: the record gets a placeholder,
    // which factoryDomain does not write.
    if (const auto* categories = section(profile, "storageCategories"))
        domainFor(Keys::Domain::diskUsageFactory) =
            factoryDomain(recordOf<StorageCategories>(*categories, "storageCategories", true));
    if (const auto* management = section(profile, "management"))
        writeManagement(result, recordOf<ManagementInfo>(*management, "management", true));
    if (const auto* setup = section(profile, "setup")) {
        const auto info = recordOf<SetupInfo>(*setup, "setup");
        PlistDictionary& domain = domainFor(Keys::Domain::setup);
        put(domain, Keys::Setup::restoreState, info.restoreState);
        put(domain, Keys::Setup::setupFinished, info.setupFinished);
    }
    if (const auto* health = section(profile, "batteryHealth"))
        result.batteryRegistry = registryEntry(recordOf<BatteryHealth>(*health, "batteryHealth"));
    if (const auto* watches = section(profile, "pairedWatches")) {
        // The range is checked in 64 bits, before the value is narrowed to int below; otherwise a
        // huge number could be cut down to one that looks valid.
        if (!watches->is_number_integer() || watches->get<std::int64_t>() < 0 || watches->get<std::int64_t>() > 100)
            throw DeviceProfileError("pairedWatches: expected a count up to 100");
        result.pairedWatches = watches->get<int>();
    }

    if (const auto* apps = section(profile, "apps")) {
        if (!apps->is_array())
            throw DeviceProfileError("apps: expected an array");
        for (const auto& app : *apps) {
            // The flag is read from the raw JSON because it belongs to the simulation and is kept
            // beside the app's entry. The object check comes first, since value() throws on
            // anything else; such an app counts as not hidden here and is then refused by recordOf
            // with a proper message.
            const bool hidden = app.is_object() && app.value("hidden", false) == true;
            result.apps.push_back(SimulatedApp{browseEntry(recordOf<InstalledApp>(app, "apps")), hidden});
        }
    }
    if (const auto* count = section(profile, "sampleApps")) {
        if (!count->is_number_integer() || count->get<std::int64_t>() < 0 || count->get<std::int64_t>() > 10000)
            throw DeviceProfileError("sampleApps: expected a count up to 10000");
        // The samples are added after the listed apps, so a profile can have both.
        for (auto& app : InstallationProxyService::sampleApps(count->get<int>()))
            result.apps.push_back(std::move(app));
    }
    if (const auto* usage = section(profile, "usageEvents")) {
        if (!usage->is_array())
            throw DeviceProfileError("usageEvents: expected an array");
        std::vector<AppUsageEvent> events;
        for (const auto& event : *usage)
            events.push_back(recordOf<AppUsageEvent>(event, "usageEvents"));
        // An empty array still writes a report, one without records; leaving the section out
        // writes none.
        writeUsageReport(result, events);
    }
    if (const auto* stability = section(profile, "stabilityEvents")) {
        if (!stability->is_array())
            throw DeviceProfileError("stabilityEvents: expected an array");
        std::vector<StabilityEvent> events;
        for (const auto& event : *stability)
            events.push_back(recordOf<StabilityEvent>(event, "stabilityEvents"));
        writeStabilityReports(result, events);
    }

    if (const auto* domains = section(profile, "domains")) {
        if (!domains->is_object())
            throw DeviceProfileError("domains: expected an object");
        for (const auto& [name, values] : domains->items()) {
            const Plist plist = plistFromJSON(values);
            if (!plist.dictionary())
                throw DeviceProfileError("domains." + name + ": expected an object");
            // Keys are set one at a time, so a domain that a typed section has filled keeps its
            // other values. This has to run after those sections: they assign whole domains and
            // would wipe out what is set here.
            for (const auto& entry : *plist.dictionary())
                device.domains[name].set(entry.key, entry.value);
        }
    }

    if (const auto* files = section(profile, "files"))
        readFiles(result, *files);

    if (const auto* lockdown = section(profile, "lockdown")) {
        if (!lockdown->is_object())
            throw DeviceProfileError("lockdown: expected an object");
        try {
            if (auto trust = JSONCoding::optionalString(*lockdown, "trust"))
                device.lockdown.trust = trustNamed(*trust);
            if (auto ssl = JSONCoding::optionalBoolean(*lockdown, "sessionSSL"))
                device.lockdown.enableSessionSSL = *ssl;
            if (auto refused = JSONCoding::optionalStringMap(*lockdown, "refusedDomains"))
                device.lockdown.refusedDomains = *refused;
        } catch (const DeviceProfileError&) {
            // An unknown trust name already has its full message, so it passes unchanged. The
            // handler below would put "lockdown: " in front of it a second time.
            throw;
        } catch (const std::exception& error) {
            throw DeviceProfileError(std::string("lockdown: ") + error.what());
        }
    }

    // Read back from the root domain rather than from the section, because the raw domains above
    // may have set or replaced it. A value that is not a string counts as none.
    const Plist* deviceClass = root.find(Keys::Identity::deviceClass);
    result.springboard = springboardFromProfile(section(profile, "springboard"), result.apps,
                                                deviceClass && deviceClass->string() ? *deviceClass->string()
                                                                                     : std::optional<std::string>());
    return result;
}

// Gives the merged JSON before it is interpreted, with the bases already resolved, so a caller can
// change it and then pass it to fromJSON.
json DeviceProfile::loadJSON(const std::string& path)
{
    return loadWithBase(path, 0);
}

DeviceProfile DeviceProfile::load(const std::string& path)
{
    return fromJSON(loadJSON(path));
}

// Works on a copy of the device and makes a new installation service on each call, so the profile
// stays unchanged and can serve for several devices. A caller that passes `proxy` gets the very
// instance the device uses.
SimulatedDevice DeviceProfile::simulatedDevice(std::shared_ptr<InstallationProxyService>* proxy) const
{
    SimulatedDevice result = device;
    auto service = std::make_shared<InstallationProxyService>(apps);
    if (proxy)
        *proxy = service;
    // The lambda shares ownership, which keeps the service alive as long as the device has this
    // entry. The gate is not captured but read from the simulator for each connection, so a
    // connection sees the lockdown state at the time it is served.
    result.services[InstallationProxyService::serviceName] = [service](ServiceConnection& connection) {
        service->serve(connection.stream, connection.simulator.snapshot(connection.muxID).lockdown.gate);
    };
    result.secureServices.insert(InstallationProxyService::serviceName);
    // This call and the next get a plain pointer, which owns nothing. What they keep of it is
    // valid as long as the shared pointer in the lambda above, or the caller's, is still there.
    installFactServices(result, FactServiceContent{batteryRegistry, profileList, cloudConfiguration, pairedWatches},
                        service.get());

    // An app that installation_proxy removes leaves the Home Screen too.
    installSpringboard(result, springboard, service.get());
    FileServices::install(result, *this);
    return result;
}

} // namespace DeviceSim
