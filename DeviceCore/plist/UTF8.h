#pragma once
#include <string>
#include <string_view>

namespace DeviceCore {

// True when `text` is well-formed UTF-8 (no surrogates, no overlong forms).
bool isValidUTF8(std::string_view text);
// `text` with every ill-formed sequence replaced by U+FFFD.
std::string sanitizeUTF8(std::string_view text);

} // namespace DeviceCore
