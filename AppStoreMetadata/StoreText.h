#pragma once
#include "DeviceCore/plist/Date.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text rules shared by the store records, the answer decoding and the cache. Texts are UTF-8; a
// "character" is what a reader sees as one character (an extended grapheme cluster).
namespace AppStoreMetadata::StoreText {

// Byte offsets of the character boundaries of `text`, from 0 to text.size() inclusive.
// Ill-formed UTF-8 must be sanitised first.
std::vector<std::size_t> characterBoundaries(std::string_view text);
std::size_t characterCount(std::string_view text);
// The first `limit` characters of `text` (all of it when shorter).
std::string firstCharacters(std::string_view text, std::size_t limit);

// True for a tab or a space separator (general category Zs).
bool isHorizontalSpace(char32_t scalar);
// `text` without horizontal white space at either end; line breaks stay.
std::string_view trimHorizontalSpace(std::string_view text);
// The first scalar of a character is a letter (Alphabetic) or has a numeric type.
bool isLetterOrNumber(std::string_view character);

// An absolute http or https address that the URL parser accepts, with a host.
bool isWebURL(std::string_view text);

// An ISO 8601 internet date and time: YYYY-MM-DDTHH:MM:SS followed by Z or a signed HH:MM offset.
std::optional<DeviceCore::Date> parseInternetDate(std::string_view text);

std::string asciiUppercased(std::string_view text);
std::string asciiLowercased(std::string_view text);

} // namespace AppStoreMetadata::StoreText
