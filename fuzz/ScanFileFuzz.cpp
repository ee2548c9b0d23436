#include "DeviceCore/models/AppInventory.h"
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace DeviceCore;

// A stored scan file as the input. One that reads writes a file that reads as the same scan and writes the
// very same text again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto inventory = AppInventory::fromScanFile(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!inventory)
        return 0;
    (void)inventory->totalAppBytes();
    (void)inventory->totalDataBytes();
    const std::string text = inventory->toScanFile();
    const auto again = AppInventory::fromScanFile(text);
    Fuzz::check(again && *again == *inventory && again->toScanFile() == text);
    return 0;
}
