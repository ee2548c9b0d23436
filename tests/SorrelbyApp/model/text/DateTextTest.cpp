/*
 * Checks that a date is written in the order and clock style of a given locale and in the hours of
 * a given time zone.
 */
#include "SorrelbyApp/model/text/DateText.h"

#include <gtest/gtest.h>

namespace Sorrelby {
namespace {

using DeviceCore::Date;

// The text must be a valid ISO 8601 date, because the parse result is dereferenced unchecked.
Date at(const char* iso) { return *Date::parseISO8601(iso); }

TEST(DateTextTest, NumericDateWithShortTime)
{
    const struct {
        const char* locale;
        const char* zone;
        const char* iso;
        const char* text;
    } cases[] = {
        {"en_US", "UTC", "2026-03-05T14:07:09Z", "3/5/2026, 2:07\u202FPM"},
        {"en_US", "UTC", "2026-12-31T00:30:00Z", "12/31/2026, 12:30\u202FAM"},
        {"en_US", "America/New_York", "2026-03-05T14:07:09Z", "3/5/2026, 9:07\u202FAM"},
        {"de_DE", "Europe/Berlin", "2026-03-05T14:07:09Z", "5.3.2026, 15:07"},
    };
    // 14:07 UTC becomes 9:07 in New York and 15:07 in Berlin.
    for (const auto& c : cases)
        EXPECT_EQ(DateText(c.locale, c.zone).numericDateShortTime(at(c.iso)), c.text) << c.locale << " " << c.iso;
    EXPECT_FALSE(DateText::current().numericDateShortTime(Date{}).empty());
}

} // namespace
} // namespace Sorrelby
