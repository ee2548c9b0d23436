#pragma once
// What every reader's fuzz target checks of a value it managed to read.
#include "DeviceCore/plist/PlistCodec.h"

#include <cstdlib>
#include <string_view>

namespace PlistFuzz {

// A read value writes as binary, reads back and writes the very same bytes again; its XML, when the writer
// accepts it, reads back.
inline void checkValue(const DeviceCore::Plist& value)
{
    using namespace DeviceCore;
    const Bytes binary = PlistBinary::encode(value);
    Plist again;
    try {
        again = PlistBinary::decode(binary);
    } catch (const PlistError& error) {
        // Written more compactly than it was read, a value near the decode budget may exceed it.
        if (std::string_view(error.what()).find("budget") != std::string_view::npos)
            return;
        std::abort();
    }
    if (PlistBinary::encode(again) != binary)
        std::abort();
    std::string xml;
    try {
        xml = PlistXML::encode(value);
    } catch (const PlistError&) {
        return; // a string XML cannot carry
    }
    (void)PlistXML::decode(xml);
}

} // namespace PlistFuzz
