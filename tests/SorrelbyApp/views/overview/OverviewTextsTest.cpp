/*
 * Checks the texts, tones and sizes that the overview's rows derive from device facts, by calling
 * the deriving functions directly and comparing their results. Small builders fill the model
 * structs, so a test names just the facts it varies, and an unset optional stands for a fact the
 * device didn't report. Most tests walk a table of cases, where an empty expectation means that
 * the function must return nothing. The tests that depend on time pass in a fixed `now`, so ages
 * come out the same on every run.
 */
#include "SorrelbyApp/views/overview/BackupRow.h"
#include "SorrelbyApp/views/overview/IdentifierRow.h"
#include "SorrelbyApp/views/overview/OverviewRows.h"

#include "SorrelbyApp/model/text/ByteText.h"
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include <limits>

namespace Sorrelby {
namespace {

using Tone = FactRow::Tone;

// The order is columns, rows, Dock, width, height. Only the two sides are optional, because both
// the home screen text and the placeholder size have to cope with a screen that is missing one or
// both.
DeviceCore::HomeScreenMetrics metrics(std::int64_t columns, std::int64_t rows, std::int64_t dock,
                                      std::optional<std::int64_t> width, std::optional<std::int64_t> height)
{
    DeviceCore::HomeScreenMetrics made;
    made.columns = columns;
    made.rows = rows;
    made.dockCapacity = dock;
    made.widthPoints = width;
    made.heightPoints = height;
    return made;
}

TEST(OverviewTextsTest, HomeScreenTextAddsTheScreenOnlyWithBothSides)
{
    // Both sides are present and at least one point here, so the screen part is added. In the
    // calls below one unusable side is enough to drop that whole part, while the icon grid and the
    // Dock stay.
    EXPECT_EQ(OverviewRows::homeScreenText(metrics(4, 6, 4, 440, 956)),
              QString::fromUtf8("4 \u00D7 6 icons, Dock of 4 \u00B7 screen 440 \u00D7 956 points"));
    EXPECT_EQ(OverviewRows::homeScreenText(metrics(4, 6, 4, 440, std::nullopt)),
              QString::fromUtf8("4 \u00D7 6 icons, Dock of 4"));
    EXPECT_EQ(OverviewRows::homeScreenText(metrics(4, 6, 4, std::nullopt, std::nullopt)),
              QString::fromUtf8("4 \u00D7 6 icons, Dock of 4"));
    // A side below one point is no screen size.
    EXPECT_EQ(OverviewRows::homeScreenText(metrics(4, 6, 4, -1, 956)),
              QString::fromUtf8("4 \u00D7 6 icons, Dock of 4"));
    EXPECT_EQ(OverviewRows::homeScreenText(metrics(4, 6, 4, 440, 0)),
              QString::fromUtf8("4 \u00D7 6 icons, Dock of 4"));
}

// The percentage is full charge over design capacity, so both must be above zero; a design
// capacity of 0 would otherwise be a divisor. For example 356 of 400 is 89%, and 177 of 200 is
// 88.5, which rounds up to 89%.
TEST(OverviewTextsTest, BatteryHealthNeedsBothCapacitiesAndRoundsHalvesAway)
{
    struct Case {
        std::optional<int> design;
        std::optional<int> full;
        std::optional<int> cycles;
        std::optional<const char*> text;
    };
    // A missing or negative cycle count drops only its own part of the text, while an unusable
    // capacity drops the whole text. With 250 of 200 mAh the share would be 125%; it is capped at
    // 100%, yet the capacities are still shown as reported.
    const Case cases[] = {
        {400, 356, 412, "89% \u00B7 412 cycles \u00B7 356 of 400 mAh"},
        {200, 177, std::nullopt, "89% \u00B7 177 of 200 mAh"},   // 88.5
        {200, 250, 3, "100% \u00B7 3 cycles \u00B7 250 of 200 mAh"}, // above the design capacity
        {0, 356, 412, std::nullopt},
        {std::nullopt, 356, 412, std::nullopt},
        {400, 0, 412, std::nullopt},
        {400, std::nullopt, 412, std::nullopt},
        {-1, -1, -1, std::nullopt},
        {400, 356, -1, "89% \u00B7 356 of 400 mAh"}, // a negative count is no count
    };
    for (const Case& c : cases) {
        DeviceCore::BatteryHealth battery;
        battery.designCapacity = c.design;
        battery.fullChargeCapacity = c.full;
        battery.cycleCount = c.cycles;
        const auto text = OverviewRows::batteryHealthText(battery);
        // This asks whether a text is expected at all. The streamed message in the other branch
        // dereferences `text`, which is fine because GoogleTest evaluates it only when the check
        // fails, and that is when `text` holds a value.
        if (c.text)
            EXPECT_EQ(text, QString::fromUtf8(*c.text));
        else
            EXPECT_FALSE(text) << text->toStdString();
    }
}

TEST(OverviewTextsTest, SoftwareUpdateTextNamesTheOSAndSaysNothingWhenUnknown)
{
    EXPECT_EQ(OverviewRows::softwareUpdateText(OSUpdateStatus::upToDate("17.5"), "iOS"), "Up to date");
    // Of the two versions passed in, the text names the second one, the version on offer. The OS
    // name comes from the caller, so the same status can be worded for iOS or iPadOS.
    EXPECT_EQ(OverviewRows::softwareUpdateText(OSUpdateStatus::available("17.4", "17.6", std::nullopt), "iPadOS"),
              QString::fromUtf8("iPadOS 17.6 is available (Settings \u203A General \u203A Software Update)"));
    EXPECT_FALSE(OverviewRows::softwareUpdateText(OSUpdateStatus::unknown(), "iOS"));
}

// Keeps an unknown profile list apart from an empty one: `std::nullopt` leaves `profiles` unset,
// while an empty vector produces a list that is present and has no entries.
DeviceCore::ManagementInfo management(std::optional<bool> supervised,
                                      std::optional<std::vector<std::string>> profiles)
{
    DeviceCore::ManagementInfo made;
    made.isSupervised = supervised;
    // The list has to be created before the loop, since `push_back` reaches it through the
    // optional. Creating it outside the loop is also what makes an empty input come out as a
    // present, empty list.
    if (profiles) {
        made.profiles.emplace();
        // The first two fields differ on purpose: "A" gets "A.id" as its first and "A" as its
        // second, so the expected "(A)" proves which of them the text shows.
        for (const std::string& name : *profiles)
            made.profiles->push_back({name + ".id", name, std::nullopt});
    }
    return made;
}

TEST(OverviewTextsTest, ManagementTextCountsAndNamesTheProfiles)
{
    struct Case {
        DeviceCore::ManagementInfo management;
        const char* text;
    };
    // An unset profile list is worded as "0 profiles" when the device is supervised. The text
    // becomes "Not managed" in the row that has both an empty list and supervision off.
    const Case cases[] = {
        {management(true, std::vector<std::string>{"A", "B"}), "Managed: supervised, 2 profiles (A, B)"},
        {management(false, std::vector<std::string>{"A"}), "Managed: not supervised, 1 profile (A)"},
        {management(true, std::nullopt), "Managed: supervised, 0 profiles"},
        {management(false, std::vector<std::string>{}), "Not managed (no profiles, not supervised)"},
    };
    for (const Case& c : cases) {
        // This holds for the "Not managed" row as well, so passing it must not be read as "the
        // device is managed".
        ASSERT_TRUE(c.management.isManaged()) << c.text;
        EXPECT_EQ(OverviewRows::managementText(c.management), c.text);
    }
    // Managed with supervision unknown and no profile list.
    DeviceCore::ManagementInfo unknownSupervision = management(std::nullopt, std::vector<std::string>{"A"});
    // Unknown supervision reads the same as supervision that is off, so the text can't be used to
    // tell the two apart.
    EXPECT_EQ(OverviewRows::managementText(unknownSupervision), "Managed: not supervised, 1 profile (A)");
}

// Backups made the given seconds before `now`, none where a time is missing.
DeviceCore::DeviceOverview::Backups backupsAgo(DeviceCore::Date now, std::optional<double> cloudSecondsAgo,
                                               std::optional<double> localSecondsAgo)
{
    DeviceCore::DeviceOverview::Backups backups;
    // The test is for presence, not for a non-zero value, so 0 means a backup made exactly at
    // `now`. A negative number gives a backup in the future, which the cases use to imitate a
    // clock that disagrees.
    if (cloudSecondsAgo)
        backups.lastCloud = now.adding(-*cloudSecondsAgo);
    if (localSecondsAgo)
        backups.lastLocal = now.adding(-*localSecondsAgo);
    return backups;
}

// The "never" text needs both dates to be missing, and then appears whether iCloud backup is off
// or unknown. The "week old" text needs an iCloud date and iCloud backup known to be on.
TEST(OverviewTextsTest, BackupWarningCountsWholeDaysAndNeedsICloudBackupOn)
{
    const DeviceCore::Date now = DeviceCore::Date::fromUnix(1'750'000'000);
    const QString never = "This iPhone has never been backed up. Back it up (iCloud on the phone) before deleting apps.";
    const QString weekOld = QString::fromUtf8(
        "The iCloud backup is more than a week old. On the iPhone, open Settings \u203A your name \u203A iCloud "
        "\u203A iCloud Backup and tap Back Up Now before deleting apps.");
    struct Case {
        std::optional<double> cloudSecondsAgo;
        std::optional<double> localSecondsAgo;
        std::optional<bool> cloudEnabled;
        std::optional<QString> warning;
    };
    // Age is cut to whole days and must exceed seven: 8 * 86400 seconds is day 8 and warns, one
    // second less is still day 7 and doesn't. A local backup from yesterday doesn't silence a
    // 30-day-old iCloud backup, but a local backup of any age shown here rules out "never". An
    // iCloud date in the future gives no warning.
    const Case cases[] = {
        {std::nullopt, std::nullopt, false, never},
        {std::nullopt, std::nullopt, std::nullopt, never},
        {std::nullopt, 90 * 86400.0, true, std::nullopt},
        {8 * 86400.0, std::nullopt, true, weekOld},
        {8 * 86400.0 - 1, std::nullopt, true, std::nullopt},
        {30 * 86400.0, 86400.0, true, weekOld},
        {30 * 86400.0, std::nullopt, false, std::nullopt},
        {30 * 86400.0, std::nullopt, std::nullopt, std::nullopt},
        {-86400.0, std::nullopt, true, std::nullopt},
    };
    for (const Case& c : cases) {
        DeviceCore::DeviceOverview::Backups backups = backupsAgo(now, c.cloudSecondsAgo, c.localSecondsAgo);
        backups.cloudEnabled = c.cloudEnabled;
        // The device name passed here ends up in both texts. The failure message prints -1 for a
        // missing iCloud date, which several rows share, so compare the warning too when finding
        // the failing row.
        EXPECT_EQ(OverviewRows::backupWarning(backups, "iPhone", now), c.warning)
            << c.cloudSecondsAgo.value_or(-1);
    }
}

AppRow sharingApp(const std::string& id, std::optional<bool> shares, std::optional<std::int64_t> documents)
{
    DeviceCore::InstalledApp app;
    app.bundleID = id;
    app.supportsFileSharing = shares;
    app.documentsSize = documents;
    return AppRow(app, std::nullopt, std::nullopt, std::nullopt);
}

TEST(OverviewTextsTest, SharedFilesLabelCountsTheAppsAndAddsOnlyMeasuredSharedFiles)
{
    EXPECT_EQ(OverviewRows::sharedFilesLabel({sharingApp("a", true, std::nullopt)}),
              "1 app let you manage their files from this computer (Zero KB of shared files)");
    EXPECT_EQ(OverviewRows::sharedFilesLabel({sharingApp("a", true, 700'000'000), sharingApp("b", true, 500'000'000),
                                              sharingApp("c", false, 900'000'000)}),
              "3 apps let you manage their files from this computer (1.2 GB of shared files)");
}

// Two sizes of `most - 1` don't fit in 64 bits, and signed overflow is undefined, so the sum must
// stop at the largest value. A negative size adds nothing: subtracting it would turn 700 MB into
// -4.3 GB.
TEST(OverviewTextsTest, SharedFilesSumSaturatesAndCountsNoNegativeSize)
{
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    const struct {
        const char* name;
        std::vector<AppRow> rows;
        std::int64_t shown;
    } cases[] = {
        {"sizes near the largest value", {sharingApp("a", true, most - 1), sharingApp("b", true, most - 1)}, most},
        {"a negative size", {sharingApp("a", true, -5'000'000'000), sharingApp("b", true, 700'000'000)}, 700'000'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected size goes through the same formatter as the label, so this checks the sum
        // and not how a huge number is worded.
        EXPECT_EQ(OverviewRows::sharedFilesLabel(c.rows),
                  "2 apps let you manage their files from this computer (" +
                      QString::fromStdString(ByteText::string(c.shown)) + " of shared files)");
    }
}

// The wait runs to the next moment when either backup gets one whole day older, so a caller can
// refresh the shown ages just then.
TEST(OverviewTextsTest, BackupAgesNextChangeAtTheSoonestWholeDay)
{
    const DeviceCore::Date now = DeviceCore::Date::fromUnix(1'750'000'000);
    struct Case {
        std::optional<double> cloudSecondsAgo;
        std::optional<double> localSecondsAgo;
        std::optional<double> wait;
    };
    // A backup exactly 8 days old has a full day to wait, not zero. With 3 days and 100 seconds
    // against one hour, the waits are 86300 and 82800 seconds, and the shorter wins. One dated 50
    // seconds ahead stays at day 0 until it is a day old, hence 86450.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {8 * 86400.0 - 10, std::nullopt, 10},
        {8 * 86400.0, std::nullopt, 86400},
        {3 * 86400.0 + 100, 3600, 86400 - 3600},
        {-50, std::nullopt, 86400 + 50},
    };
    for (const Case& c : cases) {
        DeviceCore::DeviceOverview::Backups backups = backupsAgo(now, c.cloudSecondsAgo, c.localSecondsAgo);
        const auto wait = OverviewRows::secondsUntilBackupAgesChange(backups, now);
        // Stops the test on a mismatch, so `c.wait` is known to hold a value when it is
        // dereferenced below.
        ASSERT_EQ(wait.has_value(), c.wait.has_value());
        if (wait) {
            EXPECT_NEAR(*wait, *c.wait, 1e-6);
        }
    }
}

TEST(OverviewTextsTest, ThePlaceholderFollowsTheScreensShape)
{
    // The width is fixed at 190 and the height follows the screen's proportions: 190 * 900 / 400 =
    // 427.5.
    EXPECT_EQ(OverviewRows::placeholderSize(metrics(4, 6, 4, 400, 900)), QSizeF(190, 427.5));
    // A missing or zero side gives no usable proportion, and a zero width would be a divisor. The
    // height then equals that of a 440 by 956 screen: 190 * 956 / 440 is about 412.82.
    for (const auto& m : {metrics(4, 6, 4, std::nullopt, std::nullopt), metrics(4, 6, 4, 440, std::nullopt),
                          metrics(4, 6, 4, 0, 956), metrics(4, 6, 4, 440, 0)}) {
        const QSizeF size = OverviewRows::placeholderSize(m);
        EXPECT_EQ(size.width(), 190);
        EXPECT_DOUBLE_EQ(size.height(), 412.8181818181818);
    }
}

TEST(OverviewTextsTest, FactRowShowsTheAbsentTextForAMissingOrEmptyValue)
{
    EXPECT_EQ(FactRow::describe("Model", QString("iPhone 14 Pro"), "Not reported").tone, Tone::primary);
    // The second value is an optional that is set but holds an empty string; it must look just
    // like a missing one, in text and in tone.
    for (const std::optional<QString>& value : {std::optional<QString>(), std::optional<QString>(QString())}) {
        const FactRow::Description row = FactRow::describe("Model", value, "Not reported");
        EXPECT_EQ(row.value, "Not reported");
        EXPECT_EQ(row.tone, Tone::secondary);
    }
}

TEST(OverviewTextsTest, IdentifierRowMasksWhileHiddenAndSaysSoToAccessibility)
{
    struct Case {
        std::optional<std::string> value;
        bool revealed;
        const char* shown;
        Tone tone;
        const char* accessible;
    };
    // While hidden, just the last four characters follow the bullets, and a value shorter than
    // that, such as "AB", appears whole after them. The accessible text says "hidden" even where
    // no value exists, so it differs from the visible "None" until the row is revealed.
    const Case cases[] = {
        {"F2LXK9ABCD12", true, "F2LXK9ABCD12", Tone::primary, "Serial Number: F2LXK9ABCD12"},
        {"F2LXK9ABCD12", false, "\u2022\u2022\u2022\u2022 CD12", Tone::primary, "Serial Number: hidden"},
        {"AB", false, "\u2022\u2022\u2022\u2022 AB", Tone::primary, "Serial Number: hidden"},
        {"", false, "Not reported", Tone::primary, "Serial Number: hidden"},
        {"", true, "", Tone::primary, "Serial Number: "},
        {std::nullopt, false, "None", Tone::secondary, "Serial Number: hidden"},
        {std::nullopt, true, "None", Tone::secondary, "Serial Number: None"},
    };
    for (const Case& c : cases) {
        const FactRow::Description row = IdentifierRow::describe("Serial Number", c.value, c.revealed, "None");
        EXPECT_EQ(row.value, QString::fromUtf8(c.shown)) << c.value.value_or("(none)");
        EXPECT_EQ(row.tone, c.tone) << c.shown;
        EXPECT_EQ(row.accessibleText, c.accessible) << c.shown;
        // Holds for every case, so a row without a value is still marked as an identifier.
        EXPECT_TRUE(row.identifier);
    }
}

TEST(OverviewTextsTest, BackupRowAgesInWholeDaysAndColoursStaleAndMissingBackups)
{
    const DeviceCore::Date now = DeviceCore::Date::fromUnix(1'750'000'000);
    struct Case {
        std::optional<double> secondsAgo;
        const char* age;
        Tone tone;
    };
    // Orange starts at 8 whole days, the same limit at which the backup warning appears, so row
    // and warning agree. Hours beyond a whole day are dropped: 9 days and one hour is "9 days
    // ago". A future date counts as today.
    const Case cases[] = {
        {23 * 3600.0, "(Today)", Tone::secondary},
        {7 * 86400.0, "(7 days ago)", Tone::secondary},
        {8 * 86400.0, "(8 days ago)", Tone::orange},
        {9 * 86400.0 + 3600, "(9 days ago)", Tone::orange},
        {-3 * 86400.0, "(Today)", Tone::secondary},
        {std::nullopt, "Never", Tone::red},
    };
    for (const Case& c : cases) {
        std::optional<DeviceCore::Date> date;
        if (c.secondsAgo)
            date = now.adding(-*c.secondsAgo);
        const BackupRow::Description row = BackupRow::describe("Latest iCloud Backup", date, now, "en_US");
        EXPECT_EQ(row.ageText, c.age);
        EXPECT_EQ(row.ageTone, c.tone) << c.age;
        // The date text is empty exactly when there is no date, so "Never" stands alone.
        EXPECT_EQ(row.dateText.isEmpty(), !date) << c.age;
    }
    // This timestamp is 9:30 in the morning in UTC, so the expected text relies on the date being
    // formatted in that zone. The character before AM is a narrow no-break space, and an ordinary
    // space would not match.
    EXPECT_EQ(BackupRow::describe("Latest iCloud Backup", DeviceCore::Date::fromUnix(1714555800), now, "en_US").dateText,
              QString::fromUtf8("May 1, 2024, 9:30\u202FAM"));
}

} // namespace
} // namespace Sorrelby
