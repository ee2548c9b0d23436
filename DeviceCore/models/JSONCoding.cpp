/*
 * Reads typed values out of parsed JSON and throws JSONDecodingError, naming the member, when one
 * does not fit. Three layers build on each other: optionalMember and member find a value, the
 * plain converters such as string and integer check its type, and the require and optional
 * functions join the two. A null counts as absent throughout the member lookups, while a wrong
 * type is an error even for an optional member. Two helpers stand apart: one measures nesting in
 * raw text, the other writes JSON as text.
 */
#include "DeviceCore/models/JSONCoding.h"

namespace DeviceCore::JSONCoding {

namespace {
// Being noreturn lets converters end in a call to it without a return value. A text in `appSize`
// gives "appSize: expected an integer".
[[noreturn]] void fail(std::string_view what, const char* expected)
{
    throw JSONDecodingError(std::string(what) + ": expected " + expected);
}
} // namespace

const nlohmann::json* optionalMember(const nlohmann::json& object, std::string_view key)
{
    // Needed because find on a JSON value that is no object simply reports no match, which would
    // make a wrongly typed parent look like one with all its members absent.
    if (!object.is_object())
        throw JSONDecodingError("expected an object");
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    // Points into `object`, so it is good only while that lives unchanged.
    return &*it;
}

const nlohmann::json& member(const nlohmann::json& object, std::string_view key)
{
    const nlohmann::json* value = optionalMember(object, key);
    if (!value)
        throw JSONDecodingError(std::string(key) + ": missing");
    return *value;
}

std::string string(const nlohmann::json& value, std::string_view what)
{
    if (!value.is_string())
        fail(what, "a string");
    return value.get<std::string>();
}

// Takes whole-number JSON values only: 42.0 is stored as floating point and refused.
std::int64_t integer(const nlohmann::json& value, std::string_view what)
{
    if (value.is_number_integer()) {
        // The library keeps parsed non-negative integers as unsigned 64-bit, so
        // 9223372036854775808 gets this far and would turn negative in the conversion below.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            fail(what, "an integer in range");
        return value.get<std::int64_t>();
    }
    fail(what, "an integer");
}

// Integers pass too, 5 becoming 5.0; beyond 2^53 a double may round them.
double number(const nlohmann::json& value, std::string_view what)
{
    if (!value.is_number())
        fail(what, "a number");
    return value.get<double>();
}

bool boolean(const nlohmann::json& value, std::string_view what)
{
    if (!value.is_boolean())
        fail(what, "a Boolean");
    return value.get<bool>();
}

Date isoDate(const nlohmann::json& value, std::string_view what)
{
    if (!value.is_string())
        fail(what, "a date text");
    // get_ref reads the text in place without a copy. It throws the library's own type error on a
    // mismatch, hence the string check first.
    const auto date = Date::parseISO8601(value.get_ref<const std::string&>());
    if (!date)
        fail(what, "an ISO-8601 date");
    return *date;
}

// The number goes into the Date as it stands, with no range check.
Date referenceDate(const nlohmann::json& value, std::string_view what)
{
    return Date{number(value, what)};
}

// In these the key serves twice, to find the member and to name it in the error.
std::string requireString(const nlohmann::json& object, std::string_view key) { return string(member(object, key), key); }
std::int64_t requireInteger(const nlohmann::json& object, std::string_view key) { return integer(member(object, key), key); }
double requireNumber(const nlohmann::json& object, std::string_view key) { return number(member(object, key), key); }
bool requireBoolean(const nlohmann::json& object, std::string_view key) { return boolean(member(object, key), key); }
Date requireISODate(const nlohmann::json& object, std::string_view key) { return isoDate(member(object, key), key); }

// Only an absent or null member gives none; a number here still throws. The other optional readers
// keep the same rule.
std::optional<std::string> optionalString(const nlohmann::json& object, std::string_view key)
{
    const auto* value = optionalMember(object, key);
    return value ? std::optional(string(*value, key)) : std::nullopt;
}

std::optional<std::int64_t> optionalInteger(const nlohmann::json& object, std::string_view key)
{
    const auto* value = optionalMember(object, key);
    return value ? std::optional(integer(*value, key)) : std::nullopt;
}

namespace {
// The check must precede the cast, which would otherwise change the value silently: 2147483648 is
// one too many and fails.
int narrow(std::int64_t value, std::string_view key)
{
    if (value < INT32_MIN || value > INT32_MAX)
        fail(key, "an integer in range");
    return static_cast<int>(value);
}
} // namespace

std::optional<int> optionalInt(const nlohmann::json& object, std::string_view key)
{
    const auto value = optionalInteger(object, key);
    return value ? std::optional(narrow(*value, key)) : std::nullopt;
}

int requireInt(const nlohmann::json& object, std::string_view key) { return narrow(requireInteger(object, key), key); }

std::optional<double> optionalNumber(const nlohmann::json& object, std::string_view key)
{
    const auto* value = optionalMember(object, key);
    return value ? std::optional(number(*value, key)) : std::nullopt;
}

std::optional<bool> optionalBoolean(const nlohmann::json& object, std::string_view key)
{
    const auto* value = optionalMember(object, key);
    return value ? std::optional(boolean(*value, key)) : std::nullopt;
}

std::optional<Date> optionalISODate(const nlohmann::json& object, std::string_view key)
{
    const auto* value = optionalMember(object, key);
    return value ? std::optional(isoDate(*value, key)) : std::nullopt;
}

// One element that is not a string, null included, refuses the whole array; the error names the
// array, not the position.
std::vector<std::string> strings(const nlohmann::json& value, std::string_view what)
{
    if (!value.is_array())
        fail(what, "an array of strings");
    std::vector<std::string> result;
    result.reserve(value.size());
    for (const auto& element : value)
        result.push_back(string(element, what));
    return result;
}

// Entries end up sorted by key. A null value is an error here, not an absent entry.
std::map<std::string, std::string> stringMap(const nlohmann::json& value, std::string_view what)
{
    if (!value.is_object())
        fail(what, "an object of strings");
    std::map<std::string, std::string> result;
    for (const auto& [key, element] : value.items())
        result.emplace(key, string(element, what));
    return result;
}

std::optional<std::vector<std::string>> optionalStrings(const nlohmann::json& object, std::string_view key)
{
    const auto* value = optionalMember(object, key);
    return value ? std::optional(strings(*value, key)) : std::nullopt;
}

std::optional<std::map<std::string, std::string>> optionalStringMap(const nlohmann::json& object, std::string_view key)
{
    const auto* value = optionalMember(object, key);
    return value ? std::optional(stringMap(*value, key)) : std::nullopt;
}

// The reference leads into `object`, which must outlive its use.
const nlohmann::json& requireArray(const nlohmann::json& object, std::string_view key)
{
    const auto& value = member(object, key);
    if (!value.is_array())
        fail(key, "an array");
    return value;
}

const nlohmann::json& requireObject(const nlohmann::json& object, std::string_view key)
{
    const auto& value = member(object, key);
    if (!value.is_object())
        fail(key, "an object");
    return value;
}

const nlohmann::json* optionalObject(const nlohmann::json& object, std::string_view key)
{
    const auto* value = optionalMember(object, key);
    if (value && !value->is_object())
        fail(key, "an object");
    return value;
}

// Scans raw text without parsing it, so it neither recurses nor checks the syntax; `[` and `{`
// count alike. "[[1]]" reaches depth 2: true for a limit of 1, false for 2.
bool nestsDeeperThan(std::string_view text, int limit)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    // Going byte by byte is fine for UTF-8, as bytes of multi-byte characters never equal the
    // ASCII marks tested here.
    for (const char c : text) {
        if (inString) {
            // Skips just the one character after a backslash. In "a\\" the second backslash is
            // used up this way, so the quote after it closes the string; brackets inside strings
            // are not counted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // Not going below 0 keeps stray closers from hiding later openers: "]][[" with a limit
            // of 1 is still found too deep.
            --depth;
        }
    }
    return false;
}

std::string dumpCompact(const nlohmann::json& value)
{
    // An indent of -1 puts all on one line, and false leaves non-ASCII characters unescaped. With
    // `replace`, invalid UTF-8 becomes U+FFFD; the library's default would throw.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace DeviceCore::JSONCoding
