#include "DeviceCore/plist/UTF8.h"

#include <cstdint>
#include <cstring>

namespace DeviceCore {

namespace {
// Length of the well-formed sequence starting at `i`, or 0 when it is ill-formed.
std::size_t sequenceLength(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t lead = byte(i);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else
        return 0;
    if (i + length > text.size())
        return 0;
    if (byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
    return length;
}
} // namespace

bool isValidUTF8(std::string_view text) { return validUTF8Prefix(text) == text.size(); }

std::size_t validUTF8Prefix(std::string_view text)
{
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        // Most text is ASCII: eight bytes at a time while no byte has its high bit set.
        while (i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            if (word & 0x8080808080808080ull)
                break;
            i += 8;
        }
        // The short tail of a word, and what follows a multi-byte sequence, byte by byte while ASCII.
        while (i < size && static_cast<std::uint8_t>(text[i]) < 0x80)
            ++i;
        if (i == size)
            break;
        const std::size_t length = sequenceLength(text, i);
        if (length == 0)
            return i;
        i += length;
    }
    return size;
}

std::string sanitizeUTF8(std::string_view text)
{
    if (isValidUTF8(text))
        return std::string(text);
    std::string result;
    result.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceLength(text, i);
        if (length == 0) {
            result += "\xEF\xBF\xBD";
            ++i;
        } else {
            result.append(text, i, length);
            i += length;
        }
    }
    return result;
}

} // namespace DeviceCore
