/*
 * Runs the app usage and stability parsers over fixture files and inline texts, and checks the
 * JSON form of the events they give. Both parsers take the whole text of a report: a header line,
 * then a JSON body. Bad input to a parser shows up as an empty list or a missing field, while
 * decoding a single event from bad JSON throws JSONDecodingError. The tests share no state beyond
 * the fixture reader and can run in any order.
 */
#include "DeviceCore/models/AppUsageReport.h"
#include "DeviceCore/models/JSONCoding.h"
#include "DeviceCore/models/StabilityReport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unordered_set>

using namespace DeviceCore;
using nlohmann::json;

namespace {

// A file that cannot be opened gives an empty text, not an error, so a missing fixture shows up as
// an empty event list in the test that reads it.
std::string readFixture(const std::string& name)
{
    std::ifstream file(std::string(SORRELBY_FIXTURES) + "/models/" + name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

TEST(AppUsageReportTest, Availability)
{
    using A = AppUsageReport::Availability;
    struct Case {
        std::vector<std::string> names;
        A availability;
    };
    // A name that starts with the usage prefix wins over everything else, even without an .ips
    // ending. Failing that, some .ips file means the report was not produced, and no .ips file
    // means there is nothing to judge by. The ending is matched by case, so "Analytics.IPS" does
    // not count, and "old_xp_amp_app_usage.ips" shows that the prefix must stand at the start.
    const Case cases[] = {
        {{}, A::noAnalyticsFiles},
        {{"xp_amp_app_usage_dnu-2024-05-01-120000.ips"}, A::present},
        {{"JetsamEvent-2024.ips", "xp_amp_app_usage_dnu-x"}, A::present},
        {{"JetsamEvent-2024.ips"}, A::notProduced},
        {{"Analytics.IPS", "readme.txt"}, A::noAnalyticsFiles},
        {{"old_xp_amp_app_usage.ips"}, A::notProduced},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppUsageReport::availability(c.names), c.availability);
}

TEST(AppUsageReportTest, ParsesLaunchRecordsOfTheFixture)
{
    const auto events = AppUsageReport::parse(readFixture("xp_amp_app_usage_dnu-2024-05-01.ips"));
    // Whole vectors are compared, so order and number matter too. The half second in the last
    // start must survive parsing.
    const std::vector<AppUsageEvent> expected = {
        {"com.example.notes", 12, 3600, Date::fromUnix(1714435200), Date::fromUnix(1714521600)},
        {"com.example.maps", 3, 0, Date::fromUnix(1714435200), Date::fromUnix(1714521600)},
        {"com.example.real", 2, 90, Date::fromUnix(1714435200.5), Date::fromUnix(1714521600)},
    };
    EXPECT_EQ(events, expected);
}

TEST(AppUsageReportTest, AnythingElseGivesNoEvents)
{
    // The record has no launch count and no foreground time, yet it gives an event below, so
    // neither is required.
    const std::string good = R"([{"eventType":"launches","bundleId":"a","rangeStartTimestamp":1,"rangeEndTimestamp":2}])";
    // Only what follows the first newline is read as the body, and the body must be an array. The
    // run of 2^20 brackets has no newline and so is all header; the last input puts its nesting in
    // the body, where it is balanced and valid JSON but too deep.
    const std::string inputs[] = {
        "",
        "header only",
        "{}\n",
        "{}\nnot json",
        "{}\n{\"eventType\":\"launches\"}",
        "{}\n" + good.substr(0, good.size() / 2),    // truncated
        good,                                         // no header line: the array is the header
        std::string(1 << 20, '['),                    // deeply nested garbage
        "{}\n" + std::string(100000, '[') + std::string(100000, ']'),
    };
    for (const auto& input : inputs)
        EXPECT_TRUE(AppUsageReport::parse(input).empty()) << input.substr(0, 40);
    // The control: the same record gives one event once a header line stands before it, so the
    // empty results above do not come from the record itself.
    EXPECT_EQ(AppUsageReport::parse("{}\n" + good).size(), 1u);
    const std::vector<std::uint8_t> bytes = {'{', '}', '\n', '[', ']'};
    EXPECT_TRUE(AppUsageReport::parse(std::span<const std::uint8_t>(bytes)).empty());
}

TEST(AppUsageReportTest, AnEventMustStartBeforeItEndsAsADate)
{
    // The raw string holds a real line break after the braces, which makes them the header. The
    // numbers are pasted in as text, so the parser sees exactly the digits of the case.
    const auto report = [](const std::string& start, const std::string& end) {
        return R"({}
[{"eventType":"launches","bundleId":"a","rangeStartTimestamp":)" + start + R"(,"rangeEndTimestamp":)" + end + "}]";
    };
    struct Case {
        std::string start, end;
        std::size_t events;
    };
    // The comparison is strict, so equal times give nothing. In the last case doubles lie 256
    // apart, and the shift of 978307200 seconds is 3821512.5 such steps; both results fall halfway
    // between two doubles and round to the same even one.
    const Case cases[] = {
        {"1", "2", 1},
        {"2", "2", 0},
        {"3", "2", 0},
        // Two neighbouring doubles that become one date once the epoch moves to 2001.
        {"1.1529215067543306e+18", "1.152921506754331e+18", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppUsageReport::parse(report(c.start, c.end)).size(), c.events) << c.start << " " << c.end;
}

TEST(AppUsageReportTest, FilesNestedDeeperThanAnyReportAreNotParsed)
{
    // Each level costs the parser a value of its own, so a deep file would take many times its size in memory.
    const std::string record = R"({"eventType":"launches","bundleId":"a","rangeStartTimestamp":1,"rangeEndTimestamp":2})";
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    struct Case {
        std::string body;
        std::size_t events;
    };
    // Each body opens with the same good record, so 0 events means the whole file was dropped and
    // not just its deep part. The outer array and object add two levels: nested(200) makes 202,
    // and nested(maximumNesting) ends two above the limit. In the last case the escaped quote does
    // not end the text, so the bracket after it is still not nesting.
    const Case cases[] = {
        {"[" + record + R"(,{"x":)" + nested(200) + "}]", 1},
        {"[" + record + R"(,{"x":)" + nested(AppUsageReport::maximumNesting) + "}]", 0},
        {"[" + record + R"(,{"x":)" + nested(100000) + "}]", 0},
        // Brackets inside texts are not nesting.
        {"[" + record + R"(,{"x":")" + std::string(100000, '[') + R"(\"["}])", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppUsageReport::parse("{}\n" + c.body).size(), c.events) << c.body.substr(0, 120);
}

TEST(AppUsageReportTest, EventJSONHasExactlyFiveRequiredKeys)
{
    const AppUsageEvent event{"com.example.notes", 12, 3600, Date{736250400}, Date{736336800}};
    // Keys come out in alphabetical order because nlohmann's default object is a sorted map. Dates
    // are written in whole seconds, so the round trip below is exact only for dates without a
    // fraction.
    EXPECT_EQ(json(event).dump(), R"({"bundleID":"com.example.notes","end":"2024-05-02T10:00:00Z",)"
                                  R"("foregroundSeconds":3600,"launches":12,"start":"2024-05-01T10:00:00Z"})");
    EXPECT_EQ(json(event).get<AppUsageEvent>(), event);
    for (const char* key : {"bundleID", "launches", "foregroundSeconds", "start", "end"}) {
        json missing = event;
        missing.erase(key);
        EXPECT_THROW(missing.get<AppUsageEvent>(), JSONDecodingError) << key;
    }
    // The repeated event collapses into one, and the copy that differs only in its end stays
    // apart, so equality has to include the end.
    std::unordered_set<AppUsageEvent> set{event, event};
    auto later = event;
    later.end = later.end.adding(1);
    set.insert(later);
    EXPECT_EQ(set.size(), 2u);
    json wrong = event;
    // Plain nlohmann conversion to an integer would cut 1.5 down to 1, so the refusal has to come
    // from the event's own decoding.
    wrong["launches"] = 1.5;
    EXPECT_THROW(wrong.get<AppUsageEvent>(), JSONDecodingError);
}

TEST(StabilityReportTest, CrashReport)
{
    const auto events = StabilityReport::parse(readFixture("Notes-2024-05-01-123045.ips"));
    ASSERT_EQ(events.size(), 1u);
    // The parser gets only the text, so this time comes from the report's contents and not from
    // the 123045 in the file name.
    EXPECT_EQ(events[0], (StabilityEvent{StabilityEvent::Kind::crash, "com.example.notes", "NotesPlus",
                                         *Date::parseISO8601("2024-05-01T10:30:45Z")}));
}

TEST(StabilityReportTest, LowMemoryReport)
{
    const auto events = StabilityReport::parse(readFixture("JetsamEvent-2024-05-01-120000.ips"));
    const Date date = *Date::parseISO8601("2024-05-01T12:00:00Z");
    using K = StabilityEvent::Kind;
    // One process can give two events: the game is listed as closed and again as the largest,
    // which comes last. A process without a bundle ID keeps its name.
    EXPECT_EQ(events, (std::vector<StabilityEvent>{
                          {K::closedForMemory, "com.example.game", "Game", date},
                          {K::closedForMemory, std::nullopt, "backboardd", date},
                          {K::largestInLowMemory, "com.example.game", "Game", date},
                      }));
}

TEST(StabilityReportTest, UnreadableTimestampsAndMalformedFiles)
{
    // A header alone is enough for this type. bug_type is read as a text here and as a number
    // below, and the process name comes from app_name here and from name there.
    const auto noDate = StabilityReport::parse(R"({"bug_type":"309","app_name":"X","bundleID":""})");
    ASSERT_EQ(noDate.size(), 1u);
    EXPECT_EQ(noDate[0].date, Date::distantPast());
    EXPECT_EQ(noDate[0].bundleID, std::nullopt); // empty is absent
    EXPECT_EQ(noDate[0].process, "X");
    const auto badDate = StabilityReport::parse(R"({"bug_type":309,"timestamp":"yesterday","name":"Y"})");
    ASSERT_EQ(badDate.size(), 1u);
    EXPECT_EQ(badDate[0].date, Date::distantPast());

    // Type 298 needs a body whose processes are a list, and type 210 gives nothing even with a
    // readable timestamp.
    const std::string inputs[] = {
        "",
        "garbage\nmore",
        R"({"bug_type":"298"})",
        R"({"bug_type":"298"})" "\n{\"processes\":5}",
        R"({"bug_type":"210","timestamp":"2024-05-01 12:00:00.00 +0000"})",
        R"(["bug_type"])",
        std::string(1 << 20, '{'),
    };
    for (const auto& input : inputs)
        EXPECT_TRUE(StabilityReport::parse(input).empty()) << input.substr(0, 40);
}

TEST(StabilityReportTest, FilesNestedDeeperThanAnyReportAreNotParsed)
{
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // This type takes its events from the body, so a body that is too deep leaves none, even with
    // largestProcess present. The line break is an ordinary literal between raw ones, where a
    // backslash and n would stay two characters.
    EXPECT_TRUE(StabilityReport::parse(R"({"bug_type":"298"})" "\n" R"({"largestProcess":"A","x":)" + deep + "}").empty());
    EXPECT_TRUE(StabilityReport::parse(R"({"bug_type":"309","x":)" + deep + "}").empty());
    // A crash report keeps what its header says when its body is too deep to read.
    const auto crash = StabilityReport::parse(R"({"bug_type":"309","app_name":"X"})" "\n" R"({"bundleID":"b","x":)" + deep + "}");
    ASSERT_EQ(crash.size(), 1u);
    EXPECT_EQ(crash[0].process, "X");
    EXPECT_EQ(crash[0].bundleID, std::nullopt);
    // The same report with three levels does take its bundle ID from the body, so the absent one
    // above is due to depth alone.
    const auto shallow = StabilityReport::parse(R"({"bug_type":"309","app_name":"X"})" "\n" R"({"bundleID":"b","x":[[[]]]})");
    ASSERT_EQ(shallow.size(), 1u);
    EXPECT_EQ(shallow[0].bundleID, "b");
}

TEST(StabilityReportTest, Timestamps)
{
    struct Case {
        const char* text;
        std::optional<Date> date;
    };
    // The offset is subtracted to reach UTC: 12:30:45 at +0200 is 10:30:45, and at -0130 it is
    // 14:00:45. Without an offset the time is taken as UTC. A point needs digits after it, an
    // offset needs its minutes, and the day must exist in the calendar.
    const Case cases[] = {
        {"2024-05-01 12:30:45.00 +0200", Date::parseISO8601("2024-05-01T10:30:45Z")},
        {"2024-05-01 12:30:45 -0130", Date::parseISO8601("2024-05-01T14:00:45Z")},
        {"2024-05-01 12:30:45.50 +00:00", Date::parseISO8601("2024-05-01T12:30:45Z")->adding(0.5)},
        {"2024-05-01 12:30:45", Date::parseISO8601("2024-05-01T12:30:45Z")},
        {"2024-05-01T12:30:45Z", Date::parseISO8601("2024-05-01T12:30:45Z")},
        {"2023-02-29 00:00:00 +0000", std::nullopt},
        {"2024-13-01 00:00:00 +0000", std::nullopt},
        {"2024-05-01 12:30", std::nullopt},
        {"2024-05-01 12:30:45 +02", std::nullopt},
        {"2024-05-01 12:30:45. +0200", std::nullopt},
        {"2024-05-01 12:30:45 +0200 extra", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StabilityReport::parseTimestamp(c.text), c.date) << c.text;
}

TEST(StabilityReportTest, EventJSON)
{
    // An absent process is left out of the JSON, not written as null.
    const StabilityEvent event{StabilityEvent::Kind::closedForMemory, "com.example.game", std::nullopt, Date{736250400}};
    EXPECT_EQ(json(event).dump(), R"({"bundleID":"com.example.game","date":"2024-05-01T10:00:00Z","kind":"closedForMemory"})");
    EXPECT_EQ(json(event).get<StabilityEvent>(), event);
    const StabilityEvent past{StabilityEvent::Kind::largestInLowMemory, std::nullopt, "Game", Date::distantPast()};
    EXPECT_EQ(json(past).dump(), R"({"date":"0001-01-01T00:00:00Z","kind":"largestInLowMemory","process":"Game"})");
    EXPECT_EQ(json(past).get<StabilityEvent>(), past);
    EXPECT_THROW(json::parse(R"({"kind":"hang","date":"2024-05-01T10:00:00Z"})").get<StabilityEvent>(),
                 JSONDecodingError);
    // The date is required here, although the report parser fills in distantPast for a missing
    // one.
    EXPECT_THROW(json::parse(R"({"kind":"crash"})").get<StabilityEvent>(), JSONDecodingError);
}
