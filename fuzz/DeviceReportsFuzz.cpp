#include "DeviceCore/models/AppUsageReport.h"
#include "DeviceCore/models/StabilityReport.h"

#include <cstddef>
#include <cstdint>
#include <span>

// The device's usage and crash report files are parsed as they come; neither parser may fail or crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    for (const auto& event : DeviceCore::AppUsageReport::parse(bytes)) {
        if (event.bundleID.empty() || !(event.start < event.end))
            __builtin_trap();
    }
    for (const auto& event : DeviceCore::StabilityReport::parse(bytes)) {
        if (event.bundleID && event.bundleID->empty())
            __builtin_trap();
    }
    return 0;
}
