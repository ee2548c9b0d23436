/*
 * Checks the wording of relative dates and the form of absolute ones. Each call names its locale,
 * and its time zone where one matters, so the results do not depend on the machine.
 */
#include "SorrelbyApp/views/widgets/DateLabels.h"

#include "SorrelbyApp/views/ViewsTestSupport.h"

namespace Sorrelby {
namespace {

TEST(DateLabelsTest, RelativeDatesNameTheDayOrCountTheLargestUnit)
{
    const DeviceCore::Date now{800000000};
    struct Case {
        double secondsAgo;
        const char* text;
    };
    // The largest whole unit wins and fractions are dropped: 1.5 days is still "yesterday", and 15
    // days is 2 weeks.
    const Case cases[] = {
        {30, "30 seconds ago"},      {5 * 60, "5 minutes ago"},  {3 * 3600, "3 hours ago"},
        {86400, "yesterday"},        {1.5 * 86400, "yesterday"}, {3 * 86400, "3 days ago"},
        {7 * 86400, "last week"},    {15 * 86400, "2 weeks ago"}, {40 * 86400, "last month"},
        {800 * 86400, "2 years ago"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateLabels::relative(now.adding(-c.secondsAgo), now, "en_US"), QString(c.text)) << c.secondsAgo;
    EXPECT_EQ(DateLabels::relative(now.adding(2 * 86400), now, "en_US"), "in 2 days");
}

TEST(DateLabelsTest, AbbreviatedDateWithShortTime)
{
    // 2024-05-01T09:30:00Z
    const DeviceCore::Date date = DeviceCore::Date::fromUnix(1714555800);
    const QString text = DateLabels::abbreviatedDateTime(date, "en_US", "UTC");
    // The character before AM is a narrow no-break space; an ordinary space would not compare
    // equal.
    EXPECT_EQ(text, QString::fromUtf8("May 1, 2024, 9:30\u202FAM"));
}

TEST(DateLabelsTest, ShortTimeWithoutADateInTheLocalesForm)
{
    // 2024-05-01T21:05:00Z
    const DeviceCore::Date date = DeviceCore::Date::fromUnix(1714597500);
    EXPECT_EQ(DateLabels::shortTime(date, "en_US", "UTC"), QString::fromUtf8("9:05\u202FPM"));
    EXPECT_EQ(DateLabels::shortTime(date, "de_DE", "UTC"), "21:05");
    // New York is four hours behind UTC in May, so 21:05 becomes 17:05.
    EXPECT_EQ(DateLabels::shortTime(date, "en_US", "America/New_York"), QString::fromUtf8("5:05\u202FPM"));
}

} // namespace
} // namespace Sorrelby
