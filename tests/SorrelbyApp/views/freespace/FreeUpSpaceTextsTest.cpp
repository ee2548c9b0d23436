/*
 * Checks the rules and texts of the Free Up Space page through the view's static functions and its
 * small tick state, without creating a widget. Short builders make rows, suggestions and plans by
 * hand, so each figure in an expected text can be worked out from the test itself. The tick state
 * holds the target, the owner's ticks and the count last put in the bin; the plan supplies the
 * selection until the owner ticks something. Many tests are tables of cases around a limit, with
 * one value on it and one just past it.
 */
#include "SorrelbyApp/views/freespace/FreeUpSpaceView.h"

#include "SorrelbyApp/model/RowTestSupport.h"
#include "SorrelbyApp/model/text/ByteText.h"

#include "SorrelbyApp/views/widgets/DateLabels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Sorrelby {
namespace {

using namespace RowTest;
using Reason = FreeUpSpacePlan::Reason;
using Skip = FreeUpSpacePlan::Skip;
using Tint = ViewStyle::Tint;
using View = FreeUpSpaceView;

// Decimal gigabytes, as the texts count them: 4 * GB reads "4 GB".
constexpr std::int64_t GB = 1'000'000'000;

// An absent size means not measured, which isn't the same as 0. The change runs last, so it can
// add to or override what was set before.
AppRow sized(const std::string& id, std::optional<std::int64_t> appSize, std::optional<std::int64_t> dataSize,
             const std::function<void(InstalledApp&)>& change = {})
{
    return row(app(id, [&](InstalledApp& a) {
        a.appSize = appSize;
        a.dataSize = dataSize;
        if (change)
            change(a);
    }));
}

// All the bytes go into the app and none into its data, so the size of the suggestion is exactly
// the number given.
FreeUpSpacePlan::Suggestion suggestion(const std::string& id, std::int64_t bytes, Reason reason = Reason::noUsageYet)
{
    return {sized(id, bytes, 0), reason};
}

// A plan as the model makes it, given directly.
FreeUpSpacePlan plan(std::int64_t target, std::int64_t freeNow, std::vector<FreeUpSpacePlan::Suggestion> suggestions)
{
    // What isn't set keeps its default, such as no usage known, no purgeable space and nothing
    // skipped. The suggestions stay in the order given, and nothing is sorted or left out.
    FreeUpSpacePlan made;
    made.target = target;
    made.freeNow = freeNow;
    made.suggestions = std::move(suggestions);
    return made;
}

TEST(FreeUpSpaceTicksTest, ATargetChangeDropsTheOwnersTicksAndTheBinConfirmationButNoNumberKeepsTheLast)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // A finite number is held between 0 and 1,000,000; NaN and the infinities are ignored and the
    // last target stays. Only a target that really changes resets the ticks: -5 becomes 0, which
    // differs from 10, so it does.
    const struct {
        const char* what;
        double typed;
        double target;
        bool reset;
    } cases[] = {
        {"another value", 20, 20, true},
        {"the same value", 10, 10, false},
        {"half a gigabyte", 0.5, 0.5, true},
        {"no number", nan, 10, false},
        {"infinity", infinity, 10, false},
        {"minus infinity", -infinity, 10, false},
        {"negative", -5, 0, true},
        {"too large", 2'000'000, 1'000'000, true},
        {"far too large", 1e300, 1'000'000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new state starts with a target of 10 GB, which "the same value" and the cases without
        // a number build on.
        View::Ticks ticks;
        ticks.customized = true;
        ticks.ticked = {"a"};
        ticks.staged = 3;
        ticks.setTarget(c.typed);
        EXPECT_EQ(ticks.targetGB, c.target);
        EXPECT_EQ(ticks.customized, !c.reset);
        // The confirmation goes under the same condition as the owner's ticks.
        EXPECT_EQ(ticks.staged.has_value(), !c.reset);
    }
}

TEST(FreeUpSpaceTicksTest, TheByteCountAlwaysFits)
{
    // The limit has to be applied before the conversion, because turning a double that is too
    // large, or NaN, into an integer is undefined. Parts of a byte are cut off, not rounded: 1.5
    // bytes give 1.
    const struct {
        double gigabytes;
        std::int64_t bytes;
    } cases[] = {
        {10, 10 * GB},
        {0.5, 500'000'000},
        {0.0000000015, 1},
        {1'000'000, 1'000'000 * GB},
        {1e300, 1'000'000 * GB},
        {-3, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(View::targetBytes(c.gigabytes), c.bytes) << c.gigabytes;
}

TEST(FreeUpSpaceTicksTest, TheStepperStaysWithinOneAndFiveHundred)
{
    // The step is taken first and then held within the limits: 499.5 + 1 = 500.5 gives 500, and
    // 700 - 1 = 699 does too. Fractions are kept, so 2.5 goes to 1.5. These limits are narrower
    // than those for a typed target.
    const struct {
        double from;
        int direction;
        double to;
    } cases[] = {{10, 1, 11}, {10, -1, 9}, {1, -1, 1}, {500, 1, 500}, {2.5, -1, 1.5}, {499.5, 1, 500}, {700, -1, 500}};
    for (const auto& c : cases)
        EXPECT_EQ(View::stepped(c.from, c.direction), c.to) << c.from << " " << c.direction;
}

TEST(FreeUpSpaceTicksTest, TheTicksFollowThePlanUntilTheOwnerTicksAndAgainAfterTheBinChanges)
{
    // 6 GB short: a and b reach it, c stays out.
    const FreeUpSpacePlan short6 =
        plan(10 * GB, 4 * GB, {suggestion("a", 4 * GB), suggestion("b", 3 * GB), suggestion("c", 2 * GB)});
    View::Ticks ticks;
    // The pick goes down the list until the need is met: 4 GB falls short, 4 + 3 = 7 GB reaches
    // it, so c isn't taken.
    EXPECT_EQ(ticks.selection(short6), (std::set<std::string>{"a", "b"}));

    // The first tick copies what is shown, and the rest stays ticked.
    ticks.toggle("c", true, short6);
    // Toggling needs the plan as an argument, because until now the shown ticks existed only as
    // the plan's pick and have to be copied from it.
    EXPECT_TRUE(ticks.customized);
    EXPECT_EQ(ticks.selection(short6), (std::set<std::string>{"a", "b", "c"}));
    ticks.toggle("a", false, short6);
    EXPECT_EQ(ticks.selection(short6), (std::set<std::string>{"b", "c"}));

    // The bin gained two: the confirmation says two, and with the bin changed the plan's pick is back.
    ticks.binned(2);
    EXPECT_EQ(ticks.staged, 2);
    // The plan still lists the binned apps at this point, so falling back to its pick would tick
    // them again. The state therefore stays the owner's, with no ticks, until it hears of the
    // change.
    EXPECT_TRUE(ticks.selection(short6).empty()) << "until the bin's change is heard, nothing is ticked";
    // Has to follow binned: this is the call that hands the selection back to the plan.
    ticks.trayChanged();
    EXPECT_EQ(ticks.selection(short6), (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(ticks.staged, 2) << "a change of the bin keeps the confirmation";

    // Nothing to free: nothing picked.
    EXPECT_TRUE(View::Ticks{}.selection(plan(4 * GB, 4 * GB, {suggestion("a", GB)})).empty());
}

TEST(FreeUpSpaceTextsTest, TheTickedTotalCountsOnlySelectedSuggestions)
{
    const FreeUpSpacePlan shown = plan(10 * GB, 0, {suggestion("a", 4 * GB), suggestion("b", 3 * GB)});
    EXPECT_EQ(View::tickedTotal(shown, {"a", "b"}), 7 * GB);
    // An owner's tick can outlive its suggestion, for instance when the app is uninstalled, so the
    // sum goes over the suggestions and not over the ticks.
    EXPECT_EQ(View::tickedTotal(shown, {"b", "gone"}), 3 * GB) << "a tick that is no suggestion counts nothing";
    EXPECT_EQ(View::tickedTotal(shown, {}), 0);
}

TEST(FreeUpSpaceTextsTest, CoverageSummary)
{
    // The need is 10 - 4 = 6 GB and the suggestions come to 7 GB, so whether it is met depends on
    // the ticks.
    const FreeUpSpacePlan short6 = plan(10 * GB, 4 * GB, {suggestion("a", 4 * GB), suggestion("b", 3 * GB)});
    // The ticked sum is passed in, not worked out from the plan. Enough free space is reported
    // first, then suggestions that can't reach the need even together, and only after that do the
    // ticks decide. The comparison is made in bytes: 5,999,999,999 is written "6 GB" and still
    // isn't enough. Without an overview and with nothing asked there is no line.
    const struct {
        const char* what;
        FreeUpSpacePlan plan;
        bool overview;
        std::int64_t ticked;
        std::optional<View::Line> line;
    } cases[] = {
        {"already free", plan(10 * GB, 12 * GB, {suggestion("a", GB)}), true, 0,
         View::Line{"12 GB is already free, which covers 10 GB.", "checkmark.circle.fill", Tint::green}},
        {"free exactly", plan(10 * GB, 10 * GB, {}), true, 0,
         View::Line{"10 GB is already free, which covers 10 GB.", "checkmark.circle.fill", Tint::green}},
        {"nothing asked, no overview", plan(0, 0, {}), false, 0, std::nullopt},
        {"covered exactly", short6, true, 6 * GB,
         View::Line{"6 GB more is needed. The ticked apps add up to 6 GB, which covers it.", "checkmark.circle",
                    std::nullopt}},
        {"one byte short", short6, true, 6 * GB - 1,
         View::Line{"6 GB more is needed. The ticked apps add up to 6 GB, which isn't enough yet.", "circle.dashed",
                    Tint::orange}},
        {"every suggestion too little", plan(10 * GB, 4 * GB, {suggestion("a", 2 * GB)}), true, 2 * GB,
         View::Line{"Even every suggested app (2 GB) doesn't cover the 6 GB needed. The steps on the iPhone below, "
                    "and the skipped apps, are where the rest is.",
                    "exclamationmark.triangle.fill", Tint::orange}},
        {"no overview: the whole target", plan(10 * GB, 0, {}), false, 0,
         View::Line{"Even every suggested app (Zero KB) doesn't cover the 10 GB needed. The steps on the iPhone below, "
                    "and the skipped apps, are where the rest is.",
                    "exclamationmark.triangle.fill", Tint::orange}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Compares text, symbol and tint together, so a right sentence with the wrong colour fails
        // too.
        EXPECT_EQ(View::coverage(c.plan, c.overview, c.ticked, "iPhone"), c.line);
    }
}

TEST(FreeUpSpaceTextsTest, UsageNoteCountsTheWatchedDaysRoundedUp)
{
    const DeviceCore::Date from = *DeviceCore::Date::parseISO8601("2026-03-01T00:00:00Z");
    // Takes hours with fractions, since the rounding to days is what the cases are about.
    const auto summary = [&](double hours) {
        UsageSummary made;
        made.observedFrom = from;
        made.observedTo = from.adding(hours * 3600);
        return made;
    };
    FreeUpSpacePlan known;
    known.usageKnown = true;
    // The plan decides whether usage is known: the summary of 36 hours given along with it is
    // ignored here.
    EXPECT_EQ(View::usageNote(FreeUpSpacePlan{}, summary(36), "iPad"),
              "Sorrelby hasn't collected a usage report from this iPad yet, so it can't tell which apps you use; "
              "these are ordered by size. Reports arrive about once a day while it's connected.");
    // Usage is known, but without a watched span there are no dates to put into the sentence.
    EXPECT_EQ(View::usageNote(known, std::nullopt, "iPad"), std::nullopt);
    // A day that has begun counts in full, and there is always at least one: 24 hours are 1 day,
    // 24.01 hours already 2, and 36 hours, a day and a half, are 2 as well.
    const struct {
        double hours;
        const char* days;
    } cases[] = {{0, "1 day"}, {5, "1 day"}, {24, "1 day"}, {24.01, "2 days"}, {36, "2 days"}, {240, "10 days"}};
    for (const auto& c : cases) {
        const UsageSummary watched = summary(c.hours);
        EXPECT_EQ(View::usageNote(known, watched, "iPhone"),
                  "\"Not opened\" means not opened between " + DateLabels::abbreviatedDate(watched.observedFrom) +
                      " and " + DateLabels::abbreviatedDate(watched.observedTo) + ", the " + c.days +
                      " Sorrelby has watched. Earlier use isn't visible to a computer.")
            << c.hours;
    }
    EXPECT_EQ(View::watchedDays(from, from.adding(-100)), 1) << "a span backwards still counts one day";
}

TEST(FreeUpSpaceTextsTest, ReasonLine)
{
    // Makes a change for sized. The inner function holds its own copy of the value, because it
    // runs after the outer call has returned.
    const auto store = [](std::optional<bool> purchases) {
        return [purchases](InstalledApp& a) {
            a.store = DeviceCore::StoreMetadata{};
            a.store->hasInAppPurchases = purchases;
        };
    };
    // Only a certain yes adds the note on purchases; no and not known read the same. Minutes are
    // cut, not rounded, so 90 seconds are "1m". For an app that was not opened the zero figures
    // are left out.
    const struct {
        const char* what;
        FreeUpSpacePlan::Suggestion suggestion;
        QString line;
    } cases[] = {
        {"no usage", {sized("a", 1, 0), Reason::noUsageYet}, "No usage reports yet"},
        {"not opened leaves out its usage", {row(app("a"), std::nullopt, AppUsage{0, 0, std::nullopt}), Reason::notOpened},
         "Not opened while watched"},
        {"opened briefly", {row(app("a"), std::nullopt, AppUsage{2, 90, std::nullopt}), Reason::rarelyOpened},
         "Opened briefly while watched \u00b7 1m \u00b7 2 opens"},
        {"in-app purchases", {sized("a", 1, 0, store(true)), Reason::noUsageYet},
         "No usage reports yet \u00b7 offers in-app purchases"},
        {"no in-app purchases", {sized("a", 1, 0, store(false)), Reason::noUsageYet}, "No usage reports yet"},
        {"not known", {sized("a", 1, 0, store(std::nullopt)), Reason::noUsageYet}, "No usage reports yet"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(View::reasonLine(c.suggestion), c.line) << c.what;
}

TEST(FreeUpSpaceTextsTest, DataNoteOnlyForMuchDataInASmallerApp)
{
    const auto sharing = [](InstalledApp& a) { a.supportsFileSharing = true; };
    // The note needs both sizes, more than 200,000,000 bytes of data, and more data than app. Both
    // comparisons are strict: exactly 200,000,000 bytes give none, and neither does an app just as
    // large as its data. One byte more gives a note, though the figure still reads "200 MB".
    const struct {
        const char* what;
        AppRow row;
        std::optional<QString> note;
    } cases[] = {
        {"200,000,000 bytes exactly", sized("a", 1, 200'000'000), std::nullopt},
        {"one byte more", sized("a", 1, 200'000'001), "200 MB of it is the app's own data; deleting removes it."},
        {"with documents shared", sized("a", 1, 900'000'000, sharing),
         "900 MB of it is the app's own data (its Documents can be exported first); deleting removes it."},
        {"app as large as its data", sized("a", 900'000'000, 900'000'000), std::nullopt},
        {"app larger", sized("a", 950'000'000, 900'000'000), std::nullopt},
        {"app size unknown", sized("a", std::nullopt, 900'000'000), std::nullopt},
        {"data size unknown", sized("a", 1, std::nullopt), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(View::dataNote(c.row), c.note) << c.what;
}

TEST(FreeUpSpaceTextsTest, SkippedBlocksNameEightAppsAtMost)
{
    FreeUpSpacePlan made;
    FreeUpSpacePlan::Skipped many{Skip::usedOften, {}};
    // Nine apps of 1 to 9 MB, one more than a block names.
    for (int i = 1; i <= 9; ++i)
        many.rows.push_back(sized("app" + std::to_string(i), i * 1'000'000, 0,
                                  [i](InstalledApp& a) { a.displayName = "App " + std::to_string(i); }));
    made.skipped.push_back(many);
    // X has neither size and reads "n/a". For Y only the data is known, and that part is shown by
    // itself.
    made.skipped.push_back({Skip::unmeasured,
                            {sized("x", std::nullopt, std::nullopt, [](InstalledApp& a) { a.displayName = "X"; }),
                             sized("y", std::nullopt, 5'000'000, [](InstalledApp& a) { a.displayName = "Y"; })}});
    // Counts the apps of all blocks, 9 + 2 = 11, and also those that are not named.
    EXPECT_EQ(View::skippedTitle(made), "Not suggested (11 apps), and why");
    const std::vector<View::SkippedBlock> blocks = View::skippedBlocks(made);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].heading, "Used regularly while watched: 9");
    // The heading gives the full 9, while the names stop after eight and the ellipsis stands for
    // App 9.
    EXPECT_EQ(blocks[0].names, "App 1 (1 MB), App 2 (2 MB), App 3 (3 MB), App 4 (4 MB), App 5 (5 MB), App 6 (6 MB), "
                               "App 7 (7 MB), App 8 (8 MB), \u2026");
    EXPECT_EQ(blocks[1].heading, "Size not measured yet: 2");
    EXPECT_EQ(blocks[1].names, "X (n/a), Y (5 MB)");
    // The plan got its own copy of the block, so the ninth app has to be removed there and not
    // from the local one.
    made.skipped[0].rows.pop_back();
    EXPECT_FALSE(View::skippedBlocks(made)[0].names.endsWith("\u2026")) << "eight names are all named";
}

TEST(FreeUpSpaceTextsTest, ASkippedAppsSizeSaturatesAndCountsNoNegativeSize)
{
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    const auto named = [](InstalledApp& a) { a.displayName = "Huge"; };
    // App and data are added up, and the sum stops at the largest value instead of overflowing. A
    // negative part counts as 0, so -5 GB and 1 GB give 1 GB and not -4 GB, and the two least
    // values give 0.
    const struct {
        const char* name;
        AppRow row;
        QString names;
    } cases[] = {
        {"both sizes near the largest value", sized("a", most - 1, most - 1, named),
         "Huge (" + QString::fromStdString(ByteText::string(most)) + ")"},
        {"the largest app size and a byte of data", sized("a", most, 1, named),
         "Huge (" + QString::fromStdString(ByteText::string(most)) + ")"},
        {"an app size of -5 GB", sized("a", -5'000'000'000, 1'000'000'000, named),
         "Huge (" + QString::fromStdString(ByteText::string(1'000'000'000)) + ")"},
        {"the least sizes", sized("a", std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min(), named),
         "Huge (" + QString::fromStdString(ByteText::string(0)) + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreeUpSpacePlan made;
        made.skipped.push_back({Skip::usedOften, {c.row}});
        // Checked access, so a plan that yields no block fails the test instead of reading past
        // the end.
        EXPECT_EQ(View::skippedBlocks(made).at(0).names, c.names);
    }
}

TEST(FreeUpSpaceTextsTest, SuggestionsPastSixtyAreSummedUpInOneLine)
{
    // All are of one size and named s0, s1 and so on, so the last of 62 is s61.
    const auto withCount = [](int count) {
        std::vector<FreeUpSpacePlan::Suggestion> all;
        for (int i = 0; i < count; ++i)
            all.push_back(suggestion("s" + std::to_string(i), GB));
        return plan(10 * GB, 0, all);
    };
    // The page has room for 60 rows. Exactly 60 need no line, and from the 61st on it tells how
    // many have no row.
    EXPECT_EQ(View::moreLine(withCount(60)), std::nullopt);
    EXPECT_EQ(View::moreLine(withCount(61)), "and 1 smaller ones");
    EXPECT_EQ(View::moreLine(withCount(62)), "and 2 smaller ones");
    EXPECT_EQ(View::tickedTotal(withCount(62), {"s61"}), GB) << "the totals count suggestions past the rows too";
}

TEST(FreeUpSpaceTextsTest, TheSuggestionsBoxShowsWhileSpaceIsShortOrAnAppIsSuggested)
{
    // Short by 6 GB with nothing to suggest: the box stays, as the sentence about the shortfall
    // still has something to tell.
    EXPECT_TRUE(View::showsSuggestions(plan(10 * GB, 4 * GB, {})));
    // The target is met already, but a single suggestion is reason enough to show the box.
    EXPECT_TRUE(View::showsSuggestions(plan(10 * GB, 12 * GB, {suggestion("a", 1)})));
    EXPECT_FALSE(View::showsSuggestions(plan(10 * GB, 12 * GB, {})));
}

TEST(FreeUpSpaceTextsTest, ActionsNeedATickAReadyDeviceAndForTheFolderAHomeScreen)
{
    // The bin needs at least one tick and a ready device. The folder needs the layout on top of
    // that, so the fourth case allows the bin alone.
    const struct {
        std::size_t selected;
        bool ready;
        bool homeScreen;
        bool bin;
        bool folder;
    } cases[] = {
        {3, true, true, true, true},   {0, true, true, false, false}, {3, false, true, false, false},
        {3, true, false, true, false}, {1, false, false, false, false},
    };
    for (const auto& c : cases) {
        const View::Actions shown = View::actions(c.selected, c.ready, c.homeScreen, std::nullopt, "iPad");
        EXPECT_EQ(shown.binEnabled, c.bin) << c.selected << c.ready << c.homeScreen;
        EXPECT_EQ(shown.folderEnabled, c.folder) << c.selected << c.ready << c.homeScreen;
    }
    // The two numbers are independent: 3 is what is ticked now, 2 what was put in the bin before.
    const View::Actions shown = View::actions(3, true, true, 2, "iPad");
    EXPECT_EQ(shown.binTitle, "Put 3 in the Recycle Bin");
    EXPECT_EQ(shown.staged, "2 put in the Recycle Bin");
    EXPECT_EQ(shown.folderHelp, "Move them into a \"Maybe Delete\" folder on the iPad for two weeks; afterwards "
                                "Sorrelby shows which you opened. Nothing is deleted.");
    // Without an earlier binning there is no confirmation, not one that says 0.
    EXPECT_EQ(View::actions(0, true, true, std::nullopt, "iPad").staged, std::nullopt);
}

TEST(FreeUpSpaceTextsTest, HeaderFiguresAndTheUpdateHint)
{
    FreeUpSpacePlan figures = plan(10 * GB, 4 * GB, {});
    // The hint names the second version given here, the one on offer.
    const OSUpdateStatus update = OSUpdateStatus::available("17.4", "17.5", std::nullopt);
    // Without an overview the hint to connect stands alone, even with an update waiting.
    const View::Header without = View::header(figures, false, update, "iOS", "iPhone");
    EXPECT_EQ(without.connectHint,
              "Connect the iPhone to see its free space. The suggestions below come from its last scan.");
    EXPECT_EQ(without.updateHint, std::nullopt) << "nothing else without an overview";

    const View::Header plain = View::header(figures, true, OSUpdateStatus::upToDate("17.5"), "iOS", "iPhone");
    EXPECT_EQ(plain.connectHint, std::nullopt);
    EXPECT_EQ(plain.freeNow, "4 GB free now");
    EXPECT_EQ(plain.purgeable, std::nullopt) << "no purgeable space, no label";
    EXPECT_EQ(plain.updateHint, std::nullopt);

    // A single byte is enough to bring the label back. Sizes this small are shown as 1 KB and not
    // as zero.
    figures.purgeable = 1;
    // System name and device word are separate arguments, and the hint uses both.
    const View::Header full = View::header(figures, true, update, "iPadOS", "iPad");
    EXPECT_EQ(full.purgeable, "1 KB purgeable");
    EXPECT_EQ(full.updateHint, "iPadOS 17.5 is available. Apple doesn't say how much space it needs; if Software "
                               "Update on the iPad asks for more, this page helps you get there.");
}

} // namespace
} // namespace Sorrelby
