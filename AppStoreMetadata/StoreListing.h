#pragma once
#include "DeviceCore/plist/Date.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace AppStoreMetadata {

// One app's listing in one storefront, as the lookup service describes it and the cache stores it.
// URLs are kept as their absolute address text and are always http or https.
struct StoreListing {
    std::string bundleID;
    std::int64_t trackID = 0;
    std::string name;
    std::optional<std::string> sellerName;
    std::string description;
    std::optional<std::string> primaryGenre;
    std::vector<std::string> genres;
    std::optional<std::string> iconURL;
    std::optional<double> price;
    std::optional<std::string> formattedPrice;
    std::optional<std::string> currency;
    std::string storefront;
    std::optional<std::string> version;
    std::optional<std::string> storeURL;
    std::optional<double> averageRating;
    std::optional<std::int64_t> ratingCount;
    std::optional<std::int64_t> fileSizeBytes;
    std::optional<std::string> minimumOSVersion;
    std::optional<std::string> contentRating;
    std::optional<DeviceCore::Date> releaseDate;
    std::optional<DeviceCore::Date> currentVersionReleaseDate;

    static constexpr std::size_t summaryLimit = 240;
    static constexpr const char* priceLabel = "Current App Store price";

    // A one-line teaser of the description: its first non-empty line, cut at a word near 240 characters.
    std::string summary() const;
    // No value without a price; true for a price of 0 (negative zero too).
    std::optional<bool> isFree() const;

    bool operator==(const StoreListing&) const = default;
};

// The summary rule with any limit, for tests and callers that want a shorter teaser.
std::string summarize(const std::string& description, std::size_t limit);

// Stored form: keys are the field names; optionals are left out when absent and read as absent from a
// missing key or null; dates are ISO 8601; a wrong JSON type or a missing required key fails.
void to_json(nlohmann::json& json, const StoreListing& listing);
void from_json(const nlohmann::json& json, StoreListing& listing);

} // namespace AppStoreMetadata

template <> struct std::hash<AppStoreMetadata::StoreListing> {
    std::size_t operator()(const AppStoreMetadata::StoreListing& listing) const noexcept;
};
