#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace DeviceCore {

// A point in time as the device's platform keeps it: seconds since 2001-01-01T00:00:00Z as a double,
// so that "distant past" (year 1) and any property-list date fit.
struct Date {
    double secondsSince2001 = 0;

    static constexpr double unixOffset = 978307200.0; // 1970-01-01 to 2001-01-01 in seconds

    static Date now();
    static Date fromUnix(double secondsSince1970) { return Date{secondsSince1970 - unixOffset}; }
    static Date distantPast();   // 0001-01-01T00:00:00Z
    static Date distantFuture(); // 4001-01-01T00:00:00Z

    double unixSeconds() const { return secondsSince2001 + unixOffset; }
    Date wholeSeconds() const;   // rounded down to a whole second
    Date adding(double seconds) const { return Date{secondsSince2001 + seconds}; }

    // "2026-05-01T09:30:00Z", in whole seconds (rounded down); years 0001-9999.
    std::string iso8601() const;
    // Strict: exactly "YYYY-MM-DDTHH:MM:SSZ" with a valid calendar date and time.
    static std::optional<Date> parseISO8601(std::string_view text);
    // The ISO form with ":" replaced by "-", usable in file names.
    std::string fileNameStamp() const;

    auto operator<=>(const Date&) const = default;
    bool operator==(const Date&) const = default;
};

// Civil-date arithmetic (proleptic Gregorian), valid far beyond the years a date text can carry.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day);
void civilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day);

} // namespace DeviceCore
