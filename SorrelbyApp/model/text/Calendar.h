#pragma once
#include "DeviceCore/plist/Date.h"

#include <memory>
#include <optional>
#include <string>

namespace Sorrelby {

// A calendar in one time zone with its own week numbering, over ICU. Safe to use from several threads.
class Calendar {
public:
    // The parts of a date as this calendar sees them; a part the calendar does not supply is 0.
    struct Components {
        int year = 0;
        int month = 0; // 1-12
        int day = 0;   // of the month
        int weekOfYear = 0;
        int yearForWeekOfYear = 0; // the year the week belongs to
        bool operator==(const Components&) const = default;
    };

    // The user's calendar: the locale's calendar, first weekday and minimal days of the first week, in the
    // system's time zone.
    static Calendar current();

    // A Gregorian calendar in `timeZoneID` ("UTC", "Europe/Berlin"); `firstWeekday` 1 is Sunday, 2 Monday
    // ... 7 Saturday. An unknown zone is UTC.
    Calendar(const std::string& timeZoneID, int firstWeekday, int minimalDaysInFirstWeek = 1);
    ~Calendar();
    Calendar(const Calendar& other);
    Calendar& operator=(const Calendar& other);
    Calendar(Calendar&&) noexcept;
    Calendar& operator=(Calendar&&) noexcept;

    int firstWeekday() const;
    int minimalDaysInFirstWeek() const;
    std::string timeZoneID() const;

    Components components(DeviceCore::Date date) const;
    // `months` calendar months after `date` (before it when negative), the day of month clamped to the
    // target month; none when the calendar can't compute it.
    std::optional<DeviceCore::Date> addingMonths(int months, DeviceCore::Date date) const;
    // Both dates fall on one calendar day in this calendar's time zone.
    bool isDateInSameDay(DeviceCore::Date a, DeviceCore::Date b) const;

private:
    struct Impl; // hides icu::Calendar
    std::unique_ptr<Impl> m_impl;
};

} // namespace Sorrelby
