#pragma once
#include "tools/devicesim/InstallationProxyService.h"
#include "tools/devicesim/SimulatedDevice.h"

#include "DeviceCore/plist/Plist.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace DeviceSim {

// A profile that cannot be read.
class DeviceProfileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A simulated device described in JSON. The facts are written under the field names of the records the
// application builds from them (DeviceOverview, StorageCategories, ManagementInfo, SetupInfo,
// BatteryHealth, InstalledApp, AppUsageEvent, StabilityEvent); the loader turns them into the device's
// own dictionaries with the same key tables the parsers read. A profile may name a "base" profile (a path
// relative to its own folder) that it changes as a JSON merge patch: a member set to null is taken out.
//
//   "udid", "name", "connectionType", "productID", "deviceClass"   what the multiplexer and lockdown list
//   "identity", "storage", "battery", "backups", "screen", "cellular" the overview's parts
//   "storageCategories", "management", "setup", "batteryHealth"     the other device facts
//   "pairedWatches": n            watches in companion_proxy's registry
//   "apps": [InstalledApp...]     installation_proxy entries, "applicationType" "User" or "System";
//                                 "hidden": true for a Home Screen icon of an app that is not downloaded
//   "sampleApps": n               n more generated user apps after "apps"
//   "usageEvents": [...], "stabilityEvents": [...]                  written as crash-report store files
//   "domains": {domain: {key: value}}   raw extra values; {"$date": ISO text} and {"$data": base64}
//   "lockdown": {"trust": "trusted" | "locked" | "pairingPending" | "denied" | "invalidHost" |
//                "noPairRecord", "sessionSSL": Bool, "refusedDomains": {domain: error code}}
struct DeviceProfile {
    SimulatedDevice device; // domains and lockdown scenario filled; services installed by simulatedDevice()
    std::vector<SimulatedApp> apps;
    std::optional<DeviceCore::PlistDictionary> batteryRegistry;    // the "AppleSmartBattery" IORegistry entry
    std::optional<DeviceCore::PlistDictionary> profileList;        // the MCInstall GetProfileList reply
    std::optional<DeviceCore::PlistDictionary> cloudConfiguration; // the GetCloudConfiguration reply
    std::map<std::string, DeviceCore::Bytes> crashReportFiles;     // file name -> content
    int pairedWatches = 0;

    static DeviceProfile fromJSON(const nlohmann::json& profile);
    // Reads a profile file (and its base); throws DeviceProfileError.
    static DeviceProfile load(const std::string& path);
    // The profile file's JSON with its base merged in.
    static nlohmann::json loadJSON(const std::string& path);

    // The device with its services: installation_proxy over `apps`, diagnostics_relay with the battery's
    // IORegistry entry, MCInstall with the two replies, companion_proxy with the watches and
    // notification_proxy, told of every uninstall. `proxy` receives the installation_proxy service.
    SimulatedDevice simulatedDevice(std::shared_ptr<InstallationProxyService>* proxy = nullptr) const;
};

// Property-list values written in JSON: strings, integers, reals, Booleans, arrays and objects as they are,
// {"$date": ISO-8601 text} and {"$data": base64 text}.
DeviceCore::Plist plistFromJSON(const nlohmann::json& value);

} // namespace DeviceSim
