/*
 * Checks which signals one app row gives off and how InsightsData::compute gathers the rows of a
 * whole scan into lists of updates, unmaintained, data-heavy and unlisted apps. The rows pair an
 * installed app with a store answer, and the code under test gets the current time as an argument,
 * so ages come out the same on any day. Most results are reduced to kinds or identifiers before
 * they are compared, which checks their order as well. The last two tests cover the wording of a
 * signal, with dates rendered in US English and UTC.
 */
#include "SorrelbyApp/model/scan/InsightsData.h"

#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/model/text/ByteText.h"
#include "SorrelbyApp/model/text/DateText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Sorrelby {
namespace {

using namespace RowTest;
using Kind = InsightSignal::Kind;

// Ages are counted back from this fixed instant, never from the real clock.
const DeviceCore::Date now = *DeviceCore::Date::parseISO8601("2026-03-03T12:00:00Z");
constexpr double day = 86400;

// Fractions and negative values work too: 59.9 gives a moment within the sixtieth day back, and
// -30 a date 30 days in the future.
DeviceCore::Date daysAgo(double days) { return now.adding(-days * day); }

const DateText& english()
{
    static const DateText dates("en_US", "UTC");
    return dates;
}

// Builds a row the store has answered for. Without a name the identifier serves as the listing's
// name, while the installed app's displayName stays unset.
AppRow listedRow(const std::string& id, std::optional<std::string> installed, std::optional<std::string> store,
                 std::optional<DeviceCore::Date> released = std::nullopt, std::optional<std::string> name = std::nullopt)
{
    return row(app(id, [&](InstalledApp& a) {
                   a.shortVersion = installed;
                   a.displayName = name;
               }),
               listed(name.value_or(id), [&](StoreListing& l) {
                   l.version = store;
                   l.currentVersionReleaseDate = released;
               }));
}

std::vector<Kind> kinds(const std::vector<InsightSignal>& signals)
{
    std::vector<Kind> result;
    for (const auto& signal : signals)
        result.push_back(signal.kind());
    return result;
}

std::vector<std::string> ids(const std::vector<AppInsight>& list)
{
    std::vector<std::string> result;
    for (const auto& entry : list)
        result.push_back(entry.id());
    return result;
}

// The parts between the dots are compared as numbers: 1.10 is above 1.9, although it sorts below
// it as text. A trailing zero makes no difference, so 2.0 against 2 is no update. A store version
// that isn't purely numeric, or a version missing on either side, gives none either.
TEST(InsightsDataTest, UpdatesNeedAHigherDottedStoreVersion)
{
    const struct {
        std::optional<std::string> installed, store;
        bool update;
    } cases[] = {
        {"1.9", "1.10", true}, {"1.10", "1.9", false}, {"2.0", "2", false},
        {"1.2", "1.3-beta", false}, {std::nullopt, "2", false}, {"1", std::nullopt, false},
    };
    for (const auto& c : cases) {
        const auto signals = InsightsData::signals(listedRow("a", c.installed, c.store), now);
        EXPECT_EQ(!signals.empty() && signals[0].kind() == Kind::updateAvailable, c.update)
            << c.installed.value_or("-") << " / " << c.store.value_or("-");
    }
}

TEST(InsightsDataTest, TheLimitsAreStrictForAgeAndInclusiveForData)
{
    // Exactly 548 days is still within the limit; a release one second older is over it.
    EXPECT_TRUE(InsightsData::signals(listedRow("a", {}, {}, daysAgo(548)), now).empty());
    EXPECT_EQ(kinds(InsightsData::signals(listedRow("a", {}, {}, daysAgo(548).adding(-1)), now)),
              std::vector<Kind>{Kind::longUnmaintained});

    // These rows carry no store answer at all, so whatever signal appears comes from the data size
    // alone.
    auto heavy = [](std::int64_t bytes) {
        return InsightsData::signals(row(app("a", [&](InstalledApp& a) { a.dataSize = bytes; })), now);
    };
    EXPECT_TRUE(heavy(999'999'999).empty());
    EXPECT_EQ(kinds(heavy(1'000'000'000)), std::vector<Kind>{Kind::dataHeavy});

    // Every kind at once, in case order.
    const AppRow all = row(app("a",
                               [](InstalledApp& a) {
                                   a.shortVersion = "1";
                                   a.dataSize = 2'000'000'000;
                               }),
                           listed("A", [](StoreListing& l) {
                               l.version = "2";
                               l.currentVersionReleaseDate = daysAgo(900);
                           }));
    EXPECT_EQ(kinds(InsightsData::signals(all, now)),
              (std::vector<Kind>{Kind::updateAvailable, Kind::longUnmaintained, Kind::dataHeavy}));
}

TEST(InsightsDataTest, StoreSignalsNeedAnAnswerFromTheStore)
{
    // A failed lookup silences the store signals but not the data signal, which needs only what
    // the device reported.
    const AppRow failed = row(app("a", [](InstalledApp& a) { a.dataSize = 5'000'000'000; }), unavailable());
    EXPECT_EQ(kinds(InsightsData::signals(failed, now)), std::vector<Kind>{Kind::dataHeavy});
    EXPECT_TRUE(InsightsData::signals(row(app("b")), now).empty()); // no answer yet
    // Being told that the app isn't listed is an answer too, unlike the failed and the pending
    // lookup above.
    EXPECT_EQ(kinds(InsightsData::signals(row(app("c"), StoreLookupResult::notListed()), now)),
              std::vector<Kind>{Kind::noStoreListing});
}

TEST(InsightsDataTest, EachListHoldsItsOwnKindInItsOwnOrder)
{
    // This app has an update and is 700 days old, past the 548-day limit, so it has to turn up in
    // two lists.
    const AppRow both = listedRow("both", "1.0", "1.2", daysAgo(700), std::string("Middle"));
    // The literal for Éclair is split in two because a hex escape swallows the hex digits that
    // follow it, and the c of "clair" is one.
    const std::vector<AppRow> rows{
        listedRow("zoom", "1", "2", std::nullopt, std::string("Zoom")),
        listedRow("eclair", "1", "2", std::nullopt, std::string("\xC3\x89" "clair")),
        both,
        listedRow("older", {}, {}, daysAgo(900)),
        row(app("big1", [](InstalledApp& a) { a.dataSize = 3'000'000'000; })),
        row(app("one", [](InstalledApp& a) { a.dataSize = 1'000'000'000; })),
        row(app("big2", [](InstalledApp& a) { a.dataSize = 3'000'000'000; })),
        row(app("gone"), StoreLookupResult::notListed()),
    };
    const InsightsData data = InsightsData::compute(rows, now);
    EXPECT_EQ(ids(data.updates), (std::vector<std::string>{"both", "zoom", "eclair"})); // "é" after "z"
    // The oldest release comes first: 900 days before 700.
    EXPECT_EQ(ids(data.unmaintained), (std::vector<std::string>{"older", "both"}));
    // The largest comes first; the two apps of equal size keep the order in which they were passed
    // in.
    EXPECT_EQ(ids(data.dataHeavy), (std::vector<std::string>{"big1", "big2", "one"}));
    EXPECT_EQ(ids(data.notListed), (std::vector<std::string>{"gone"}));
    // An entry carries just the signal of the list it is in, so "both" shows one signal here and a
    // different one among the updates.
    for (const auto& entry : data.unmaintained)
        EXPECT_EQ(kinds(entry.signals), std::vector<Kind>{Kind::longUnmaintained});
    EXPECT_EQ(kinds(data.updates[0].signals), std::vector<Kind>{Kind::updateAvailable});
    EXPECT_FALSE(data.isEmpty());

    // No rows at all and a row without signals both count as empty.
    EXPECT_TRUE(InsightsData::compute({}, now).isEmpty());
    EXPECT_TRUE(InsightsData::compute({row(app("plain"))}, now).isEmpty());
}

TEST(InsightsDataTest, TitlesAndDetails)
{
    // This lies exactly 730 days before the fixed current time, the first day on which the age
    // reads "2 years".
    const DeviceCore::Date march3 = *DeviceCore::Date::parseISO8601("2024-03-03T12:00:00Z");
    // Optional values change the sentence: without a release date the "released" clause is
    // dropped, and without an app size the "next to a" clause is. The expected sizes are built
    // with ByteText, so this table doesn't pin down how sizes are formatted.
    const struct {
        InsightSignal signal;
        std::string title, detail;
    } cases[] = {
        {InsightSignal::updateAvailable("1.0", "1.2", std::nullopt), "Update available",
         "Installed: 1.0; the App Store has 1.2."},
        {InsightSignal::updateAvailable("1.9", "1.10", march3), "Update available",
         "Installed: 1.9; the App Store has 1.10, released Mar 3, 2024."},
        {InsightSignal::longUnmaintained(march3), "Not updated by its developer in a long time",
         "The store's current version was released Mar 3, 2024, 2 years ago."},
        {InsightSignal::dataHeavy(2'000'000'000, std::nullopt), "Stores a lot of data",
         ByteText::string(2'000'000'000) +
             " of documents and data. Deleting the app deletes that data too, unless the app keeps it in iCloud or on "
             "its own servers."},
        {InsightSignal::dataHeavy(2'000'000'000, 50'000'000), "Stores a lot of data",
         ByteText::string(2'000'000'000) + " of documents and data next to a " + ByteText::string(50'000'000) +
             " app. Deleting the app deletes that data too, unless the app keeps it in iCloud or on its own servers."},
        {InsightSignal::noStoreListing(), "No longer in the App Store", "Once removed it can't be downloaded again."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.signal.title(), c.title);
        EXPECT_EQ(c.signal.detail(now, english()), c.detail);
    }
}

TEST(InsightsDataTest, AgesAreToldInRoundFigures)
{
    // The figures fit whole division, by 30 below 365 days and by 365 from there on: 364 / 30
    // gives 12 months, 729 / 365 still one year, 730 / 365 two. Anything under 60 days, even a
    // date in the future, reads "a month".
    const struct {
        double days;
        const char* text;
    } cases[] = {
        {-30, "a month"}, {0, "a month"}, {59, "a month"}, {60, "2 months"}, {364, "12 months"},
        {365, "a year"}, {600, "a year"}, {729, "a year"}, {730, "2 years"}, {800, "2 years"}, {1100, "3 years"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InsightSignal::ageText(daysAgo(c.days), now), c.text) << c.days;
    // Days are cut toward zero: 59.9 days are still 59.
    EXPECT_EQ(InsightSignal::ageText(daysAgo(59.9), now), "a month");
}

} // namespace
} // namespace Sorrelby
