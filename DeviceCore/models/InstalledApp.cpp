#include "DeviceCore/models/InstalledApp.h"

#include "DeviceCore/models/DeviceKeys.h"
#include "DeviceCore/models/JSONCoding.h"
#include "DeviceCore/models/PlistReading.h"

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>

namespace DeviceCore {

namespace {

// What each key of a Browse entry fills; a scan reads thousands of entries, so the entry is walked once
// and each key looked up here instead of searching the entry for every field.
enum class Field : std::uint8_t {
    bundleID, displayName, bundleName, shortVersion, buildVersion, applicationType, appSize, dataSize, store,
    fileSharing, backgroundModes, offloaded, appClip, executable, accountKey, permission, count
};

// The known keys nearly all differ in their length or in five of their letters, so those are hash enough;
// an equal hash is settled by comparing the texts.
struct KeyHash {
    std::size_t operator()(std::string_view key) const noexcept
    {
        if (key.empty())
            return 0;
        const std::size_t n = key.size();
        const auto letter = [&](std::size_t at) { return static_cast<std::uint64_t>(static_cast<unsigned char>(key[at])); };
        const std::uint64_t mixed = n ^ letter(0) << 8 ^ letter(n / 3) << 16 ^ letter(n / 2) << 24 ^
                                    letter(n * 2 / 3) << 32 ^ letter(n - 1) << 40;
        return static_cast<std::size_t>(mixed * 0x9E3779B97F4A7C15ull);
    }
};

using FieldTable = std::unordered_map<std::string_view, Field, KeyHash>;

const FieldTable& fieldsByKey()
{
    static const FieldTable fields = [] {
        namespace Key = DeviceKeys::App;
        FieldTable table{
            {Key::bundleID, Field::bundleID},
            {Key::displayName, Field::displayName},
            {Key::bundleName, Field::bundleName},
            {Key::shortVersion, Field::shortVersion},
            {Key::buildVersion, Field::buildVersion},
            {Key::applicationType, Field::applicationType},
            {Key::staticDiskUsage, Field::appSize},
            {Key::dynamicDiskUsage, Field::dataSize},
            {Key::storeMetadata, Field::store},
            {Key::fileSharing, Field::fileSharing},
            {Key::backgroundModes, Field::backgroundModes},
            {Key::offloaded, Field::offloaded},
            {Key::appClip, Field::appClip},
            {Key::executable, Field::executable},
            {Key::accountKey, Field::accountKey},
        };
        for (const auto& key : AppPermissions::allKeys()) // the list lives as long as the program
            table.emplace(key, Field::permission);
        return table;
    }();
    return fields;
}

} // namespace

std::optional<InstalledApp> InstalledApp::fromBrowseEntry(const PlistDictionary& entry)
{
    using namespace PlistReading;
    const auto& fields = fieldsByKey();
    std::array<const Plist*, static_cast<std::size_t>(Field::count)> found{};
    std::map<std::string, std::string> purposes;
    for (const auto& member : entry) {
        const auto field = fields.find(member.key);
        if (field == fields.end())
            continue;
        if (field->second == Field::permission) {
            if (auto text = string(&member.value))
                purposes.emplace(member.key, std::move(*text));
        } else {
            found[static_cast<std::size_t>(field->second)] = &member.value;
        }
    }
    const auto at = [&](Field field) { return found[static_cast<std::size_t>(field)]; };

    auto bundleID = string(at(Field::bundleID));
    if (!bundleID || bundleID->empty())
        return std::nullopt;

    InstalledApp app;
    app.bundleID = std::move(*bundleID);
    app.displayName = string(at(Field::displayName));
    app.bundleName = string(at(Field::bundleName));
    app.shortVersion = string(at(Field::shortVersion));
    app.buildVersion = string(at(Field::buildVersion));
    app.applicationType = string(at(Field::applicationType));
    app.appSize = int64(at(Field::appSize));
    app.dataSize = int64(at(Field::dataSize));
    if (const Plist* metadata = at(Field::store))
        app.store = StoreMetadata::fromITunesMetadata(*metadata);
    app.supportsFileSharing = boolean(at(Field::fileSharing));
    app.backgroundModeValues = strings(at(Field::backgroundModes)).value_or(std::vector<std::string>{});
    app.isOffloaded = boolean(at(Field::offloaded));
    app.isAppClip = boolean(at(Field::appClip));
    app.executable = string(at(Field::executable));
    app.accountKey = textOrIntegerText(at(Field::accountKey)); // compared as texts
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
