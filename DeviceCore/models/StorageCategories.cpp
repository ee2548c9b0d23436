/*
 * Copies six byte counts from the device's property list into StorageCategories and carries them
 * through JSON. Each count stays optional along the whole path, so an unreported category remains
 * distinct from one that reports zero bytes. The two JSON functions must use the same key names
 * for a value to survive the round trip.
 */
#include "DeviceCore/models/StorageCategories.h"

#include "DeviceCore/models/DeviceKeys.h"
#include "DeviceCore/models/JSONCoding.h"
#include "DeviceCore/models/PlistReading.h"

namespace DeviceCore {

StorageCategories StorageCategories::fromFactory(const PlistDictionary& factory, Date fetchedAt)
{
    namespace Key = DeviceKeys::StorageCategories;
    using PlistReading::int64;
    StorageCategories categories;
    // The time comes from the caller, not from the dictionary.
    categories.fetchedAt = fetchedAt;
    categories.photos = int64(factory, Key::photos);
    categories.calendar = int64(factory, Key::calendar);
    categories.notes = int64(factory, Key::notes);
    categories.voicemail = int64(factory, Key::voicemail);
    categories.mediaCache = int64(factory, Key::mediaCache);
    categories.webAppCache = int64(factory, Key::webAppCache);
    return categories;
}

void to_json(nlohmann::json& json, const StorageCategories& categories)
{
    using JSONCoding::putOptional;
    // Starts from a fresh object, dropping whatever the caller's value held.
    json = nlohmann::json::object();
    json["fetchedAt"] = categories.fetchedAt.iso8601();
    putOptional(json, "photos", categories.photos);
    putOptional(json, "calendar", categories.calendar);
    putOptional(json, "notes", categories.notes);
    putOptional(json, "voicemail", categories.voicemail);
    putOptional(json, "mediaCache", categories.mediaCache);
    putOptional(json, "webAppCache", categories.webAppCache);
}

void from_json(const nlohmann::json& json, StorageCategories& categories)
{
    using JSONCoding::optionalInteger;
    // The one required field: a missing or unreadable date fails the decoding, while the counts
    // may be absent.
    categories.fetchedAt = JSONCoding::requireISODate(json, "fetchedAt");
    categories.photos = optionalInteger(json, "photos");
    categories.calendar = optionalInteger(json, "calendar");
    categories.notes = optionalInteger(json, "notes");
    categories.voicemail = optionalInteger(json, "voicemail");
    categories.mediaCache = optionalInteger(json, "mediaCache");
    categories.webAppCache = optionalInteger(json, "webAppCache");
}

} // namespace DeviceCore
