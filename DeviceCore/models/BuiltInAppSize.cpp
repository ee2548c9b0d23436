/*
 * Makes a size record from one browse entry and converts it to and from JSON. An entry is first
 * checked for an identifier and at least one numeric size, and only then is the record filled,
 * with fallbacks for the name and for a missing size.
 */
#include "DeviceCore/models/BuiltInAppSize.h"

#include "DeviceCore/models/DeviceKeys.h"
#include "DeviceCore/models/JSONCoding.h"
#include "DeviceCore/models/PlistReading.h"

namespace DeviceCore {

std::optional<BuiltInAppSize> BuiltInAppSize::fromBrowseEntry(const PlistDictionary& entry)
{
    namespace Key = DeviceKeys::App;
    using namespace PlistReading;
    auto bundleID = string(entry, Key::bundleID);
    if (!bundleID || bundleID->empty())
        return std::nullopt;
    const Plist* staticSize = entry.find(Key::staticDiskUsage);
    const Plist* dynamicSize = entry.find(Key::dynamicDiskUsage);
    // One numeric size is enough. With a static size of 5000 and no dynamic size, the record holds
    // 5000 and 0.
    const bool hasStatic = staticSize && staticSize->isNumber();
    const bool hasDynamic = dynamicSize && dynamicSize->isNumber();
    if (!hasStatic && !hasDynamic)
        return std::nullopt;

    BuiltInAppSize size;
    // The identifier is moved out here, so the last name fallback has to read it from size and not
    // from the local variable.
    size.bundleID = std::move(*bundleID);
    // An empty display name counts as missing, so the bundle name gets its turn before the
    // identifier is used.
    if (auto displayName = string(entry, Key::displayName); displayName && !displayName->empty())
        size.name = std::move(*displayName);
    else if (auto bundleName = string(entry, Key::bundleName))
        size.name = std::move(*bundleName);
    else
        size.name = size.bundleID;
    size.appSize = int64(staticSize).value_or(0);
    size.dataSize = int64(dynamicSize).value_or(0);
    return size;
}

void to_json(nlohmann::json& json, const BuiltInAppSize& size)
{
    json = nlohmann::json{{"bundleID", size.bundleID}, {"name", size.name}, {"appSize", size.appSize},
                          {"dataSize", size.dataSize}};
}

void from_json(const nlohmann::json& json, BuiltInAppSize& size)
{
    using namespace JSONCoding;
    size.bundleID = requireString(json, "bundleID");
    size.name = requireString(json, "name");
    size.appSize = requireInteger(json, "appSize");
    size.dataSize = requireInteger(json, "dataSize");
}

} // namespace DeviceCore
