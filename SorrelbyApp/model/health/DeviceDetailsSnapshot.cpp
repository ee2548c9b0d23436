/*
 * Converts the details snapshot to JSON and back under the same keys. Reading assigns or resets
 * each field, so after a complete decode nothing of the target's earlier contents remains.
 */
#include "SorrelbyApp/model/health/DeviceDetailsSnapshot.h"

#include "DeviceCore/models/JSONCoding.h"

namespace Sorrelby {

using namespace DeviceCore::JSONCoding;

void to_json(nlohmann::json& json, const DeviceDetailsSnapshot& snapshot)
{
    json = nlohmann::json::object();
    putOptional(json, "storageCategories", snapshot.storageCategories);
    putOptional(json, "builtInApps", snapshot.builtInApps);
    putOptionalISODate(json, "builtInAppsAt", snapshot.builtInAppsAt);
    // A measured but empty map is still written, as {}, which keeps it apart from folders that
    // were never measured.
    if (snapshot.mediaFolders) {
        nlohmann::json folders = nlohmann::json::object();
        for (const auto& [name, size] : *snapshot.mediaFolders)
            folders[name] = size;
        json["mediaFolders"] = std::move(folders);
    }
    putOptionalISODate(json, "mediaMeasuredAt", snapshot.mediaMeasuredAt);
    putOptional(json, "pairedWatches", snapshot.pairedWatches);
    putOptional(json, "management", snapshot.management);
    putOptional(json, "setup", snapshot.setup);
    putOptional(json, "lastOverview", snapshot.lastOverview);
}

void from_json(const nlohmann::json& json, DeviceDetailsSnapshot& snapshot)
{
    // Fields are filled one after another, so a decode that fails further down leaves the earlier
    // ones already replaced; the snapshot is not to be used then.
    snapshot.storageCategories = optionalRecord<DeviceCore::StorageCategories>(json, "storageCategories");
    if (const nlohmann::json* apps = optionalMember(json, "builtInApps"))
        snapshot.builtInApps = records<DeviceCore::BuiltInAppSize>(*apps, "builtInApps");
    else
        snapshot.builtInApps.reset();
    snapshot.builtInAppsAt = optionalISODate(json, "builtInAppsAt");
    // Reset first, so a reused snapshot doesn't keep its old folders when the key is missing.
    snapshot.mediaFolders.reset();
    if (const nlohmann::json* folders = optionalObject(json, "mediaFolders")) {
        // The sizes collect in a local map and move over at the end, so a bad entry leaves
        // mediaFolders absent rather than half filled.
        std::map<std::string, DeviceCore::MediaFolderSize> sizes;
        for (const auto& [name, size] : folders->items())
            sizes.emplace(name, record<DeviceCore::MediaFolderSize>(size, "mediaFolders"));
        snapshot.mediaFolders = std::move(sizes);
    }
    snapshot.mediaMeasuredAt = optionalISODate(json, "mediaMeasuredAt");
    snapshot.pairedWatches = optionalInt(json, "pairedWatches");
    snapshot.management = optionalRecord<DeviceCore::ManagementInfo>(json, "management");
    snapshot.setup = optionalRecord<DeviceCore::SetupInfo>(json, "setup");
    snapshot.lastOverview = optionalRecord<DeviceCore::DeviceOverview>(json, "lastOverview");
}

} // namespace Sorrelby
