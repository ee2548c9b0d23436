/*
 * Reads the input as XML property list text, first comparing two decoders with each other, then
 * putting the value from PlistXML::decode through the shared write-and-read-back checks.
 */
#include "PlistFuzzCheck.h"

#include "DeviceCore/plist/PlistCodecDetail.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace DeviceCore;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The quick way's value, when it has one, is the careful way's to the bit.
    if (const std::optional<Plist> quick = PlistDetail::decodeXMLQuickly(text)) {
        Plist careful;
        try {
            careful = PlistDetail::decodeXMLCarefully(text);
        } catch (const PlistError&) {
            // The quick way has already accepted this text, so a refusal here is a disagreement
            // between the two, not merely bad input.
            std::abort();
        }
        if (PlistBinary::encode(*quick) != PlistBinary::encode(careful))
            std::abort();
    }
    Plist value;
    try {
        value = PlistXML::decode(text);
    } catch (const PlistError&) {
        return 0;
    }
    PlistFuzz::checkValue(value);
    return 0;
}
