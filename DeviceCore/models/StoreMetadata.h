#pragma once
#include "DeviceCore/plist/Date.h"
#include "DeviceCore/plist/Plist.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace DeviceCore {

// The store facts the device keeps for an app installed from the App Store.
struct StoreMetadata {
    std::optional<std::int64_t> itemID;
    std::optional<std::string> genre;
    std::optional<std::int64_t> genreID;
    std::optional<Date> releaseDate;
    std::optional<std::string> storefrontCountryCode; // three letters in practice
    std::optional<std::string> artistName;
    std::optional<bool> hasInAppPurchases;

    // From an app's "iTunesMetadata" value: a dictionary, or data holding a property list. None when it is
    // neither or carries none of the facts.
    static std::optional<StoreMetadata> fromITunesMetadata(const Plist& value);
    static StoreMetadata fromDictionary(const PlistDictionary& metadata);

    bool operator==(const StoreMetadata&) const = default;
};

void to_json(nlohmann::json& json, const StoreMetadata& store);
void from_json(const nlohmann::json& json, StoreMetadata& store);

} // namespace DeviceCore
