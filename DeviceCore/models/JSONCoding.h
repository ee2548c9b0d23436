#pragma once
#include "DeviceCore/plist/Date.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace DeviceCore {

// A JSON document that does not have the shape a record needs.
class JSONDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Strict member access for from_json: nlohmann converts between numbers, Booleans and strings silently,
// so every reader checks the JSON type itself. "Optional" readers treat a missing member or null as
// absent and fail on a member of the wrong type.
namespace JSONCoding {

const nlohmann::json& member(const nlohmann::json& object, std::string_view key);
const nlohmann::json* optionalMember(const nlohmann::json& object, std::string_view key);

std::string string(const nlohmann::json& value, std::string_view what);
std::int64_t integer(const nlohmann::json& value, std::string_view what);
double number(const nlohmann::json& value, std::string_view what); // integer or real
bool boolean(const nlohmann::json& value, std::string_view what);
Date isoDate(const nlohmann::json& value, std::string_view what);          // "2026-05-01T09:30:00Z"
Date referenceDate(const nlohmann::json& value, std::string_view what);    // seconds since 2001, a number

std::string requireString(const nlohmann::json& object, std::string_view key);
std::int64_t requireInteger(const nlohmann::json& object, std::string_view key);
double requireNumber(const nlohmann::json& object, std::string_view key);
bool requireBoolean(const nlohmann::json& object, std::string_view key);
Date requireISODate(const nlohmann::json& object, std::string_view key);

std::optional<std::string> optionalString(const nlohmann::json& object, std::string_view key);
std::optional<std::int64_t> optionalInteger(const nlohmann::json& object, std::string_view key);
// An integer that fits `int`.
std::optional<int> optionalInt(const nlohmann::json& object, std::string_view key);
int requireInt(const nlohmann::json& object, std::string_view key);
std::optional<double> optionalNumber(const nlohmann::json& object, std::string_view key);
std::optional<bool> optionalBoolean(const nlohmann::json& object, std::string_view key);
std::optional<Date> optionalISODate(const nlohmann::json& object, std::string_view key);

// An array of strings, and an object whose every value is a string.
std::vector<std::string> strings(const nlohmann::json& value, std::string_view what);
std::map<std::string, std::string> stringMap(const nlohmann::json& value, std::string_view what);
std::optional<std::vector<std::string>> optionalStrings(const nlohmann::json& object, std::string_view key);
std::optional<std::map<std::string, std::string>> optionalStringMap(const nlohmann::json& object, std::string_view key);

// The array or object under `key`; fails when it is missing or of another type.
const nlohmann::json& requireArray(const nlohmann::json& object, std::string_view key);
const nlohmann::json& requireObject(const nlohmann::json& object, std::string_view key);
// Null when missing or null; fails when it is of another type.
const nlohmann::json* optionalObject(const nlohmann::json& object, std::string_view key);

// A record decoded by its from_json; the value must be an object.
template <typename T> T record(const nlohmann::json& value, std::string_view what)
{
    if (!value.is_object())
        throw JSONDecodingError(std::string(what) + ": expected an object");
    T result{};
    from_json(value, result);
    return result;
}
template <typename T> std::optional<T> optionalRecord(const nlohmann::json& object, std::string_view key)
{
    const nlohmann::json* value = optionalMember(object, key);
    return value ? std::optional<T>(record<T>(*value, key)) : std::nullopt;
}
template <typename T> std::vector<T> records(const nlohmann::json& value, std::string_view what)
{
    if (!value.is_array())
        throw JSONDecodingError(std::string(what) + ": expected an array");
    std::vector<T> result;
    result.reserve(value.size());
    for (const auto& element : value)
        result.push_back(record<T>(element, what));
    return result;
}

// True when the JSON text nests arrays and objects deeper than `limit` (text inside strings does not
// count). The parser builds one value per level, so a deep file costs far more memory than its size.
bool nestsDeeperThan(std::string_view text, int limit);

// Compact text with the keys of every object sorted; invalid UTF-8 is replaced rather than thrown on.
std::string dumpCompact(const nlohmann::json& value);

// Writes `value` under `key` only when present: absent optionals are omitted, never null.
template <typename T> void putOptional(nlohmann::json& object, const char* key, const std::optional<T>& value)
{
    if (value)
        object[key] = *value;
}
inline void putOptionalISODate(nlohmann::json& object, const char* key, const std::optional<Date>& value)
{
    if (value)
        object[key] = value->iso8601();
}

} // namespace JSONCoding
} // namespace DeviceCore
