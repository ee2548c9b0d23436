/*
 * Checks how the model joins installed apps with store results, document sizes, usage and
 * stability events into one row per app. Each setter is followed by reading allRows, which keeps
 * the order of the apps, or rowsByID, which holds the first row for an identifier. Signal spies
 * check that equal input stays silent and that a real change is announced. They are created after
 * the first data is in place, so that only the step under test is counted.
 */
#include "SorrelbyApp/model/ModelWorld.h"
#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/apps/AppSearch.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace Sorrelby {
namespace {

using namespace RowTest;
using DeviceCore::StabilityEvent;

using AppModelRowsTest = ModelTest::ModelFixture;

// Rows come from the apps alone. The other inputs may arrive earlier and must not create rows by
// themselves.
TEST_F(AppModelRowsTest, EmptyAppsGiveNoRowsWhateverElseIsKnown)
{
    model->setStore({{"a", listed("A")}});
    model->setDocumentSizes({{"a", 5}});
    model->setUsageSummary(UsageSummary{});
    model->setStabilityEvents({StabilityEvent{StabilityEvent::Kind::crash, "a", std::nullopt, {}}});
    EXPECT_TRUE(model->allRows().empty());
    EXPECT_TRUE(model->rowsByID().empty());
    EXPECT_TRUE(model->installedIDs().empty());
    EXPECT_EQ(model->stabilityByApp().size(), 1u) << "an event of an app that is not installed keeps its entry";
}

TEST_F(AppModelRowsTest, AppsTakenAwayTakeTheirRowsWithThem)
{
    model->setStore({{"a", listed("A")}});
    model->setApps({app("a"), app("b")});
    ASSERT_EQ(model->allRows().size(), 2u);
    QSignalSpy rows(model.get(), &AppModel::allRowsChanged);
    QSignalSpy index(model.get(), &AppModel::rowsByIDChanged);
    // One assignment has to empty all the outputs together, with a single signal for the rows and
    // one for the index.
    model->setApps({});
    EXPECT_TRUE(model->allRows().empty());
    EXPECT_TRUE(model->rowsByID().empty());
    EXPECT_TRUE(model->installedIDs().empty());
    EXPECT_TRUE(model->visibleRows().empty());
    EXPECT_EQ(rows.count(), 1);
    EXPECT_EQ(index.count(), 1);
}

TEST_F(AppModelRowsTest, RowsJoinEveryInput)
{
    auto sharing = [](const std::string& id, std::optional<std::int64_t> documents) {
        return app(id, [documents, id](InstalledApp& a) {
            a.supportsFileSharing = true;
            a.documentsSize = documents;
            // Gives each app an executable of its own, so that an event can be matched by process
            // name further down.
            a.executable = id + "Exec";
        });
    };
    // The order given here fixes the indices used below: 0 is measured, 1 is reported, 2 is plain.
    model->setApps({sharing("measured", 100), sharing("reported", 200), app("plain")});
    EXPECT_EQ(model->allRows()[0].documentsSize(), 100);
    model->setDocumentSizes({{"measured", 7}});
    EXPECT_EQ(model->allRows()[0].documentsSize(), 7) << "the measured size replaces the device's";
    EXPECT_EQ(model->allRows()[1].documentsSize(), 200);
    EXPECT_EQ(model->apps()[0].documentsSize, 100) << "the apps themselves keep the device's figure";

    // "Not listed" is an answer from the store, whereas an app missing from the results is still
    // pending.
    model->setStore({{"plain", StoreLookupResult::notListed()}});
    EXPECT_TRUE(model->allRows()[2].cannotReinstall());
    EXPECT_EQ(model->allRows()[0].listingStatus(), AppRow::ListingStatus::pending);

    UsageSummary summary;
    // 3 opens and 120 seconds, which the row shows as "2m" and "3 opens".
    summary.perApp["measured"] = AppUsage{3, 120, std::nullopt};
    model->setUsageSummary(summary);
    EXPECT_EQ(model->allRows()[0].usageText(), "2m \u00B7 3 opens");
    EXPECT_EQ(model->allRows()[1].usage(), AppUsage{}) << "a summary that leaves an app out means zero use";
    // Without any summary the use is unknown, so it reads as nullopt and not as zero.
    model->setUsageSummary(std::nullopt);
    EXPECT_EQ(model->allRows()[1].usage(), std::nullopt);

    // The first event names only an executable and the second only an identifier. Either is enough
    // to find the app.
    model->setStabilityEvents({StabilityEvent{StabilityEvent::Kind::crash, std::nullopt, "reportedExec", {}},
                               StabilityEvent{StabilityEvent::Kind::crash, "plain", std::nullopt, {}}});
    EXPECT_EQ(model->allRows()[1].stability()->crashes, 1);
    EXPECT_EQ(model->allRows()[2].stability()->crashes, 1);
    // An app without events has no stability value at all, rather than one with zero crashes.
    EXPECT_EQ(model->allRows()[0].stability(), std::nullopt);
    EXPECT_EQ(model->rowsByID().at("reported"), model->allRows()[1]);
}

TEST_F(AppModelRowsTest, AnEqualAssignmentRebuildsAndNotifiesNobody)
{
    model->setApps({app("a"), app("b")});
    model->setStore({{"a", listed("A")}});
    QSignalSpy rows(model.get(), &AppModel::allRowsChanged);
    QSignalSpy index(model.get(), &AppModel::rowsByIDChanged);
    QSignalSpy installed(model.get(), &AppModel::installedIDsChanged);
    QSignalSpy store(model.get(), &AppModel::storeChanged);
    // These are new objects with equal contents, so the comparison has to go by value.
    model->setStore({{"a", listed("A")}});
    model->setApps({app("a"), app("b")});
    // Counts cannot be negative, so a sum of 0 means that none of the four signals was sent.
    EXPECT_EQ(rows.count() + index.count() + installed.count() + store.count(), 0);

    model->setStore({{"a", listed("A2")}});
    EXPECT_EQ(store.count(), 1);
    EXPECT_EQ(rows.count(), 1);
    EXPECT_EQ(index.count(), 1);
    EXPECT_EQ(installed.count(), 0) << "the same apps";
    EXPECT_EQ(model->allRows()[0].storeName(), "A2");
}

TEST_F(AppModelRowsTest, AStoreSnapshotIsKeptAndOnlyAChangedOneIsAnnounced)
{
    model->setApps({app("a"), app("b")});
    const auto first = std::make_shared<const AppRow::StoreResults>(AppRow::StoreResults{{"a", listed("A")}});
    model->setStoreSnapshot(first);
    QSignalSpy rows(model.get(), &AppModel::allRowsChanged);
    QSignalSpy store(model.get(), &AppModel::storeChanged);
    // First the same pointer, then another pointer to an equal copy. Neither counts as a change.
    model->setStoreSnapshot(first);
    model->setStoreSnapshot(std::make_shared<const AppRow::StoreResults>(*first));
    EXPECT_EQ(rows.count() + store.count(), 0);

    // A snapshot replaces the earlier one and is not merged with it, so row a loses its listing.
    model->setStoreSnapshot(std::make_shared<const AppRow::StoreResults>(AppRow::StoreResults{{"b", listed("B")}}));
    EXPECT_EQ(store.count(), 1);
    EXPECT_EQ(rows.count(), 1);
    EXPECT_EQ(model->allRows()[0].listing(), nullptr);
    EXPECT_EQ(model->allRows()[1].storeName(), "B");
    model->setStoreSnapshot(nullptr);
    EXPECT_TRUE(model->store().empty()) << "no snapshot means no results";
    EXPECT_EQ(model->allRows()[1].listing(), nullptr);
}

TEST_F(AppModelRowsTest, AnEqualStoreSnapshotLeavesTheShownOneAndAChangeForgetsIt)
{
    model->setApps({app("a"), app("b")});
    const AppRow::StoreResults resultsA{{"a", listed("A")}};
    model->setStoreSnapshot(std::make_shared<const AppRow::StoreResults>(resultsA));
    const AppRow before = model->allRows()[0];
    const auto equal = std::make_shared<const AppRow::StoreResults>(resultsA);
    QSignalSpy store(model.get(), &AppModel::storeChanged);
    // Passed twice on purpose: neither the first meeting with the equal snapshot nor a repeat of
    // it may send a signal.
    model->setStoreSnapshot(equal);
    model->setStoreSnapshot(equal);
    EXPECT_EQ(store.count(), 0);
    EXPECT_TRUE(model->allRows()[0].isCopyOf(before)) << "the rows made from the shown snapshot stand";

    // Once other results are shown, the equal snapshot of before is a change again, and so is an equal
    // value after it.
    model->setStoreSnapshot(std::make_shared<const AppRow::StoreResults>(AppRow::StoreResults{{"a", listed("B")}}));
    model->setStoreSnapshot(equal);
    // One signal for the change to B and one for the return to A. If the model still took the
    // equal snapshot for the shown one, the second would be missing and the row would stay at B.
    EXPECT_EQ(store.count(), 2);
    EXPECT_EQ(model->allRows()[0].storeName(), "A");
    // This time the change comes in by value through setStore, which must have the same effect. It
    // adds two more signals, making four.
    model->setStore({{"a", listed("C")}});
    model->setStoreSnapshot(equal);
    EXPECT_EQ(store.count(), 4);
    EXPECT_EQ(model->allRows()[0].storeName(), "A");
}

TEST_F(AppModelRowsTest, StabilityFollowsTheAppsAndTheEvents)
{
    auto running = [](const std::string& id, const std::string& executable) {
        return app(id, [executable](InstalledApp& a) { a.executable = executable; });
    };
    // The events come before the apps and name only an executable, so they can be matched to an
    // app only once setApps runs.
    model->setStabilityEvents({StabilityEvent{StabilityEvent::Kind::crash, std::nullopt, "Exec", {}}});
    model->setApps({running("a", "Exec"), running("b", "Other")});
    EXPECT_EQ(model->allRows()[0].stability()->crashes, 1);
    EXPECT_EQ(model->allRows()[1].stability(), std::nullopt);
    // The executable moves from a to b while the events stay the same, so the crash must move as
    // well. Keeping the counts from the earlier apps would leave it on a.
    model->setApps({running("a", "Other"), running("b", "Exec")});
    EXPECT_EQ(model->allRows()[0].stability(), std::nullopt) << "the same events counted for the new apps";
    EXPECT_EQ(model->allRows()[1].stability()->crashes, 1);
    model->setStore({});
    // New events replace the old ones: the two for a add up to 2, and the earlier crash no longer
    // counts for b.
    model->setStabilityEvents({StabilityEvent{StabilityEvent::Kind::crash, "a", std::nullopt, {}},
                               StabilityEvent{StabilityEvent::Kind::crash, "a", std::nullopt, {}}});
    EXPECT_EQ(model->allRows()[0].stability()->crashes, 2);
    EXPECT_EQ(model->allRows()[1].stability(), std::nullopt);
    EXPECT_EQ(model->stabilityByApp().size(), 1u);
}

TEST_F(AppModelRowsTest, AKeptRowIsMadeAgainWhenOneOfItsPartsChanges)
{
    model->setApps({app("a"), app("b", [](InstalledApp& a) { a.supportsFileSharing = true; })});
    model->setStore({{"a", listed("A")}});
    const AppRow before = model->allRows()[1];
    // The kind is left at its default, which counts as a crash, as the check below shows.
    StabilityEvent crash;
    crash.bundleID = "b";
    model->setStabilityEvents({crash});
    EXPECT_EQ(model->allRows()[1].stability()->crashes, 1);
    EXPECT_EQ(model->allRows()[0].storeName(), "A") << "an untouched row keeps its parts";
    // Taking an input away has to bring back a row equal to the earlier one, with nothing left
    // over from the crash. The document size below is tested the same way.
    model->setStabilityEvents({});
    EXPECT_EQ(model->allRows()[1], before);
    model->setDocumentSizes({{"b", 9}});
    EXPECT_EQ(model->allRows()[1].documentsSize(), 9);
    model->setDocumentSizes({});
    EXPECT_EQ(model->allRows()[1], before);
}

TEST_F(AppModelRowsTest, ListenersReadTheThreeOutputsTogether)
{
    // Starts as false, so the test also fails if the signal is never sent.
    bool consistent = false;
    // The lambda runs inside the signal, before setApps returns. The index and the installed
    // identifiers therefore have to be updated before the rows are announced.
    QObject::connect(model.get(), &AppModel::allRowsChanged, [&] {
        consistent = model->rowsByID().size() == 1 && model->installedIDs().count("new");
    });
    model->setApps({app("new")});
    EXPECT_TRUE(consistent);
}

TEST_F(AppModelRowsTest, RepeatedIdentifiersGiveTwoRowsAndOneEntry)
{
    // The sizes 1 and 2 tell the two twins apart, so the test can see which one the index holds.
    model->setApps({app("twin", [](InstalledApp& a) { a.appSize = 1; }), app("other"),
                    app("twin", [](InstalledApp& a) { a.appSize = 2; })});
    ASSERT_EQ(model->allRows().size(), 3u);
    EXPECT_EQ(model->rowsByID().size(), 2u);
    EXPECT_EQ(model->rowsByID().at("twin").appSize(), 1) << "the first row is kept";
    EXPECT_EQ(model->installedIDs().size(), 2u);
}

TEST_F(AppModelRowsTest, ANewListingOfAnAppGivesItsOwnSellerAndGenre)
{
    model->setApps({app("a", [](InstalledApp& a) {
        DeviceCore::StoreMetadata recorded;
        // The genre recorded on the device matters only at the end, once the listing no longer
        // gives one.
        recorded.genre = "Games";
        a.store = recorded;
    })});
    model->setStore({{"a", listed("A", [](StoreListing& l) {
                          l.sellerName = "Old Caf\u00E9";
                          l.primaryGenre = "Music";
                      })}});
    // The search text "cafe" finds the seller "Old Café", so case and accent are ignored.
    EXPECT_TRUE(AppSearch::matches(model->allRows()[0], "cafe"));
    EXPECT_EQ(model->allRows()[0].genreKey(), "music");

    // The identifier is the same but the listing is new. The search text and genre key have to be
    // made again, or "cafe" would still match.
    model->setStore({{"a", listed("A", [](StoreListing& l) {
                          l.sellerName = "New Studio";
                          l.primaryGenre = "Finance";
                      })}});
    EXPECT_FALSE(AppSearch::matches(model->allRows()[0], "cafe"));
    EXPECT_TRUE(AppSearch::matches(model->allRows()[0], "studio"));
    EXPECT_EQ(model->allRows()[0].genreKey(), "finance");
    // The Finance genre alone makes the app sensitive. The ASSERT guards the dereference on the
    // next line.
    ASSERT_TRUE(model->allRows()[0].sensitive());
    EXPECT_EQ(model->allRows()[0].sensitive()->kind, SensitiveKind::finance);

    // This listing has no seller and no genre, so whatever came from them goes, including the
    // sensitive mark.
    model->setStore({{"a", listed("A")}});
    EXPECT_FALSE(AppSearch::matches(model->allRows()[0], "studio")) << "no seller any more";
    EXPECT_EQ(model->allRows()[0].genre(), "Games") << "the genre the device recorded";
    EXPECT_EQ(model->allRows()[0].genreKey(), "games");
    EXPECT_EQ(model->allRows()[0].sensitive(), std::nullopt);
}

TEST_F(AppModelRowsTest, TheIndexTakesTheNewRowsOfTheSameAppsAndFollowsNewApps)
{
    model->setApps({app("twin", [](InstalledApp& a) { a.appSize = 1; }), app("other"),
                    app("twin", [](InstalledApp& a) { a.appSize = 2; })});
    QSignalSpy index(model.get(), &AppModel::rowsByIDChanged);
    // The apps stay the same but their rows are new, so the index has to take over the new rows
    // and still choose the first twin.
    model->setStore({{"twin", listed("Twin")}});
    EXPECT_EQ(index.count(), 1);
    EXPECT_TRUE(model->rowsByID().at("twin").isCopyOf(model->allRows()[0])) << "still the first row";
    EXPECT_EQ(model->rowsByID().at("twin").storeName(), "Twin");
    EXPECT_TRUE(model->rowsByID().at("other").isCopyOf(model->allRows()[1]));

    UsageSummary summary;
    summary.perApp["other"] = AppUsage{1, 60, std::nullopt};
    model->setUsageSummary(summary);
    EXPECT_EQ(index.count(), 2);
    EXPECT_EQ(model->rowsByID().at("other").usage(), (AppUsage{1, 60, std::nullopt}));

    // Twin moves from position 0 to position 2 and new takes its place. An index that kept the old
    // positions would return the wrong row here.
    model->setApps({app("new"), app("other"), app("twin", [](InstalledApp& a) { a.appSize = 3; })});
    EXPECT_EQ(index.count(), 3);
    EXPECT_EQ(model->rowsByID().size(), 3u);
    EXPECT_TRUE(model->rowsByID().at("twin").isCopyOf(model->allRows()[2]));
    EXPECT_EQ(model->rowsByID().at("twin").appSize(), 3);
    EXPECT_EQ(model->rowsByID().count("new"), 1u);
    // These results replace the earlier ones, so new gains a listing while twin loses its own and
    // its store name falls back to "twin".
    model->setStore({{"new", listed("New")}});
    EXPECT_EQ(index.count(), 4);
    EXPECT_EQ(model->rowsByID().at("new").storeName(), "New");
    EXPECT_EQ(model->rowsByID().at("twin").storeName(), "twin");
}

} // namespace
} // namespace Sorrelby
