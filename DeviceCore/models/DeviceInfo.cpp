/*
 * Works out the family name of a device and converts `DeviceInfo` to and from JSON. The family is
 * derived on demand from the class and product type, so it is not written to the JSON.
 */
#include "DeviceCore/models/DeviceInfo.h"

#include "DeviceCore/models/JSONCoding.h"

namespace DeviceCore {

// The class wins when both are known: "iPad" with "iPhone15,2" gives "iPad". Matching is exact and
// case-sensitive, so a class such as "ipad" falls through to the product type.
std::string deviceFamily(const std::optional<std::string>& deviceClass, std::string_view productType)
{
    if (deviceClass) {
        if (*deviceClass == "iPad")
            return "iPad";
        if (*deviceClass == "iPod")
            return "iPod touch";
        if (*deviceClass == "iPhone")
            return "iPhone";
    }
    if (productType.starts_with("iPad"))
        return "iPad";
    if (productType.starts_with("iPod"))
        return "iPod touch";
    return "iPhone";
}

void to_json(nlohmann::json& json, const DeviceInfo& info)
{
    json = nlohmann::json::object();
    json["udid"] = info.udid;
    json["name"] = info.name;
    json["productType"] = info.productType;
    json["productVersion"] = info.productVersion;
    json["link"] = info.link;
    JSONCoding::putOptional(json, "isLocked", info.isLocked);
    JSONCoding::putOptional(json, "deviceClass", info.deviceClass);
}

// Fields are filled one by one, so when a required one throws, those read before it have already
// been replaced.
void from_json(const nlohmann::json& json, DeviceInfo& info)
{
    using namespace JSONCoding;
    info.udid = requireString(json, "udid");
    info.name = requireString(json, "name");
    info.productType = requireString(json, "productType");
    info.productVersion = requireString(json, "productVersion");
    info.link = requireString(json, "link");
    info.isLocked = optionalBoolean(json, "isLocked");
    info.deviceClass = optionalString(json, "deviceClass");
}

} // namespace DeviceCore
