/*
 * Reads single property-list values into C++ types, giving an empty optional or a null pointer
 * when the value is null or of an unsuitable type. Wider readers rest on narrower ones, so a rule
 * such as UTF-8 repair or integer range is kept in one place. The take readers may empty the
 * strings they are given, so the caller must not rely on that text afterwards. The last two
 * functions keep sums of byte counts from wrapping or shrinking.
 */
#include "DeviceCore/models/PlistReading.h"

#include "DeviceCore/plist/UTF8.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace DeviceCore::PlistReading {

std::optional<std::string> string(const Plist* value)
{
    if (!value || !value->isString())
        return std::nullopt;
    const std::string& text = *value->string();
    if (isValidUTF8(text))
        return text;
    return sanitizeUTF8(text);
}

std::optional<std::string> takeString(Plist* value)
{
    std::string* text = value ? value->string() : nullptr;
    if (!text)
        return std::nullopt;
    // The explicit move is needed because the text belongs to the caller's value; without it the
    // string would be copied.
    if (isValidUTF8(*text))
        return std::move(*text);
    return sanitizeUTF8(*text);
}

std::optional<bool> boolean(const Plist* value)
{
    if (!value || !value->isBoolean())
        return std::nullopt;
    return *value->boolean();
}

std::optional<std::int64_t> int64(const Plist* value)
{
    if (!value)
        return std::nullopt;
    return value->asInt64();
}

std::optional<std::int64_t> signedInt64(const Plist* value)
{
    if (!value)
        return std::nullopt;
    // The cast keeps the 64 bits as they are, so 18446744073709551615 becomes -1.
    if (value->isUnsignedInteger()) {
        const auto bits = value->unsignedInteger();
        return bits ? std::optional(static_cast<std::int64_t>(*bits)) : std::nullopt;
    }
    return value->asInt64();
}

std::optional<int> integer(const Plist* value)
{
    // The range is checked at 64 bits before narrowing: 3000000000 gives no value rather than a
    // wrapped negative number.
    const auto wide = int64(value);
    if (!wide || *wide < std::numeric_limits<int>::min() || *wide > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*wide);
}

std::optional<double> real(const Plist* value)
{
    if (!value || !value->isNumber())
        return std::nullopt;
    const auto number = value->real();
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    return number;
}

std::optional<Date> date(const Plist* value)
{
    if (!value || !value->isDate())
        return std::nullopt;
    return *value->date();
}

std::optional<Date> dateOrISOText(const Plist* value)
{
    if (auto result = date(value))
        return result;
    if (auto text = string(value))
        return Date::parseISO8601(*text);
    return std::nullopt;
}

std::optional<std::string> textOrIntegerText(const Plist* value)
{
    if (auto text = string(value))
        return text;
    // The signed reading is tried first; the unsigned one serves integers for which the first
    // gives nothing.
    if (value && value->isInteger()) {
        if (auto number = value->integer())
            return std::to_string(*number);
        if (auto number = value->unsignedInteger())
            return std::to_string(*number);
    }
    return std::nullopt;
}

std::optional<std::string> takeTextOrIntegerText(Plist* value)
{
    // Only a string has text worth moving; other values go to the copying reader, which leaves
    // them untouched.
    if (value && value->isString())
        return takeString(value);
    return textOrIntegerText(value);
}

const PlistDictionary* dictionary(const Plist* value)
{
    return value ? value->dictionary() : nullptr;
}

std::optional<std::vector<std::string>> strings(const Plist* value)
{
    if (!value || !value->isArray())
        return std::nullopt;
    // An empty array, or one without strings, gives an empty vector rather than no value, so
    // positions in the result may differ from those in the array.
    std::vector<std::string> result;
    for (const Plist& element : *value->array()) {
        if (auto text = string(&element))
            result.push_back(std::move(*text));
    }
    return result;
}

std::optional<std::vector<std::string>> takeStrings(Plist* value)
{
    PlistArray* array = value ? value->array() : nullptr;
    if (!array)
        return std::nullopt;
    std::vector<std::string> result;
    result.reserve(array->size());
    // The elements stay in the array, but strings moved out of them are left in an unspecified
    // state.
    for (Plist& element : *array) {
        if (auto text = takeString(&element))
            result.push_back(std::move(*text));
    }
    return result;
}

std::int64_t addSizes(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    // A sum can overflow only when both operands have the same sign, so the sign of the first
    // tells which limit was passed: the maximum plus 1 stays at the maximum.
    if (__builtin_add_overflow(a, b, &sum))
        return a < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return sum;
}

std::int64_t countedSize(std::optional<std::int64_t> size)
{
    return std::max<std::int64_t>(size.value_or(0), 0);
}

} // namespace DeviceCore::PlistReading
