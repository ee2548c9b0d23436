/*
 * Runs the Apps page in real windows against a simulated phone, from connecting and scanning to
 * sorting, selecting and binning. Input arrives as mouse clicks and key presses on the widgets,
 * and the results are read from the model, the table, the grid and a second window, which have to
 * agree. The single test is one long sequence: the row order recorded at its start is the
 * reference for the later row numbers, so its steps cannot be reordered freely.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/model/DeviceWorld.h"

#include "SorrelbyApp/views/apps/AppGridView.h"
#include "SorrelbyApp/views/apps/AppTable.h"
#include "SorrelbyApp/views/apps/AppTableModel.h"
#include "SorrelbyApp/views/apps/AppTableView.h"
#include "SorrelbyApp/views/apps/AppsPageBars.h"
#include "SorrelbyApp/views/apps/AppsToolbar.h"
#include "SorrelbyApp/views/shell/DetailColumn.h"

#include "tools/devicesim/InstallationProxyService.h"

#include <QHeaderView>

#include <algorithm>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace Sorrelby {
namespace {

using Strings = std::vector<std::string>;
using Col = AppTableModel::Column;

// Handling an event can post further ones, so the queue is worked off in four rounds. This does
// not wait for time to pass; slower work such as the scan needs pumpUntil.
void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

// The full simulated phone, whose Home Screen also holds the icon of an app that is not downloaded, scanned
// on connecting and shown on the Apps page of the application's window.
class AppsPageEndToEndTest : public ViewTest::SceneTest {
protected:
    // Filled in by simulatedDevice during SetUp, and kept so that the test can read which commands
    // the phone received.
    std::shared_ptr<DeviceSim::InstallationProxyService> proxy;

    void SetUp() override
    {
        DeviceSim::DeviceProfile profile =
            DeviceSim::DeviceProfile::load(std::string(SORRELBY_PROFILES) + "/iphone-full.json");
        // The extra icon goes into the profile before the device is made from it. The layout needs
        // at least two lists, because the icon is appended to the second.
        DeviceCore::PlistArray* lists = profile.springboard.iconState.array();
        ASSERT_TRUE(lists && lists->size() >= 2);
        DeviceCore::PlistArray* page = (*lists)[1].array();
        ASSERT_TRUE(page);
        page->push_back(DeviceCore::Plist(DeviceCore::PlistDictionary{
            {"bundleIdentifier", DeviceCore::Plist("com.example.gone")},
            {"displayIdentifier", DeviceCore::Plist("com.example.gone")},
            {"displayName", DeviceCore::Plist("Gone App")}}));
        world.simulator.addDevice(profile.simulatedDevice(&proxy));
    }

    bool scanned(AppModel& model)
    {
        // A scan time alone is not enough: the phase must be idle again and at least 24 rows
        // present, so that the test does not start on a partly filled list. The caller asserts the
        // result, since the wait can run out.
        return ViewTest::pumpUntil([&] { return model.lastScan() && model.scanPhase() == AppModel::ScanPhase::idle && model.allRows().size() >= 24; },
                         60);
    }

    // Gives null when the window's detail column shows something other than the table view, so
    // callers check it before use.
    AppTableView* page(ContentView& window) { return qobject_cast<AppTableView*>(window.detail()->content()); }

    // Lets pending events run first, then returns the identifiers from top to bottom as the view's
    // row model holds them.
    Strings shown(AppTableView& view)
    {
        settle();
        Strings ids;
        for (const AppRow& row : view.rows()->rows())
            ids.push_back(row.bundleID());
        return ids;
    }

    void clickHeader(AppTable& table, int section)
    {
        // Mouse events of a header go to its viewport, so the point is in viewport coordinates. It
        // lies 10 pixels inside the section, away from the edge where a header may take a press as
        // the start of a resize.
        QHeaderView* header = table.horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 10, header->height() / 2));
        settle();
    }
};

TEST_F(AppsPageEndToEndTest, TheTableSortsSelectsAndBinsLikeTheModel)
{
    ContentView& window = openWindow();
    window.resize(1280, 760);
    ASSERT_TRUE(becomesReady());
    AppModel& model = world.model();
    ASSERT_TRUE(scanned(model)) << model.allRows().size() << " rows, phase " << static_cast<int>(model.scanPhase())
                                << ", scanned " << model.lastScan().has_value();
    model.setPage(Page::apps);
    AppTableView* apps = page(window);
    ASSERT_NE(apps, nullptr);
    AppTable& table = *apps->table();

    // Largest total first.
    const Strings first = shown(*apps);
    // Equal lengths show that the table leaves out no row of the model. The loop then compares
    // neighbours and accepts equal sizes, whose order is not checked here.
    ASSERT_EQ(first.size(), model.allRows().size());
    for (std::size_t i = 1; i < first.size(); ++i)
        EXPECT_GE(model.rowsByID().at(first[i - 1]).totalSizeSort(), model.rowsByID().at(first[i]).totalSizeSort()) << i;
    EXPECT_FALSE(apps->notDownloadedBar()->isHidden());
    EXPECT_TRUE(apps->notDownloadedBar()->sentenceLabel()->text().startsWith(
        "1 app on the Home Screen isn't downloaded to this iPhone (Gone App)"));
    EXPECT_EQ(table.horizontalHeader()->sortIndicatorSection(), Col::totalColumn);
    EXPECT_EQ(table.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);

    // Reads the order off the table but compares the model's name keys, so the check follows the
    // key and not the displayed spelling.
    auto names = [&] {
        Strings keys;
        for (const std::string& id : shown(*apps))
            keys.push_back(model.rowsByID().at(id).nameKey());
        return keys;
    };
    clickHeader(table, Col::nameColumn);
    Strings aToZ = names();
    EXPECT_TRUE(std::is_sorted(aToZ.begin(), aToZ.end())) << "A to Z";
    clickHeader(table, Col::nameColumn);
    Strings zToA = names();
    // Read from the back, a descending list is ascending, hence the reverse iterators.
    EXPECT_TRUE(std::is_sorted(zToA.rbegin(), zToA.rend())) << "then Z to A";
    const Strings byName = shown(*apps);
    // A click on this header must leave the order alone, so the list is compared with the Z to A
    // order from just before.
    clickHeader(table, Col::storeColumn);
    EXPECT_EQ(shown(*apps), byName);

    // The grid's sort choice in the toolbar moves the table's indicator.
    QToolButton* sort = window.appsToolbar()->sortButton();
    // Raised by hand so that whatever prepares the menu on opening can run without a popup on
    // screen.
    emit sort->menu()->aboutToShow();
    for (QAction* choice : sort->menu()->actions())
        if (choice->text() == "Category")
            choice->trigger();
    EXPECT_EQ(table.horizontalHeader()->sortIndicatorSection(), Col::categoryColumn);
    // Brings back the order recorded in first. Every row and tile number below relies on it, for
    // example row 1 being first[1].
    model.setSort(AppSortKey::total);

    // A selection made in the table shows in the grid and in a second window, and the reverse.
    ContentView* second = world.scene->newMainWindow();
    second->resize(1280, 760);
    settle();
    AppTableView* other = page(*second);
    ASSERT_NE(other, nullptr);
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.visualRect(apps->rows()->index(1, Col::categoryColumn)).center());
    EXPECT_EQ(model.selection(), std::set<std::string>{first[1]});
    settle();
    ASSERT_EQ(other->table()->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(other->table()->selectionModel()->selectedRows().front().row(), 1);
    model.setAppsLayout(AppsLayout::grid);
    settle();
    AppGridView& grid = *apps->grid();
    // Tile 1 must be the same app as table row 1. The comma after the name keeps a longer name
    // with the same beginning from passing.
    EXPECT_TRUE(grid.tileLayout(1).accessibleText.startsWith(QString::fromStdString(model.rowsByID().at(first[1]).name()) + ", "));
    // Control adds tile 3 to the selection made in the table instead of replacing it, which leaves
    // first[1] and first[3].
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, grid.tileRect(3).center().toPoint());
    model.setAppsLayout(AppsLayout::list);
    settle();
    EXPECT_EQ(model.selection(), (std::set<std::string>{first[1], first[3]}));
    EXPECT_EQ(other->table()->selectionModel()->selectedRows().size(), 2);
    EXPECT_EQ(table.selectionModel()->selectedRows().size(), 2);

    // Delete with three rows selected: into the bin in ascending order, stored for the phone, nothing
    // uninstalled, the selection kept.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      table.visualRect(apps->rows()->index(0, Col::categoryColumn)).center());
    ASSERT_EQ(model.selection().size(), 3u);
    table.setFocus();
    QTest::keyClick(&table, Qt::Key_Delete);
    // The rows were picked by size order, while the bin is expected in identifier order, so the
    // expected list is sorted before comparing.
    Strings ascending{first[0], first[1], first[3]};
    std::sort(ascending.begin(), ascending.end());
    EXPECT_EQ(model.tray(), ascending);
    // The stored key ends in the phone's identifier, which gives each device a bin of its own.
    const auto stored = model.defaults()->array(std::string("tray.") + ViewTest::phoneUDID);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 3u);
    EXPECT_EQ(model.selection().size(), 3u);
    // Looks through all commands the phone has recorded, those of the scan included, so binning is
    // shown to have sent no uninstall.
    for (const std::string& command : proxy->commands())
        EXPECT_NE(command, "Uninstall");

    // The menu of a right-click on an unselected row is that row's alone and keeps the selection.
    QTest::mouseClick(table.viewport(), Qt::RightButton, {}, table.visualRect(apps->rows()->index(4, Col::categoryColumn)).center());
    EXPECT_EQ(model.selection().size(), 3u);
    // Asks for the menu's target at the point just clicked, so no menu has to open. Row 4 is
    // outside the selected rows 0, 1 and 3, and the answer must be that one app.
    EXPECT_EQ(table.menuTarget(table.visualRect(apps->rows()->index(4, Col::categoryColumn)).center()),
              std::set<std::string>{first[4]});
    second->close();
}

} // namespace
} // namespace Sorrelby
