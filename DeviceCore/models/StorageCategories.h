#pragma once
#include "DeviceCore/plist/Date.h"
#include "DeviceCore/plist/Plist.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace DeviceCore {

// The device's storage categories, byte counts each absent when the device did not report it.
struct StorageCategories {
    Date fetchedAt;
    std::optional<std::int64_t> photos{}; // the photo library
    std::optional<std::int64_t> calendar{};
    std::optional<std::int64_t> notes{};
    std::optional<std::int64_t> voicemail{};
    std::optional<std::int64_t> mediaCache{};
    std::optional<std::int64_t> webAppCache{};

    // From the "com.apple.disk_usage.factory" domain; never fails.
    static StorageCategories fromFactory(const PlistDictionary& factory, Date fetchedAt);

    bool operator==(const StorageCategories&) const = default;
};

void to_json(nlohmann::json& json, const StorageCategories& categories);
void from_json(const nlohmann::json& json, StorageCategories& categories);

} // namespace DeviceCore
