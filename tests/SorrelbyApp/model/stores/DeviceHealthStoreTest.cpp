/*
 * Exercises the on-disk store of per-device health data, checking both what the store returns and
 * the JSON and plist files it leaves. Small builders turn plain values into report files and
 * readings. The fixture gives each test a store over a fresh root, with "U1" as the usual device
 * folder and the widget catalogue beside it in the root. Tests often write a file by hand and read
 * it back through the store, so they depend on reads seeing the current file contents. The
 * recurring themes are merging without duplicates, surviving damaged or mistyped files, and
 * refusing device names that can't be folder names.
 */
#include "SorrelbyApp/model/stores/DeviceHealthStore.h"

#include "SorrelbyApp/model/StoreTestSupport.h"

#include <gtest/gtest.h>

namespace Sorrelby {
namespace {

using namespace StoreTest;
using DeviceCore::Date;
using ReportFile = DeviceHealthStore::ReportFile;

// One usage record as a test states it. The range is in Unix seconds and `seconds` is the
// foreground time within it.
struct Usage {
    std::string bundleID;
    long long start;
    long long end;
    int count;
    int seconds;
};

// Builds a report as two parts divided by a newline: a one-line JSON header, then the records as
// one JSON array. The records carry the range as raw integers, which `event` turns into the dates
// expected after decoding.
ReportFile usageReport(const std::string& name, const std::vector<Usage>& events)
{
    // Starting from an explicit array matters for a report without events: it dumps as "[]", where
    // a default JSON value would dump as "null".
    nlohmann::json records = nlohmann::json::array();
    for (const Usage& event : events)
        records.push_back({{"eventType", "launches"},
                           {"bundleId", event.bundleID},
                           {"rangeStartTimestamp", event.start},
                           {"rangeEndTimestamp", event.end},
                           {"count", event.count},
                           {"foregroundDuration", event.seconds}});
    const std::string text = R"({"bug_type": "225"})" "\n" + records.dump();
    return {name, DeviceCore::Bytes(text.begin(), text.end())};
}

// Every report built here has the same timestamp, so two with the same bundle ID decode to equal
// events. The ID is pasted into the JSON without escaping, so it must not hold quotes or
// backslashes.
ReportFile crashReport(const std::string& name, const std::string& bundleID)
{
    const std::string text = R"({"bug_type": "309", "timestamp": "2024-05-01 12:30:45.00 +0000", "bundleID": ")" +
                             bundleID + R"(", "name": "Proc"})" "\n{}";
    return {name, DeviceCore::Bytes(text.begin(), text.end())};
}

// Takes its arguments in the order of `Usage`, so expected events read like the input rows. The
// aggregate below wants count and seconds before the two dates.
DeviceCore::AppUsageEvent event(const std::string& bundleID, long long start, long long end, int count, int seconds)
{
    return {bundleID, count, seconds, Date::fromUnix(static_cast<double>(start)), Date::fromUnix(static_cast<double>(end))};
}

// Members initialise in the order they are declared: `root` needs `folder`, and `store` and
// `device` need `root`. Reordering them would build paths from objects that don't exist yet.
struct HealthStoreTest : testing::Test {
    Folder folder;
    fs::path root = folder.path() / "Health";
    DeviceHealthStore store{root};
    fs::path device = root / "U1";
};

TEST_F(HealthStoreTest, AnEmptyMergeCreatesTheUsageFile)
{
    store.addUsageReports({}, "U1");
    // Comparing parsed values leaves key order and white space out of the test. The file must
    // exist even though the merge brought nothing.
    EXPECT_EQ(nlohmann::json::parse(contents(device / "usage.json")),
              nlohmann::json::parse(R"({"processed":[],"events":[]})"));
    EXPECT_TRUE(store.processedReports("U1").empty());
    store.addStabilityReports({}, "U1");
    EXPECT_EQ(nlohmann::json::parse(contents(device / "stability.json")),
              nlohmann::json::parse(R"({"processed":[],"events":[]})"));
}

// The key of an event is its bundle ID with its start and end. Report "b" repeats com.x 100–200
// with 9 and 90, but the stored 1 and 10 stay; its 100–300 range is another key and is added. The
// second "a" is skipped by name, so com.z never appears, and "empty" counts as processed without
// giving an event.
TEST_F(HealthStoreTest, UsageMergeKeepsOneEventPerAppAndRangeWithItsFirstCounts)
{
    store.addUsageReports({usageReport("a", {{"com.x", 100, 200, 1, 10}, {"com.y", 100, 200, 2, 20}}),
                           usageReport("b", {{"com.x", 100, 200, 9, 90}, {"com.x", 100, 300, 3, 30}}),
                           usageReport("a", {{"com.z", 100, 200, 5, 50}}), // the same name again in this call
                           usageReport("empty", {})},
                          "U1");
    EXPECT_EQ(store.usageEvents("U1"), (std::vector<DeviceCore::AppUsageEvent>{event("com.x", 100, 200, 1, 10),
                                                                              event("com.y", 100, 200, 2, 20),
                                                                              event("com.x", 100, 300, 3, 30)}));
    EXPECT_EQ(store.processedReports("U1"), (std::set<std::string>{"a", "b", "empty"}));

    // A processed name is skipped whatever its data; a stored event is not added again.
    store.addUsageReports({usageReport("b", {{"com.w", 1, 2, 1, 1}}), usageReport("c", {{"com.y", 100, 200, 7, 70}})},
                          "U1");
    // Neither report adds anything: "b" was processed before, and the com.y range in "c" is
    // already stored with other counts.
    EXPECT_EQ(store.usageEvents("U1").size(), 3u);
    EXPECT_EQ(store.processedReports("U1"), (std::set<std::string>{"a", "b", "c", "empty"}));
    const auto stored = nlohmann::json::parse(contents(device / "usage.json"));
    // The file lists names in the order they were merged, so "c" follows "empty". The set returned
    // by `processedReports` is sorted and could not show this.
    EXPECT_EQ(stored["processed"], nlohmann::json::parse(R"(["a","b","empty","c"])"));
}

// Unlike usage, stability events have no key of their own; only the report name stops a repeat.
// Within the first call the second "one.ips" is skipped, so com.y is lost, and in the second call
// the name is already known, so com.z is too.
TEST_F(HealthStoreTest, StabilityMergeAppendsEveryEventOfANewReport)
{
    store.addStabilityReports({crashReport("one.ips", "com.x"), crashReport("one.ips", "com.y")}, "U1");
    store.addStabilityReports({crashReport("two.ips", "com.x"), crashReport("one.ips", "com.z")}, "U1");
    const auto events = store.stabilityEvents("U1");
    // The count is asserted first because the lines after it index both elements.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], events[1]); // identical events of two reports are both kept
    EXPECT_EQ(events[0].bundleID, "com.x");
    // The header's "12:30:45.00 +0000" has a fraction and a numeric offset, and must decode to the
    // same instant as the ISO form.
    EXPECT_EQ(events[0].date, date("2024-05-01T12:30:45Z"));
    EXPECT_EQ(store.processedStabilityReports("U1"), (std::set<std::string>{"one.ips", "two.ips"}));
}

TEST_F(HealthStoreTest, LastHomeScreenWithAndWithoutMetrics)
{
    EXPECT_FALSE(store.lastHomeScreen("U1"));
    DeviceCore::HomeScreenMetrics metrics;
    metrics.columns = 4;
    metrics.rows = 6;
    metrics.dockCapacity = 4;
    metrics.widthPoints = 393;
    write(device / "homescreen-metrics.json", nlohmann::json(metrics).dump());
    EXPECT_FALSE(store.lastHomeScreen("U1")); // metrics alone are no Home Screen

    // The zero byte in the middle shows that the state is handled as raw bytes and not as a C
    // string, which would end there.
    const DeviceCore::HomeScreenState first(DeviceCore::Bytes{'b', 'p', 1, 0, 2});
    // Passing no metrics means "leave the stored ones alone", not "delete them". The file written
    // by hand above is therefore returned together with the new state.
    store.saveLastHomeScreen(first, std::nullopt, "U1");
    EXPECT_EQ(store.lastHomeScreen("U1"), (DeviceHealthStore::SavedHomeScreen{first, metrics}));

    metrics.columns = 5;
    const DeviceCore::HomeScreenState second(DeviceCore::Bytes{'x'});
    store.saveLastHomeScreen(second, metrics, "U1");
    // The state is written byte for byte, without any wrapping.
    EXPECT_EQ(contents(device / "homescreen.plist"), "x");
    store.saveLastHomeScreen(first, std::nullopt, "U1"); // the earlier metrics stay
    EXPECT_EQ(store.lastHomeScreen("U1"), (DeviceHealthStore::SavedHomeScreen{first, metrics}));

    // Missing metrics and metrics of the wrong type are treated alike: the Home Screen is still
    // returned, just without them. A bad side file must not cost the user the layout.
    fs::remove(device / "homescreen-metrics.json");
    EXPECT_EQ(store.lastHomeScreen("U1"), (DeviceHealthStore::SavedHomeScreen{first, std::nullopt}));
    write(device / "homescreen-metrics.json", R"({"columns":"four"})");
    EXPECT_EQ(store.lastHomeScreen("U1"), (DeviceHealthStore::SavedHomeScreen{first, std::nullopt}));
}

// The catalogue grows by appending. Each call sorts only the widgets it hasn't seen and puts them
// behind the known ones, so the positions of earlier entries don't change.
TEST_F(HealthStoreTest, WidgetCatalogueAddsOnlyNewWidgetsInOrderAndWritesNothingOtherwise)
{
    using DeviceCore::WidgetSpec;
    EXPECT_TRUE(store.recordWidgets({}).empty());
    // An empty batch must not create the file either.
    EXPECT_FALSE(fs::exists(root / "widget-catalog.json"));

    const WidgetSpec weatherSmall{"com.apple.weather", "ext.w", "forecast", "small"};
    const WidgetSpec weatherMedium{"com.apple.weather", "ext.w", "forecast", "medium"};
    const WidgetSpec notesList{"com.apple.notes", "ext.n", "list", "small"};
    const WidgetSpec notesFolder{"com.apple.notes", "ext.n", "folder", "large"};
    // The repeated weatherSmall is dropped, and notes comes before weather because the new entries
    // are sorted by container.
    EXPECT_EQ(store.recordWidgets({weatherSmall, notesList, weatherSmall}),
              (std::vector<WidgetSpec>{notesList, weatherSmall}));
    // A full sort would put notesFolder before notesList, since "folder" precedes "list". It comes
    // third because the two known widgets keep their places.
    EXPECT_EQ(store.recordWidgets({weatherMedium, notesList, notesFolder, weatherMedium}),
              (std::vector<WidgetSpec>{notesList, weatherSmall, notesFolder, weatherMedium}));
    EXPECT_EQ(store.widgetCatalog(), (std::vector<WidgetSpec>{notesList, weatherSmall, notesFolder, weatherMedium}));

    // Nothing new: the file is not rewritten (a rewrite would be compact).
    const std::string spaced = nlohmann::json(store.widgetCatalog()).dump(4);
    write(root / "widget-catalog.json", spaced);
    EXPECT_EQ(store.recordWidgets({notesFolder, weatherSmall}).size(), 4u);
    EXPECT_EQ(contents(root / "widget-catalog.json"), spaced);
}

// `known` stays first although com.a sorts before com.z. Among the new ones the container decides
// first (com.a), then the kind ("a" before "b"), then the size, where "medium" precedes "small" as
// text does, not by how large the widget is.
TEST_F(HealthStoreTest, NewWidgetsAreOrderedByContainerThenKindThenGridSize)
{
    using DeviceCore::WidgetSpec;
    const WidgetSpec known{"com.z", "ext", "c", "small"};
    store.recordWidgets({known});
    const WidgetSpec bSmall{"com.z", "ext", "b", "small"};
    const WidgetSpec bMedium{"com.z", "ext", "b", "medium"};
    const WidgetSpec aLarge{"com.z", "ext", "a", "large"};
    const WidgetSpec otherApp{"com.a", "ext.a", "z", "small"};
    EXPECT_EQ(store.recordWidgets({bSmall, bMedium, aLarge, otherApp}),
              (std::vector<WidgetSpec>{known, otherApp, aLarge, bMedium, bSmall}));
}

// Covers the whole life of a report: deleting when there is none, saving, reading back, deleting,
// and two writes that fail.
TEST_F(HealthStoreTest, PrivacyReportIsSavedAndDeleted)
{
    store.savePrivacyReport(std::nullopt, "U1"); // nothing stored: nothing changes
    EXPECT_FALSE(fs::exists(device));
    PrivacyReport report;
    // The fraction of 0.4 seconds is there to be lost: the file keeps whole seconds, so
    // `importedAt` is cut the same way below before comparing.
    report.importedAt = date("2024-05-01T10:00:00Z").adding(0.4);
    report.to = date("2024-04-30T10:00:00Z");
    report.apps["com.x"].uses.push_back({"camera", 3, 12.5, date("2024-04-29T08:00:00Z")});
    report.apps["com.x"].domains.push_back({"tracker.example", 7, true, true, std::nullopt});
    EXPECT_TRUE(store.savePrivacyReport(report, "U1"));
    report.importedAt = report.importedAt.wholeSeconds();
    EXPECT_EQ(store.privacyReport("U1"), report);
    EXPECT_TRUE(store.savePrivacyReport(std::nullopt, "U1"));
    EXPECT_FALSE(store.privacyReport("U1"));
    EXPECT_FALSE(fs::exists(device / "privacy-report.json"));

    // A write that can't be made says so and leaves nothing behind.
    EXPECT_FALSE(store.savePrivacyReport(report, "../U1"));
    // A directory with something in it sits at the file's own path, so no file can take its place.
    // The save has to report this, and a read must find no report.
    fs::create_directories(device / "privacy-report.json" / "in-the-way");
    EXPECT_FALSE(store.savePrivacyReport(report, "U1"));
    EXPECT_FALSE(store.privacyReport("U1"));
}

// The store checks the size before it replaces anything, so a refused save costs nothing that was
// stored earlier.
TEST_F(HealthStoreTest, APrivacyReportTooLargeToReadBackIsNotWritten)
{
    PrivacyReport small;
    small.importedAt = date("2024-05-01T10:00:00Z");
    small.apps["com.x"].uses.push_back({"camera", 1, 0, std::nullopt});
    ASSERT_TRUE(store.savePrivacyReport(small, "U1"));
    // One domain name longer than the store reads back: saved, it would be gone at the next start.
    PrivacyReport large = small;
    // The name alone fills the whole limit, so the quotes, keys and other entries around it are
    // certain to push the encoded file past it.
    large.apps["com.y"].domains.push_back(
        {std::string(DeviceHealthStore::maximumFileBytes, 'd'), 1, false, true, std::nullopt});
    EXPECT_FALSE(store.savePrivacyReport(large, "U1"));
    EXPECT_EQ(store.privacyReport("U1"), small) << "the report stored before stays";
}

// Decoding is all or nothing: one bad entry in one app makes the whole report absent instead of
// giving a partial one.
TEST_F(HealthStoreTest, APrivacyReportWithAMissingOrMistypedRequiredKeyIsNoReport)
{
    const std::string use = R"({"category":"camera","count":2,"seconds":1.5})";
    const std::string domain = R"({"name":"a.example","hits":3,"flagged":false,"byApp":true})";
    // Wraps the JSON of one app in an otherwise valid report, so a failing case can only be the
    // fault of that app's part.
    const auto report = [](const std::string& app) {
        return R"({"importedAt":"2024-05-01T10:00:00Z","apps":{"com.x":)" + app + "}}";
    };
    struct Case {
        std::string text;
        bool decodes;
    };
    // The first two decode: unknown keys are ignored, empty lists are fine, and the optional dates
    // may be left out. The others lack "domains", give a count as a string, lack "byApp", lack
    // "importedAt", or give "apps" as an array.
    const Case cases[] = {
        {report(R"({"uses":[)" + use + R"(],"domains":[)" + domain + R"(],"extra":1})"), true},
        {report(R"({"uses":[],"domains":[]})"), true},
        {report(R"({"uses":[]})"), false},
        {report(R"({"uses":[{"category":"camera","count":"2","seconds":1}],"domains":[]})"), false},
        {report(R"({"uses":[],"domains":[{"name":"a","hits":1,"flagged":false}]})"), false},
        {R"({"apps":{}})", false},
        {R"({"importedAt":"2024-05-01T10:00:00Z","apps":[]})", false},
    };
    for (const Case& c : cases) {
        write(device / "privacy-report.json", c.text);
        EXPECT_EQ(store.privacyReport("U1").has_value(), c.decodes) << c.text;
    }
}

TEST_F(HealthStoreTest, DetailsKeepEveryFieldTheChangeLeavesAlone)
{
    // With no file stored, the answer is an empty snapshot and not an error.
    EXPECT_EQ(store.details("U1"), DeviceDetailsSnapshot{});
    DeviceCore::DeviceOverview overview;
    overview.fetchedAt = date("2024-05-01T10:00:00Z");
    overview.identity.name = "Phone";
    store.updateDetails("U1", [&](DeviceDetailsSnapshot& details) { details.lastOverview = overview; });
    // Fields that were not set are left out of the file instead of being written as null, so
    // exactly one key is expected.
    const auto stored = nlohmann::json::parse(contents(device / "details.json"));
    ASSERT_TRUE(stored.is_object());
    EXPECT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored.contains("lastOverview"));

    // The change is applied to the stored snapshot, not to a blank one. `lastOverview` isn't
    // touched here and must still be there afterwards.
    store.updateDetails("U1", [](DeviceDetailsSnapshot& details) {
        details.pairedWatches = 2;
        details.builtInApps = std::vector<DeviceCore::BuiltInAppSize>{{"com.apple.x", "X", 10, 20}};
        details.builtInAppsAt = date("2024-05-02T10:00:00Z").adding(0.7);
        details.mediaFolders = std::map<std::string, DeviceCore::MediaFolderSize>{{"DCIM", {100, 2, 1, 1, false}}};
    });
    DeviceDetailsSnapshot expected;
    expected.lastOverview = overview;
    expected.pairedWatches = 2;
    expected.builtInApps = std::vector<DeviceCore::BuiltInAppSize>{{"com.apple.x", "X", 10, 20}};
    // The 0.7 seconds added above are gone, as dates are stored in whole seconds.
    expected.builtInAppsAt = date("2024-05-02T10:00:00Z");
    expected.mediaFolders = std::map<std::string, DeviceCore::MediaFolderSize>{{"DCIM", {100, 2, 1, 1, false}}};
    EXPECT_EQ(store.details("U1"), expected);

    // The change runs under the lock and may not call the store.
    EXPECT_THROW(store.updateDetails("U1", [this](DeviceDetailsSnapshot&) { store.details("U1"); }), std::logic_error);
    // A change that throws writes nothing, and the store still answers afterwards.
    EXPECT_EQ(store.details("U1"), expected);
}

// Tolerance covers unknown keys and null, which counts as absent. A wrong type, even deep inside
// one field, empties the whole snapshot, as does a top level that is not an object.
TEST_F(HealthStoreTest, DetailsDecodeTolerantlyButNotWrongShapes)
{
    write(device / "details.json", R"({"pairedWatches":1,"future":"ignored","setup":null})");
    DeviceDetailsSnapshot watches;
    watches.pairedWatches = 1;
    EXPECT_EQ(store.details("U1"), watches);
    write(device / "details.json", R"({"pairedWatches":"1"})");
    EXPECT_EQ(store.details("U1"), DeviceDetailsSnapshot{});
    write(device / "details.json", R"({"lastOverview":{"fetchedAt":"yesterday"}})");
    EXPECT_EQ(store.details("U1"), DeviceDetailsSnapshot{});
    write(device / "details.json", R"([1])");
    EXPECT_EQ(store.details("U1"), DeviceDetailsSnapshot{});
}

// Leaving out `cycles` means the count is unknown, which is not the same as zero.
DeviceCore::BatteryHealth battery(std::optional<int> full, std::optional<int> design, std::optional<int> cycles = {})
{
    DeviceCore::BatteryHealth health;
    health.fullChargeCapacity = full;
    health.designCapacity = design;
    health.cycleCount = cycles;
    return health;
}

TEST_F(HealthStoreTest, BatteryHealthFigures)
{
    struct Case {
        std::optional<int> full;
        std::optional<int> design;
        std::optional<double> percent;
    };
    // The share is full over design capacity, times 100, capped at 100: 2600 of 2500 would be 104.
    // Zero, negative or missing capacities give no figure, which also avoids dividing by zero.
    const Case cases[] = {{2000, 2500, 80.0}, {2600, 2500, 100.0}, {2500, 2500, 100.0}, {1, 4, 25.0},
                          {0, 2500, std::nullopt}, {2000, 0, std::nullopt}, {std::nullopt, 2500, std::nullopt},
                          {2000, std::nullopt, std::nullopt}, {-5, 2500, std::nullopt}};
    for (const Case& c : cases) {
        EXPECT_EQ(DeviceHealthStore::healthPercent(battery(c.full, c.design)), c.percent);
        store.recordBattery(battery(c.full, c.design), "U1", date("2024-05-01T12:00:00Z"), Calendar("UTC", 1));
        if (!c.percent) {
            EXPECT_FALSE(fs::exists(device)) << "nothing is written without both capacities";
        }
        // Each case has to start without the folder; one left by an earlier case would make the
        // check above fail for a reading that was rightly ignored.
        fs::remove_all(device);
    }
}

// The calendar passed in decides which day a reading belongs to, and one reading is kept per day.
TEST_F(HealthStoreTest, BatteryKeepsTheLatestReadingOfEachLocalDay)
{
    const Calendar newYork("America/New_York", 1); // UTC-4 in May
    // 14:00 UTC is 10:00 in New York on 1 May. A comparison of UTC days would take the next
    // reading for another day and keep both.
    store.recordBattery(battery(2000, 2500, 100), "U1", date("2024-05-01T14:00:00Z"), newYork);
    // 23:00 in New York is 03:00 UTC of the next day, but the same local day: it replaces the reading.
    store.recordBattery(battery(1990, 2500, 101), "U1", date("2024-05-02T03:00:00Z"), newYork);
    auto readings = store.batteryReadings("U1");
    ASSERT_EQ(readings.size(), 1u);
    // The expected share is spelled as a calculation (79.6) because the readings are compared
    // exactly.
    EXPECT_EQ(readings[0], (BatteryReading{date("2024-05-02T03:00:00Z"), 1990.0 / 2500.0 * 100, 101}));

    // Half an hour after local midnight is a new day; the reading of the day before stays.
    store.recordBattery(battery(1980, 2500), "U1", date("2024-05-02T04:30:00Z"), newYork);
    readings = store.batteryReadings("U1");
    ASSERT_EQ(readings.size(), 2u);
    EXPECT_EQ(readings[1].date, date("2024-05-02T04:30:00Z"));
    const auto file = nlohmann::json::parse(contents(device / "battery.json"));
    // An unknown cycle count leaves its key out, so it reads back as absent.
    EXPECT_TRUE(file[0].contains("cycleCount"));
    EXPECT_FALSE(file[1].contains("cycleCount"));

    // A stored reading dated after `now` on another day stays, after the new one.
    write(device / "battery.json", R"([{"date":"2024-06-01T00:00:00Z","healthPercent":70}])");
    // The stored reading falls on 31 May at 20:00 in New York, another day than 20 May, so it
    // isn't replaced. The new reading goes in front of it by date.
    store.recordBattery(battery(2000, 2500), "U1", date("2024-05-20T12:00:00Z"), newYork);
    readings = store.batteryReadings("U1");
    ASSERT_EQ(readings.size(), 2u);
    EXPECT_EQ(readings[0].date, date("2024-05-20T12:00:00Z"));
    EXPECT_EQ(readings[1], (BatteryReading{date("2024-06-01T00:00:00Z"), 70, std::nullopt}));

    // A reading without its percentage makes the file undecodable, which reads as no readings at
    // all.
    write(device / "battery.json", R"([{"date":"2024-06-01T00:00:00Z"}])");
    EXPECT_TRUE(store.batteryReadings("U1").empty());
}

// A damaged file is kept beside itself before a read-change-write replaces it.
TEST_F(HealthStoreTest, ADamagedFileIsKeptBeforeItIsReplaced)
{
    // Pairs a file, relative to the root, with the smallest change that makes the store read it,
    // alter it and write it again.
    struct Case {
        const char* file;
        std::function<void(DeviceHealthStore&)> change;
    };
    const Case cases[] = {
        {"U1/usage.json", [](DeviceHealthStore& s) { s.addUsageReports({}, "U1"); }},
        {"U1/stability.json", [](DeviceHealthStore& s) { s.addStabilityReports({}, "U1"); }},
        {"U1/battery.json",
         [](DeviceHealthStore& s) { s.recordBattery(battery(2000, 2500), "U1", Date::now(), Calendar("UTC", 1)); }},
        {"U1/details.json", [](DeviceHealthStore& s) { s.updateDetails("U1", [](DeviceDetailsSnapshot& d) { d.pairedWatches = 1; }); }},
        {"widget-catalog.json", [](DeviceHealthStore& s) { s.recordWidgets({{"c", "e", "k", "small"}}); }},
    };
    for (const Case& c : cases) {
        const fs::path file = root / c.file;
        fs::path kept = file;
        // `+=` extends the file name itself; `/=` would name a child of the file.
        kept += ".unreadable";
        write(file, R"({"damaged")");
        c.change(store);
        EXPECT_EQ(contents(kept), R"({"damaged")") << c.file;
        EXPECT_NO_THROW(nlohmann::json::parse(contents(file))) << c.file;
        // Once kept, a later damage does not replace the first copy.
        write(file, "{again");
        c.change(store);
        EXPECT_EQ(contents(kept), R"({"damaged")") << c.file;
        // With the copy gone, a new one could only come from the next change. That change reads
        // the valid file written by the one before, so none may appear.
        fs::remove(kept);
        // A file that decodes is never kept aside.
        c.change(store);
        EXPECT_FALSE(fs::exists(kept)) << c.file;
    }
    EXPECT_TRUE(store.usageEvents("U1").empty());
    // Several battery changes ran, yet one reading remains: the damaged contents were not carried
    // over and readings of the same day replace each other.
    EXPECT_EQ(store.batteryReadings("U1").size(), 1u);
}

// Each writing, reading and removing call gets the same bad names. The calls return quietly; the
// proof is in the exact listings at the end.
TEST_F(HealthStoreTest, AUDIDThatMayNotNameAFolderTouchesNothing)
{
    // A file next to the root reveals a name that climbs out of it, whether the store adds
    // something there or `remove` deletes too much.
    write(folder.path() / "beside.txt", "beside");
    write(root / "U1" / "details.json", "{}");
    for (const std::string& udid : unsafeUDIDs()) {
        store.addUsageReports({usageReport("a", {{"com.x", 1, 2, 1, 1}})}, udid);
        store.addStabilityReports({crashReport("a", "com.x")}, udid);
        store.updateDetails(udid, [](DeviceDetailsSnapshot& d) { d.pairedWatches = 1; });
        store.recordBattery(battery(2000, 2500), udid, Date::now());
        store.saveLastHomeScreen(DeviceCore::HomeScreenState(DeviceCore::Bytes{'x'}), std::nullopt, udid);
        store.savePrivacyReport(PrivacyReport{}, udid);
        store.savePrivacyReport(std::nullopt, udid);
        EXPECT_EQ(store.details(udid), DeviceDetailsSnapshot{});
        EXPECT_FALSE(store.lastHomeScreen(udid));
        store.remove(udid);
    }
    EXPECT_EQ(names(folder.path()), (std::vector<std::string>{"Health", "beside.txt"}));
    EXPECT_EQ(names(root), std::vector<std::string>{"U1"});
    EXPECT_EQ(names(root / "U1"), std::vector<std::string>{"details.json"});
}

TEST_F(HealthStoreTest, RemoveDeletesTheDeviceFolderAndKeepsTheCatalogue)
{
    // Removing a device that was never stored must be harmless.
    store.remove("U1"); // no folder: nothing happens
    store.addUsageReports({}, "U1");
    store.recordWidgets({{"c", "e", "k", "small"}});
    store.remove("U1");
    EXPECT_FALSE(fs::exists(device));
    // The catalogue belongs to the root and is shared by devices, so removing one device leaves it
    // in place.
    EXPECT_EQ(store.widgetCatalog().size(), 1u);
    EXPECT_EQ(DeviceHealthStore::defaultRoot("com.varnholt.sorrelby").filename(), "Health");
}

} // namespace
} // namespace Sorrelby
