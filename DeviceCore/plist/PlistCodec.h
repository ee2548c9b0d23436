#pragma once
#include "DeviceCore/plist/Plist.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace DeviceCore {

enum class PlistFormat { XML, Binary, Text };

// Every decoder throws PlistError on input it cannot read, never crashes, and refuses nesting deeper than
// 512 levels. Repeated dictionary keys: the last value wins, in the first key's place. Strings that are not
// valid UTF-8 are read with U+FFFD in place of the bad bytes.

// XML property lists: the standard header and DOCTYPE on output. Dates are written in whole seconds.
// encode throws PlistError for a string XML 1.0 cannot carry (control characters, U+FFFE, U+FFFF,
// invalid UTF-8) rather than writing a broken document.
namespace PlistXML {
std::string encode(const Plist& value);
Plist decode(std::string_view text);
} // namespace PlistXML

// Binary property lists ("bplist00"): deterministic output (equal scalars are shared, smallest widths),
// validated input: trailer, offsets, references and counts are checked against the data, reference cycles
// are refused, and the decoded size is bounded so that shared references cannot expand without limit.
namespace PlistBinary {
Bytes encode(const Plist& value);
Plist decode(std::span<const std::uint8_t> bytes);
} // namespace PlistBinary

// The older text format: read only.
namespace PlistText {
Plist decode(std::string_view text);
} // namespace PlistText

// "bplist" magic is binary; a leading '<' (after an optional byte-order mark and white space) is XML,
// unless it opens the text format's hex data ("<0fa1>"); anything else is the text format.
PlistFormat detectPlistFormat(std::span<const std::uint8_t> bytes);
// Reads a property list of any format.
Plist decodePlist(std::span<const std::uint8_t> bytes);

} // namespace DeviceCore
