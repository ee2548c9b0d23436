#include "PlistFuzzCheck.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    DeviceCore::Plist value;
    try {
        value = DeviceCore::PlistXML::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const DeviceCore::PlistError&) {
        return 0;
    }
    PlistFuzz::checkValue(value);
    return 0;
}
