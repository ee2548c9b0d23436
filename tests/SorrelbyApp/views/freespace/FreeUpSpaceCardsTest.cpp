/*
 * Checks the functions that work out what three parts of the Free Up Space page show: the card of
 * the "Maybe Delete" trial, the list of large videos, and the button that sends the steps to the
 * phone. Plain values go into a static function and the returned texts and flags are compared, so
 * no widget, device or event loop takes part. The trial tests share one set of rows and one trial
 * whose orders differ, so a result shows which of the two it followed. An absent optional means
 * that the part isn't shown at all, which the tests keep apart from an empty or "none" text.
 */
#include "SorrelbyApp/views/freespace/CameraRollVideos.h"
#include "SorrelbyApp/views/freespace/MaybeDeleteTrialCard.h"
#include "SorrelbyApp/views/freespace/OnDeviceStepsView.h"
#include "SorrelbyApp/views/freespace/SendStepsButton.h"

#include "SorrelbyApp/model/RowTestSupport.h"
#include "SorrelbyApp/model/text/ByteText.h"

#include "SorrelbyApp/views/widgets/DateLabels.h"

#include <gtest/gtest.h>

#include <limits>

namespace Sorrelby {
namespace {

using namespace RowTest;
using DeviceCore::CameraRollItem;
using DeviceCore::Date;
using Card = MaybeDeleteTrialCard;

// Every trial time below is an offset in seconds from this moment, so no result depends on the
// clock of the computer.
const Date started = *Date::parseISO8601("2026-03-01T09:00:00Z");

AppRow named(const std::string& id, const std::string& name)
{
    return row(app(id, [&](InstalledApp& a) { a.displayName = name; }));
}

// The order is neither that of the names nor that of the trial's ids, which is how the tests can
// tell that the usage lists follow the rows. "x" has a row but is no part of the trial, so "Other"
// must not turn up in them.
const std::vector<AppRow> rows = {named("b", "Bravo"), named("x", "Other"), named("a", "Alpha"), named("c", "Charlie")};
// "gone" has no row, as for an app uninstalled since the start. It is left out of the names and
// counts, so four ids give "3 Unopened".
const MaybeDeleteTrial trial{started, {"a", "b", "c", "gone"}};

// Defaults to one hour into the trial with a Home Screen and a ready device, so that a test names
// only what it varies.
Card::Content trialContent(const std::set<std::string>& opened, bool reports, Date now = started.adding(3600),
                           bool homeScreen = true, bool ready = true,
                           const std::optional<std::string>& message = std::nullopt)
{
    return Card::content(trial, message, opened, reports, rows, "iPhone", now, homeScreen, ready);
}

TEST(MaybeDeleteTrialCardTest, WithoutATrialOnlyTheModelsMessageShows)
{
    // With no trial, usage and rows have nothing to act on, even though rows are passed in.
    const Card::Content nothing = Card::content(std::nullopt, std::nullopt, {}, false, rows, "iPhone", started, true, true);
    EXPECT_FALSE(nothing.card);
    EXPECT_EQ(nothing.notice, std::nullopt);
    // The message goes to the notice here, while with a running trial it goes to the card's own
    // message. Its tags come back as they went in, neither stripped nor escaped.
    const Card::Content notice =
        Card::content(std::nullopt, std::string("Those apps are only in the <b>App Library</b>."), {}, false, rows,
                      "iPhone", started, true, true);
    EXPECT_FALSE(notice.card);
    EXPECT_EQ(notice.notice, "Those apps are only in the <b>App Library</b>.");
}

TEST(MaybeDeleteTrialCardTest, UsageListsInRowOrder)
{
    const struct {
        const char* what;
        std::set<std::string> opened;
        bool reports;
        // No value means no line at all, because without a report nothing is known. "none." is a
        // finding and needs a report.
        std::optional<QString> openedLine;
        std::optional<QString> unopenedLine;
        QString binTitle;
        // Needs both a report and at least one unopened app. The first case fails on the report
        // although it counts 3, the fourth fails on the count of 0.
        bool binEnabled;
    } cases[] = {
        {"no report yet", {}, false, std::nullopt, std::nullopt, "Put the 3 Unopened in the Recycle Bin", false},
        {"nothing opened", {}, true, "Opened since the start: none.", "Not opened: Bravo, Alpha, Charlie.",
         "Put the 3 Unopened in the Recycle Bin", true},
        {"one opened", {"a"}, true, "Opened since the start: Alpha.", "Not opened: Bravo, Charlie.",
         "Put the 2 Unopened in the Recycle Bin", true},
        {"every one opened", {"a", "b", "c"}, true, "Opened since the start: Bravo, Alpha, Charlie.",
         "Not opened: none.", "Put the 0 Unopened in the Recycle Bin", false},
        {"only an uninstalled one opened", {"gone"}, true, "Opened since the start: none.",
         "Not opened: Bravo, Alpha, Charlie.", "Put the 3 Unopened in the Recycle Bin", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Card::Content shown = trialContent(c.opened, c.reports);
        EXPECT_TRUE(shown.card);
        EXPECT_EQ(shown.opened, c.openedLine);
        EXPECT_EQ(shown.unopened, c.unopenedLine);
        // The explanation and the two usage lines exclude each other: it is there exactly when no
        // report is.
        EXPECT_EQ(shown.noReport.has_value(), !c.reports);
        EXPECT_EQ(shown.binTitle, c.binTitle);
        EXPECT_EQ(shown.binEnabled, c.binEnabled);
    }
    EXPECT_EQ(trialContent({}, false).noReport,
              "No usage report has arrived since it started, so nothing can be said yet about which were opened. "
              "Reports come about once a day while the iPhone is connected.");
    // The ids behind the button: "a" was opened, "x" is outside the trial and "gone" is no longer
    // installed, which leaves two.
    EXPECT_EQ(trialContent({"a"}, true).unopenedIDs, (std::set<std::string>{"b", "c"}));
}

TEST(MaybeDeleteTrialCardTest, AllUninstalledNamesNoneAndBinsNothing)
{
    // A report is there, so both lines appear, but with no installed app left in the trial there
    // is nothing to put in the bin.
    const Card::Content shown =
        Card::content(MaybeDeleteTrial{started, {"gone"}}, std::nullopt, {}, true, rows, "iPhone", started, true, true);
    EXPECT_EQ(shown.opened, "Opened since the start: none.");
    EXPECT_EQ(shown.unopened, "Not opened: none.");
    EXPECT_FALSE(shown.binEnabled);
}

TEST(MaybeDeleteTrialCardTest, StatusTurnsToFinishedOnDayFourteen)
{
    // The expected dates come from the same label function as the card's, so the test doesn't
    // depend on how a date is written.
    const QString start = DateLabels::abbreviatedDate(started);
    const QString end = DateLabels::abbreviatedDate(trial.ends());
    // One second before the end still counts as running, and the end itself already as finished,
    // so the boundary belongs to the finished side.
    const Card::Content running = trialContent({}, false, trial.ends().adding(-1));
    EXPECT_EQ(running.heading, "\"Maybe Delete\" trial");
    EXPECT_EQ(running.status, "Started " + start + ", ends " + end);
    EXPECT_EQ(trialContent({}, false, trial.ends()).status, "Finished " + end);
    // A report is passed here because the bin button would be off without one, whatever the date.
    const Card::Content over = trialContent({}, true, trial.ends().adding(86400));
    EXPECT_EQ(over.status, "Finished " + end);
    EXPECT_TRUE(over.binEnabled && over.showEnabled && over.putBackEnabled) << "the buttons keep working";
}

TEST(MaybeDeleteTrialCardTest, ShowTheFolderNeedsAHomeScreenAndPutBackAReadyDeviceToo)
{
    // Showing the folder follows the Home Screen flag alone. Putting back also writes to the
    // device, so the second case, a known layout on a device that isn't ready, allows the first
    // and not the second.
    const struct {
        bool homeScreen;
        bool ready;
        bool show;
        bool putBack;
    } cases[] = {{true, true, true, true}, {true, false, true, false}, {false, true, false, false}, {false, false, false, false}};
    for (const auto& c : cases) {
        const Card::Content shown = trialContent({}, true, started, c.homeScreen, c.ready);
        EXPECT_EQ(shown.showEnabled, c.show) << c.homeScreen << c.ready;
        EXPECT_EQ(shown.putBackEnabled, c.putBack) << c.homeScreen << c.ready;
    }
    // The device word is "iPad" here, to see that the help texts and the note take it from the
    // argument.
    const Card::Content texts = Card::content(trial, std::string("Moved 3 apps."), {}, false, rows, "iPad", started,
                                              true, true);
    EXPECT_EQ(texts.message, "Moved 3 apps.");
    EXPECT_EQ(texts.endHelp, "Stops tracking; the folder stays on the iPad until you move the apps out.");
    EXPECT_EQ(texts.putBackHelp,
              "Ends the trial and puts every app in the folder back on that page of the iPad's Home Screen");
    EXPECT_EQ(texts.note, "To take just one app out, drag it out of the folder on the iPad, or on the Home Screen "
                          "page here and click Apply. Home Screen \u203a Restore puts back the layout as it was before "
                          "the trial.");
}

TEST(MaybeDeleteTrialCardTest, ShowTheFolderFindsTheFirstTrialAppOnTheLayoutInTrialOrder)
{
    using DeviceCore::Plist;
    using DeviceCore::PlistArray;
    using DeviceCore::PlistDictionary;
    // The raw form of one app icon as a device's layout lists it, with the same id under both
    // keys.
    const auto icon = [](const std::string& id) {
        return Plist(PlistDictionary{{"bundleIdentifier", Plist(id)}, {"displayIdentifier", Plist(id)}});
    };
    // The Dock, then two pages: "x" before "b" on the screen.
    const auto state = DeviceCore::HomeScreenState::fromRaw(
        Plist(PlistArray{Plist(PlistArray{}), Plist(PlistArray{icon("x")}), Plist(PlistArray{icon("b")})}));
    // "gone" comes first in the trial but isn't on the layout, so it is passed over. "b" then wins
    // over "x" although "x" sits on the earlier page: the trial's order decides, not the screen's.
    EXPECT_EQ(Card::firstOnLayout(MaybeDeleteTrial{started, {"gone", "b", "x"}}, state), "b");
    EXPECT_EQ(Card::firstOnLayout(MaybeDeleteTrial{started, {"gone"}}, state), std::nullopt);
    // A layout that hasn't been read gives the same answer as one without any of the apps.
    EXPECT_EQ(Card::firstOnLayout(MaybeDeleteTrial{started, {"b"}}, std::nullopt), std::nullopt);
}

CameraRollItem item(const std::string& path, std::int64_t bytes, std::optional<Date> modified = std::nullopt)
{
    return CameraRollItem{path, bytes, modified};
}

TEST(CameraRollVideosTest, BeforeAndWhileReading)
{
    // No listing means the Camera Roll was never read, which brings the invitation. An empty
    // listing is another state, checked in NoVideos.
    const CameraRollVideos::Content before = CameraRollVideos::content(std::nullopt, false, std::nullopt, true, "iPad");
    EXPECT_EQ(before.title, "Largest videos on the iPad");
    EXPECT_EQ(before.buttonTitle, "Find Them");
    EXPECT_TRUE(before.buttonEnabled);
    EXPECT_EQ(before.invitation, "Lists the biggest videos kept on the iPad (not the ones only in iCloud), so you can "
                                 "copy them to this computer first.");
    // The button needs a ready device and no reading under way, so only the first of the four
    // combinations enables it.
    const struct {
        bool reading;
        bool ready;
        bool enabled;
    } cases[] = {{false, true, true}, {true, true, false}, {false, false, false}, {true, false, false}};
    for (const auto& c : cases) {
        // One listed video is enough to turn the title into "Look Again", also while reading or
        // with no ready device.
        const auto shown = CameraRollVideos::content(std::vector<CameraRollItem>{item("/DCIM/a.MOV", 5)}, c.reading,
                                                     std::nullopt, c.ready, "iPhone");
        EXPECT_EQ(shown.buttonTitle, "Look Again");
        EXPECT_EQ(shown.buttonEnabled, c.enabled) << c.reading << c.ready;
        EXPECT_EQ(shown.spinning, c.reading);
        EXPECT_EQ(shown.rows.size(), 1u) << "the listing stays while a new one is read";
    }
    EXPECT_EQ(CameraRollVideos::content(std::nullopt, false, std::string("Couldn't read the Camera Roll. Try again."),
                                        true, "iPhone")
                  .message,
              "Couldn't read the Camera Roll. Try again.");
}

TEST(CameraRollVideosTest, TenLargestShownAllCountedLivePhotoMotionLeftOut)
{
    std::vector<CameraRollItem> listing;
    // Makes IMG_112 with 1.2 GB down to IMG_101 with 100 MB. The product is worked out as int, and
    // 12 times 100,000,000 still fits; from 22 on it would overflow.
    for (int i = 12; i >= 1; --i)
        listing.push_back(item("/DCIM/100APPLE/IMG_" + std::to_string(100 + i) + ".MOV", i * 100'000'000,
                               i == 12 ? std::nullopt : std::optional(started)));
    listing.push_back(item("/DCIM/100APPLE/IMG_0001.MOV", 50'000'000)); // a Live Photo's motion
    // With a photo of the same name beside it the MOV counts as motion, so 13 MOV files give 12
    // videos and its 50 MB stay out of the total.
    listing.push_back(item("/DCIM/100APPLE/IMG_0001.HEIC", 3'000'000));
    const auto shown = CameraRollVideos::content(listing, false, std::nullopt, true, "iPhone");
    // Count and total cover all twelve, not just the ten rows: 100 MB times 1 + 2 + ... + 12 = 78
    // gives 7.8 GB.
    EXPECT_EQ(shown.summary, "12 videos on the iPhone, 7.8 GB in all. Copy what you want to keep, then delete them "
                             "in Photos.");
    ASSERT_EQ(shown.rows.size(), 10u);
    EXPECT_EQ(shown.rows[0].name, "IMG_112.MOV");
    EXPECT_EQ(shown.rows[0].date, std::nullopt) << "a video without a date has none";
    EXPECT_EQ(shown.rows[1].date, DateLabels::abbreviatedDate(started));
    EXPECT_EQ(shown.rows[0].size, "1.2 GB");
    // The tenth largest is the one of 300 MB. IMG_102 and IMG_101 have no row but are still in the
    // summary.
    EXPECT_EQ(shown.rows[9].name, "IMG_103.MOV");
    EXPECT_EQ(shown.copyAllTitle, "Copy These 10 to a Folder\u2026");
    EXPECT_EQ(shown.deleteNote, "To delete: Photos on the iPhone \u203a Albums \u203a Videos. Deleted items stay in "
                                "Recently Deleted for 30 days.");
    EXPECT_EQ(shown.noVideos, std::nullopt);

    // Keeps IMG_112 to IMG_110. The title counts the rows there are, so ten is only the upper
    // limit.
    listing.resize(3);
    EXPECT_EQ(CameraRollVideos::content(listing, false, std::nullopt, true, "iPhone").copyAllTitle,
              "Copy These 3 to a Folder\u2026");
}

TEST(CameraRollVideosTest, TheTotalStaysCountableWhateverSizesTheDeviceGives)
{
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    // Sizes come from the device, so any value can turn up. The sum stops at the largest value,
    // since going past it would overflow a signed integer, and a negative size counts as 0: 5 MB
    // and -4 MB make 5 MB, not 1 MB.
    const struct {
        const char* what;
        std::vector<std::int64_t> sizes;
        std::int64_t total;
    } cases[] = {
        {"two of the largest size", {largest, largest}, largest},
        {"the largest and one more byte", {largest, 1}, largest},
        {"a negative size", {5'000'000, -4'000'000}, 5'000'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<CameraRollItem> listing;
        // No photo shares a name with these, so each one counts as a video, whatever its size.
        for (std::size_t i = 0; i < c.sizes.size(); ++i)
            listing.push_back(item("/DCIM/100APPLE/IMG_" + std::to_string(i) + ".MOV", c.sizes[i]));
        const auto shown = CameraRollVideos::content(listing, false, std::nullopt, true, "iPhone");
        EXPECT_EQ(shown.summary, QString::number(c.sizes.size()) + " videos on the iPhone, " +
                                     QString::fromStdString(ByteText::string(c.total)) +
                                     " in all. Copy what you want to keep, then delete them in Photos.");
    }
}

TEST(CameraRollVideosTest, NoVideos)
{
    // In the first listing a.MOV pairs with a.HEIC and is no video, yet it is one of the 3 files
    // the text counts. With an empty listing the bracket is dropped.
    const struct {
        std::vector<CameraRollItem> listing;
        QString text;
    } cases[] = {
        {{item("/DCIM/a.HEIC", 1), item("/DCIM/a.MOV", 1), item("/DCIM/b.JPG", 1)},
         "No videos are stored on the iPhone itself (3 photos are). With iCloud Photos, most originals live in iCloud."},
        {{}, "No videos are stored on the iPhone itself. With iCloud Photos, most originals live in iCloud."},
    };
    for (const auto& c : cases) {
        const auto shown = CameraRollVideos::content(c.listing, false, std::nullopt, true, "iPhone");
        EXPECT_EQ(shown.noVideos, c.text);
        // The sentence about no videos replaces the summary, the rows and the copy button, so none
        // of them may be left over.
        EXPECT_EQ(shown.summary, std::nullopt);
        EXPECT_TRUE(shown.rows.empty());
        EXPECT_EQ(shown.copyAllTitle, std::nullopt);
    }
}

TEST(SendStepsButtonTest, OnlyTheSharedFileCarriesTheDeviceWord)
{
    for (const char* word : {"iPhone", "iPad", "iPod touch"}) {
        EXPECT_EQ(SendStepsButton::sendTitle(word), QString("Send to ") + word);
        EXPECT_EQ(SendStepsButton::sheetTitle(word), QString("Open the steps on the ") + word);
        EXPECT_EQ(SendStepsButton::sendHelp(word), QString("Show a code the ") + word + "'s camera opens, with these steps");
        EXPECT_EQ(SendStepsButton::sharedName(word), std::string("Free up space on ") + word + ".html");
    }
    // The name in the address stays the same for each device word; the end-to-end test looks for
    // it there.
    EXPECT_EQ(std::string(SendStepsButton::servedName), "Free up space.html");
}

} // namespace
} // namespace Sorrelby
