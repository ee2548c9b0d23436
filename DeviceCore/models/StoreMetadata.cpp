/*
 * Extracts store facts from an app's metadata and converts them to and from JSON.
 * fromITunesMetadata accepts a dictionary directly or decodes one out of data, and both routes end
 * in fromDictionary, which reads each fact independently so that one missing fact does not affect
 * the rest.
 */
#include "DeviceCore/models/StoreMetadata.h"

#include "DeviceCore/models/DeviceKeys.h"
#include "DeviceCore/models/JSONCoding.h"
#include "DeviceCore/models/PlistReading.h"
#include "DeviceCore/plist/PlistCodec.h"

#include <exception>


namespace DeviceCore {

StoreMetadata StoreMetadata::fromDictionary(const PlistDictionary& metadata)
{
    namespace Key = DeviceKeys::Store;
    using namespace PlistReading;
    StoreMetadata store;
    store.itemID = int64(metadata, Key::itemID);
    store.genre = string(metadata, Key::genre);
    store.genreID = int64(metadata, Key::genreID);
    store.releaseDate = PlistReading::dateOrISOText(metadata.find(Key::releaseDate));
    store.storefrontCountryCode = string(metadata, Key::storefrontCountryCode);
    store.artistName = string(metadata, Key::artistName);
    store.hasInAppPurchases = boolean(metadata, Key::hasInAppPurchases);
    return store;
}

std::optional<StoreMetadata> StoreMetadata::fromITunesMetadata(const Plist& value)
{
    // Stays empty for a value of another type, for data that fails to decode and for decoded data
    // that is not a dictionary.
    std::optional<StoreMetadata> store;
    if (const auto* dictionary = value.dictionary()) {
        store = fromDictionary(*dictionary);
    } else if (const auto* data = value.data()) {
        try {
            const Plist decoded = decodePlist(*data);
            // The dictionary belongs to decoded, which lives only inside this block, so the facts
            // are copied out here.
            if (const auto* dictionary = decoded.dictionary())
                store = fromDictionary(*dictionary);
        } catch (const std::exception&) {
            // Unreadable metadata is no metadata.
        }
    }
    // A dictionary with none of the wanted keys equals a default StoreMetadata and becomes none; a
    // returned value therefore holds at least one fact.
    if (store && *store == StoreMetadata{})
        return std::nullopt;
    return store;
}

void to_json(nlohmann::json& json, const StoreMetadata& store)
{
    using namespace JSONCoding;
    // Makes a store without facts come out as an empty object, not null.
    json = nlohmann::json::object();
    putOptional(json, "itemID", store.itemID);
    putOptional(json, "genre", store.genre);
    putOptional(json, "genreID", store.genreID);
    putOptionalISODate(json, "releaseDate", store.releaseDate);
    putOptional(json, "storefrontCountryCode", store.storefrontCountryCode);
    putOptional(json, "artistName", store.artistName);
    putOptional(json, "hasInAppPurchases", store.hasInAppPurchases);
}

void from_json(const nlohmann::json& json, StoreMetadata& store)
{
    using namespace JSONCoding;
    store.itemID = optionalInteger(json, "itemID");
    store.genre = optionalString(json, "genre");
    store.genreID = optionalInteger(json, "genreID");
    store.releaseDate = optionalISODate(json, "releaseDate");
    store.storefrontCountryCode = optionalString(json, "storefrontCountryCode");
    store.artistName = optionalString(json, "artistName");
    store.hasInAppPurchases = optionalBoolean(json, "hasInAppPurchases");
}

} // namespace DeviceCore
