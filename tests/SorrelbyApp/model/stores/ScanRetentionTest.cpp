/*
 * Checks which scan dates a ScanRetention rule lets survive, how many scans it expects to hold,
 * and how the presets map to rules, texts and raw values. Survivor cases are a table of rule,
 * calendars, current time and dates, and a single loop runs each case under each of its calendars.
 * The current time is passed in, so the table cases do not depend on the clock. The dates sit on
 * tier edges, where an off-by-one second or a different week start changes the answer.
 */
#include "SorrelbyApp/model/stores/ScanRetention.h"

#include "SorrelbyApp/model/text/Calendar.h"

#include "SorrelbyApp/model/StoreTestSupport.h"

#include <gtest/gtest.h>

namespace Sorrelby {
namespace {

using DeviceCore::Date;
using StoreTest::date;

constexpr double hour = 3600;
constexpr double day = 86400;

// One row of the survivor table. The input may be unordered and hold duplicates, while the result
// is a set, so a row states which dates survive, not how many scans do.
struct SurvivorCase {
    const char* name;
    ScanRetention rule;
    std::vector<Calendar> calendars; // each gives the same answer
    Date now;
    std::vector<Date> dates;
    std::set<Date> kept;
};

// The standard rows rest on tiered(3, 30, 26, 24): everything for 3 days, then the latest scan of
// each day up to 30 days, of each week up to 26 weeks and of each month up to 24 months. Most rows
// include a recent scan, because the newest date survives even when it is past the last tier and
// would otherwise hide a drop.
std::vector<SurvivorCase> survivorCases()
{
    // The second argument is the first weekday, 1 for Sunday and 2 for Monday. Rows whose answer
    // depends on the week start name one calendar, the others run under both.
    const Calendar sundayFirst("UTC", 1, 1);
    const Calendar mondayFirst("UTC", 2, 4);
    const std::vector<Calendar> both{sundayFirst, mondayFirst};
    // The 30-day edge falls on 2024-04-15T12:00Z. That is why a scan at 13:00 that day is still
    // daily and one at 11:00 is already weekly, and both survive.
    const Date now = date("2024-05-15T12:00:00Z"); // a Wednesday
    const Date recent = now.adding(-hour);
    // This is 2024-05-12T12:00Z. At exactly three days old a scan has left the keep-all tier and
    // beats the one 60 seconds earlier on the same day. One second younger, it is kept outright,
    // and the earlier scan wins the day unopposed.
    const Date boundary = now.adding(-3 * day);
    // These three dates are 38 to 44 days old, so they fall in the weekly tier. With weeks from
    // Monday, 1 to 7 April is one week and only Sunday the 7th survives from it; with weeks from
    // Sunday, the 7th opens a new week and Wednesday survives as well.
    const Date monday = date("2024-04-01T10:00:00Z");
    const Date wednesday = date("2024-04-03T10:00:00Z");
    const Date sunday = date("2024-04-07T10:00:00Z");
    // The limit is counted in calendar months, not in days, and is inclusive: this instant is kept
    // and one second earlier is dropped.
    const Date cutoff = date("2022-05-15T12:00:00Z"); // 24 months before `now`
    // Two rows need their dates worked out. 2024-12-30 and 2025-01-01 share a week that starts on
    // Monday, so grouping by calendar year and week would wrongly keep both. In Berlin summer
    // time, 23:30Z on 5 May and 00:30Z on 6 May are 01:30 and 02:30 on 6 May, so one survives
    // there and two in UTC.
    return {
        {"an age of exactly three days competes for its day", ScanRetention::standard(), both, now,
         {recent, boundary, boundary.adding(-60)}, {recent, boundary}},
        {"one second younger is kept by the first tier and leaves its day free", ScanRetention::standard(),
         both, now, {recent, boundary.adding(1), boundary.adding(-60)},
         {recent, boundary.adding(1), boundary.adding(-60)}},
        {"one second older competes for its day", ScanRetention::standard(), both, now,
         {recent, boundary.adding(-1), boundary.adding(-60)}, {recent, boundary.adding(-1)}},
        {"10 and 10.2 days old on one day keep the later", ScanRetention::standard(), both, now,
         {recent, now.adding(-10 * day), now.adding(-10.2 * day)}, {recent, now.adding(-10 * day)}},
        {"Monday and Wednesday of one week, weeks from Sunday", ScanRetention::standard(), {sundayFirst}, now,
         {recent, monday, wednesday}, {recent, wednesday}},
        {"Monday and Wednesday of one week, weeks from Monday", ScanRetention::standard(), {mondayFirst}, now,
         {recent, monday, wednesday}, {recent, wednesday}},
        {"a Sunday starts the next week when weeks begin on Sunday", ScanRetention::standard(), {sundayFirst}, now,
         {recent, wednesday, sunday}, {recent, wednesday, sunday}},
        {"a Sunday ends the week when weeks begin on Monday", ScanRetention::standard(), {mondayFirst}, now,
         {recent, wednesday, sunday}, {recent, sunday}},
        {"a week keeps the year it belongs to across New Year", ScanRetention::standard(), {mondayFirst},
         date("2025-02-20T12:00:00Z"), {date("2024-12-30T10:00:00Z"), date("2025-01-01T10:00:00Z")},
         {date("2025-01-01T10:00:00Z")}},
        {"a day split between the daily and weekly tiers keeps one in each", ScanRetention::standard(), both,
         now, {recent, date("2024-04-15T13:00:00Z"), date("2024-04-15T11:00:00Z")},
         {recent, date("2024-04-15T13:00:00Z"), date("2024-04-15T11:00:00Z")}},
        {"days are those of the calendar's time zone", ScanRetention::standard(), {Calendar("Europe/Berlin", 2, 4)},
         now,
         {recent, date("2024-05-06T00:30:00Z"), date("2024-05-05T23:30:00Z")}, {recent, date("2024-05-06T00:30:00Z")}},
        {"the same two scans fall on two UTC days", ScanRetention::standard(), both, now,
         {recent, date("2024-05-06T00:30:00Z"), date("2024-05-05T23:30:00Z")},
         {recent, date("2024-05-06T00:30:00Z"), date("2024-05-05T23:30:00Z")}},
        {"27 months old is dropped", ScanRetention::standard(), both, now, {recent, date("2022-02-15T12:00:00Z")},
         {recent}},
        {"27 months old survives as the newest", ScanRetention::standard(), both, now,
         {date("2022-02-15T12:00:00Z")}, {date("2022-02-15T12:00:00Z")}},
        {"the cut-off itself is kept", ScanRetention::standard(), both, now, {recent, cutoff}, {recent, cutoff}},
        {"one second before the cut-off is dropped", ScanRetention::standard(), both, now,
         {recent, cutoff.adding(-1)}, {recent}},
        {"only three-year-old scans keep the newest", ScanRetention::standard(), both, now,
         {now.adding(-1100 * day), now.adding(-1101 * day), now.adding(-1102 * day)}, {now.adding(-1100 * day)}},
        {"light: only three-year-old scans keep the newest", ScanRetention::light(), both, now,
         {now.adding(-1100 * day), now.adding(-1101 * day)}, {now.adding(-1100 * day)}},
        {"light: 10 days old is still daily", ScanRetention::light(), both, now,
         {recent, now.adding(-10 * day), now.adding(-10.2 * day), now.adding(-11 * day)},
         {recent, now.adding(-10 * day), now.adding(-11 * day)}},
        {"future scans are kept", ScanRetention::standard(), both, now,
         {now.adding(day), now.adding(2 * day), recent}, {now.adding(day), now.adding(2 * day), recent}},
        {"light keeps future scans too", ScanRetention::light(), both, now, {now.adding(day), now.adding(2 * day)},
         {now.adding(day), now.adding(2 * day)}},
        {"equal dates share one fate", ScanRetention::standard(), both, now,
         {recent, now.adding(-10 * day), now.adding(-10 * day)}, {recent, now.adding(-10 * day)}},
        {"no dates", ScanRetention::standard(), both, now, {}, {}},
        {"newest of 5 with two dates", ScanRetention::newest(5), both, now, {recent, now.adding(-day)},
         {recent, now.adding(-day)}},
        {"newest of 2 in any order", ScanRetention::newest(2), both, now,
         {now.adding(-3 * day), recent, now.adding(-day)}, {recent, now.adding(-day)}},
        {"newest of 0 keeps one", ScanRetention::newest(0), both, now, {now.adding(-day), recent}, {recent}},
        {"newest of -3 keeps one", ScanRetention::newest(-3), both, now, {now.adding(-day), recent}, {recent}},
        {"newest with no dates", ScanRetention::newest(3), both, now, {}, {}},
        {"everything", ScanRetention::everything(), both, now, {now.adding(-3000 * day), recent},
         {now.adding(-3000 * day), recent}},
    };
}

TEST(ScanRetentionTest, Survivors)
{
    for (const SurvivorCase& c : survivorCases())
        for (const Calendar& calendar : c.calendars)
            EXPECT_EQ(c.rule.survivors(c.dates, c.now, calendar), c.kept)
                << c.name << ", weeks from day " << calendar.firstWeekday();
}

TEST(ScanRetentionTest, EstimatedCount)
{
    struct Case {
        ScanRetention rule;
        double rate;
        int count;
    };
    // Only the keep-all tier grows with the daily rate: going from 1 to 5 adds 4 scans for each of
    // the 3 standard days, 70 + 12 = 82, and for each of the 2 light days, 24 + 8 = 32. The rows
    // at 0.5 and 0 give the same counts as a rate of 1. A rule without a limit reports 0.
    const Case cases[] = {
        {ScanRetention::standard(), 0.5, 70}, {ScanRetention::standard(), 1, 70},  {ScanRetention::standard(), 5, 82},
        {ScanRetention::light(), 1, 24},      {ScanRetention::light(), 5, 32},     {ScanRetention::light(), 0, 24},
        {ScanRetention::newest(12), 0.1, 12}, {ScanRetention::newest(12), 40, 12}, {ScanRetention::everything(), 5, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.rule.estimatedCount(c.rate), c.count) << c.rate;
}

TEST(ScanRetentionTest, Presets)
{
    using Preset = ScanRetention::Preset;
    ASSERT_EQ(Preset::allCases(), (std::vector<Preset>{Preset::standard, Preset::light, Preset::everything}));
    EXPECT_STREQ(Preset::key, "scans.retention");
    EXPECT_EQ(Preset::default_(), Preset::standard);

    EXPECT_EQ(Preset(Preset::standard).title(), "Standard");
    EXPECT_EQ(Preset(Preset::light).title(), "Light");
    EXPECT_EQ(Preset(Preset::everything).title(), "Keep everything");
    EXPECT_EQ(Preset(Preset::standard).summary(),
              "Every scan from the last 3 days, then one a day for a month, one a week for six months and one a "
              "month for two years.");
    EXPECT_EQ(Preset(Preset::light).summary(),
              "Every scan from the last 2 days, then one a day for two weeks, one a week for two months and one a "
              "month for six months.");
    // The escapes are the UTF-8 bytes of an en dash. The literal is split after them because a hex
    // escape takes in all hex digits that follow, so 125 would otherwise become part of the last
    // one.
    EXPECT_EQ(Preset(Preset::everything).summary(),
              "Nothing is deleted by itself. Each scan takes roughly 70\xE2\x80\x93"
              "125 KB, so about 1 MB a day at the usual rate of scanning, until you clear some out.");

    // The arguments are days, days, weeks and months, so the 26 and 24 here are the six months and
    // two years of the summary. Texts and numbers are written separately and have to be changed
    // together.
    EXPECT_EQ(Preset(Preset::standard).retention(), ScanRetention::tiered(3, 30, 26, 24));
    EXPECT_EQ(Preset(Preset::light).retention(), ScanRetention::tiered(2, 14, 8, 6));
    EXPECT_EQ(Preset(Preset::everything).retention(), ScanRetention::everything());

    for (const Preset preset : Preset::allCases()) {
        EXPECT_EQ(Preset::fromRawValue(preset.rawValue()), preset);
        EXPECT_EQ(preset.id(), preset.rawValue());
    }
    EXPECT_EQ(Preset(Preset::everything).rawValue(), "everything");
    // Raw values match exactly: a capital letter, a trailing space or the displayed title is
    // refused, not normalised.
    for (const char* text : {"Standard", "LIGHT", "", "everything ", "keep everything"})
        EXPECT_FALSE(Preset::fromRawValue(text)) << text;
}

TEST(ScanRetentionTest, RulesCompareByCaseAndNumbers)
{
    EXPECT_EQ(ScanRetention::newest(50), ScanRetention::newest(50));
    EXPECT_NE(ScanRetention::newest(50), ScanRetention::newest(49));
    EXPECT_NE(ScanRetention::standard(), ScanRetention::light());
    // newest(0) still keeps one scan, so the two rules must not compare equal.
    EXPECT_NE(ScanRetention::everything(), ScanRetention::newest(0));
}

} // namespace
} // namespace Sorrelby
