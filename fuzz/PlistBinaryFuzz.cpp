/*
 * Decodes the input as a binary property list and puts whatever decodes through the
 * write-and-read-back checks of PlistFuzz::checkValue.
 */
#include "PlistFuzzCheck.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    DeviceCore::Plist value;
    try {
        value = DeviceCore::PlistBinary::decode(std::span<const std::uint8_t>(data, size));
    } catch (const DeviceCore::PlistError&) {
        return 0;
    }
    PlistFuzz::checkValue(value);
    return 0;
}
