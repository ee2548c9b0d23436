/*
 * Works out how and when a device was set up from two dictionaries, words the state for display,
 * and stores the record as JSON. Each fact is settled on its own, so the state may come from one
 * dictionary and the date from the other. The record keeps the raw state and restoreText derives
 * the sentence on demand.
 */
#include "DeviceCore/models/SetupInfo.h"

#include "DeviceCore/models/DeviceKeys.h"
#include "DeviceCore/models/JSONCoding.h"
#include "DeviceCore/models/PlistReading.h"

namespace DeviceCore {

namespace {

namespace Key = DeviceKeys::Setup;

// An empty string counts as found and ends the search.
std::optional<std::string> stateIn(const PlistDictionary& domain)
{
    auto state = PlistReading::string(domain, Key::restoreState);
    return state ? state : PlistReading::string(domain, Key::setupState);
}

} // namespace

SetupInfo SetupInfo::fromDomains(const PlistDictionary& purplebuddy, const PlistDictionary& purpleBuddy)
{
    SetupInfo info;
    info.restoreState = stateIn(purplebuddy);
    // Both keys of the first domain are tried before the second, so its setup state outranks a
    // restore state in the other.
    if (!info.restoreState)
        info.restoreState = stateIn(purpleBuddy);
    info.setupFinished = PlistReading::dateOrISOText(purplebuddy.find(Key::setupFinished));
    if (!info.setupFinished)
        info.setupFinished = PlistReading::dateOrISOText(purpleBuddy.find(Key::setupFinished));
    return info;
}

std::optional<std::string> SetupInfo::restoreText() const
{
    if (!restoreState)
        return std::nullopt;
    const std::string& state = *restoreState;
    if (state == "RestoredFromiCloudBackup")
        return "Set up from an iCloud backup";
    if (state == "RestoredFromiTunesBackup" || state == "RestoredFromMacBackup" || state == "RestoredFromComputerBackup")
        return "Set up from a computer backup";
    if (state == "SetupAsNew" || state == "SetupUsingAssistant")
        return "Set up as new";
    if (state == "RestoredFromDevice" || state == "MigratedFromDevice")
        return "Set up from another device directly";
    // The comparisons above are exact, so a known state in different case also ends up here.
    return state;
}

void to_json(nlohmann::json& json, const SetupInfo& info)
{
    json = nlohmann::json::object();
    JSONCoding::putOptional(json, "restoreState", info.restoreState);
    JSONCoding::putOptionalISODate(json, "setupFinished", info.setupFinished);
}

void from_json(const nlohmann::json& json, SetupInfo& info)
{
    // Absent members are assigned too, which clears old values in a reused record.
    info.restoreState = JSONCoding::optionalString(json, "restoreState");
    info.setupFinished = JSONCoding::optionalISODate(json, "setupFinished");
}

} // namespace DeviceCore
