/*
 * Describes background modes with one constant table whose row index is the enum's numeric value.
 * Lookups by mode index straight into the table, while the lookup by declared string scans it and
 * turns the matching index back into a mode. The returned views point at string literals, so they
 * stay valid for the whole run.
 */
#include "DeviceCore/models/BackgroundMode.h"

namespace DeviceCore::BackgroundModes {

namespace {

struct Row {
    std::string_view raw;
    std::string_view title;
    std::string_view symbol;
};

// In declaration order of BackgroundMode.
constexpr Row rows[] = {
    {"location", "Track location in the background", "location.fill"},
    {"audio", "Play audio or record in the background", "speaker.wave.2"},
    {"voip", "Take internet calls", "phone"},
    {"fetch", "Refresh content in the background", "arrow.clockwise"},
    {"remote-notification", "Wake up for silent pushes", "bell.badge"},
    {"processing", "Run tasks while charging or idle", "gearshape.2"},
    {"bluetooth-central", "Talk to Bluetooth accessories", "dot.radiowaves.left.and.right"},
    {"bluetooth-peripheral", "Act as a Bluetooth accessory", "dot.radiowaves.left.and.right"},
    {"external-accessory", "Talk to wired accessories", "cable.connector"},
    {"nearby-interaction", "Find nearby devices", "antenna.radiowaves.left.and.right"},
    {"push-to-talk", "Push to talk", "waveform"},
    {"newsstand-content", "Download issues", "newspaper"},
    {"network-authentication", "Sign in to Wi-Fi networks", "wifi"},
};
// This catches a missing or extra row but not two swapped ones, which would silently give modes
// each other's texts. A new mode needs its row at the same position and the count raised here and
// in allCases.
static_assert(std::size(rows) == 13);

// The mode must be a declared enumerator, 0 to 12, since the index isn't checked.
const Row& row(BackgroundMode mode) { return rows[static_cast<std::size_t>(mode)]; }

} // namespace

const std::array<BackgroundMode, 13>& allCases()
{
    // Built once on first use. The casts rely on the enumerators running from 0 without gaps.
    static const auto cases = [] {
        std::array<BackgroundMode, 13> result{};
        for (std::size_t i = 0; i < result.size(); ++i)
            result[i] = static_cast<BackgroundMode>(i);
        return result;
    }();
    return cases;
}

std::string_view rawValue(BackgroundMode mode) { return row(mode).raw; }
std::string_view title(BackgroundMode mode) { return row(mode).title; }
std::string_view symbol(BackgroundMode mode) { return row(mode).symbol; }

std::optional<BackgroundMode> fromRawValue(std::string_view raw)
{
    // The match is exact and case-sensitive: "fetch" is found at index 3, which is
    // BackgroundMode::fetch.
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        if (rows[i].raw == raw)
            return static_cast<BackgroundMode>(i);
    }
    return std::nullopt;
}

} // namespace DeviceCore::BackgroundModes
