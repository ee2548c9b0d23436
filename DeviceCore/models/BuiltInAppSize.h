#pragma once
#include "DeviceCore/plist/Plist.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace DeviceCore {

// The size of one of Apple's built-in apps.
struct BuiltInAppSize {
    std::string bundleID;
    std::string name;
    std::int64_t appSize = 0;
    std::int64_t dataSize = 0;

    const std::string& id() const { return bundleID; }

    // One installation_proxy Browse entry of type "System"; none without a non-empty string
    // "CFBundleIdentifier" or when neither size is a number.
    static std::optional<BuiltInAppSize> fromBrowseEntry(const PlistDictionary& entry);

    bool operator==(const BuiltInAppSize&) const = default;
};

void to_json(nlohmann::json& json, const BuiltInAppSize& size);
void from_json(const nlohmann::json& json, BuiltInAppSize& size);

} // namespace DeviceCore
