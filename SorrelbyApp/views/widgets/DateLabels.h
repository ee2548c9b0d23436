#pragma once
#include "DeviceCore/plist/Date.h"

#include <QString>

#include <string>

namespace Sorrelby {

// Dates as the views write them, through ICU in the user's locale (or the one given) and time zone.
namespace DateLabels {

// `date` relative to `now` in words: a named day or week where there is one ("yesterday", "last week"),
// otherwise a count of the largest whole unit ("3 days ago", "5 minutes ago").
QString relative(DeviceCore::Date date, DeviceCore::Date now, const std::string& locale = {});

// The time from `date` to `now` as a duration in words, in its largest whole unit ("5 minutes", "1 hour",
// "3 days"); a date in the future counts as no time.
QString elapsed(DeviceCore::Date date, DeviceCore::Date now, const std::string& locale = {});

// An abbreviated date with a short time ("May 1, 2024, 9:30 AM").
QString abbreviatedDateTime(DeviceCore::Date date, const std::string& locale = {}, const std::string& timeZone = {});

// The date alone in the abbreviated style ("May 1, 2024").
QString abbreviatedDate(DeviceCore::Date date, const std::string& locale = {}, const std::string& timeZone = {});

// The time of day alone in the standard style, with seconds ("9:30:15 AM").
QString time(DeviceCore::Date date, const std::string& locale = {}, const std::string& timeZone = {});

// The date alone in the long style ("May 1, 2024").
QString longDate(DeviceCore::Date date, const std::string& locale = {}, const std::string& timeZone = {});

// The time alone in the short style, without a date ("9:30 AM").
QString shortTime(DeviceCore::Date date, const std::string& locale = {}, const std::string& timeZone = {});

} // namespace DateLabels
} // namespace Sorrelby
