#include "SorrelbyApp/model/text/Calendar.h"

#include "SorrelbyApp/model/StoreTestSupport.h"

#include <gtest/gtest.h>

namespace Sorrelby {
namespace {

using StoreTest::date;

TEST(CalendarTest, ComponentsAreThoseOfItsTimeZone)
{
    const Calendar berlin("Europe/Berlin", 2, 4);
    // 23:30 UTC on 31 December is already the new year in Berlin.
    const auto parts = berlin.components(date("2024-12-31T23:30:00Z"));
    EXPECT_EQ(parts.year, 2025);
    EXPECT_EQ(parts.month, 1);
    EXPECT_EQ(parts.day, 1);
    EXPECT_EQ(berlin.timeZoneID(), "Europe/Berlin");
    EXPECT_EQ(berlin.firstWeekday(), 2);
    EXPECT_EQ(berlin.minimalDaysInFirstWeek(), 4);
}

TEST(CalendarTest, WeeksFollowTheFirstWeekdayAndBelongToTheirOwnYear)
{
    struct Case {
        int firstWeekday;
        int minimalDays;
        const char* when;
        int week;
        int yearForWeek;
    };
    const Case cases[] = {
        // Sunday 5 May 2024 starts a week when weeks begin on Sunday, and ends one when they begin on Monday.
        {1, 1, "2024-05-05T12:00:00Z", 19, 2024},
        {2, 4, "2024-05-05T12:00:00Z", 18, 2024},
        {2, 4, "2024-05-06T12:00:00Z", 19, 2024},
        // Monday 30 December 2024 lies in the first week of 2025 under the ISO rule.
        {2, 4, "2024-12-30T12:00:00Z", 1, 2025},
        // Friday 1 January 2021 belongs to week 53 of 2020 under the ISO rule.
        {2, 4, "2021-01-01T12:00:00Z", 53, 2020},
        {1, 1, "2021-01-01T12:00:00Z", 1, 2021},
    };
    for (const Case& c : cases) {
        const Calendar calendar("UTC", c.firstWeekday, c.minimalDays);
        const auto parts = calendar.components(date(c.when));
        EXPECT_EQ(parts.weekOfYear, c.week) << c.when << " first weekday " << c.firstWeekday;
        EXPECT_EQ(parts.yearForWeekOfYear, c.yearForWeek) << c.when << " first weekday " << c.firstWeekday;
    }
}

TEST(CalendarTest, MonthArithmeticClampsTheDay)
{
    const Calendar utc("UTC", 1);
    EXPECT_EQ(utc.addingMonths(-1, date("2024-03-31T10:00:00Z")), date("2024-02-29T10:00:00Z"));
    EXPECT_EQ(utc.addingMonths(-24, date("2024-05-01T00:00:00Z")), date("2022-05-01T00:00:00Z"));
    EXPECT_EQ(utc.addingMonths(1, date("2023-01-31T00:00:00Z")), date("2023-02-28T00:00:00Z"));
}

TEST(CalendarTest, SameDayIsJudgedInTheCalendarsZone)
{
    const Calendar newYork("America/New_York", 1);
    // 03:00 UTC is still the evening before in New York.
    EXPECT_TRUE(newYork.isDateInSameDay(date("2024-05-02T03:00:00Z"), date("2024-05-01T12:00:00Z")));
    EXPECT_FALSE(newYork.isDateInSameDay(date("2024-05-02T05:00:00Z"), date("2024-05-01T12:00:00Z")));
    const Calendar utc("UTC", 1);
    EXPECT_FALSE(utc.isDateInSameDay(date("2024-05-02T03:00:00Z"), date("2024-05-01T12:00:00Z")));
}

TEST(CalendarTest, CopiesAreIndependentAndTheUsersCalendarWorks)
{
    const Calendar original("Asia/Tokyo", 2);
    Calendar copy = original;
    copy = Calendar("UTC", 1);
    EXPECT_EQ(original.timeZoneID(), "Asia/Tokyo");
    EXPECT_EQ(copy.timeZoneID(), "UTC");
    const Calendar user = Calendar::current();
    EXPECT_GE(user.firstWeekday(), 1);
    EXPECT_LE(user.firstWeekday(), 7);
    EXPECT_GT(user.components(date("2024-05-01T12:00:00Z")).year, 2000);
}

} // namespace
} // namespace Sorrelby
