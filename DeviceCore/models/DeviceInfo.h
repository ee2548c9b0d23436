#pragma once
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace DeviceCore {

// "iPad", "iPod touch" or "iPhone": by the device class when it is exactly "iPad", "iPod" or "iPhone",
// otherwise by the product type's prefix ("iPad", "iPod"), otherwise "iPhone".
std::string deviceFamily(const std::optional<std::string>& deviceClass, std::string_view productType);

// The connected device as its session reports it.
struct DeviceInfo {
    std::string udid;
    std::string name;
    std::string productType;
    std::string productVersion; // the installed system version, such as "17.5"
    std::optional<bool> isLocked;
    std::optional<std::string> deviceClass;
    std::string link; // "USB", "Wi-Fi", or another connection type unchanged

    std::string family() const { return deviceFamily(deviceClass, productType); }

    bool operator==(const DeviceInfo&) const = default;
};

void to_json(nlohmann::json& json, const DeviceInfo& info);
void from_json(const nlohmann::json& json, DeviceInfo& info);

} // namespace DeviceCore
