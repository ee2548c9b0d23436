#pragma once
#include "DeviceCore/plist/Date.h"
#include "DeviceCore/plist/Plist.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace DeviceCore {

// Tolerant readers of the device's raw property-list dictionaries. A missing key or a value of another
// type gives no value; nothing here throws. Strings come back as valid UTF-8.
namespace PlistReading {

std::optional<std::string> string(const Plist* value);
std::optional<bool> boolean(const Plist* value);
// "As a number (its 64-bit integer value)": an integer in the signed range, or a finite real truncated
// toward zero when it fits; anything else (a Boolean, an integer above the signed range) gives none.
std::optional<std::int64_t> int64(const Plist* value);
// Like int64, but an integer above the signed range is read as the two's complement it carries: some
// device registries write negative readings as unsigned 64-bit numbers.
std::optional<std::int64_t> signedInt64(const Plist* value);
// int64 narrowed to int; values outside int's range give none.
std::optional<int> integer(const Plist* value);
// A finite real, or an integer converted; never a Boolean. NaN and infinities are no reading.
std::optional<double> real(const Plist* value);
std::optional<Date> date(const Plist* value);
// A date value, or its ISO-8601 text.
std::optional<Date> dateOrISOText(const Plist* value);
// A string as it is, or an integer as its decimal text.
std::optional<std::string> textOrIntegerText(const Plist* value);
const PlistDictionary* dictionary(const Plist* value);
// The string elements of an array, in order; other elements are skipped. None when it is no array.
std::optional<std::vector<std::string>> strings(const Plist* value);

// The same readers for a value the caller is done with: a text that needs no repair is moved out of it
// instead of copied.
std::optional<std::string> takeString(Plist* value);
std::optional<std::string> takeTextOrIntegerText(Plist* value);
std::optional<std::vector<std::string>> takeStrings(Plist* value);

inline std::optional<std::string> string(const PlistDictionary& d, std::string_view key) { return string(d.find(key)); }
inline std::optional<bool> boolean(const PlistDictionary& d, std::string_view key) { return boolean(d.find(key)); }
inline std::optional<std::int64_t> int64(const PlistDictionary& d, std::string_view key) { return int64(d.find(key)); }
inline std::optional<std::int64_t> signedInt64(const PlistDictionary& d, std::string_view key) { return signedInt64(d.find(key)); }
inline std::optional<int> integer(const PlistDictionary& d, std::string_view key) { return integer(d.find(key)); }
inline std::optional<double> real(const PlistDictionary& d, std::string_view key) { return real(d.find(key)); }
inline std::optional<Date> date(const PlistDictionary& d, std::string_view key) { return date(d.find(key)); }
inline const PlistDictionary* dictionary(const PlistDictionary& d, std::string_view key) { return dictionary(d.find(key)); }
inline std::optional<std::vector<std::string>> strings(const PlistDictionary& d, std::string_view key) { return strings(d.find(key)); }

// Saturating sum of two byte counts.
std::int64_t addSizes(std::int64_t a, std::int64_t b);
// A byte count from the device, as a sum counts it: an absent or negative one is 0, so that it never
// takes from the others.
std::int64_t countedSize(std::optional<std::int64_t> size);

} // namespace PlistReading
} // namespace DeviceCore
