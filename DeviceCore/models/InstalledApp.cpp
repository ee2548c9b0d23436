#include "DeviceCore/models/InstalledApp.h"

#include "DeviceCore/models/DeviceKeys.h"
#include "DeviceCore/models/JSONCoding.h"
#include "DeviceCore/models/PlistReading.h"

#include <string>

namespace DeviceCore {

std::optional<InstalledApp> InstalledApp::fromBrowseEntry(const PlistDictionary& entry)
{
    namespace Key = DeviceKeys::App;
    using namespace PlistReading;
    auto bundleID = string(entry, Key::bundleID);
    if (!bundleID || bundleID->empty())
        return std::nullopt;

    InstalledApp app;
    app.bundleID = std::move(*bundleID);
    app.displayName = string(entry, Key::displayName);
    app.bundleName = string(entry, Key::bundleName);
    app.shortVersion = string(entry, Key::shortVersion);
    app.buildVersion = string(entry, Key::buildVersion);
    app.applicationType = string(entry, Key::applicationType);
    app.appSize = int64(entry, Key::staticDiskUsage);
    app.dataSize = int64(entry, Key::dynamicDiskUsage);
    if (const Plist* metadata = entry.find(Key::storeMetadata))
        app.store = StoreMetadata::fromITunesMetadata(*metadata);
    app.supportsFileSharing = boolean(entry, Key::fileSharing);
    app.backgroundModeValues = strings(entry, Key::backgroundModes).value_or(std::vector<std::string>{});
    app.isOffloaded = boolean(entry, Key::offloaded);
    app.isAppClip = boolean(entry, Key::appClip);
    app.executable = string(entry, Key::executable);
    app.accountKey = PlistReading::textOrIntegerText(entry.find(Key::accountKey)); // compared as texts

    std::map<std::string, std::string> purposes;
    for (const auto& key : AppPermissions::allKeys()) {
        if (auto text = string(entry, key))
            purposes.emplace(key, std::move(*text));
    }
    app.permissionPurposes = std::move(purposes);
    return app;
}

const std::string& InstalledApp::name() const
{
    if (displayName)
        return *displayName;
    if (bundleName)
        return *bundleName;
    return bundleID;
}

std::optional<std::int64_t> InstalledApp::totalSize() const
{
    if (!appSize && !dataSize)
        return std::nullopt;
    return PlistReading::addSizes(appSize.value_or(0), dataSize.value_or(0));
}

std::vector<InstalledApp::Permission> InstalledApp::permissions() const
{
    std::vector<Permission> result;
    if (!permissionPurposes)
        return result;
    for (const AppPermission permission : AppPermissions::allCases()) {
        for (const auto key : AppPermissions::usageKeys(permission)) {
            const auto it = permissionPurposes->find(std::string(key));
            if (it != permissionPurposes->end()) {
                result.push_back({permission, it->second});
                break;
            }
        }
    }
    return result;
}

std::vector<BackgroundMode> InstalledApp::backgroundModes() const
{
    std::vector<BackgroundMode> result;
    if (!backgroundModeValues)
        return result;
    for (const auto& raw : *backgroundModeValues) {
        if (auto mode = BackgroundModes::fromRawValue(raw))
            result.push_back(*mode);
    }
    return result;
}

void to_json(nlohmann::json& json, const InstalledApp& app)
{
    using namespace JSONCoding;
    json = nlohmann::json::object();
    json["bundleID"] = app.bundleID;
    putOptional(json, "displayName", app.displayName);
    putOptional(json, "bundleName", app.bundleName);
    putOptional(json, "shortVersion", app.shortVersion);
    putOptional(json, "buildVersion", app.buildVersion);
    putOptional(json, "applicationType", app.applicationType);
    putOptional(json, "appSize", app.appSize);
    putOptional(json, "dataSize", app.dataSize);
    putOptional(json, "documentsSize", app.documentsSize);
    putOptional(json, "store", app.store);
    putOptional(json, "supportsFileSharing", app.supportsFileSharing);
    putOptional(json, "permissionPurposes", app.permissionPurposes);
    putOptional(json, "backgroundModeValues", app.backgroundModeValues);
    putOptional(json, "isOffloaded", app.isOffloaded);
    putOptional(json, "isAppClip", app.isAppClip);
    putOptional(json, "executable", app.executable);
    putOptional(json, "accountKey", app.accountKey);
}

void from_json(const nlohmann::json& json, InstalledApp& app)
{
    using namespace JSONCoding;
    app.bundleID = requireString(json, "bundleID");
    app.displayName = optionalString(json, "displayName");
    app.bundleName = optionalString(json, "bundleName");
    app.shortVersion = optionalString(json, "shortVersion");
    app.buildVersion = optionalString(json, "buildVersion");
    app.applicationType = optionalString(json, "applicationType");
    app.appSize = optionalInteger(json, "appSize");
    app.dataSize = optionalInteger(json, "dataSize");
    app.documentsSize = optionalInteger(json, "documentsSize");
    app.store = optionalRecord<StoreMetadata>(json, "store");
    app.supportsFileSharing = optionalBoolean(json, "supportsFileSharing");
    app.permissionPurposes = optionalStringMap(json, "permissionPurposes");
    app.backgroundModeValues = optionalStrings(json, "backgroundModeValues");
    app.isOffloaded = optionalBoolean(json, "isOffloaded");
    app.isAppClip = optionalBoolean(json, "isAppClip");
    app.executable = optionalString(json, "executable");
    app.accountKey = optionalString(json, "accountKey");
}

} // namespace DeviceCore
