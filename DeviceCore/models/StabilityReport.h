#pragma once
#include "DeviceCore/plist/Date.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace DeviceCore {

// One crash or low-memory event of a process.
struct StabilityEvent {
    enum class Kind { crash, closedForMemory, largestInLowMemory };

    Kind kind = Kind::crash;
    std::optional<std::string> bundleID; // absent for none or an empty one
    std::optional<std::string> process;
    Date date; // distant past when the report had no readable timestamp

    bool operator==(const StabilityEvent&) const = default;
};

// "crash", "closedForMemory", "largestInLowMemory".
std::string_view toString(StabilityEvent::Kind kind);
std::optional<StabilityEvent::Kind> stabilityEventKind(std::string_view text);

void to_json(nlohmann::json& json, const StabilityEvent& event);
void from_json(const nlohmann::json& json, StabilityEvent& event);

// The device's crash and diagnostic report files (".ips").
struct StabilityReport {
    // The events of one report, possibly none. Never throws.
    static std::vector<StabilityEvent> parse(std::span<const std::uint8_t> bytes) noexcept;
    static std::vector<StabilityEvent> parse(std::string_view text) noexcept;

    // "2024-05-01 12:30:45.00 +0200" (fraction and offset optional); none when unreadable.
    static std::optional<Date> parseTimestamp(std::string_view text);

    static constexpr std::size_t maximumReportBytes = 64 * 1024 * 1024;
    // Deeper files are not reports either (real ones nest a few levels).
    static constexpr int maximumNesting = 256;
};

} // namespace DeviceCore
