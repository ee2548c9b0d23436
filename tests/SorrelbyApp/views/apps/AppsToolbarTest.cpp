/*
 * Drives the toolbar of the app list against a model and checks both directions: clicks and menu
 * choices must reach the model, and changes made straight on the model must show in the buttons.
 * The fixture supplies the model, and a test builds its toolbar on it before or after preparing
 * the state it needs. Menus are read through small helpers that have them refilled and then look
 * up actions by text, tick or section title. A test that changes the model therefore opens the
 * menu again before reading it.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"
#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/views/apps/AppsToolbar.h"
#include "SorrelbyApp/views/widgets/Symbols.h"

#include "DeviceCore/models/AppPermission.h"

#include <QToolButton>

namespace Sorrelby {
namespace {

using DeviceCore::AppPermission;
namespace Permissions = DeviceCore::AppPermissions;

// The menu as the user opens it: made afresh from the model.
QMenu* opened(QToolButton* button)
{
    // Emitting the signal by hand refills the menu without popping it up, so no popup has to be
    // closed again. Look actions up anew after each call, since refilling may replace the old
    // ones.
    emit button->menu()->aboutToShow();
    return button->menu();
}

// Section titles are separators that carry text, so they are skipped: asking for "Order" can't
// return the heading. The result is nullptr when nothing matches, and callers that trigger it at
// once rely on the text being there.
QAction* action(QMenu* menu, const QString& text)
{
    for (QAction* each : menu->actions())
        if (!each->isSeparator() && each->text() == text)
            return each;
    return nullptr;
}

// Looks at the menu's own actions only and does not go down into submenus.
QStringList checkedIn(QMenu* menu)
{
    QStringList checked;
    for (QAction* each : menu->actions())
        if (each->isChecked())
            checked << each->text();
    return checked;
}

// A separator without a title would add an empty string here, so comparing the whole list also
// shows that no untitled separator crept in.
QStringList sectionsOf(QMenu* menu)
{
    QStringList sections;
    for (QAction* each : menu->actions())
        if (each->isSeparator())
            sections << each->text();
    return sections;
}

QMenu* submenu(QMenu* menu, const QString& title)
{
    for (QAction* each : menu->actions())
        if (each->menu() && each->text() == title)
            return each->menu();
    return nullptr;
}

// QIcon has no equality operator, so both icons are drawn at the same size and compared pixel by
// pixel.
bool drawnAs(const QIcon& icon, const char* symbol)
{
    return icon.pixmap(16).toImage() == Symbols::icon(symbol).pixmap(16).toImage();
}

// Builds an app that declares a purpose text for the given permissions. One usage key per
// permission is enough, so the first is taken, which needs usageKeys() to be non-empty. The
// purposes are set even for an empty list, which differs from an app whose purposes were not read.
DeviceCore::InstalledApp appAskingFor(const std::string& bundleID, const std::vector<AppPermission>& permissions)
{
    DeviceCore::InstalledApp app;
    app.bundleID = bundleID;
    app.displayName = bundleID;
    std::map<std::string, std::string> purposes;
    for (const AppPermission permission : permissions)
        purposes[std::string(Permissions::usageKeys(permission).front())] = "To work.";
    app.permissionPurposes = purposes;
    app.backgroundModeValues = std::vector<std::string>{};
    return app;
}

class AppsToolbarTest : public ViewTest::ModelWidgetTest {};

TEST_F(AppsToolbarTest, TheLayoutPickerWritesTheModelAndTheSortMenuComesWithTheGrid)
{
    AppsToolbar toolbar(*model);
    toolbar.show();
    EXPECT_TRUE(toolbar.listButton()->isChecked());
    EXPECT_TRUE(toolbar.sortButton()->isHidden());
    QTest::mouseClick(toolbar.gridButton(), Qt::LeftButton);
    EXPECT_EQ(model->appsLayout(), AppsLayout::grid);
    EXPECT_TRUE(toolbar.gridButton()->isChecked());
    EXPECT_FALSE(toolbar.listButton()->isChecked());
    EXPECT_FALSE(toolbar.sortButton()->isHidden());
    EXPECT_EQ(toolbar.sortButton()->text(), "Sort: Total Size");
    // The click has to reach the stored settings as well as the model.
    EXPECT_EQ(world.stored()->string("apps.layout"), "grid");

    // This change doesn't come from the toolbar's own buttons, so it shows that the toolbar
    // follows the model and not just its last click.
    model->setAppsLayout(AppsLayout::list);
    EXPECT_TRUE(toolbar.listButton()->isChecked());
    EXPECT_TRUE(toolbar.sortButton()->isHidden());
    for (QToolButton* picker : {toolbar.listButton(), toolbar.gridButton()})
        EXPECT_EQ(picker->toolTip(), "Show apps as a list or a grid of icons");
}

TEST_F(AppsToolbarTest, ScanWaitsForAReadyDeviceAndStopTakesItsPlaceWhileAScanRuns)
{
    AppsToolbar toolbar(*model);
    // The toolbar is not shown in this test, so isVisible() would be false for its buttons
    // whatever their state. isHidden() tells whether the button itself was hidden.
    EXPECT_FALSE(toolbar.scanButton()->isHidden());
    EXPECT_TRUE(toolbar.stopButton()->isHidden());
    EXPECT_FALSE(toolbar.scanButton()->isEnabled()) << "no device";

    DeviceCore::DeviceInfo info;
    info.udid = "A";
    model->setConnectionState(DeviceCore::ConnectionState::ready(info));
    EXPECT_TRUE(toolbar.scanButton()->isEnabled());
    EXPECT_EQ(toolbar.scanButton()->text(), "Scan");
    // Not while an uninstall run is unfinished.
    UninstallRun run({});
    // The run is handed over again after its flag changes, because changing the local object alone
    // tells the toolbar nothing.
    model->setUninstallRun(run);
    EXPECT_FALSE(toolbar.scanButton()->isEnabled());
    run.isFinished = true;
    model->setUninstallRun(run);
    EXPECT_TRUE(toolbar.scanButton()->isEnabled());
    model->setUninstallRun(std::nullopt);

    model->setScanPhase(AppModel::ScanPhase::listing);
    EXPECT_TRUE(toolbar.scanButton()->isHidden());
    EXPECT_FALSE(toolbar.stopButton()->isHidden());
    EXPECT_TRUE(toolbar.stopButton()->isEnabled());
    EXPECT_EQ(toolbar.stopButton()->text(), "Stop");
    EXPECT_EQ(toolbar.stopButton()->toolTip(), "Stop scanning");
    // Stop stays at hand even once the device went.
    model->setConnectionState(DeviceCore::ConnectionState::disconnected());
    EXPECT_TRUE(toolbar.stopButton()->isEnabled());
    // Two conditions show apart here: the scan phase decides which of the two buttons is visible,
    // and the connection decides whether Scan is enabled. With the phase idle and the device gone,
    // Scan is back but disabled.
    model->setScanPhase(AppModel::ScanPhase::idle);
    EXPECT_FALSE(toolbar.scanButton()->isHidden());
    EXPECT_FALSE(toolbar.scanButton()->isEnabled());

    EXPECT_FALSE(toolbar.addToBinButton()->isEnabled()) << "nothing selected";
    // The apps are set before the selection, so the selected bundle ID names an app the model
    // holds.
    model->setApps({RowTest::app("com.example.a")});
    model->setSelection({"com.example.a"});
    ASSERT_TRUE(toolbar.addToBinButton()->isEnabled());
    toolbar.addToBinButton()->click();
    EXPECT_EQ(model->tray(), std::vector<std::string>{"com.example.a"});
    EXPECT_TRUE(toolbar.sortButton()->isEnabled());
    EXPECT_TRUE(toolbar.filterButton()->isEnabled());
    EXPECT_EQ(toolbar.filterButton()->text(), "All Apps");
    EXPECT_EQ(toolbar.filterButton()->toolTip(), "Show only some apps");
    EXPECT_EQ(toolbar.filterButton()->accessibleName(), "Filter: All Apps");
    EXPECT_TRUE(toolbar.detailsButton()->isEnabled());
    EXPECT_EQ(toolbar.detailsButton()->toolTip(), "Show or hide the details pane");
}

TEST_F(AppsToolbarTest, AnAbsentDeviceShownFromItsSavedScanCannotBeScanned)
{
    DeviceCore::DeviceInfo info;
    info.udid = ViewTest::phoneUDID;
    model->setConnectionState(DeviceCore::ConnectionState::ready(info));
    DeviceCore::AppInventory inventory;
    inventory.device.udid = ViewTest::phoneUDID;
    inventory.device.name = ViewTest::phoneName;
    inventory.scannedAt = DeviceCore::Date{800000000};
    DeviceCore::InstalledApp saved;
    saved.bundleID = "com.example.saved";
    inventory.apps = {saved};
    // The scan must be in the store before selectOffline(), which is expected to bring its single
    // app into the model.
    world.scanStore->save(inventory);

    AppsToolbar toolbar(*model);
    // Checked before going offline, so that the disabled button further down is the effect of
    // selectOffline() and not of a device that was never ready.
    EXPECT_TRUE(toolbar.scanButton()->isEnabled());
    model->selectOffline(ViewTest::phoneUDID);
    ASSERT_TRUE(model->isOffline());
    ASSERT_EQ(model->apps().size(), 1u);
    EXPECT_FALSE(toolbar.scanButton()->isHidden());
    EXPECT_FALSE(toolbar.scanButton()->isEnabled());
    EXPECT_TRUE(toolbar.stopButton()->isHidden());
}

TEST_F(AppsToolbarTest, DetailsAsksTheWindowToFlipThePane)
{
    AppsToolbar toolbar(*model);
    toolbar.show();
    // There is no window here to own a pane, so the test counts signals. Exactly one per click
    // matters, as two would flip the pane back.
    int flips = 0;
    QObject::connect(&toolbar, &AppsToolbar::detailsToggled, [&] { ++flips; });
    QTest::mouseClick(toolbar.detailsButton(), Qt::LeftButton);
    EXPECT_EQ(flips, 1);
}

TEST_F(AppsToolbarTest, TheSortMenuOffersTheKeysAndTheDirectionsOfTheCurrentKey)
{
    model->setAppsLayout(AppsLayout::grid);
    // An empty order names no key, so the button and the ticks have to fall back to a default:
    // Total Size, largest first.
    model->setSortOrder({});
    AppsToolbar toolbar(*model);
    EXPECT_EQ(toolbar.sortButton()->text(), "Sort: Total Size");
    QMenu* menu = opened(toolbar.sortButton());
    EXPECT_EQ(sectionsOf(menu), (QStringList{"Sort by", "Order"}));
    QStringList texts;
    for (QAction* each : menu->actions())
        if (!each->isSeparator())
            texts << each->text();
    // The key titles are taken from allCases(), so a new key needs no change here. The two
    // directions at the end belong to the size key and change with it.
    QStringList expected;
    for (const AppSortKey key : AppSortKeys::allCases())
        expected << QString::fromStdString(AppSortKeys::title(key));
    expected << "Smallest First" << "Largest First";
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(checkedIn(menu), (QStringList{"Total Size", "Largest First"})) << "an empty order counts as descending";

    // The order so far counted as descending, yet Name starts ascending. The direction entries
    // change their wording too, which is why "Smallest First" is gone after the menu is opened
    // again.
    action(menu, "Name")->trigger();
    EXPECT_EQ(model->sortOrder(), (std::vector{AppSortKeys::comparator(AppSortKey::name, true)}));
    EXPECT_EQ(toolbar.sortButton()->text(), "Sort: Name");
    menu = opened(toolbar.sortButton());
    EXPECT_EQ(checkedIn(menu), (QStringList{"Name", "A to Z"}));
    EXPECT_EQ(action(menu, "Smallest First"), nullptr);
    action(menu, "Z to A")->trigger();
    EXPECT_EQ(model->sortOrder(), (std::vector{AppSortKeys::comparator(AppSortKey::name, false)}));
    EXPECT_EQ(checkedIn(opened(toolbar.sortButton())), (QStringList{"Name", "Z to A"}));

    action(opened(toolbar.sortButton()), "Screen Time")->trigger();
    EXPECT_EQ(checkedIn(opened(toolbar.sortButton())), (QStringList{"Screen Time", "Largest First"}))
        << "a new key starts in its own direction";
}

TEST_F(AppsToolbarTest, TheFilterMenuChoosesAFilterOrAPermission)
{
    AppsToolbar toolbar(*model);
    QMenu* menu = opened(toolbar.filterButton());
    EXPECT_EQ(sectionsOf(menu), (QStringList{"Filter"}));
    EXPECT_EQ(submenu(menu, "Can Ask For"), nullptr) << "no app asks for anything";
    // One section heading and 16 filters make 17 actions, so the count also shows that the
    // permission submenu leaves nothing behind when it is omitted.
    EXPECT_EQ(menu->actions().size(), 1 + 16);
    EXPECT_EQ(checkedIn(menu), (QStringList{"All Apps"}));
    EXPECT_EQ(toolbar.filterButton()->accessibleName(), "Filter: All Apps");
    EXPECT_TRUE(drawnAs(toolbar.filterButton()->icon(), "line.3.horizontal.decrease.circle"));

    action(menu, "Paid")->trigger();
    EXPECT_EQ(model->filter(), AppFilter::paid);
    EXPECT_EQ(toolbar.filterButton()->text(), "Paid");
    EXPECT_EQ(toolbar.filterButton()->accessibleName(), "Filter: Paid");
    EXPECT_TRUE(drawnAs(toolbar.filterButton()->icon(), "line.3.horizontal.decrease.circle.fill"));
    menu = opened(toolbar.filterButton());
    action(menu, "Paid")->trigger(); // unticks it: nothing chosen
    EXPECT_EQ(model->filter(), AppFilter::paid);

    // Photos is declared by a, b and c and camera by b alone, which gives counts of 3 and 1 and so
    // the order of the submenu.
    model->setApps({appAskingFor("a", {AppPermission::photos}),
                    appAskingFor("b", {AppPermission::camera, AppPermission::photos}),
                    appAskingFor("c", {AppPermission::photos})});
    const QString camera = QString::fromUtf8(Permissions::title(AppPermission::camera));
    const QString photos = QString::fromUtf8(Permissions::title(AppPermission::photos));
    QMenu* askFor = submenu(opened(toolbar.filterButton()), "Can Ask For");
    ASSERT_NE(askFor, nullptr);
    ASSERT_EQ(askFor->actions().size(), 2);
    EXPECT_EQ(askFor->actions()[0]->text(), photos + " (3)") << "the largest count first";
    EXPECT_EQ(askFor->actions()[1]->text(), camera + " (1)");
    EXPECT_TRUE(drawnAs(askFor->actions()[1]->icon(), Permissions::symbol(AppPermission::camera).data()));

    askFor->actions()[1]->trigger();
    // The filter was Paid until now. Choosing a permission puts it back to all, so the two kinds
    // of narrowing are not combined.
    EXPECT_EQ(model->permissionFilter(), AppPermission::camera);
    EXPECT_EQ(model->filter(), AppFilter::all);
    EXPECT_EQ(toolbar.filterButton()->text(), "Can Ask For: " + camera);
    EXPECT_EQ(toolbar.filterButton()->accessibleName(), "Filter: can ask for " + camera);
    EXPECT_TRUE(drawnAs(toolbar.filterButton()->icon(), "line.3.horizontal.decrease.circle.fill"));
    menu = opened(toolbar.filterButton());
    EXPECT_TRUE(checkedIn(menu).isEmpty()) << "no filter choice while a permission narrows the list";
    // The submenu marks the current permission by swapping its symbol for a checkmark icon, so
    // checkedIn() can't be used to find it.
    askFor = submenu(menu, "Can Ask For");
    EXPECT_TRUE(drawnAs(askFor->actions()[1]->icon(), "checkmark"));
    EXPECT_FALSE(drawnAs(askFor->actions()[0]->icon(), "checkmark"));
    askFor->actions()[1]->trigger();
    EXPECT_EQ(model->permissionFilter(), AppPermission::camera) << "pressing the current one keeps it";
    // Only b asks for the camera, so one of the three rows is left.
    EXPECT_EQ(model->visibleRows().size(), 1u);

    // The filter is already all at this point, yet choosing it must still clear the permission,
    // which brings back the three rows.
    action(menu, "All Apps")->trigger();
    EXPECT_EQ(model->permissionFilter(), std::nullopt);
    EXPECT_EQ(model->filter(), AppFilter::all);
    EXPECT_EQ(toolbar.filterButton()->text(), "All Apps");
    EXPECT_EQ(model->visibleRows().size(), 3u);
}

} // namespace
} // namespace Sorrelby
