/*
 * Pins the sentences that the privacy views show: category names, uses and contacted domains, the
 * report's caption and the summary of what an app can ask for. Dates pass through one formatter
 * with a fixed language and time zone, so the expected texts do not depend on the computer's
 * settings. Small helpers build dates, domains and app rows, and the results are compared as whole
 * strings or whole lists of lines.
 */
#include "SorrelbyApp/model/privacy/PrivacyTexts.h"

#include "SorrelbyApp/model/RowTestSupport.h"

#include <gtest/gtest.h>

namespace Sorrelby {
namespace {

using DeviceCore::Date;
using Use = PrivacyReport::Use;
using Domain = PrivacyReport::Domain;

// Made on first use and then shared, so the returned reference stays valid for every test. In UTC,
// 18:05Z reads as 6:05 PM wherever the test runs.
const DateText& dates()
{
    static const DateText made("en_US", "UTC");
    return made;
}

// The parsed date is dereferenced without a check, so the text has to be valid ISO 8601.
Date at(const char* iso) { return *Date::parseISO8601(iso); }

// With byApp false the domain keeps its flag but counts as contacted by something other than the
// app itself.
Domain flagged(const std::string& name, bool byApp = true) { return {name, 1, true, byApp, std::nullopt}; }

TEST(PrivacyTextsTest, CategoryNamesAndTheUsesSentence)
{
    // A capital turns into a space and its small letter, wherever it stands: "mediaLibrary" gives
    // "media library", and "Camera" gives " camera" with a leading space.
    const std::pair<const char*, const char*> names[] = {
        {"location", "location"}, {"mediaLibrary", "media library"}, {"screenRecording", "screen recording"},
        {"bluetoothSharing", "bluetooth sharing"}, {"Camera", " camera"}, {"", ""}, {"plain", "plain"},
    };
    for (const auto& [category, name] : names)
        EXPECT_EQ(PrivacyReport::title(category), name) << category;
    EXPECT_EQ(PrivacyReport::usesText({}), "");
    EXPECT_EQ(PrivacyReport::usesText({{"camera", 1, 0, {}}, {"photos", 2, 0, {}}, {"contacts", 0, 0, {}},
                                       {"mediaLibrary", 7, 0, {}}}),
              "camera once, photos twice, contacts 0 times, media library 7 times");
}

TEST(PrivacyTextsTest, ActivityLines)
{
    using Lines = std::vector<std::string>;
    PrivacyReport::AppActivity nothing;
    EXPECT_EQ(privacyActivityLines(nothing, dates()), Lines{});

    PrivacyReport::AppActivity used;
    // The line ends with the latest date among the uses, so Mar 5 wins over Mar 1 although
    // location comes first. The microphone has no date; it is still listed and does not suppress
    // the others' date.
    used.uses = {{"location", 3, 0, at("2024-03-01T09:30:00Z")}, {"camera", 1, 0, at("2024-03-05T18:05:00Z")},
                 {"microphone", 2, 0, std::nullopt}};
    // The character before PM is U+202F, a narrow no-break space, so an ordinary space would fail
    // the comparison.
    EXPECT_EQ(privacyActivityLines(used, dates()),
              Lines{"Used location 3 times, camera once, microphone twice \u00B7 last Mar 5, 2024, 6:05\u202FPM"});
    used.uses = {{"location", 3, 0, std::nullopt}};
    EXPECT_EQ(privacyActivityLines(used, dates()), Lines{"Used location 3 times"});

    const std::string lead = "Apple flags as possibly collecting information across apps and sites: ";
    struct Case {
        std::vector<Domain> domains;
        const char* line;
    };
    const Case cases[] = {
        {{flagged("a.com")}, "Contacted a domain "},
        {{flagged("a.com"), flagged("b.com")}, "Contacted 2 domains "},
        {{flagged("a.com"), flagged("b.com"), flagged("c.com")}, "Contacted 3 domains "},
        {{flagged("a.com"), flagged("b.com"), flagged("c.com"), flagged("d.com")}, "Contacted 4 domains "},
    };
    // Entry i belongs to case i, and the loop runs over the cases, so both arrays have to grow
    // together. Three names are spelled out; with four domains the fourth becomes "and 1 more".
    const char* names[] = {"a.com", "a.com, b.com", "a.com, b.com, c.com", "a.com, b.com, c.com and 1 more"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        PrivacyReport::AppActivity contacted;
        contacted.domains = cases[i].domains;
        // Domains that are not flagged, or not contacted by the app itself, count nowhere.
        contacted.domains.push_back({"plain.com", 9, false, true, std::nullopt});
        contacted.domains.push_back(flagged("web.com", false));
        EXPECT_EQ(privacyActivityLines(contacted, dates()), Lines{cases[i].line + lead + names[i]});
    }

    // With both kinds of activity the uses come first and the domains follow on a line of their
    // own.
    PrivacyReport::AppActivity both;
    both.uses = {{"camera", 1, 0, std::nullopt}};
    both.domains = {flagged("t.io")};
    EXPECT_EQ(privacyActivityLines(both, dates()), (Lines{"Used camera once", "Contacted a domain " + lead + "t.io"}));
}

TEST(PrivacyTextsTest, ReportCaption)
{
    PrivacyReport report;
    report.importedAt = at("2024-03-10T12:00:00Z");
    EXPECT_EQ(privacyReportCaption(report, dates()), "App Privacy Report, imported Mar 10, 2024");
    // The period is shown once both ends are known. The steps below go through start alone, both
    // ends, and end alone; the first and last fall back to the import date.
    report.from = at("2024-03-01T00:00:00Z");
    EXPECT_EQ(privacyReportCaption(report, dates()), "App Privacy Report, imported Mar 10, 2024");
    report.to = at("2024-03-08T00:00:00Z");
    EXPECT_EQ(privacyReportCaption(report, dates()), "App Privacy Report, Mar 1, 2024 to Mar 8, 2024 (imported Mar 10, 2024)");
    report.from.reset();
    EXPECT_EQ(privacyReportCaption(report, dates()), "App Privacy Report, imported Mar 10, 2024");
}

TEST(PrivacyTextsTest, ReachSummary)
{
    // The purposes are created even when no key is given, so such a row has an empty set of
    // permissions rather than none read.
    const auto reach = [](std::vector<std::string> keys, std::vector<std::string> modes) {
        return privacyReachSummary(RowTest::row(RowTest::app("com.x", [&](DeviceCore::InstalledApp& app) {
            app.permissionPurposes.emplace();
            for (const std::string& key : keys)
                (*app.permissionPurposes)[key] = "why";
            app.backgroundModeValues = modes;
        })));
    };
    EXPECT_EQ(reach({"NSRemindersUsageDescription", "NSMotionUsageDescription"}, {}), "");
    // The same phrase starts with a capital when it stands alone and with a small letter when it
    // follows another part. Both "fetch" and "processing" lead to it.
    EXPECT_EQ(reach({}, {"fetch"}), "Refreshes in the background");
    // Tracking is named before the camera although its key comes second, both in this call and in
    // the sorted map, so the summary has an order of its own.
    EXPECT_EQ(reach({"NSCameraUsageDescription", "NSUserTrackingUsageDescription"}, {}),
              "Can ask for track you across other apps, camera");
    // The permission for background location already covers the location mode, so location is
    // named once. With the permission for use while open, below, the mode adds a second entry.
    EXPECT_EQ(reach({"NSLocationAlwaysAndWhenInUseUsageDescription"}, {"location", "processing"}),
              "Can ask for location, even in the background \u00B7 refreshes in the background");
    EXPECT_EQ(reach({"NSLocationWhenInUseUsageDescription"}, {"location"}),
              "Can ask for location while open, location in the background");
}

} // namespace
} // namespace Sorrelby
