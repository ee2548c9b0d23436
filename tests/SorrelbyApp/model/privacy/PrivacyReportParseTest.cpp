/*
 * Checks how an export with one JSON record per line becomes a PrivacyReport, what happens to
 * lines that don't fit, and what the stored form keeps. Small builders write single records as
 * text, a table joins them into exports, and each export goes through parse. A row then checks the
 * report, or expects the error for a file without one usable record. Another test hands single
 * lines to readPrivacyRecord to see which members remain, and the last one converts a report to
 * JSON and back.
 */
#include "SorrelbyApp/model/privacy/PrivacyReport.h"
#include "SorrelbyApp/model/privacy/PrivacyRecordReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <sstream>

namespace Sorrelby {
namespace {

using DeviceCore::Date;
using Use = PrivacyReport::Use;
using Domain = PrivacyReport::Domain;

// Compared in full with both errorDescription and what, so the two must give the same text.
constexpr const char* sentence =
    "This isn't an App Privacy Report. On the device: Settings \u203A Privacy & Security \u203A App Privacy Report, "
    "then the Share button at the top, and send the file to this computer.";

// The text must be a valid time, since the parsed value is taken without a check.
Date at(const char* text) { return *Date::parseISO8601(text); }

// Opened as binary so that carriage returns reach the parser as they stand in the file.
std::string fixture(const std::string& name)
{
    std::ifstream file(std::string(SORRELBY_FIXTURES) + "/privacy/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Handed to parse instead of being read from a clock, so two parses of the same records compare
// equal.
const Date imported = at("2024-05-04T08:00:00Z");

TEST(PrivacyReportParseTest, TheExportOfSeveralApps)
{
    const PrivacyReport report = PrivacyReport::parse(fixture("app-privacy-report.ndjson"), imported);
    EXPECT_EQ(report.importedAt, imported);
    EXPECT_EQ(report.from, at("2024-04-27T06:00:00Z")) << "a network record's first time widens the period";
    EXPECT_EQ(report.to, at("2024-05-03T21:45:00Z"));
    ASSERT_EQ(report.apps.size(), 4u);

    const PrivacyReport::AppActivity& snapshot = report.apps.at("com.example.snapshot");
    // Each use holds a category, a count, seconds and the last time. They come by falling count,
    // 5, 2, 1, and the last time keeps its fraction of a second.
    EXPECT_EQ(snapshot.uses, (std::vector<Use>{{"mediaLibrary", 5, 0, at("2024-05-03T13:00:00Z")},
                                               {"camera", 2, 40, at("2024-05-03T11:00:10Z").adding(0.5)},
                                               {"location", 1, 0, at("2024-05-03T12:15:00Z")}}));
    // Ordered by falling hits. One domain can stand here twice, because contacts the app initiated
    // are counted apart from those it did not.
    EXPECT_EQ(snapshot.domains, (std::vector<Domain>{{"api.snapshot.example", 15, true, true, "Snapshot Labs"},
                                                     {"cdn.tracker.example", 4, true, true, std::nullopt},
                                                     {"cdn.tracker.example", 4, false, false, std::nullopt}}));
    // Turned round to show that usesText follows the order it is given and does not sort.
    const std::vector<Use> reversed(snapshot.uses.rbegin(), snapshot.uses.rend());
    EXPECT_EQ(PrivacyReport::usesText(reversed), "location once, camera twice, media library 5 times");

    const PrivacyReport::AppActivity& runner = report.apps.at("com.example.runner");
    // Time spent does not add to the count: 1800 seconds here are a single use.
    EXPECT_EQ(runner.uses, (std::vector<Use>{{"location", 1, 1800, at("2024-05-03T05:30:00Z").adding(0.25)},
                                             {"microphone", 1, 0, at("2024-05-03T12:00:10Z")}}));
    EXPECT_TRUE(runner.domains.empty());

    EXPECT_TRUE(report.apps.at("com.example.news").uses.empty());
    EXPECT_EQ(report.apps.at("com.example.news").domains,
              (std::vector<Domain>{{"feeds.news.example", 8, false, true, "News Example Ltd"}}))
        << "a record without hits counts one";
    EXPECT_EQ(report.apps.at("com.apple.mobilesafari").domains,
              (std::vector<Domain>{{"www.apple.com", 2, false, true, "Apple Inc."}}));

    // The same records with other line ends must give an equal report, import time included.
    EXPECT_EQ(PrivacyReport::parse(fixture("app-privacy-report-crlf.ndjson"), imported), report);

    // Safari is among the ids asked for but counts on neither side: of the three other apps in the
    // report, one matches.
    EXPECT_EQ(report.match({"com.example.snapshot", "com.apple.mobilesafari"}), (PrivacyReport::Match{1, 3}));
    PrivacyReport three;
    three.apps = {{"com.apple.x", {}}, {"a.one", {}}, {"b.two", {}}};
    // com.apple.x is left out, so the total is a.one and b.two, and only a.one is asked for: 1 of
    // 2.
    EXPECT_EQ(three.match({"a.one", "com.apple.x"}), (PrivacyReport::Match{1, 2}));
    PrivacyReport apple;
    apple.apps = {{"com.apple.x", {}}, {"com.apple.y", {}}};
    EXPECT_EQ(apple.match({"com.apple.x"}), (PrivacyReport::Match{0, 0}));
}

// The members are put right before the closing brace, so they must be empty or begin with a comma.
// The checks below look for a.app and camera, the values fixed here.
std::string access(const std::string& members)
{
    return R"({"type":"access","accessor":{"identifier":"a.app"},"category":"camera")" + members + "}";
}

// Works like access: more members start with a comma. Without a hits member the record counts as
// one hit.
std::string network(const std::string& members)
{
    return R"({"type":"networkActivity","bundleID":"a.app","domain":"d.example")" + members + "}";
}

// Balanced brackets, so nested(3) is [[[]]]. The text is valid JSON, and depth alone is what can
// make a line unusable.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

struct BadInput {
    const char* name;
    std::string bytes;
    // None: the export is not a report.
    std::function<void(const PrivacyReport&)> check;
};

// at() throws when a.app is missing, so a report without the app fails the test instead of
// comparing as empty.
std::vector<Use> usesOf(const PrivacyReport& report) { return report.apps.at("a.app").uses; }
std::int64_t hitsOf(const PrivacyReport& report) { return report.apps.at("a.app").domains.at(0).hits; }

TEST(PrivacyReportParseTest, BadInputIsSkippedOrNotAReport)
{
    // The length of 33 is needed because the text holds zero bytes, at the first of which it would
    // otherwise end.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89", 33);
    // Expects exactly one camera use. The arguments are captured by value because the check runs
    // long after this call has returned. For an interval the seconds run from begin to end,
    // 10:00:00 to 10:00:30 giving 30. An end before its begin gives 0, and the later of the two
    // times stays as the last.
    const auto oneUse = [](std::optional<Date> last, double seconds = 0) {
        return [last, seconds](const PrivacyReport& report) {
            EXPECT_EQ(usesOf(report), (std::vector<Use>{{"camera", 1, seconds, last}}));
        };
    };
    // Fractions are cut towards zero, so 3.7 becomes 3 and -3.7 becomes -3. What does not fit 64
    // signed bits stops at the nearest limit: 1e30 gives the maximum, and 9223372036854775807 + 2
    // stays there instead of wrapping round. A number inside a string is not read, and the record
    // counts one.
    const auto hits = [](std::int64_t expected) {
        return [expected](const PrivacyReport& report) { EXPECT_EQ(hitsOf(report), expected); };
    };
    // A time that can't be read costs only the time. The record still counts as one use, but it
    // has no last time and the report has no period.
    const auto noPeriod = [](const PrivacyReport& report) {
        EXPECT_FALSE(report.from);
        EXPECT_FALSE(report.to);
        EXPECT_EQ(usesOf(report), (std::vector<Use>{{"camera", 1, 0, std::nullopt}}));
    };
    // Expects the period's two ends in UTC. With offsets, 10:00:00.125+05:30 is 04:30:00.125Z, and
    // midnight at -01:00 is 01:00:00Z. The fraction is a separate argument and applies to the
    // start alone.
    const auto period = [](const char* from, double fromFraction, const char* to) {
        return [=](const PrivacyReport& report) {
            EXPECT_EQ(report.from, at(from).adding(fromFraction));
            EXPECT_EQ(report.to, at(to));
        };
    };
    // Rows with {} expect an export that is no report, the others an export from which something
    // can be read. A bad line is skipped by itself, so the same deep line fails alone but does no
    // harm beside a good record. For nesting, the record's own braces are one level:
    // nested(maximumNesting) inside it is one too many, while maximumNesting - 1 just fits.
    const std::vector<BadInput> table{
        {"an empty file", "", {}},
        {"blank lines", "\n\n\n", {}},
        {"lines of carriage returns", "\r\n\r\n", {}},
        {"PNG bytes", png, {}},
        {"invalid UTF-8", "{\"type\":\"access\",\"accessor\":{\"identifier\":\"a\xff\"},\"category\":\"camera\"}\n", {}},
        {"a top-level scalar", "42\n\"access\"\ntrue\nnull\n", {}},
        {"a top-level array", R"([{"type":"access","accessor":{"identifier":"a.app"},"category":"camera"}])", {}},
        {"an empty object", "{}\n", {}},
        {"no type", R"({"accessor":{"identifier":"a.app"},"category":"camera"})", {}},
        {"type Access", R"({"type":"Access","accessor":{"identifier":"a.app"},"category":"camera"})", {}},
        {"a type that is no string", R"({"type":1,"accessor":{"identifier":"a.app"},"category":"camera"})", {}},
        {"an accessor that is no object", R"({"type":"access","accessor":"a.app","category":"camera"})", {}},
        {"network records without a domain", R"({"type":"networkActivity","bundleID":"a.app","hits":3})", {}},
        {"a line nested a million deep", nested(1000000) + "\n", {}},
        {"a deep line among records", nested(1000000) + "\n" + access("") + "\n", oneUse(std::nullopt)},
        {"a broken line among records", "{\"type\":\n" + access("") + "\n", oneUse(std::nullopt)},
        {"a line of 100,000 [ among records", std::string(100000, '[') + "\n" + access("") + "\n", oneUse(std::nullopt)},
        // Nested deeper than any record: a foreign line, whatever else it holds.
        {"a record nested one level too deep", access(",\"x\":" + nested(PrivacyReport::maximumNesting)), {}},
        {"a record nested 100,000 deep among records",
         access(",\"x\":" + nested(100000)) + "\n" + access(",\"x\":" + nested(PrivacyReport::maximumNesting - 1)),
         oneUse(std::nullopt)},
        {"a record with many shallow members", access(R"(,"x":[[],[[]],{"y":[{}]},[[[]]]],"z":{"w":[1,[2]]})"),
         oneUse(std::nullopt)},
        {"CRLF line ends", access(R"(,"timeStamp":"2024-01-01T10:00:00Z")") + "\r\n",
         oneUse(at("2024-01-01T10:00:00Z"))},
        {"hits as a string", network(R"(,"hits":"12")"), hits(1)},
        {"hits missing", network(""), hits(1)},
        {"hits 3.7", network(R"(,"hits":3.7)"), hits(3)},
        {"hits -3.7", network(R"(,"hits":-3.7)"), hits(-3)},
        {"hits -5", network(R"(,"hits":-5)"), hits(-5)},
        {"hits 1e30", network(R"(,"hits":1e30)"), hits(std::numeric_limits<std::int64_t>::max())},
        {"hits -1e30", network(R"(,"hits":-1e30)"), hits(std::numeric_limits<std::int64_t>::min())},
        {"hits 18446744073709551615", network(R"(,"hits":18446744073709551615)"),
         hits(std::numeric_limits<std::int64_t>::max())},
        {"hits summed beyond the range", network(R"(,"hits":9223372036854775807)") + "\n" + network(R"(,"hits":2)"),
         hits(std::numeric_limits<std::int64_t>::max())},
        {"February 30", access(R"(,"timeStamp":"2024-02-30T10:00:00Z")"), noPeriod},
        {"hour 25", access(R"(,"timeStamp":"2024-01-01T25:00:00Z")"), noPeriod},
        {"no zone", access(R"(,"timeStamp":"2024-01-01T10:00:00")"), noPeriod},
        {"no seconds", access(R"(,"timeStamp":"2024-01-01T10:00Z")"), noPeriod},
        {"a lower-case t", access(R"(,"timeStamp":"2024-01-01t10:00:00Z")"), noPeriod},
        {"an empty fraction", access(R"(,"timeStamp":"2024-01-01T10:00:00.Z")"), noPeriod},
        {"an offset without a colon", access(R"(,"timeStamp":"2024-01-01T10:00:00+0530")"), noPeriod},
        {"a time that is no string", access(R"(,"timeStamp":1700000000)"), noPeriod},
        {"February 29 of a leap year with a fraction and an offset",
         access(R"(,"timeStamp":"2024-02-29T10:00:00.125+05:30")") + "\n" + access(R"(,"timeStamp":"2024-03-01T00:00:00-01:00")"),
         period("2024-02-29T04:30:00Z", 0.125, "2024-03-01T01:00:00Z")},
        {"an end without its begin", access(R"(,"identifier":"i","kind":"intervalEnd","timeStamp":"2024-01-01T10:00:30Z")"),
         oneUse(at("2024-01-01T10:00:30Z"))},
        {"an end before its begin",
         access(R"(,"identifier":"i","kind":"intervalBegin","timeStamp":"2024-01-01T10:00:30Z")") + "\n" +
             access(R"(,"identifier":"i","kind":"intervalEnd","timeStamp":"2024-01-01T10:00:00Z")"),
         oneUse(at("2024-01-01T10:00:30Z"))},
        {"a begin and its end",
         access(R"(,"identifier":"i","kind":"intervalBegin","timeStamp":"2024-01-01T10:00:00Z")") + "\n" +
             access(R"(,"identifier":"i","kind":"intervalEnd","timeStamp":"2024-01-01T10:00:30Z")"),
         oneUse(at("2024-01-01T10:00:30Z"), 30)},
        {"one identifier twice: the later wins",
         access(R"(,"identifier":"i","timeStamp":"2024-01-01T10:00:00Z")") + "\n" +
             access(R"(,"identifier":"i","timeStamp":"2024-01-01T11:00:00Z")") + "\n" +
             access(R"(,"identifier":"i","kind":"intervalEnd","timeStamp":"2024-01-01T11:00:05Z")"),
         oneUse(at("2024-01-01T11:00:05Z"), 5)},
        {"one identifier twice: the later wins without a time",
         access(R"(,"identifier":"i","timeStamp":"2024-01-01T10:00:00Z")") + "\n" + access(R"(,"identifier":"i")"),
         [](const PrivacyReport& report) {
             // The later record replaces the time of the earlier one even though it has none
             // itself, and the two still count as one use.
             EXPECT_EQ(usesOf(report), (std::vector<Use>{{"camera", 1, 0, std::nullopt}}));
             EXPECT_EQ(report.from, at("2024-01-01T10:00:00Z")) << "the period still has the time read";
         }},
        {"one identifier twice: the first record's app and category stay",
         access(R"(,"identifier":"i")") + "\n" +
             R"({"type":"access","accessor":{"identifier":"b.app"},"category":"microphone","identifier":"i","kind":"intervalEnd"})",
         [](const PrivacyReport& report) {
             // The second record names b.app and microphone, but it shares the identifier "i". It
             // therefore belongs to the first use, and no entry for b.app appears.
             EXPECT_EQ(report.apps.size(), 1u);
             EXPECT_EQ(usesOf(report), (std::vector<Use>{{"camera", 1, 0, std::nullopt}}));
         }},
        {"a domain the app did not initiate",
         network(R"(,"hits":2,"initiatedType":"NonAppInitiated")") + "\n" + network(R"(,"hits":3,"initiatedType":"AppInitiated")"),
         [](const PrivacyReport& report) {
             // Hits of 2 and 3 are not added up to 5, because one record was initiated by the app
             // and the other was not.
             EXPECT_EQ(report.apps.at("a.app").domains,
                       (std::vector<Domain>{{"d.example", 3, false, true, std::nullopt},
                                            {"d.example", 2, false, false, std::nullopt}}));
         }},
        {"the first owner stays, even none",
         network(R"(,"domainOwner":"")") + "\n" + network(R"(,"domainOwner":"Later","domainType":1)") + "\n" +
             R"({"type":"networkActivity","bundleID":"a.app","domain":"e.example","domainOwner":"First"})" + "\n" +
             R"({"type":"networkActivity","bundleID":"a.app","domain":"e.example","domainOwner":"Second","domainType":"1"})",
         [](const PrivacyReport& report) {
             // Two records without hits make 2 for each domain. A later owner does not replace the
             // first, so First stays over Second. The number 1 as domainType sets the flag even
             // from a later record, while the string "1" does not.
             EXPECT_EQ(report.apps.at("a.app").domains,
                       (std::vector<Domain>{{"d.example", 2, true, true, std::nullopt},
                                            {"e.example", 2, false, true, "First"}}));
         }},
    };
    for (const BadInput& row : table) {
        SCOPED_TRACE(row.name);
        // An empty check means that parse has to throw. The error is caught by hand so that its
        // value and both of its texts can be compared.
        if (!row.check) {
            try {
                PrivacyReport::parse(row.bytes, imported);
                ADD_FAILURE() << "read as a report";
            } catch (const PrivacyReport::ImportError& error) {
                EXPECT_EQ(error, PrivacyReport::ImportError::notAReport());
                EXPECT_EQ(error.errorDescription(), sentence);
                EXPECT_STREQ(error.what(), sentence);
            }
            // There is nothing to call for this row: an empty std::function would throw.
            continue;
        }
        PrivacyReport report;
        // Stops the test on a throw, since the check below would otherwise look at an empty
        // report.
        ASSERT_NO_THROW(report = PrivacyReport::parse(row.bytes, imported));
        row.check(report);
    }
}

TEST(PrivacyReportParseTest, OnlyTheMembersTheSummaryReadsAreKept)
{
    // A wide member nobody reads costs nothing: it is read and left out.
    std::string wide = R"({"type":"access","accessor":{"identifier":"a.app"},"x":[)";
    // Every element ends in a comma, so the line after the loop adds one last {} to keep the array
    // valid. The category comes after the array, which means the reader has to get past all of it
    // to find a usable record.
    for (int i = 0; i < 100000; ++i)
        wide += R"({"a":[1,"b"]},)";
    wide += R"({}],"category":"camera"})";
    // A read member that holds a container becomes null, and so does an accessor that is no
    // object. Of a repeated member the last one counts, even when that turns a good value into
    // null. Leaving a member out does not excuse it from the rules: a syntax error or too much
    // nesting inside it discards the whole line.
    const struct {
        const char* name;
        std::string line;
        // An object with no member of interest is still a record and gives "{}", which is
        // different from none.
        const char* kept; // none: not a record
    } cases[] = {
        {"the members read, the rest left out",
         R"({"type":"access","accessor":{"identifier":"a.b","identifierType":"bundleID","x":{}},"category":"camera",)"
         R"("kind":"intervalBegin","identifier":"1","timeStamp":"t","y":{"type":"networkActivity"},"z":[1,2]})",
         R"({"accessor":{"identifier":"a.b"},"category":"camera","identifier":"1","kind":"intervalBegin","timeStamp":"t","type":"access"})"},
        {"a network record", R"({"type":"networkActivity","bundleID":"a.b","domain":"d","firstTimeStamp":"f","hits":3,)"
                             R"("domainType":1,"initiatedType":"AppInitiated","domainOwner":"o","context":"c"})",
         R"({"bundleID":"a.b","domain":"d","domainOwner":"o","domainType":1,"firstTimeStamp":"f","hits":3,"initiatedType":"AppInitiated","type":"networkActivity"})"},
        {"a wide member", wide, R"({"accessor":{"identifier":"a.app"},"category":"camera","type":"access"})"},
        {"a read member holding a container", R"({"type":"access","hits":{"a":[1]},"category":[],"accessor":[{}]})",
         R"({"accessor":null,"category":null,"hits":null,"type":"access"})"},
        {"an identifier that is a container", R"({"accessor":{"identifier":{"a":1}}})", R"({"accessor":{"identifier":null}})"},
        {"a repeated member: the last one", R"({"type":"access","type":["access"]})", R"({"type":null})"},
        {"members only", R"({"x":1,"y":{"z":2}})", "{}"},
        {"an array", R"([{"type":"access"}])", nullptr},
        {"a number", "5", nullptr},
        {"broken where nobody reads", R"({"type":"access","x":[1,}})", nullptr},
        {"nested too deep where nobody reads",
         R"({"type":"access","x":)" + nested(PrivacyReport::maximumNesting) + "}", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // dump writes the members in alphabetical order, so the expected texts are spelled that
        // way whatever the order in the line.
        const nlohmann::json record = readPrivacyRecord(c.line);
        if (c.kept)
            EXPECT_EQ(record.dump(), c.kept);
        else
            EXPECT_TRUE(record.is_discarded()) << record.dump();
    }
    // The wide line also passes through the full parse and gives its one app.
    EXPECT_EQ(PrivacyReport::parse(wide, Date{}).apps.size(), 1u);
}

TEST(PrivacyReportParseTest, TheStoredFormKeepsWholeSecondsAndLeavesOutWhatIsMissing)
{
    // The import time gets a fraction of 0.75 so that there is something for the stored form to
    // drop.
    const PrivacyReport report = PrivacyReport::parse(fixture("app-privacy-report.ndjson"), imported.adding(0.75));
    const nlohmann::json json = report;
    EXPECT_EQ(json.at("importedAt"), "2024-05-04T08:00:00Z");
    const nlohmann::json& camera = json.at("apps").at("com.example.snapshot").at("uses").at(1);
    // In memory this time is 11:00:10.5. Only the whole second is written.
    EXPECT_EQ(camera.at("last"), "2024-05-03T11:00:10Z");
    EXPECT_EQ(camera.at("seconds"), 40.0);
    EXPECT_FALSE(json.at("apps").at("com.example.snapshot").at("domains").at(1).contains("owner"));
    const PrivacyReport back = json.get<PrivacyReport>();
    // The fractions are lost on the way, so the report read back differs from the first one. The
    // two documents are compared instead: storing a second time must lose nothing more.
    EXPECT_EQ(nlohmann::json(back), json) << "encoded again, the same document";
}

} // namespace
} // namespace Sorrelby
