/*
 * Picks a property list's format from its leading bytes and hands the input to the matching
 * decoder. The tests run from the binary magic through byte-order marks to the first character
 * after white space, and whatever matches none of them goes to the text decoder.
 */
#include "DeviceCore/plist/PlistCodec.h"

#include <cstring>

namespace DeviceCore {

namespace {
bool isHexDigit(std::uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isSpace(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
} // namespace

PlistFormat detectPlistFormat(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() >= 6 && std::memcmp(bytes.data(), "bplist", 6) == 0)
        return PlistFormat::Binary;
    // UTF-16 with a byte-order mark is only ever XML here.
    if (bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)))
        return PlistFormat::XML;
    std::size_t i = 0;
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        i = 3;
    while (i < bytes.size() && isSpace(bytes[i]))
        ++i;
    // Empty or blank input also ends here, so bytes[i] is read only when it exists.
    if (i >= bytes.size() || bytes[i] != '<')
        return PlistFormat::Text;
    // "<0fa1 22>" is data in the text format; every XML element name has a letter beyond a-f.
    for (std::size_t k = i + 1; k < bytes.size() && bytes[k] != '>'; ++k)
        if (!isHexDigit(bytes[k]) && !isSpace(bytes[k]))
            return PlistFormat::XML;
    // Only hex digits and spaces came before '>' or the end. "<array>" has already left the loop
    // at its 'r'.
    return PlistFormat::Text;
}

Plist decodePlist(std::span<const std::uint8_t> bytes)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    switch (detectPlistFormat(bytes)) {
    case PlistFormat::Binary: return PlistBinary::decode(bytes);
    case PlistFormat::XML: return PlistXML::decode(text);
    case PlistFormat::Text: break;
    }
    return PlistText::decode(text);
}

} // namespace DeviceCore
