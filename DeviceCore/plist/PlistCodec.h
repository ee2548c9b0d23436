#pragma once
#include "DeviceCore/plist/Plist.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace DeviceCore {

enum class PlistFormat { XML, Binary, Text };

// XML property lists: the standard header and DOCTYPE on output.
namespace PlistXML {
std::string encode(const Plist& value);
Plist decode(std::string_view text);
} // namespace PlistXML

// Binary property lists ("bplist00"): deterministic output, validated input.
namespace PlistBinary {
Bytes encode(const Plist& value);
Plist decode(std::span<const std::uint8_t> bytes);
} // namespace PlistBinary

// The older text format: read only.
namespace PlistText {
Plist decode(std::string_view text);
} // namespace PlistText

// "bplist" magic is binary; a leading '<' (after an optional byte-order mark and white space) is XML;
// anything else is the text format.
PlistFormat detectPlistFormat(std::span<const std::uint8_t> bytes);
// Reads a property list of any format.
Plist decodePlist(std::span<const std::uint8_t> bytes);

} // namespace DeviceCore
