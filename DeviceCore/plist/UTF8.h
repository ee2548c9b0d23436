#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace DeviceCore {

// True when `text` is well-formed UTF-8 (no surrogates, no overlong forms).
bool isValidUTF8(std::string_view text);
// The length of the longest well-formed start of `text`: where the first ill-formed sequence begins.
std::size_t validUTF8Prefix(std::string_view text);
// `text` with every ill-formed sequence replaced by U+FFFD.
std::string sanitizeUTF8(std::string_view text);
// Appends the UTF-8 form of `code`, which the caller has checked. Inline: decoders call it per character.
inline void appendUTF8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace DeviceCore
