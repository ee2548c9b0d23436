#pragma once
#include "DeviceCore/models/BuiltInAppSize.h"
#include "DeviceCore/models/DeviceOverview.h"
#include "DeviceCore/models/ManagementInfo.h"
#include "DeviceCore/models/MediaFolderSize.h"
#include "DeviceCore/models/SetupInfo.h"
#include "DeviceCore/models/StorageCategories.h"
#include "DeviceCore/plist/Date.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Sorrelby {

// The last known slower facts of a device. Every field stays absent until a refresh supplies it, and a
// refresh only ever replaces a field with a newer value.
struct DeviceDetailsSnapshot {
    std::optional<DeviceCore::StorageCategories> storageCategories;
    std::optional<std::vector<DeviceCore::BuiltInAppSize>> builtInApps;
    std::optional<DeviceCore::Date> builtInAppsAt;
    std::optional<std::map<std::string, DeviceCore::MediaFolderSize>> mediaFolders;
    std::optional<DeviceCore::Date> mediaMeasuredAt;
    std::optional<int> pairedWatches;
    std::optional<DeviceCore::ManagementInfo> management;
    std::optional<DeviceCore::SetupInfo> setup;
    std::optional<DeviceCore::DeviceOverview> lastOverview;

    // Only management facts that say so block deleting apps.
    bool deletionBlocked() const { return management && management->appDeletionBlocked.value_or(false); }

    bool operator==(const DeviceDetailsSnapshot&) const = default;
};

// "details.json": absent fields left out; on reading a missing key or null is absent, a value of the wrong
// shape fails the whole decode.
void to_json(nlohmann::json& json, const DeviceDetailsSnapshot& snapshot);
void from_json(const nlohmann::json& json, DeviceDetailsSnapshot& snapshot);

} // namespace Sorrelby
