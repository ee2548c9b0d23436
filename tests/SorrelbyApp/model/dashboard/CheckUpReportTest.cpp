/*
 * Checks the check-up report at two levels: the lines built from device data and the HTML page
 * rendered from them. Most tests fill an Inputs, change the few fields under test, call make() and
 * pick out single lines by section title and label with section() and line(). Locale, time zone
 * and report date are pinned, so the expected strings can be written out in full. The last test
 * takes its data from a connected model fixture instead, which shows that the same report follows
 * from what the model holds.
 */
#include "SorrelbyApp/model/dashboard/CheckUpReport.h"

#include "SorrelbyApp/model/HealthTestSupport.h"
#include "SorrelbyApp/model/RowTestSupport.h"
#include "SorrelbyApp/model/text/ByteText.h"

#include <gtest/gtest.h>

#include <limits>

namespace Sorrelby {
namespace {

using namespace RowTest;
using DeviceCore::Date;
using Line = CheckUpReport::Line;
using Section = CheckUpReport::Section;
using Status = CheckUpReport::Status;

// Built on the first call and then shared by reference. Fixing en_US and UTC keeps the expected
// dates and times independent of the settings of the machine that runs the tests.
const DateText& dates()
{
    static const DateText pinned("en_US", "UTC");
    return pinned;
}
const QLocale english(QLocale::English, QLocale::UnitedStates);
// The afternoon time matters: the page test expects 15:41 UTC as 3:41 PM. The battery readings are
// dated relative to this moment as well, so changing it changes several expected strings.
const Date made = *Date::parseISO8601("2024-01-05T15:41:00Z");

// Arguments for one report, with defaults that stand for a device that reported nothing. An absent
// optional and a present but empty one are different inputs, so tests call emplace() or assign an
// empty value before setting single fields.
struct Inputs {
    std::optional<DeviceCore::DeviceOverview> overview;
    std::optional<DeviceCore::BatteryHealth> battery;
    std::vector<BatteryReading> readings;
    DeviceDetailsSnapshot details;
    std::vector<AppRow> rows;
    std::optional<UsageSummary> usage;
    std::optional<StorageUsage> storage;
    std::string osName = "iOS";
    bool includeIdentifiers = false;

    // Leaves the inputs untouched, so a test can change a field and build again to compare the two
    // reports.
    CheckUpReport make() const
    {
        return CheckUpReport::make("Anna's iPhone", overview, battery, readings, details, rows, usage, storage, osName,
                                   includeIdentifiers, made, dates(), english);
    }
};

// The pointer goes into the report's own vector, so the report must outlive it. Pass a named
// report, not the result of make() directly, if the pointer is kept. The first section with a
// matching title wins.
const Section* section(const CheckUpReport& report, const std::string& title)
{
    for (const Section& each : report.sections)
        if (each.title == title)
            return &each;
    return nullptr;
}

// Returns a copy, which is why callers may pass a temporary report. A missing section and a
// missing label both give nullopt, so an absent line alone doesn't tell whether its section
// exists.
std::optional<Line> line(const CheckUpReport& report, const std::string& title, const std::string& label)
{
    if (const Section* found = section(report, title))
        for (const Line& each : found->lines)
            if (each.label == label)
                return each;
    return std::nullopt;
}

// Sets just the three figures the battery lines are checked against. Passing a design capacity of
// 0 is a deliberate case: no percentage can be computed from it.
DeviceCore::BatteryHealth battery(std::optional<int> design, std::optional<int> full, std::optional<int> cycles = {})
{
    DeviceCore::BatteryHealth health;
    health.designCapacity = design;
    health.fullChargeCapacity = full;
    health.cycleCount = cycles;
    return health;
}

TEST(CheckUpReportTest, TheEmptyReportHasTheDeviceAndAppsSections)
{
    const CheckUpReport report = Inputs{}.make();
    EXPECT_EQ(report.title, "Check-up: Anna's iPhone");
    EXPECT_EQ(report.made, made);
    // Compares the whole vector, so an extra section, an extra line or a changed order fails too.
    // Battery, Storage, Use and Backups don't appear without data, while Device and Apps stay and
    // say "Not reported", "0" or "None".
    EXPECT_EQ(report.sections,
              (std::vector<Section>{{"Device",
                                     {{"Model", "Not reported", Status::info},
                                      {"iOS version", "Not reported", Status::info},
                                      {"Capacity", "Not reported", Status::info}}},
                                    {"Apps",
                                     {{"Installed", "0", Status::info},
                                      {"Think twice before deleting", "None", Status::info},
                                      {"Not in the App Store anymore", "None", Status::good}}}}));
}

TEST(CheckUpReportTest, TheDeviceSection)
{
    // The build is in parentheses even when the version is missing, and the label itself is made
    // from osName: "iPadOS" gives "iPadOS version".
    const struct {
        const char* name;
        std::optional<std::string> version, build;
        std::string osName;
        std::string label, value;
    } cases[] = {
        {"both", "17.5", "21F79", "iOS", "iOS version", "17.5 (21F79)"},
        {"only the build", std::nullopt, "21F79", "iOS", "iOS version", "(21F79)"},
        {"only the version", "17.5", std::nullopt, "iOS", "iOS version", "17.5"},
        {"an iPad", "17.5", std::nullopt, "iPadOS", "iPadOS version", "17.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Inputs inputs;
        inputs.overview.emplace();
        inputs.overview->identity.productVersion = c.version;
        inputs.overview->identity.buildVersion = c.build;
        inputs.osName = c.osName;
        EXPECT_EQ(line(inputs.make(), "Device", c.label), (Line{c.label, c.value, Status::info}));
    }

    Inputs inputs;
    inputs.overview.emplace();
    inputs.overview->identity.productType = "iPhone15,2";
    inputs.overview->identity.serialNumber = "F2LX";
    // Identifiers are asked for, but just the serial number is filled in. The IMEI line must then
    // be left out altogether, not shown as "Not reported".
    inputs.includeIdentifiers = true;
    inputs.details.setup = DeviceCore::SetupInfo{"SetupAsNew", *Date::parseISO8601("2023-09-22T17:05:00Z")};
    const CheckUpReport report = inputs.make();
    EXPECT_EQ(line(report, "Device", "Model")->value, "iPhone15,2");
    EXPECT_EQ(line(report, "Device", "Set up")->value, "Set up as new, Sep 22, 2023");
    EXPECT_EQ(line(report, "Device", "Serial number")->value, "F2LX");
    EXPECT_FALSE(line(report, "Device", "IMEI"));
}

TEST(CheckUpReportTest, TheBatterySection)
{
    // Percentages are rounded for display but judged unrounded: 796 of 1000 is 79.6, which reads
    // 80% and still falls below the limit of 80. 3300 of 3000 would be 110% and is capped at 100%,
    // with the real mAh figures kept. With a design capacity of 0 the last reading takes over, and
    // then a low value such as 79.5 sets attention without adding a Service line. With neither
    // source there is no section.
    const struct {
        const char* name;
        std::optional<DeviceCore::BatteryHealth> health;
        std::vector<double> readings;
        std::optional<Line> healthLine; // none: no section
        bool service;
    } cases[] = {
        {"good", battery(3349, 2890), {}, Line{"Health", "86% of new (2890 of 3349 mAh)", Status::good}, false},
        {"worn", battery(3349, 2600), {}, Line{"Health", "78% of new (2600 of 3349 mAh)", Status::attention}, true},
        {"79.6 reads 80 and still wants a service", battery(1000, 796), {},
         Line{"Health", "80% of new (796 of 1000 mAh)", Status::attention}, true},
        {"above design", battery(3000, 3300), {}, Line{"Health", "100% of new (3300 of 3000 mAh)", Status::good}, false},
        {"design 0 with readings", battery(0, 2000), {90, 79.5},
         Line{"Health", "80% when last read (Jan 2, 2024)", Status::attention}, false},
        {"no record, one reading", std::nullopt, {85.4}, Line{"Health", "85% when last read (Jan 1, 2024)", Status::info},
         false},
        {"design 0 without readings", battery(0, 2000), {}, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Inputs inputs;
        inputs.battery = c.health;
        // The first reading lies four days before the report, on January 1, and each next one a
        // day later. For {90, 79.5} the last is therefore 79.5 on January 2, the value and date
        // the Health line must show.
        for (std::size_t i = 0; i < c.readings.size(); ++i)
            inputs.readings.push_back({made.adding(-4 * 86400 + static_cast<double>(i) * 86400), c.readings[i], {}});
        const CheckUpReport report = inputs.make();
        EXPECT_EQ(line(report, "Battery", "Health"), c.healthLine);
        EXPECT_EQ(section(report, "Battery") != nullptr, c.healthLine.has_value());
        // Both branches need the type std::optional<Line>, so the present case is wrapped
        // explicitly. Comparing with nullopt checks that the line is missing when no service is
        // due.
        EXPECT_EQ(line(report, "Battery", "Service"),
                  c.service ? std::optional<Line>(Line{"Service", "Below 80%: Apple suggests a battery service",
                                                       Status::attention})
                            : std::nullopt);
    }

    Inputs inputs;
    inputs.overview.emplace();
    inputs.overview->identity.productType = "iPhone16,1";
    // 2870 of 3200 is 89.7%, shown as 90%. The Health line follows these capacities and not the
    // last reading of 88.7, while the readings supply the change since the first one: 88.7 - 91.0
    // = -2.3 points.
    inputs.battery = battery(3200, 2870, 412);
    inputs.readings = {{*Date::parseISO8601("2023-12-01T10:00:00Z"), 91.0, {}}, {made, 88.7, {}}};
    const CheckUpReport report = inputs.make();
    EXPECT_EQ(section(report, "Battery")->lines,
              (std::vector<Line>{{"Health", "90% of new (2870 of 3200 mAh)", Status::good},
                                 {"Charge cycles", "412 (Apple designs this model to keep 80% after 1,000)", Status::info},
                                 {"Since Dec 1, 2023", "-2.3 points", Status::info}}));
    // No rated cycle count is known for this type, so the line falls back to the bare number
    // without the sentence about the design.
    inputs.overview->identity.productType = "iPad13,1";
    EXPECT_EQ(line(inputs.make(), "Battery", "Charge cycles")->value, "412");
}

TEST(CheckUpReportTest, RatedCycles)
{
    // The limit lies inside one major number: iPhone15,3 gives 500 and iPhone15,4 gives 1000. A
    // missing minor number counts as the lower side, so "iPhone15" gives 500, whereas from a later
    // major number such as 17 an unreadable minor doesn't matter. Without a readable major number,
    // or for another device family, there is no rating.
    const struct {
        std::optional<std::string> type;
        std::optional<int> cycles;
    } cases[] = {
        {"iPhone15,4", 1000}, {"iPhone16,1", 1000}, {"iPhone15,3", 500}, {"iPhone14,7", 500}, {"iPhone15", 500},
        {"iPad13,1", std::nullopt}, {"iPhone", std::nullopt}, {std::nullopt, std::nullopt}, {"iPhoneX,1", std::nullopt},
        {"iPhone17,x", 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.value_or("(none)"));
        EXPECT_EQ(CheckUpReport::ratedCycles(c.type), c.cycles);
    }
}

TEST(CheckUpReportTest, TheAppsSection)
{
    // Makes rows numbered from 1. The id is "Bank1" but the display name "Bank 1", so the expected
    // lines also prove that the display name is used. The Bank prefix alone adds store metadata
    // with the Finance genre, and the cases that expect names under "Think twice before deleting"
    // use that prefix.
    const auto named = [](int count, const std::string& prefix, std::optional<StoreLookupResult> result) {
        std::vector<AppRow> rows;
        for (int i = 1; i <= count; ++i)
            rows.push_back(row(app(prefix + std::to_string(i), [&](InstalledApp& a) {
                                   a.displayName = prefix + " " + std::to_string(i);
                                   if (prefix == "Bank") {
                                       a.store = DeviceCore::StoreMetadata{};
                                       a.store->genre = "Finance";
                                   }
                               }),
                               result));
        return rows;
    };
    // Six names are the most a line spells out. Seven flagged apps give six names and "and 1
    // more", while the App Store line puts the total in front instead, "8: " followed by six
    // names.
    const struct {
        const char* name;
        std::vector<AppRow> rows;
        std::string label;
        Line expected;
    } cases[] = {
        {"six flagged", named(6, "Bank", {}), "Think twice before deleting",
         {"Think twice before deleting", "Bank 1, Bank 2, Bank 3, Bank 4, Bank 5, Bank 6", Status::info}},
        {"seven flagged", named(7, "Bank", {}), "Think twice before deleting",
         {"Think twice before deleting", "Bank 1, Bank 2, Bank 3, Bank 4, Bank 5, Bank 6, and 1 more", Status::info}},
        {"eight not listed", named(8, "Gone", StoreLookupResult::notListed()), "Not in the App Store anymore",
         {"Not in the App Store anymore", "8: Gone 1, Gone 2, Gone 3, Gone 4, Gone 5, Gone 6", Status::attention}},
        {"one app", named(1, "Plain", {}), "Installed", {"Installed", "1", Status::info}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Inputs inputs;
        inputs.rows = c.rows;
        EXPECT_EQ(line(inputs.make(), "Apps", c.label), c.expected);
        // None of these rows has a purposes map, which means unknown, so the line is left out
        // rather than claiming 0 apps.
        EXPECT_FALSE(line(inputs.make(), "Apps", "Can ask to track you")) << "no purposes recorded";
    }

    Inputs inputs;
    // The map is present but empty: the purposes were read and there are none. That is what turns
    // the missing line of the cases above into "0 apps".
    inputs.rows = {row(app("a", [](InstalledApp& a) { a.permissionPurposes = std::map<std::string, std::string>{}; }))};
    // Management data exists but holds just the deletion flag, so the organization line must say
    // "Not reported" and not treat the unset field as a no.
    inputs.details.management = DeviceCore::ManagementInfo{};
    inputs.details.management->appDeletionBlocked = true;
    const CheckUpReport report = inputs.make();
    EXPECT_EQ(line(report, "Apps", "Deleting apps"),
              (Line{"Deleting apps", "Not allowed (Screen Time or a profile)", Status::attention}));
    EXPECT_EQ(line(report, "Apps", "Managed by an organization")->value, "Not reported");
    EXPECT_EQ(line(report, "Apps", "Can use location in the background")->value, "0 apps");
    EXPECT_EQ(line(report, "Apps", "Can ask to track you")->value, "0 apps");
    // The second app declares the iOS tracking purpose key and the first doesn't, so one of two is
    // counted, with the singular "1 app".
    inputs.rows.push_back(row(app("b", [](InstalledApp& a) {
        a.permissionPurposes = std::map<std::string, std::string>{{"NSUserTrackingUsageDescription", "Ads"}};
    })));
    EXPECT_EQ(line(inputs.make(), "Apps", "Can ask to track you")->value, "1 app");
}

TEST(CheckUpReportTest, BackupAgesAgainstTheClockNotTheReportDate)
{
    // The real clock is needed because make() receives just the January 2024 date; ages measured
    // from that date would put these backups in the future.
    const Date clock = Date::now();
    // Seven days is still good and eight is not. The extra 60 seconds put a backup just past the
    // full day count. Cloud backup being off needs attention even when the last one is an hour
    // old, and so does never having had one. A missing backup on this computer stays plain
    // information.
    const struct {
        const char* name;
        std::optional<Date> lastCloud;
        std::optional<bool> enabled;
        Line expected;
    } cases[] = {
        {"8 days", clock.adding(-8 * 86400 - 60), true, {"iCloud", "8 days ago", Status::attention}},
        {"off", clock.adding(-3600), false, {"iCloud", "Today (off)", Status::attention}},
        {"never", std::nullopt, std::nullopt, {"iCloud", "Never", Status::attention}},
        {"7 days, on", clock.adding(-7 * 86400 - 60), true, {"iCloud", "7 days ago", Status::good}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Inputs inputs;
        inputs.overview.emplace();
        inputs.overview->backups.lastCloud = c.lastCloud;
        inputs.overview->backups.cloudEnabled = c.enabled;
        const CheckUpReport report = inputs.make(); // made in January 2024, long before these backups
        EXPECT_EQ(line(report, "Backups", "iCloud"), c.expected);
        EXPECT_EQ(line(report, "Backups", "This computer"), (Line{"This computer", "Never", Status::info}));
    }
}

TEST(CheckUpReportTest, LargestAppsDropTheUnmeasuredOfTheTopFive)
{
    Inputs inputs;
    inputs.storage = StorageUsage{};
    inputs.storage->total = 100;
    // 4 of 100 bytes free is below the 5% limit and needs attention; the end of the test raises it
    // to 5, which is good. The limit itself thus counts as enough.
    inputs.storage->bytes = {{StorageUsage::Segment::available, 4}};
    const auto sized = [](const std::string& id, std::optional<std::int64_t> size) {
        return row(app(id, [&](InstalledApp& a) { a.appSize = size; }));
    };
    inputs.rows = {sized("none", std::nullopt), sized("big", 3000), sized("small", 1000)};
    // Expected sizes come from the shared formatter, so the test checks which number is shown
    // without fixing how units are written.
    const auto text = [](std::int64_t count) { return ByteText::formatter().string(count); };
    CheckUpReport report = inputs.make();
    EXPECT_EQ(line(report, "Storage", "Free now"), (Line{"Free now", text(4), Status::attention}));
    EXPECT_EQ(line(report, "Storage", "Largest apps")->value, "big " + text(3000) + ", small " + text(1000));

    inputs.rows.clear();
    // Six unmeasured apps are more than the five places. With no size left to show, the line
    // disappears instead of being empty.
    for (int i = 0; i < 6; ++i)
        inputs.rows.push_back(sized("none" + std::to_string(i), std::nullopt));
    EXPECT_FALSE(line(inputs.make(), "Storage", "Largest apps"));
    inputs.storage->bytes = {{StorageUsage::Segment::available, 5}};
    EXPECT_EQ(line(inputs.make(), "Storage", "Free now")->status, Status::good);
}

TEST(CheckUpReportTest, AbsurdSizesFromTheDeviceSaturate)
{
    // Static storage lets the captureless lambda below use the constant.
    static constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    Inputs inputs;
    inputs.storage = StorageUsage{};
    inputs.storage->total = most;
    // Each value fits on its own, but adding two of them overflows a signed 64-bit integer, which
    // is undefined in C++. The sums must stop at the maximum, so the expected text is that of a
    // single maximum. The app's own two sizes check the same for the largest apps.
    inputs.storage->bytes = {{StorageUsage::Segment::apps, most}, {StorageUsage::Segment::data, most}};
    inputs.rows = {row(app("huge", [](InstalledApp& a) {
        a.appSize = most;
        a.dataSize = most;
    }))};
    const CheckUpReport report = inputs.make();
    const std::string text = ByteText::formatter().string(most);
    EXPECT_EQ(line(report, "Storage", "Used by installed apps")->value, text);
    EXPECT_EQ(line(report, "Storage", "Largest apps")->value, "huge " + text);
}

TEST(CheckUpReportTest, TheUnopenedAppsTotalCountsNoNegativeSize)
{
    constexpr std::int64_t GB = 1'000'000'000;
    // The empty AppUsage marks a row that has a usage record but no opening in it, unlike a row
    // without any record.
    const auto unopened = [](const std::string& id, std::optional<std::int64_t> appSize,
                             std::optional<std::int64_t> dataSize) {
        return row(app(id, [&](InstalledApp& a) {
                       a.appSize = appSize;
                       a.dataSize = dataSize;
                   }),
                   std::nullopt, AppUsage{});
    };
    // A negative size counts as zero, not as a deduction: -5 GB beside 2 GB + 1 GB totals 3 GB,
    // not -2 GB. The app itself is still counted, so that case reads "2 apps". In the second case
    // the smallest 64-bit value must not pull down the 4 GB next to it.
    const struct {
        const char* name;
        std::vector<AppRow> rows;
        std::int64_t total;
    } cases[] = {
        {"an app of -5 GB", {unopened("a", -5 * GB, std::nullopt), unopened("b", 2 * GB, 1 * GB)}, 3 * GB},
        {"a negative data size", {unopened("a", 4 * GB, std::numeric_limits<std::int64_t>::min())}, 4 * GB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Inputs inputs;
        inputs.usage = UsageSummary{};
        inputs.rows = c.rows;
        const std::optional<Line> found = line(inputs.make(), "Use", "Not opened while watched");
        // Must be an ASSERT, since the next line dereferences the optional.
        ASSERT_TRUE(found);
        EXPECT_EQ(found->value, std::to_string(c.rows.size()) + " apps, " + ByteText::formatter().string(c.total));
    }
}

TEST(CheckUpReportTest, APhotoLibraryLineOnlyForAPhotoSize)
{
    Inputs inputs;
    inputs.storage = StorageUsage{};
    inputs.storage->total = 100;
    inputs.storage->bytes = {{StorageUsage::Segment::available, 50}};
    const auto text = [](std::int64_t count) { return ByteText::formatter().string(count); };
    // Zero is a real measurement and gets a line, while a negative or absent size gets none.
    const std::vector<std::pair<std::optional<std::int64_t>, std::optional<std::string>>> cases{
        {std::nullopt, std::nullopt}, {-1, std::nullopt}, {0, text(0)}, {3000, text(3000)}};
    for (const auto& [photos, shown] : cases) {
        SCOPED_TRACE(photos.value_or(-999));
        // Starts each case from fresh categories, so no photo size carries over from the previous
        // one.
        inputs.details.storageCategories = DeviceCore::StorageCategories{};
        inputs.details.storageCategories->photos = photos;
        const std::optional<Line> found = line(inputs.make(), "Storage", "Photo library");
        // Maps a missing line to nullopt, so absence and text are checked by one comparison.
        EXPECT_EQ(found ? std::optional(found->value) : std::nullopt, shown);
    }
}

TEST(CheckUpReportTest, ThePage)
{
    CheckUpReport report;
    report.title = "Check-up: Home & Work";
    report.made = made;
    // These values exercise the escaping: angle brackets and double quotes are replaced, the
    // apostrophe stays. Text that already looks like an entity is escaped again, "&lt;" to
    // "&amp;lt;", so a browser shows just what was given.
    report.sections = {{"Device", {{"Model", "iPhone 14 <Pro> \"max\" it's", Status::info}, {"Free", "&lt;", Status::good}}},
                       {"Battery", {{"Service", "Below", Status::attention}}}};
    const std::string page = report.html(dates());
    // Compares the full page, line breaks and styles included, so any change to the markup has to
    // be repeated here. Good and attention lines get a colored dot and info lines none. The time
    // has a narrow no-break space (U+202F) before PM, not an ordinary one.
    EXPECT_EQ(page,
              "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
              "content=\"width=device-width, initial-scale=1\">\n<title>Check-up: Home &amp; Work</title>\n<style>"
              "body{font:15px -apple-system,system-ui,sans-serif;margin:28px;color:#111;max-width:760px}\n"
              "@media (prefers-color-scheme:dark){body{background:#000;color:#eee}}\n"
              "h1{font-size:24px}h2{font-size:17px;margin-top:22px;border-bottom:1px solid #8884;padding-bottom:4px}\n"
              "table{border-collapse:collapse;width:100%}th{text-align:left;font-weight:500;color:#666;width:38%;"
              "padding:4px 10px 4px 0;vertical-align:top}\n"
              "td{padding:4px 0}.warn{color:#d97706}.ok{color:#16a34a}.intro{color:#666}\n"
              "footer{margin-top:28px;font-size:12px;color:#888}</style></head><body>"
              "<h1>Check-up: Home &amp; Work</h1><p class=intro>Made January 5, 2024 at 3:41\u202FPM by Sorrelby from "
              "what the device reported.</p>"
              "<h2>Device</h2><table><tr><th>Model</th><td>iPhone 14 &lt;Pro&gt; &quot;max&quot; it's</td></tr>"
              "<tr><th>Free</th><td><span class=ok>\u25CF</span> &amp;lt;</td></tr></table>"
              "<h2>Battery</h2><table><tr><th>Service</th><td><span class=warn>\u25CF</span> Below</td></tr></table>\n"
              "<footer>Sorrelby reads these from the device over USB or Wi-Fi; nothing is sent anywhere. Not shown "
              "because iOS doesn't share them with a computer: Find My status, Screen Time, battery use per app."
              "</footer></body></html>");

    report.sections.clear();
    const std::string bare = report.html(dates());
    // Without sections the footer follows the introduction directly, with no empty heading or
    // table left between them.
    EXPECT_NE(bare.find("reported.</p>\n<footer>"), std::string::npos);
    CheckUpReport later = report;
    later.made = made.adding(86400);
    const std::string other = later.html(dates());
    const std::string before = dates().longDateShortTime(made), after = dates().longDateShortTime(later.made);
    // Swapping the date text once must turn one page into the other, which proves that the report
    // date appears in a single place and affects nothing else. If the date weren't found,
    // replace() would throw std::out_of_range.
    std::string replaced = bare;
    replaced.replace(replaced.find(before), before.size(), after);
    EXPECT_EQ(replaced, other);
}

} // namespace
} // namespace Sorrelby

namespace Sorrelby::HealthTesting {
namespace {

TEST_F(HealthTest, TheFullPhonesCheckUpFollowsFromWhatItReported)
{
    const std::string gone = "com.example.runner";
    // Set before connecting, because the checks after connect() expect the model to hold the not
    // listed answer already.
    world.storeClient->setUnlisted({gone});
    addPhone();
    connect();
    // Stops the test here if there is no entry, as at() on the next line would throw.
    ASSERT_TRUE(model->store().count(gone));
    EXPECT_EQ(model->store().at(gone).kind(), AppStoreMetadata::StoreLookupResult::Kind::notListed);

    const DateText pinned("en_US", "UTC");
    const CheckUpReport report = CheckUpReport::make(
        "Anna's iPhone", model->overview(), model->battery(), model->batteryReadings(), model->details(),
        model->allRows(), model->usageSummary(), model->storageUsage(), model->osName(), false,
        world.stores.clock->now(), pinned, QLocale(QLocale::English, QLocale::UnitedStates));
    // Flattens the sections by label, so a label used in two sections would keep just the later
    // line. Indexing with a missing label inserts an empty Line, so a lost line shows up as a
    // wrong value. For the same reason, labels tested with count() must not have been indexed
    // before.
    std::map<std::string, CheckUpReport::Line> lines;
    for (const auto& section : report.sections)
        for (const auto& line : section.lines)
            lines[line.label] = line;
    EXPECT_EQ(lines["Health"].value, "90% of new (2870 of 3200 mAh)");
    EXPECT_EQ(lines["Health"].status, CheckUpReport::Status::good);
    // The fixture's phone is rated for 500 cycles, whereas the battery test above uses a type
    // rated for 1,000 with the same capacities and count.
    EXPECT_EQ(lines["Charge cycles"].value, "412 (Apple designs this model to keep 80% after 500)");
    EXPECT_EQ(lines["Installed"].value, std::to_string(model->allRows().size()));
    EXPECT_EQ(lines["Not in the App Store anymore"].status, CheckUpReport::Status::attention);
    // Just the count is compared: the one app made unlisted above must be the only one.
    EXPECT_EQ(lines["Not in the App Store anymore"].value.substr(0, 3), "1: ");
    // Compares the version alone, since a build in parentheses may follow it.
    EXPECT_EQ(lines["iOS version"].value.substr(0, 6), "17.5.1");
    EXPECT_TRUE(lines.count("This computer"));
    EXPECT_TRUE(lines.count("Free now"));
    // The report was made with identifiers turned off, so the serial number must not appear at
    // all.
    EXPECT_FALSE(lines.count("Serial number"));
}

} // namespace
} // namespace Sorrelby::HealthTesting
