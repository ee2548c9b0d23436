#pragma once
#include "DeviceCore/plist/Date.h"

#include <memory>
#include <string>

namespace Sorrelby {

// Dates worded in the styles of a locale and shown in a time zone, over ICU. Safe from several threads.
class DateText {
public:
    // The user's: the current locale and the system's time zone. Made once, on first use.
    static const DateText& current();

    // `localeName` such as "en_US", `timeZoneID` such as "UTC"; an unknown zone is UTC.
    DateText(const std::string& localeName, const std::string& timeZoneID);
    ~DateText();
    DateText(const DateText&) = delete;
    DateText& operator=(const DateText&) = delete;

    // The long date style with the short time style ("May 1, 2024 at 9:30 AM" in en_US).
    std::string longDateShortTime(DeviceCore::Date date) const;
    // The medium date style without a time ("May 1, 2024").
    std::string mediumDate(DeviceCore::Date date) const;
    // The medium date style with the short time style ("May 1, 2024, 9:30 AM").
    std::string mediumDateShortTime(DeviceCore::Date date) const;
    // The locale's numeric date with its short time, as its pattern for year, month, day, hour and minute
    // reads ("3/5/2026, 2:07 PM" in en_US).
    std::string numericDateShortTime(DeviceCore::Date date) const;
    // The day as "yyyy-MM-dd" in the locale's calendar ("2026-03-05"), for file names.
    std::string dayStamp(DeviceCore::Date date) const;

private:
    struct Impl; // hides the ICU formatters
    explicit DateText(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace Sorrelby
