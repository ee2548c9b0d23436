#pragma once
#include "DeviceCore/models/AppPermission.h"
#include "DeviceCore/models/BackgroundMode.h"
#include "DeviceCore/models/StoreMetadata.h"
#include "DeviceCore/plist/Plist.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace DeviceCore {

// One app as the device reports it.
struct InstalledApp {
    // One declared permission with the app's purpose text (which may be empty).
    struct Permission {
        AppPermission permission;
        std::string reason;
        bool operator==(const Permission&) const = default;
    };

    std::string bundleID; // never empty
    std::optional<std::string> displayName;
    std::optional<std::string> bundleName;
    std::optional<std::string> shortVersion;
    std::optional<std::string> buildVersion;
    std::optional<std::string> applicationType; // "User" for an app the owner installed
    std::optional<std::int64_t> appSize;
    std::optional<std::int64_t> dataSize; // documents and data
    std::optional<std::int64_t> documentsSize;
    std::optional<StoreMetadata> store;
    std::optional<bool> supportsFileSharing;
    std::optional<std::map<std::string, std::string>> permissionPurposes; // usage-description key -> purpose
    std::optional<std::vector<std::string>> backgroundModeValues;
    std::optional<bool> isOffloaded;
    std::optional<bool> isAppClip;
    std::optional<std::string> executable;
    std::optional<std::string> accountKey; // equal for all apps of one store account; compare only

    // One installation_proxy Browse entry; none without a non-empty string "CFBundleIdentifier". Fills
    // `permissionPurposes` and `backgroundModeValues` always, possibly empty.
    static std::optional<InstalledApp> fromBrowseEntry(const PlistDictionary& entry);
    // The same for an entry the caller is done with: its texts are moved, not copied.
    static std::optional<InstalledApp> fromBrowseEntry(PlistDictionary&& entry);

    // The display name, else the bundle name, else the bundle identifier.
    const std::string& name() const;
    // App plus data size, a missing part counting 0; absent when both are absent.
    std::optional<std::int64_t> totalSize() const;
    // For each permission in case order, the first of its keys that `permissionPurposes` holds.
    std::vector<Permission> permissions() const;
    // `backgroundModeValues` mapped by raw value, in order; unknown values dropped.
    std::vector<BackgroundMode> backgroundModes() const;

    bool operator==(const InstalledApp&) const = default;
};

void to_json(nlohmann::json& json, const InstalledApp& app);
void from_json(const nlohmann::json& json, InstalledApp& app);

} // namespace DeviceCore
