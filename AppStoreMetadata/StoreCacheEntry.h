#pragma once
#include "AppStoreMetadata/StoreListing.h"
#include "DeviceCore/plist/Date.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>

namespace AppStoreMetadata {

// What the lookup last learned about one bundle identifier in one storefront: its listing, or a miss.
struct StoreCacheEntry {
    std::string bundleID;
    std::string storefront;
    DeviceCore::Date fetchedAt;
    std::optional<StoreListing> listing; // none: the store had no listing (a recorded miss)

    bool operator==(const StoreCacheEntry&) const = default;
};

// "fetchedAt" is ISO 8601 UTC in whole seconds, rounded down; "listing" is left out for a miss and a
// null reads as a miss.
void to_json(nlohmann::json& json, const StoreCacheEntry& entry);
void from_json(const nlohmann::json& json, StoreCacheEntry& entry);

} // namespace AppStoreMetadata

template <> struct std::hash<AppStoreMetadata::StoreCacheEntry> {
    std::size_t operator()(const AppStoreMetadata::StoreCacheEntry& entry) const noexcept;
};
