#pragma once
#include <string>
#include <string_view>

namespace DeviceCore {

// True when `text` is well-formed UTF-8 (no surrogates, no overlong forms).
bool isValidUTF8(std::string_view text);
// The length of the longest well-formed start of `text`: where the first ill-formed sequence begins.
std::size_t validUTF8Prefix(std::string_view text);
// `text` with every ill-formed sequence replaced by U+FFFD.
std::string sanitizeUTF8(std::string_view text);

} // namespace DeviceCore
