/*
 * Checks the text form of dates, which are held as a double counting seconds from the start of
 * 2001 in UTC. Formatting drops the fraction and parsing accepts just the one form that formatting
 * writes.
 */
#include "DeviceCore/plist/Date.h"

#include <gtest/gtest.h>

#include <cmath>

using DeviceCore::Date;

TEST(DateTest, FormatsAndParsesWholeSecondsInUTC)
{
    struct Case {
        double seconds;
        const char* text;
    };
    // -978307200 is the Unix epoch. 36806400 is 426 whole days, so adding 86399 gives the last
    // second of 2002-03-03.
    const Case cases[] = {
        {0, "2001-01-01T00:00:00Z"},
        {-1, "2000-12-31T23:59:59Z"},
        {-978307200, "1970-01-01T00:00:00Z"},
        {8.5, "2001-01-01T00:00:08Z"},          // rounded down
        {-0.5, "2000-12-31T23:59:59Z"},         // rounded down, not toward zero
        {36806400 + 86399, "2002-03-03T23:59:59Z"},
        {794107800, "2026-03-02T01:30:00Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Date{c.seconds}.iso8601(), c.text) << c.seconds;
        const auto parsed = Date::parseISO8601(c.text);
        ASSERT_TRUE(parsed) << c.text;
        // The text has lost the fraction, so 8.5 comes back as 8 and -0.5 as -1.
        EXPECT_EQ(parsed->secondsSince2001, std::floor(c.seconds)) << c.text;
    }
}

TEST(DateTest, DistantPastIsYearOne)
{
    EXPECT_EQ(Date::distantPast().iso8601(), "0001-01-01T00:00:00Z");
    EXPECT_EQ(Date::parseISO8601("0001-01-01T00:00:00Z"), Date::distantPast());
    EXPECT_EQ(Date::distantFuture().iso8601(), "4001-01-01T00:00:00Z");
}

TEST(DateTest, ParsingIsStrict)
{
    // "+026" has the right length, but a sign is not a digit. Year 0 is refused, as years start at
    // 1.
    for (const char* text : {"", "2026-05-01", "2026-05-01T09:30:00", "2026-05-01T09:30:00.5Z",
                             "2026-05-01 09:30:00Z", "2026-02-29T00:00:00Z", "2026-13-01T00:00:00Z",
                             "2026-04-31T00:00:00Z", "2026-05-01T24:00:00Z", "2026-05-01T09:60:00Z",
                             "0000-01-01T00:00:00Z", "+026-05-01T09:30:00Z", "2026-05-01T09:30:00+01:00"})
        EXPECT_FALSE(Date::parseISO8601(text)) << text;
    EXPECT_TRUE(Date::parseISO8601("2024-02-29T12:00:00Z"));
}

TEST(DateTest, FileNameStampHasNoColons)
{
    EXPECT_EQ(Date{0}.fileNameStamp(), "2001-01-01T00-00-00Z");
}
