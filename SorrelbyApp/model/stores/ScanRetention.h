#pragma once
#include "DeviceCore/plist/Date.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Sorrelby {

class Calendar;

// Which saved scans of one device are kept.
class ScanRetention {
public:
    struct Newest {
        int count = 0; // at least one is kept
        bool operator==(const Newest&) const = default;
    };
    // Every scan of the last `allDays` days, then one a day up to `dailyDays` days, one a week up to
    // `weeklyWeeks` weeks and one a month up to `monthlyMonths` months back.
    struct Tiered {
        int allDays = 0;
        int dailyDays = 0;
        int weeklyWeeks = 0;
        int monthlyMonths = 0;
        bool operator==(const Tiered&) const = default;
    };
    struct Everything {
        bool operator==(const Everything&) const = default;
    };

    // The three rules the user can choose from, stored by their raw values.
    class Preset {
    public:
        enum Case { standard, light, everything };

        constexpr Preset(Case value) : m_value(value) {}

        static const std::vector<Preset>& allCases();
        // None for any text but the three raw values (case matters).
        static std::optional<Preset> fromRawValue(std::string_view rawValue);
        // The user-defaults key of the chosen preset.
        static constexpr const char* key = "scans.retention";
        static constexpr Preset default_() { return standard; }

        constexpr Case value() const { return m_value; }
        std::string rawValue() const;
        std::string id() const { return rawValue(); }
        std::string title() const;
        std::string summary() const;
        ScanRetention retention() const;

        constexpr bool operator==(const Preset&) const = default;

    private:
        Case m_value;
    };

    std::variant<Newest, Tiered, Everything> value = Newest{50};

    static ScanRetention newest(int count) { return {Newest{count}}; }
    static ScanRetention tiered(int allDays, int dailyDays, int weeklyWeeks, int monthlyMonths)
    {
        return {Tiered{allDays, dailyDays, weeklyWeeks, monthlyMonths}};
    }
    static ScanRetention everything() { return {Everything{}}; }
    static ScanRetention standard() { return tiered(3, 30, 26, 24); }
    static ScanRetention light() { return tiered(2, 14, 8, 6); }

    // The dates of one device's scans that the rule keeps, for the given current time and calendar. Pure.
    std::set<DeviceCore::Date> survivors(const std::vector<DeviceCore::Date>& dates, DeviceCore::Date now,
                                         const Calendar& calendar) const;
    // How many scans the rule keeps in the long run for a device scanned `scansPerDay` times a day; 0 for
    // `everything`.
    int estimatedCount(double scansPerDay) const;

    bool operator==(const ScanRetention&) const = default;
};

} // namespace Sorrelby

template <> struct std::hash<Sorrelby::ScanRetention::Preset> {
    std::size_t operator()(const Sorrelby::ScanRetention::Preset& preset) const noexcept;
};
