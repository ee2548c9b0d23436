/*
 * Checks how the app model turns installed apps into the list on screen, and into the counts,
 * sums, bin and CSV export around it. Tests feed apps in through setApps, change the search,
 * filter, sort, selection or tray, and read the outcome back as identifiers in order. Layouts and
 * bins also pass through the defaults of the fixture's world, so those tests plant or remove
 * stored values first and look at the keys afterwards. The order of calls matters for the bin:
 * loading it, or saving it for the first time, ties it to a device, and later saves go to that
 * device whatever is selected by then.
 */
#include "SorrelbyApp/model/ModelWorld.h"
#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/apps/InventoryCSV.h"
#include "SorrelbyApp/model/text/CSV.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace Sorrelby {
namespace {

using namespace RowTest;
using DeviceCore::AppPermission;
using DeviceCore::BackgroundMode;

// Only the identifier varies. The caller needs a device that is ready, not its details.
DeviceCore::DeviceInfo device(const std::string& udid)
{
    return DeviceCore::DeviceInfo{udid, "Anna's iPhone", "iPhone15,2", "17.5", false, "iPhone", "USB"};
}

// Leaving the size out stores nullopt, which is not the same as a size of 0. The lambda holds
// references to the arguments, so app has to run it before this function returns.
InstalledApp named(const std::string& id, const std::string& name, std::optional<std::int64_t> size = std::nullopt)
{
    return app(id, [&](InstalledApp& a) {
        a.displayName = name;
        a.appSize = size;
    });
}

// Comparing the result with a list of identifiers checks membership and order at once.
std::vector<std::string> visible(const AppModel& model) { return ids(model.visibleRows()); }

class AppModelAppListTest : public ModelTest::ModelFixture {
protected:
    // Ten tiles a0 ... a9, in name order, the later ones larger.
    void tiles()
    {
        std::vector<InstalledApp> apps;
        for (int i = 0; i < 10; ++i)
            apps.push_back(named("a" + std::to_string(i), "Tile " + std::to_string(i), i * 10));
        model->setApps(apps);
        // The starting sort puts the largest first and would list a9 down to a0. Sorting by name
        // gives a0 up to a9.
        model->setSort(AppSortKey::name);
    }
};

// The three apps stand in a different order by size (tea, coffee.bar, cafe), by name (Bar, Café,
// Tea) and as given (cafe, tea, coffee.bar), so an expected list shows which order was in force.
TEST_F(AppModelAppListTest, SearchFilterPermissionThenSort)
{
    model->setApps({named("cafe", "Caf\u00E9", 10), named("tea", "Tea", 30), named("coffee.bar", "Bar", 20)});
    EXPECT_EQ(visible(*model), (std::vector<std::string>{"tea", "coffee.bar", "cafe"})) << "largest first at start";
    // A search of nothing but spaces counts as no search, so all three rows stay.
    model->setSearchText("  ");
    EXPECT_EQ(visible(*model).size(), 3u);
    // The tab at the end is dropped and case is ignored, so this finds the app whose identifier is
    // cafe.
    model->setSearchText("CAFE\t");
    EXPECT_EQ(visible(*model), (std::vector<std::string>{"cafe"}));
    // The name Bar does not contain "co". The row is found through its identifier, coffee.bar.
    model->setSearchText("co");
    EXPECT_EQ(visible(*model), (std::vector<std::string>{"coffee.bar"}));
    model->setSearchText("");

    // With no comparator the key reads as total and descending, although the rows are then not
    // sorted at all.
    model->setSortOrder({});
    EXPECT_EQ(model->sortKey(), AppSortKey::total);
    EXPECT_FALSE(model->sortAscending());
    EXPECT_EQ(visible(*model), (std::vector<std::string>{"cafe", "tea", "coffee.bar"})) << "the filter's order";
    // The key falls back to total here too, but the direction is still taken from the comparator.
    model->setSortOrder({AppRowComparator{AppRow::Field::appSizeSort, true}});
    EXPECT_EQ(model->sortKey(), AppSortKey::total) << "a field of no key";
    EXPECT_TRUE(model->sortAscending());

    // Without a direction each key brings its own: name goes up, usage goes down. The price call
    // below passes one explicitly.
    model->setSort(AppSortKey::name);
    EXPECT_EQ(model->sortOrder(), (std::vector<AppRowComparator>{{AppRow::Field::nameKey, true}}));
    model->setSort(AppSortKey::usage);
    EXPECT_EQ(model->sortOrder(), (std::vector<AppRowComparator>{{AppRow::Field::usageSort, false}}));
    model->setSort(AppSortKey::price, true);
    EXPECT_EQ(model->sortKey(), AppSortKey::price);
    EXPECT_TRUE(model->sortAscending());
}

TEST_F(AppModelAppListTest, LargestIsCutThenOrderedBySortOrder)
{
    std::vector<InstalledApp> apps;
    // Names run against sizes: id4 is v4 with size 4, id25 is a25 with size 25. Cutting to the
    // first 25 by name would let v4 in, and the last loop would reject it.
    for (int i = 0; i < 30; ++i)
        apps.push_back(named("id" + std::to_string(i), std::string(1, static_cast<char>('z' - i % 26)) + std::to_string(i), i));
    model->setApps(apps);
    model->applyFilter(AppFilter::largest);
    model->setSort(AppSortKey::name);
    const auto rows = model->visibleRows();
    ASSERT_EQ(rows.size(), 25u);
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_LE(rows[i - 1].nameKey(), rows[i].nameKey());
    // Sizes run from 0 to 29 and 25 rows are kept, so the smallest one left is 5.
    for (const auto& r : rows)
        EXPECT_GE(r.totalSizeSort(), 5);
}

// The list filter and the permission filter exclude each other: setting either one resets the
// other.
TEST_F(AppModelAppListTest, PermissionFilterAndJumps)
{
    auto camera = [](const std::string& id) {
        return app(id, [](InstalledApp& a) {
            a.permissionPurposes = std::map<std::string, std::string>{{"NSCameraUsageDescription", ""}};
        });
    };
    model->setApps({camera("cam"), app("none"), camera("cam2")});
    // Set first so that the permission filter has something to reset. Otherwise the check for
    // "all" would prove nothing.
    model->applyFilter(AppFilter::free);
    model->applyPermissionFilter(AppPermission::camera);
    EXPECT_EQ(model->filter(), AppFilter::all);
    EXPECT_EQ(visible(*model).size(), 2u);
    // Even applying "all" clears the permission filter, so this call brings back the full list.
    model->applyFilter(AppFilter::all);
    EXPECT_EQ(model->permissionFilter(), std::nullopt);

    model->setPage(Page::insights);
    model->setSearchText("x");
    // A jump from another page remembers that page as the origin and clears the search, which
    // could otherwise hide the apps asked for.
    model->showApps(AppPermission::camera);
    EXPECT_EQ(model->page(), Page::apps);
    EXPECT_EQ(model->appsOrigin(), Page::insights);
    EXPECT_EQ(model->searchText(), "");
    EXPECT_EQ(model->permissionFilter(), AppPermission::camera);
    model->showApps(AppPermission::microphone);
    EXPECT_EQ(model->appsOrigin(), Page::insights) << "already on the app list";

    model->setSelectionAnchor("cam");
    model->applyFilter(AppFilter::offloaded);
    model->setSearchText("q");
    // The filter, permission and search are all cleared so that cam2 is sure to be in the list,
    // and it becomes the whole selection.
    model->showInApps("cam2");
    EXPECT_EQ(model->filter(), AppFilter::all);
    EXPECT_EQ(model->permissionFilter(), std::nullopt);
    EXPECT_EQ(model->searchText(), "");
    EXPECT_EQ(model->selection(), (std::set<std::string>{"cam2"}));
    EXPECT_EQ(model->selectionAnchor(), "cam") << "the earlier anchor stays";
    // The anchor "cam" is visible again because the jump cleared the filters. With a hidden anchor
    // the shift would count for nothing.
    model->gridSelect("none", false, true);
    EXPECT_EQ(model->selection(), (std::set<std::string>{"cam", "cam2", "none"}))
        << "a shift-click extends from that anchor";
}

// The two flags of gridSelect are command and shift, in that order. The clicks build on each
// other, so a step cannot be moved without changing the later expectations.
TEST_F(AppModelAppListTest, GridClicks)
{
    tiles();
    QSignalSpy changes(model.get(), &AppModel::selectionChanged);
    model->gridSelect("a3", false, false);
    EXPECT_EQ(model->selection(), (std::set<std::string>{"a3"}));
    EXPECT_EQ(model->selectionAnchor(), "a3");
    model->gridSelect("a7", false, true);
    EXPECT_EQ(model->selection(), (std::set<std::string>{"a3", "a4", "a5", "a6", "a7"}));
    EXPECT_EQ(model->selectionAnchor(), "a3");
    // The range runs from the anchor a3 back to a1 and is added to the selection. That is why a4
    // to a7, from the earlier range, stay.
    model->gridSelect("a1", false, true);
    EXPECT_EQ(model->selection(), (std::set<std::string>{"a1", "a2", "a3", "a4", "a5", "a6", "a7"}));
    // Command and shift together with a visible anchor: the range, no toggle.
    changes.clear();
    // The range a2 to a3 is already selected, so the size stays 7. A toggle would have removed a2
    // and left 6.
    model->gridSelect("a2", true, true);
    EXPECT_EQ(model->selection().size(), 7u);
    EXPECT_EQ(changes.count(), 1) << "a range notifies even when it adds nothing";
    // Command alone toggles the tile and moves the anchor to it, even when the click deselects it.
    model->gridSelect("a5", true, false);
    EXPECT_FALSE(model->selection().count("a5"));
    EXPECT_EQ(model->selectionAnchor(), "a5");
    model->gridSelect("a5", true, false);
    EXPECT_TRUE(model->selection().count("a5"));

    // An anchor hidden by the search: shift acts as a plain click (or a toggle with command).
    model->setSearchText("Tile 8");
    // The anchor a5 is filtered out, so there is no range to draw. The click replaces the whole
    // selection, hidden tiles included, and sets a new anchor.
    model->gridSelect("a8", false, true);
    EXPECT_EQ(model->selection(), (std::set<std::string>{"a8"}));
    EXPECT_EQ(model->selectionAnchor(), "a8");
    model->setSearchText("Tile 9");
    // The anchor a8 is hidden now. Command makes this a toggle, which adds a9 and keeps a8
    // although it is not on screen.
    model->gridSelect("a9", true, true);
    EXPECT_EQ(model->selection(), (std::set<std::string>{"a8", "a9"}));
    EXPECT_EQ(model->selectionAnchor(), "a9");

    // A plain click on the one selected tile changes nothing and tells nobody.
    model->gridSelect("a9", false, false);
    // The click above cut the selection from a8 and a9 down to a9, which is a real change.
    // Clearing the spy leaves only the repeated click to be counted.
    changes.clear();
    model->gridSelect("a9", false, false);
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(AppModelAppListTest, Counts)
{
    auto declaring = [](const std::string& id, std::vector<const char*> keys, std::vector<std::string> modes = {}) {
        return app(id, [&](InstalledApp& a) {
            std::map<std::string, std::string> purposes;
            for (const char* key : keys)
                purposes[key] = "";
            a.permissionPurposes = purposes;
            a.backgroundModeValues = modes;
        });
    };
    std::vector<InstalledApp> apps;
    // All seven apps declare photos, the first five also camera and microphone, and the first two
    // the audio mode.
    for (int i = 0; i < 7; ++i) {
        std::vector<const char*> keys{"NSPhotoLibraryUsageDescription"};
        if (i < 5) {
            keys.push_back("NSCameraUsageDescription");
            keys.push_back("NSMicrophoneUsageDescription");
        }
        // The mode is listed twice per app, yet the count expected below is 2 and not 4: an app
        // counts once for each mode.
        apps.push_back(declaring("p" + std::to_string(i), keys, i < 2 ? std::vector<std::string>{"audio", "audio"} : std::vector<std::string>{}));
    }
    EXPECT_TRUE(model->permissionCounts().empty());
    model->setApps(apps);
    using PC = AppModel::PermissionCount;
    EXPECT_EQ(model->permissionCounts(),
              (std::vector<PC>{{AppPermission::photos, 7}, {AppPermission::camera, 5}, {AppPermission::microphone, 5}}));
    EXPECT_EQ(model->backgroundModeCounts(), (std::vector<AppModel::BackgroundModeCount>{{BackgroundMode::audio, 2}}));
    // This search and filter would shrink the visible list, but the counts must not follow it.
    model->setSearchText("p0");
    model->applyFilter(AppFilter::offloaded);
    EXPECT_EQ(model->permissionCounts().size(), 3u) << "counted over every row";
}

TEST_F(AppModelAppListTest, SelectedAndTrayRowsWithTheirSums)
{
    model->setApps({app("big", [](InstalledApp& a) { a.appSize = INT64_MAX; a.dataSize = 10; }),
                    app("data", [](InstalledApp& a) { a.dataSize = 500; }), app("none"),
                    app("more", [](InstalledApp& a) { a.appSize = INT64_MAX; })});
    // "gone" has no row and drops out without an error, here and in the tray.
    model->setSelection({"none", "data", "gone"});
    EXPECT_EQ(ids(model->selectedRows()), (std::vector<std::string>{"data", "none"}));
    // The tray is a list with an order of its own, and its rows come back in that order: none
    // before data.
    model->setTray({"none", "gone", "data"});
    EXPECT_EQ(ids(model->trayRows()), (std::vector<std::string>{"none", "data"}));
    EXPECT_EQ(model->trayBytes(), 500);
    // INT64_MAX plus 10 from the first app, plus INT64_MAX from the second, would overflow a
    // signed sum. It stops at the maximum instead.
    model->setTray({"big", "more"});
    EXPECT_EQ(model->trayBytes(), INT64_MAX) << "device sizes saturate";
    EXPECT_EQ(model->totalAppBytes(), INT64_MAX);
    // The totals cover every installed app and not just the tray: 10 from big and 500 from data.
    EXPECT_EQ(model->totalDataBytes(), 510);
    model->setTray({});
    EXPECT_EQ(model->trayBytes(), 0);
}

TEST_F(AppModelAppListTest, ANegativeSizeAddsNothingToTheSums)
{
    constexpr std::int64_t GB = 1'000'000'000;
    model->setApps({app("minus", [](InstalledApp& a) { a.appSize = -5 * GB; a.dataSize = 2 * GB; }),
                    app("plus", [](InstalledApp& a) { a.appSize = 3 * GB; a.dataSize = INT64_MIN; }),
                    app("data", [](InstalledApp& a) { a.dataSize = -1; })});
    model->setTray({"minus", "plus", "data"});
    // Each size is floored at zero before adding: minus gives 0 + 2, plus gives 3 + 0 and data
    // gives 0, so 5 GB. Flooring per app would turn minus (-5 + 2) into 0 and give 3 GB.
    EXPECT_EQ(model->trayBytes(), 5 * GB);
    EXPECT_EQ(model->totalAppBytes(), 3 * GB);
    EXPECT_EQ(model->totalDataBytes(), 2 * GB);
}

// Uninstalling needs a ready connection, an idle scan and at least one identifier. The test takes
// these away one at a time.
TEST_F(AppModelAppListTest, UninstallReadiness)
{
    model->setApps({app("a")});
    model->setTray({"a"});
    model->setSelection({"a"});
    EXPECT_FALSE(model->canUninstallTray()) << "not connected";
    model->setConnectionState(DeviceCore::ConnectionState::ready(device("UDID-A")));
    EXPECT_TRUE(model->canUninstallTray());
    EXPECT_TRUE(model->canUninstallSelection());
    model->setScanPhase(AppModel::ScanPhase::measuring);
    EXPECT_FALSE(model->canUninstallTray());
    model->setScanPhase(AppModel::ScanPhase::idle);
    model->setSelection({});
    EXPECT_FALSE(model->canUninstallSelection());
    // Readiness does not ask whether the identifier is installed: x has no row.
    EXPECT_TRUE(model->uninstallReady(std::vector<std::string>{"x"}));
}

TEST_F(AppModelAppListTest, StoredLayouts)
{
    QSignalSpy layout(model.get(), &AppModel::appsLayoutChanged);
    // With the key gone, a write of the same value can be seen even though no signal is sent.
    world.defaults->remove("apps.layout");
    model->setAppsLayout(model->appsLayout());
    EXPECT_EQ(layout.count(), 0);
    EXPECT_EQ(world.defaults->string("apps.layout"), "list") << "written on every assignment";
    model->setAppsLayout(AppsLayout::grid);
    EXPECT_EQ(world.defaults->string("apps.layout"), "grid");

    QSignalSpy dashboard(model.get(), &AppModel::dashboardLayoutChanged);
    world.defaults->remove("dashboard.layout");
    // The dashboard already has its reset layout. Unlike the app list layout above, an unchanged
    // value is then not written back.
    model->resetDashboard();
    EXPECT_EQ(dashboard.count(), 0);
    EXPECT_FALSE(world.defaults->contains("dashboard.layout")) << "an equal layout writes nothing";
}

TEST_F(AppModelAppListTest, TheBinIsStoredUnderItsOwnDevice)
{
    model->setTray({"x"});
    model->saveTray();
    EXPECT_FALSE(world.defaults->contains("tray.")) << "no device, nothing stored";

    // Both devices have a stored bin, so a save under the wrong key would show up as a changed
    // value.
    world.defaults->set("tray.UDID-A", DefaultsValue::strings({"a.one", "a.two"}));
    world.defaults->set("tray.UDID-B", DefaultsValue::strings({"b.one"}));
    model->setSelectedUDID("UDID-A");
    // Loading ties the bin to UDID-A, and the save further down relies on that tie rather than on
    // the selected device.
    model->loadTray("UDID-A");
    EXPECT_EQ(model->tray(), (std::vector<std::string>{"a.one", "a.two"}));
    model->setTray({"a.one"});
    // The selection moves on before the bin is saved: the bin still goes to its own device.
    model->setSelectedUDID("UDID-B");
    model->saveTray();
    EXPECT_EQ(world.defaults->object("tray.UDID-A"), DefaultsValue::strings({"a.one"}));
    EXPECT_EQ(world.defaults->object("tray.UDID-B"), DefaultsValue::strings({"b.one"}));

    model->loadTray("UDID-B");
    model->setTray({});
    model->saveTray();
    EXPECT_EQ(world.defaults->object("tray.UDID-B"), DefaultsValue(DefaultsValue::Array{})) << "an empty bin is an empty array";

    // A stored value that is not an array of texts gives an empty bin.
    world.defaults->set("tray.UDID-C", DefaultsValue::Array{DefaultsValue("a"), DefaultsValue(3)});
    // One element of another type spoils the whole array: the text "a" is not kept either.
    model->loadTray("UDID-C");
    EXPECT_TRUE(model->tray().empty());
    model->loadTray(std::nullopt);
    EXPECT_EQ(model->trayUDID(), std::nullopt);
}

TEST_F(AppModelAppListTest, ShowingAnotherDeviceHandsTheBinToThatDevice)
{
    world.defaults->set("tray.UDID-B", DefaultsValue::strings({"b.one"}));
    model->setSelectedUDID("UDID-A");
    model->setTray({"a.one"});
    // The bin was never loaded, so this first save is what ties it to UDID-A.
    model->saveTray();

    // Selecting a device offline also loads its bin, so the next save goes to UDID-B without a
    // separate loadTray.
    model->selectOffline("UDID-B");
    EXPECT_EQ(model->trayUDID(), "UDID-B");
    EXPECT_EQ(model->tray(), (std::vector<std::string>{"b.one"}));
    model->setTray({"b.one", "b.two"});
    model->saveTray();
    EXPECT_EQ(world.defaults->object("tray.UDID-B"), DefaultsValue::strings({"b.one", "b.two"}));
    EXPECT_EQ(world.defaults->object("tray.UDID-A"), DefaultsValue::strings({"a.one"}));

    model->forget("UDID-B");
    EXPECT_EQ(model->trayUDID(), std::nullopt) << "the bin is cleared with its device";
    EXPECT_TRUE(model->tray().empty());
}

TEST_F(AppModelAppListTest, WhileTheNextDevicesBinIsNotReadYetNothingIsStored)
{
    world.defaults->set("tray.UDID-B", DefaultsValue::strings({"b.one"}));
    model->setSelectedUDID("UDID-A");
    model->loadTray("UDID-A");
    model->setTray({"a.one"});
    // An attempt at another device that does not get as far as reading its bin.
    ModelTest::runToEnd(model->connect(std::string("UDID-B")));
    // The checks below mean something only if the attempt did move the selection, so the test
    // stops here otherwise.
    ASSERT_EQ(model->selectedUDID(), "UDID-B");
    EXPECT_TRUE(model->tray().empty());
    // The bin is empty because UDID-B's was not read. Saving it under UDID-B would wipe out b.one.
    model->saveTray();
    EXPECT_EQ(world.defaults->object("tray.UDID-B"), DefaultsValue::strings({"b.one"}));
    EXPECT_FALSE(world.defaults->contains("tray.UDID-A"));
}

TEST_F(AppModelAppListTest, ABinNeverReadBelongsToTheDeviceSelectedAtItsFirstSave)
{
    model->setSelectedUDID("UDID-A");
    model->setTray({"a"});
    // This save fixes the owner as UDID-A. The later one stores both identifiers there although
    // UDID-B is selected.
    model->saveTray();
    model->setSelectedUDID("UDID-B");
    model->setTray({"a", "b"});
    model->saveTray();
    EXPECT_EQ(world.defaults->array("tray.UDID-A")->size(), 2u);
    EXPECT_FALSE(world.defaults->contains("tray.UDID-B"));
}

TEST_F(AppModelAppListTest, InventoryCSVIgnoresTheListState)
{
    model->setApps({named("small", "Small", 1), named("big", "Big", 100), named("mid", "Mid", 50), named("tie", "Tie", 50)});
    // The filter, search and sort would each empty or reorder the visible list, while the export
    // must still hold every app, largest first.
    model->applyFilter(AppFilter::offloaded);
    model->setSearchText("nothing matches");
    model->setSort(AppSortKey::name);
    const std::string csv = model->inventoryCSV();
    // The leading line break pins the match to the start of a record, so the same text in another
    // column cannot match.
    const auto big = csv.find("\r\nBig,");
    const auto mid = csv.find("\r\nMid,");
    const auto tie = csv.find("\r\nTie,");
    const auto small = csv.find("\r\nSmall,");
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the file begins with the header.
    EXPECT_EQ(csv.rfind(CSV::line(InventoryCSV::header()), 0), 0u);
    EXPECT_LT(big, mid);
    EXPECT_LT(mid, tie) << "equal sizes keep the order of the rows";
    EXPECT_LT(tie, small);
    // npos is the largest value, so a missing Big, Mid or Tie breaks the chain of comparisons
    // above. A missing Small would pass it and needs its own check.
    EXPECT_NE(small, std::string::npos);
}

} // namespace
} // namespace Sorrelby
