#pragma once
#include "DeviceCore/plist/Date.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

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
std::optional<double> optionalNumber(const nlohmann::json& object, std::string_view key);
std::optional<bool> optionalBoolean(const nlohmann::json& object, std::string_view key);
std::optional<Date> optionalISODate(const nlohmann::json& object, std::string_view key);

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
