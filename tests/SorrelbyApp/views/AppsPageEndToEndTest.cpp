/*
 * Takes a simulated phone through the Apps page in real windows, using mouse and key events. The
 * table, the grid, the toolbar and a second window stand over one AppModel, so the test acts on
 * one view and checks the model and the other views. The phone and its saved scan are in place
 * before a window opens. The steps build on each other: the sort order and the selection left by
 * one step give the row numbers and counts of the next.
 */
#include "ViewsTestSupport.h"

#include "SorrelbyApp/model/DeviceWorld.h"

#include "SorrelbyApp/views/AppGridView.h"
#include "SorrelbyApp/views/AppTable.h"
#include "SorrelbyApp/views/AppTableModel.h"
#include "SorrelbyApp/views/AppTableView.h"
#include "SorrelbyApp/views/AppsToolbar.h"
#include "SorrelbyApp/views/DetailColumn.h"

#include "tools/devicesim/InstallationProxyService.h"

#include <QHeaderView>
#include <QMenu>
#include <QToolButton>

namespace Sorrelby {
namespace {

using Strings = std::vector<std::string>;
using Col = AppTableModel::Column;

// One event can post others, so a single pass may leave work behind. Four passes cover short
// chains of posted events but do not wait for timers; for those use pumpUntil.
void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

// The full simulated phone with its apps as last scanned, on the Apps page of the application's window.
class AppsPageEndToEndTest : public ViewTest::SceneTest {
protected:
    // Filled in by simulatedDevice() in SetUp; the test reads from it the commands the phone was
    // sent.
    std::shared_ptr<DeviceSim::InstallationProxyService> proxy;

    // By size the apps run Zither, Alto, Cello, Drum, Banjo, and by name Alto, Banjo, Cello, Drum,
    // Zither. The orders differ at both ends, so the first row alone tells which sort is in force.
    void SetUp() override
    {
        auto named = [](const std::string& id, const std::string& name, std::int64_t size) {
            DeviceCore::InstalledApp app = ModelTest::app(id, size, 0);
            app.displayName = name;
            return app;
        };
        // Saved before the phone is added, so the scan is there when it connects. The scan is
        // filed under phoneUDID, which must be the identity the profile gives the phone.
        ModelTest::saveScan(*world.scanStore, ViewTest::phoneUDID, 790000000,
                            {named("org.example.banjo", "Banjo", 100), named("org.example.zither", "Zither", 500),
                             named("org.example.cello", "Cello", 300), named("org.example.drum", "Drum", 200),
                             named("org.example.alto", "Alto", 400)});
        world.simulator.addDevice(DeviceSim::DeviceProfile::load(std::string(SORRELBY_PROFILES) + "/iphone-full.json")
                                      .simulatedDevice(&proxy));
    }

    // Gives null when the detail column shows something other than the apps table view, so callers
    // assert on it before use.
    AppTableView* page(ContentView& window) { return qobject_cast<AppTableView*>(window.detail()->content()); }

    // Returns the bundle IDs in row order, read from the table's model and not from painted cells.
    Strings shown(AppTableView& view)
    {
        settle();
        Strings ids;
        for (const AppRow& row : view.rows()->rows())
            ids.push_back(row.bundleID());
        return ids;
    }

    // Clicks 10 pixels inside the section's left edge, because a press on the border between two
    // sections would begin a resize instead of a sort.
    void clickHeader(AppTable& table, int section)
    {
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
    // A ready connection does not mean the rows are loaded, so the test waits for all five.
    ASSERT_TRUE(pumpUntil([&] { return model.allRows().size() == 5; }, 20));
    model.setPage(Page::apps);
    AppTableView* apps = page(window);
    ASSERT_NE(apps, nullptr);
    AppTable& table = *apps->table();

    EXPECT_EQ(shown(*apps), (Strings{"org.example.zither", "org.example.alto", "org.example.cello", "org.example.drum",
                                     "org.example.banjo"}));
    EXPECT_EQ(table.horizontalHeader()->sortIndicatorSection(), Col::totalColumn);
    EXPECT_EQ(table.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);

    // The first click on the name sorts upwards and puts Alto first; the second turns the order
    // round and puts Zither first.
    clickHeader(table, Col::nameColumn);
    EXPECT_EQ(shown(*apps).front(), "org.example.alto");
    clickHeader(table, Col::nameColumn);
    EXPECT_EQ(shown(*apps).front(), "org.example.zither");
    const Strings byName = shown(*apps);
    // A click on the store column must leave the rows as they were.
    clickHeader(table, Col::storeColumn);
    EXPECT_EQ(shown(*apps), byName);

    // The grid's sort choice in the toolbar moves the table's indicator.
    QToolButton* sort = window.appsToolbar()->sortButton();
    // Sends by hand the signal that an opening menu gives, so that entries made on opening exist
    // before they are looked through.
    emit sort->menu()->aboutToShow();
    for (QAction* choice : sort->menu()->actions())
        if (choice->text() == "Category")
            choice->trigger();
    EXPECT_EQ(table.horizontalHeader()->sortIndicatorSection(), Col::categoryColumn);
    // Back to sizes, largest first. The row numbers below rest on this: 0 is Zither, 1 Alto, 2
    // Cello, 3 Drum and 4 Banjo.
    model.setSort(AppSortKey::total);

    // A selection made in the table shows in the grid and in a second window, and the reverse.
    ContentView* second = world.scene->newMainWindow();
    second->resize(1280, 760);
    settle();
    AppTableView* other = page(*second);
    ASSERT_NE(other, nullptr);
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.visualRect(apps->rows()->index(1, Col::categoryColumn)).center());
    EXPECT_EQ(model.selection(), std::set<std::string>{"org.example.alto"});
    settle();
    ASSERT_EQ(other->table()->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(other->table()->selectionModel()->selectedRows().front().row(), 1);
    // The layout belongs to the model, so one call changes it for both windows.
    model.setAppsLayout(AppsLayout::grid);
    settle();
    AppGridView& grid = *apps->grid();
    EXPECT_TRUE(grid.tileLayout(1).accessibleText.startsWith("Alto, "));
    // Tile 3 is Drum. The Control key adds it to Alto, which was selected in the table, so the
    // selection has to survive the change of layout.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, grid.tileRect(3).center().toPoint());
    model.setAppsLayout(AppsLayout::list);
    settle();
    EXPECT_EQ(model.selection(), (std::set<std::string>{"org.example.alto", "org.example.drum"}));
    EXPECT_EQ(other->table()->selectionModel()->selectedRows().size(), 2);
    EXPECT_EQ(table.selectionModel()->selectedRows().size(), 2);

    // Delete with three rows selected: into the bin in ascending order, stored for the phone, nothing
    // uninstalled, the selection kept.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      table.visualRect(apps->rows()->index(0, Col::categoryColumn)).center());
    ASSERT_EQ(model.selection().size(), 3u);
    table.setFocus();
    QTest::keyClick(&table, Qt::Key_Delete);
    // The table shows these three as Zither, Alto, Drum, so the bin's order is by bundle ID and
    // not by row.
    EXPECT_EQ(model.tray(), (Strings{"org.example.alto", "org.example.drum", "org.example.zither"}));
    // Read from the settings under a key that ends in the phone's UDID, so the bin is kept for
    // that phone.
    const auto stored = model.defaults()->array(std::string("tray.") + ViewTest::phoneUDID);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 3u);
    EXPECT_EQ(model.selection().size(), 3u);
    for (const std::string& command : proxy->commands())
        EXPECT_NE(command, "Uninstall");

    // The menu of a right-click on an unselected row is that row's alone and keeps the selection.
    QTest::mouseClick(table.viewport(), Qt::RightButton, {}, table.visualRect(apps->rows()->index(4, Col::categoryColumn)).center());
    EXPECT_EQ(model.selection().size(), 3u);
    EXPECT_EQ(table.menuTarget(table.visualRect(apps->rows()->index(4, Col::categoryColumn)).center()),
              std::set<std::string>{"org.example.banjo"});
    second->close();
}

} // namespace
} // namespace Sorrelby
