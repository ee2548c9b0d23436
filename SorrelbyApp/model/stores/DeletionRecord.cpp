/*
 * Builds removal records, adds up their sizes and converts them to and from JSON. The two JSON
 * functions mirror each other key by key, so a field added to one has to be added to the other.
 * The id is checked before a record is changed; an exception at a later key leaves the fields
 * before it already replaced.
 */
#include "SorrelbyApp/model/stores/DeletionRecord.h"

#include "DeviceCore/models/JSONCoding.h"

#include <cctype>

namespace Sorrelby {

using namespace DeviceCore::JSONCoding;

namespace {

// The canonical 8-4-4-4-12 form; letters of either case.
bool isUUIDText(const std::string& text)
{
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Groups of 8, 4, 4, 4 and 12 digits put the hyphens at indexes 8, 13, 18 and 23.
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        // The cast matters because isxdigit is undefined for negative values, which a plain char
        // above 127 can have.
        if (hyphen ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

} // namespace

DeletionRecord::DeletionRecord(DeviceCore::Date date, std::string deviceUDID, std::string deviceName,
                               std::string bundleID, std::string name, std::optional<std::int64_t> appSize,
                               std::optional<std::int64_t> dataSize, std::optional<std::string> genre,
                               std::optional<std::string> storeURL, bool wasListed)
    : id(QUuid::createUuid()), date(date), deviceUDID(std::move(deviceUDID)), deviceName(std::move(deviceName)),
      bundleID(std::move(bundleID)), name(std::move(name)), appSize(appSize), dataSize(dataSize),
      genre(std::move(genre)), storeURL(std::move(storeURL)), wasListed(wasListed)
{
}

std::optional<std::int64_t> DeletionRecord::totalSize() const
{
    if (!appSize && !dataSize)
        return std::nullopt;
    // With only one size known, that size is the total: no app size and 50 bytes of data give 50.
    if (!appSize)
        return dataSize;
    std::int64_t total = 0;
    // Addition overflows only when both sizes have the same sign, so the sign of dataSize tells
    // which limit was passed: INT64_MAX plus 1 is held at INT64_MAX.
    if (__builtin_add_overflow(*appSize, dataSize.value_or(0), &total))
        return dataSize.value_or(0) > 0 ? INT64_MAX : INT64_MIN;
    return total;
}

std::string DeletionRecord::idText() const
{
    // Qt writes the digits in lower case, while the stored form is upper case.
    return id.toString(QUuid::WithoutBraces).toUpper().toStdString();
}

void to_json(nlohmann::json& json, const DeletionRecord& record)
{
    // Starting from an empty object drops whatever the caller's value held before.
    json = nlohmann::json::object();
    json["id"] = record.idText();
    json["date"] = record.date.iso8601();
    json["deviceUDID"] = record.deviceUDID;
    json["deviceName"] = record.deviceName;
    json["bundleID"] = record.bundleID;
    json["name"] = record.name;
    putOptional(json, "appSize", record.appSize);
    putOptional(json, "dataSize", record.dataSize);
    putOptional(json, "genre", record.genre);
    putOptional(json, "storeURL", record.storeURL);
    json["wasListed"] = record.wasListed;
}

void from_json(const nlohmann::json& json, DeletionRecord& record)
{
    const std::string id = requireString(json, "id");
    // QUuid::fromString returns a null UUID for bad text instead of failing, so the text is
    // checked first.
    if (!isUUIDText(id))
        throw DeviceCore::JSONDecodingError("id: expected a UUID");
    record.id = QUuid::fromString(QString::fromStdString(id));
    record.date = requireISODate(json, "date");
    record.deviceUDID = requireString(json, "deviceUDID");
    record.deviceName = requireString(json, "deviceName");
    record.bundleID = requireString(json, "bundleID");
    record.name = requireString(json, "name");
    record.appSize = optionalInteger(json, "appSize");
    record.dataSize = optionalInteger(json, "dataSize");
    record.genre = optionalString(json, "genre");
    record.storeURL = optionalString(json, "storeURL");
    record.wasListed = requireBoolean(json, "wasListed");
}

} // namespace Sorrelby
