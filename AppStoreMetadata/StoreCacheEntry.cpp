/*
 * Converts a cache entry to and from JSON and hashes it. The JSON library finds to_json and
 * from_json by argument-dependent lookup, so their names and namespace must stay as they are. An
 * entry without a listing is written without that key and read back the same way, which preserves
 * a recorded miss.
 */
#include "AppStoreMetadata/StoreCacheEntry.h"

#include "AppStoreMetadata/StoreText.h"
#include "DeviceCore/models/JSONCoding.h"

#include <functional>

namespace AppStoreMetadata {

namespace JC = DeviceCore::JSONCoding;

void to_json(nlohmann::json& json, const StoreCacheEntry& entry)
{
    json = nlohmann::json::object();
    json["bundleID"] = entry.bundleID;
    json["fetchedAt"] = entry.fetchedAt.iso8601();
    if (entry.listing)
        json["listing"] = *entry.listing;
    json["storefront"] = entry.storefront;
}

void from_json(const nlohmann::json& json, StoreCacheEntry& entry)
{
    // Filled apart and moved at the end, so an error leaves the caller's entry untouched.
    StoreCacheEntry read;
    read.bundleID = JC::requireString(json, "bundleID");
    const std::string fetchedAt = JC::requireString(json, "fetchedAt");
    const auto date = StoreText::parseInternetDate(fetchedAt);
    if (!date)
        throw DeviceCore::JSONDecodingError("fetchedAt: expected an ISO-8601 date");
    read.fetchedAt = *date;
    if (const auto* listing = JC::optionalMember(json, "listing"))
        read.listing = listing->get<StoreListing>();
    read.storefront = JC::requireString(json, "storefront");
    entry = std::move(read);
}

} // namespace AppStoreMetadata

std::size_t std::hash<AppStoreMetadata::StoreCacheEntry>::operator()(
    const AppStoreMetadata::StoreCacheEntry& entry) const noexcept
{
    std::size_t seed = std::hash<std::string>{}(entry.bundleID);
    // The shifts make the order of the fields count.
    const auto combine = [&](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    combine(std::hash<std::string>{}(entry.storefront));
    combine(std::hash<double>{}(entry.fetchedAt.secondsSince2001));
    // All four compared fields enter the hash, and a miss adds 0.
    combine(entry.listing ? std::hash<AppStoreMetadata::StoreListing>{}(*entry.listing) : 0);
    return seed;
}
