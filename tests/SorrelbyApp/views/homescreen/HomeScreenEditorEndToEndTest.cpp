/*
 * Runs the Home Screen editor as a user would, in a real window against a simulated phone.
 * scanned() connects the device and waits for its layout; the tests then use keys, clicks and
 * drops, and read the page, the sheets and the model. Edits gather on the model's copy of the
 * layout, and writes() counts what the phone was actually told, so each test can show that nothing
 * is sent before Apply or Restore. Afterwards the layout on screen has to agree with the model
 * again.
 */
#include "SorrelbyApp/views/homescreen/AddWidgetSheet.h"
#include "SorrelbyApp/views/homescreen/FolderRenameSheet.h"
#include "SorrelbyApp/views/homescreen/HomeScreenApplySheet.h"
#include "SorrelbyApp/views/homescreen/HomeScreenDetail.h"
#include "SorrelbyApp/views/homescreen/HomeScreenToolbar.h"
#include "SorrelbyApp/views/homescreen/HomeScreenView.h"
#include "SorrelbyApp/views/homescreen/NewFolderSheet.h"
#include "SorrelbyApp/views/homescreen/PhoneScreenView.h"
#include "SorrelbyApp/views/homescreen/WidgetDetail.h"
#include "SorrelbyApp/views/shell/ContentView.h"
#include "SorrelbyApp/views/shell/DetailColumn.h"
#include "SorrelbyApp/views/shell/SheetPresenter.h"
#include "SorrelbyApp/views/shell/SorrelbyScene.h"
#include "SorrelbyApp/views/widgets/NoticeBar.h"

#include "SorrelbyApp/model/AppModel.h"

#include "SorrelbyApp/views/ViewsTestSupport.h"
#include "tools/devicesim/ProfileServices.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QToolButton>

namespace Sorrelby {
namespace {

class HomeScreenEditorEndToEndTest : public ViewTest::SceneTest {
protected:
    // Handed to each simulated device and kept by the fixture, so writes() can read the commands
    // that device received.
    DeviceSim::ProfileServices services;

    // Tests read tile positions right after an edit and click or drop there. A tile still on its
    // way would be missed, so animations are off before any window opens.
    void SetUp() override
    {
        ViewTest::SceneTest::SetUp();
        PhoneScreenView::setAnimationsEnabled(false);
    }

    // Adds the device before opening the window, then waits for three things. An idle phase alone
    // is not enough, as it is idle before a scan too; lastScan() shows that one finished, and
    // homeScreen() that the layout arrived. The checks are EXPECT because ASSERT can't be used in
    // a function that returns a value.
    ContentView& scanned(const std::string& name = "iphone-home.json")
    {
        const auto profile = DeviceSim::DeviceProfile::load(std::string(SORRELBY_PROFILES) + "/" + name);
        world.simulator.addDevice(DeviceSim::simulatedDevice(profile, services));
        ContentView& window = openWindow();
        window.show();
        EXPECT_TRUE(becomesReady());
        AppModel& model = world.model();
        EXPECT_TRUE(ViewTest::pumpUntil(
            [&] { return model.lastScan() && model.scanPhase() == AppModel::ScanPhase::idle && model.homeScreen(); }, 60));
        return window;
    }

    // The Home Screen page, opened from the keyboard.
    HomeScreenView* homeScreenPage(ContentView& window)
    {
        QTest::keyClick(&window, Qt::Key_3, Qt::ControlModifier);
        drainEvents();
        return qobject_cast<HomeScreenView*>(window.detail()->content());
    }

    // Each button of the inspector lies whole inside the window at its smallest, or inside a scrolled column
    // whose visible part does, whatever the inspector shows.
    void everyInspectorButtonCanBeReachedWhole(const std::string& profile)
    {
        ContentView& window = scanned(profile);
        AppModel& model = world.model();
        auto* page = homeScreenPage(window);
        ASSERT_TRUE(page);
        ASSERT_TRUE(page->showInspector());
        const DeviceCore::HomeScreenLayout layout = *model.homeScreen();
        // What the layout holds: a page's app, a Dock app, an app not on the phone, a folder, a stack.
        std::optional<std::string> app, dockApp, missing, stack;
        std::optional<FolderRef> folder;
        // Notes the first item of each sort, with no page given for the Dock. It looks only at the
        // top level, so an app inside a folder is never chosen. The missing app may come from the
        // Dock or from a page.
        const auto look = [&](const std::vector<DeviceCore::HomeScreenLayout::Item>& items, std::optional<std::int64_t> at) {
            for (std::size_t i = 0; i < items.size(); ++i) {
                const auto& item = items[i];
                if (const auto id = item.bundleID()) {
                    const bool installed = model.rowsByID().contains(*id);
                    if (installed && !at && !dockApp)
                        dockApp = id;
                    if (installed && at && !app)
                        app = id;
                    if (!installed && !missing)
                        missing = id;
                }
                if (item.asFolder() && !folder)
                    folder = FolderRef{at, static_cast<std::int64_t>(i)};
            }
        };
        look(layout.dock, std::nullopt);
        for (std::size_t p = 0; p < layout.pages.size(); ++p)
            look(layout.pages[p], static_cast<std::int64_t>(p));
        // The profiles name their stacks differently, so both names are tried and the one the
        // layout has is kept.
        for (const char* id : {"home.stack", "pad.stack"})
            if (model.homeScreenState()->widget(id))
                stack = id;
        // The steps below dereference these without asking again, so a profile that lacks one must
        // stop here.
        ASSERT_TRUE(app && dockApp && missing && stack);
        std::vector<std::pair<std::string, std::function<void()>>> shown{
            {"an app", [&] { model.setHomeScreenSelection(*app); }},
            {"a Dock app", [&] { model.setHomeScreenSelection(*dockApp); }},
            {"an app not on the phone", [&] { model.setHomeScreenSelection(*missing); }},
            {"a stack", [&] { model.setSelectedWidgetID(*stack); }},
            {"nothing", [] {}},
        };
        // A folder is the one thing a profile may lack; without one this step is left out.
        if (folder)
            shown.push_back({"an open folder", [&] { model.setOpenFolder(*folder); }});
        for (const auto& [what, show] : shown) {
            SCOPED_TRACE(what);
            // Clears all three selections and lets that settle, so that what one step showed can't
            // remain for the next, and "nothing" really is nothing.
            model.setSelectedWidgetID(std::nullopt);
            model.setHomeScreenSelection(std::nullopt);
            model.setOpenFolder(std::nullopt);
            drainEvents();
            show();
            drainEvents();
            // Done after the inspector has its content, since that content can change the minimum.
            // The size is compared afterwards because a window whose layout needs more room would
            // not shrink to it.
            window.resize(window.minimumSize());
            drainEvents();
            EXPECT_EQ(window.size(), window.minimumSize());
            const QRect visible = window.rect();
            // The column itself stands whole in the window.
            QWidget* column = page->inspectorColumn();
            EXPECT_TRUE(column->isVisibleTo(&window));
            EXPECT_TRUE(visible.contains(QRect(column->mapTo(&window, QPoint(0, 0)), column->size())))
                << column->mapTo(&window, QPoint(0, 0)).y() << "+" << column->height() << " in " << visible.height();
            int buttons = 0;
            // findChildren() also returns buttons on hidden parts, which nobody could click, so
            // those are passed over.
            for (QAbstractButton* button : column->findChildren<QAbstractButton*>()) {
                if (!button->isVisibleTo(&window))
                    continue;
                ++buttons;
                SCOPED_TRACE(button->text().toStdString() + button->accessibleName().toStdString());
                // Looks upwards for the nearest scroll area. It stays null for a button that
                // stands fixed in the inspector and has to fit without scrolling.
                QScrollArea* scroll = nullptr;
                for (QWidget* up = button->parentWidget(); up && !scroll; up = up->parentWidget())
                    scroll = qobject_cast<QScrollArea*>(up);
                // No box it stands in cuts it, up to the scrolled column or the inspector.
                QWidget* top = scroll ? scroll->widget() : column;
                // Checks each box from the button's parent up to and including top; stopping at
                // the parent of top is what includes it. For a scrolled button that parent is the
                // viewport, which may cut the content because it can be scrolled.
                for (QWidget* up = button->parentWidget(); up && up != top->parentWidget(); up = up->parentWidget())
                    EXPECT_TRUE(up->rect().contains(QRect(button->mapTo(up, QPoint(0, 0)), button->size())))
                        << up->metaObject()->className();
                if (!scroll)
                    continue;
                // Two conditions together make the button reachable: the viewport is whole in the
                // window, and the button is no larger than the viewport. A button 300 wide in a
                // viewport of 280 could never be seen whole.
                QWidget* viewport = scroll->viewport();
                EXPECT_TRUE(visible.contains(QRect(viewport->mapTo(&window, QPoint(0, 0)), viewport->size())));
                // Scrolled to, it shows whole.
                EXPECT_LE(button->width(), viewport->width());
                EXPECT_LE(button->height(), viewport->height());
            }
            // Without this the loop would pass just as well if it found no buttons at all. The
            // other views may have none.
            if (what == "a stack" || what == "an app") {
                EXPECT_GT(buttons, 0);
            }
        }
    }

    // Counts the layouts sent to the simulated phone since the test began, so a check after a
    // second write expects 2, not 1.
    std::size_t writes() const
    {
        const auto commands = services.springboard->commands();
        return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), "setIconState"));
    }

    // Takes the last notice as the status line and gives an empty text when there is none.
    static QString statusLine(const HomeScreenView& page)
    {
        const auto notices = page.notices();
        return notices.empty() ? QString() : notices.back()->text();
    }

    // Null while no such sheet is open, which is how the tests see that it closed.
    QDialog* applySheet() { return world.scene->presenter().dialog(SheetPresenter::Slot::homeScreenApply); }
};

TEST_F(HomeScreenEditorEndToEndTest, TheInspectorShowsTheClickedStackAndReordersItOnTheCopyOnly)
{
    ContentView& window = scanned();
    AppModel& model = world.model();
    auto* page = homeScreenPage(window);
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->showInspector());
    EXPECT_TRUE(page->inspectorColumn()->isVisibleTo(&window));
    // The inspector is the splitter's second part. A missing part gives 0, which fails the lower
    // bound.
    const int width = page->splitter()->sizes().value(1);
    EXPECT_GE(width, HomeScreenView::inspectorMinimum);
    EXPECT_LE(width, HomeScreenView::inspectorMaximum);
    EXPECT_EQ(page->inspector()->shows(), HomeScreenDetail::Shows::nothing);

    // A click on the stack's tile shows it.
    PhoneScreenView* holder = nullptr;
    // Tile cells are measured from the screen's origin, while a mouse click needs a point in the
    // widget. A cell centred at (40, 60) with the origin at (10, 20) is clicked at (50, 80).
    QPointF at;
    for (PhoneScreenView* phone : page->phones())
        for (const auto& tile : phone->scene().tiles)
            if (tile.widgetID == "home.stack") {
                holder = phone;
                at = tile.cell.center() + phone->scene().screenOrigin;
            }
    ASSERT_TRUE(holder);
    QTest::mouseClick(holder, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    drainEvents();
    ASSERT_EQ(model.selectedWidgetID(), "home.stack");
    ASSERT_EQ(page->inspector()->shows(), HomeScreenDetail::Shows::widget);
    WidgetDetail& stack = *page->inspector()->widgetDetail();
    EXPECT_EQ(stack.title(), "Widget Stack");
    ASSERT_GE(stack.rows().size(), 2u);
    EXPECT_EQ(stack.rows()[0].name->text(), "Weather");

    // Reordered in the inspector: the copy changes, the device hears nothing before Apply.
    stack.rowAction(0, "Move Down")->trigger();
    drainEvents();
    ASSERT_EQ(page->inspector()->shows(), HomeScreenDetail::Shows::widget);
    // Fetched through the inspector again instead of through the reference above, so the check
    // holds even if the edit made a new pane.
    EXPECT_EQ(page->inspector()->widgetDetail()->rows()[1].name->text(), "Weather");
    EXPECT_EQ(window.homeScreenToolbar()->applyButton()->text(), "Apply 1…");
    EXPECT_EQ(writes(), 0u);

    // Details hides the pane and brings it back.
    window.homeScreenToolbar()->detailsButton()->click();
    drainEvents();
    EXPECT_FALSE(page->showInspector());
    EXPECT_FALSE(page->inspectorColumn()->isVisibleTo(&window));
    window.homeScreenToolbar()->detailsButton()->click();
    drainEvents();
    EXPECT_TRUE(page->inspectorColumn()->isVisibleTo(&window));
    // Coming back, the pane must have a usable width again and not the zero of a collapsed part.
    EXPECT_GE(page->splitter()->sizes().value(1), HomeScreenView::inspectorMinimum);
    EXPECT_EQ(writes(), 0u);
}

TEST_F(HomeScreenEditorEndToEndTest, AtTheSmallestWindowEveryInspectorButtonOfAnIPhoneCanBeReachedWhole)
{
    everyInspectorButtonCanBeReachedWhole("iphone-home.json");
}

TEST_F(HomeScreenEditorEndToEndTest, AtTheSmallestWindowEveryInspectorButtonOfAnIPadCanBeReachedWhole)
{
    everyInspectorButtonCanBeReachedWhole("ipad-home.json");
}

TEST_F(HomeScreenEditorEndToEndTest, AMoveIsAppliedOnlyAfterTheQuestionAndASavedLayoutComesBack)
{
    ContentView& window = scanned();
    AppModel& model = world.model();
    QTest::keyClick(&window, Qt::Key_3, Qt::ControlModifier);
    drainEvents();
    ASSERT_EQ(model.page(), Page::homeScreen);
    auto* page = qobject_cast<HomeScreenView*>(window.detail()->content());
    ASSERT_TRUE(page);
    // The Dock is not among the labels, only the pages are.
    EXPECT_EQ(page->columnLabels(), (QStringList{"Page 1", "Page 2", "Page 3"}));
    const auto layout = model.homeScreen();
    EXPECT_EQ(page->caption().toStdString(), std::to_string(layout->allBundleIDs().size()) + " apps · " +
                                                 std::to_string(layout->folderCount()) + " folders");
    HomeScreenToolbar& toolbar = *window.homeScreenToolbar();
    EXPECT_TRUE(toolbar.isVisibleTo(&window));

    // An app of the first page dropped on the empty cells of the second.
    std::string moved;
    // Runs to the end, so it settles on the page's last app; folders and widgets give no app and
    // are skipped.
    for (const auto& item : layout->pages[0])
        if (const auto* app = item.asApp())
            moved = app->bundleID;
    ASSERT_FALSE(moved.empty());
    PhoneScreenView& second = *page->phones()[1];
    QMimeData data;
    data.setText(QString::fromStdString(moved));
    // Four pixels in from the grid's far corner lies in its last cell, which is empty on this
    // page. A corner at (300, 500) gives (296, 496) before the origin is added.
    const QPointF empty = second.scene().pageGrid.bottomRight() - QPointF(4, 4) + second.scene().screenOrigin;
    ASSERT_TRUE(ViewTest::dragOnto(second, data, empty));
    drainEvents();
    EXPECT_EQ(toolbar.applyButton()->text(), "Apply 1…");
    EXPECT_TRUE(toolbar.applyButton()->isVisibleTo(&window));
    EXPECT_TRUE(toolbar.discardButton()->isVisibleTo(&window));
    EXPECT_EQ(writes(), 0u);

    // Escape sends nothing and keeps the edit.
    toolbar.applyButton()->click();
    drainEvents();
    // Looked up anew each time Apply is clicked, since the sheet from before has been closed. The
    // cast also proves that the right kind of sheet is in that slot.
    auto* sheet = qobject_cast<HomeScreenApplySheet*>(applySheet());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->titleLabel()->text(), "Apply Home Screen changes to the iPhone?");
    EXPECT_EQ(sheet->countLabel()->text(), "1 app moved.");
    QTest::keyClick(sheet, Qt::Key_Escape);
    drainEvents();
    EXPECT_FALSE(applySheet());
    EXPECT_EQ(model.homeScreenMoveCount(), 1);
    EXPECT_EQ(writes(), 0u);

    // Return applies.
    const std::int64_t widgets = model.homeScreenState()->widgetCount();
    toolbar.applyButton()->click();
    drainEvents();
    ASSERT_TRUE(applySheet());
    QTest::keyClick(applySheet(), Qt::Key_Return);
    // Waits for the end of the write and for its message, as the next lines read both the command
    // count and the text.
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return !model.isWritingHomeScreen() && statusLine(*page).startsWith("Applied"); }, 30));
    EXPECT_EQ(writes(), 1u);
    // The number was read from the edited copy before the write, so the message is compared with
    // what was meant to be sent.
    EXPECT_EQ(statusLine(*page).toStdString(),
              "Applied. The iPhone has the " + std::to_string(widgets) + " widget(s) and stack(s) expected.");
    EXPECT_FALSE(toolbar.applyButton()->isVisibleTo(&window));
    EXPECT_FALSE(toolbar.discardButton()->isVisibleTo(&window));

    // The layout from before the write is offered first, and comes back.
    ASSERT_FALSE(model.homeScreenSnapshots().empty());
    // The test never opens the menu, so it has to be filled by hand before its entries can be
    // read.
    toolbar.fillRestoreMenu();
    const QList<QAction*> entries = toolbar.restoreButton()->menu()->actions();
    ASSERT_FALSE(entries.isEmpty());
    entries[0]->trigger();
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return statusLine(*page).startsWith("Restored the layout from "); }, 30));
    // Restoring sends a layout to the phone straight away, without passing through Apply, and so
    // adds a second write.
    EXPECT_EQ(writes(), 2u);

    // Under the refusing policy a move onto the full first page is reported on the one status line.
    model.setHomeScreenFullPolicy(DeviceCore::HomeScreenState::PageFullPolicy::refuse);
    drainEvents();
    // Read again because the restore replaced the layout; the one from the start of the test may
    // no longer match the tiles.
    const auto now = model.homeScreen();
    ASSERT_FALSE(now->pages[1].empty());
    const auto* incoming = now->pages[1].front().asApp();
    ASSERT_TRUE(incoming);
    PhoneScreenView& first = *page->phones()[0];
    const ItemTile::Layout* target = nullptr;
    for (const auto& tile : first.scene().tiles)
        if (tile.app && !target)
            target = &tile;
    ASSERT_TRUE(target);
    QMimeData refused;
    refused.setText(QString::fromStdString(incoming->bundleID));
    // A tenth of the way across is left of the 30 % where the folder question begins, so this asks
    // for a place before the tile. A cell starting at 20 with a width of 60 gives 26.
    const QPointF edge(target->cell.left() + 0.1 * target->cell.width(), target->cell.center().y());
    ViewTest::dragOnto(first, refused, edge + first.scene().screenOrigin);
    drainEvents();
    EXPECT_TRUE(statusLine(*page).startsWith("Couldn't move ")) << statusLine(*page).toStdString();
    EXPECT_TRUE(statusLine(*page).endsWith(": page 1 is full.")) << statusLine(*page).toStdString();
    // The refusal must replace the earlier message, not stand beside it, and nothing more is sent.
    EXPECT_EQ(page->notices().size(), 1u);
    EXPECT_EQ(writes(), 2u);
}

TEST_F(HomeScreenEditorEndToEndTest, FoldersAndWidgetsMadeThroughTheirSheetsStayOnTheCopy)
{
    ContentView& window = scanned();
    AppModel& model = world.model();
    auto* page = homeScreenPage(window);
    ASSERT_TRUE(page);
    HomeScreenToolbar& toolbar = *window.homeScreenToolbar();
    SheetPresenter& presenter = world.scene->presenter();
    const auto sheetIn = [&](SheetPresenter::Slot slot) { return presenter.dialog(slot); };

    // The toolbar's New Folder: an app ticked, then Create.
    toolbar.newFolderButton()->click();
    drainEvents();
    auto* chosen = qobject_cast<NewFolderSheet*>(sheetIn(SheetPresenter::Slot::newFolder));
    ASSERT_TRUE(chosen);
    ASSERT_FALSE(chosen->listedApps().empty());
    // Ticks one app only, which is why the status line below says "with 1 app".
    chosen->tick(chosen->listedApps().front())->click();
    chosen->createButton()->click();
    drainEvents();
    EXPECT_FALSE(sheetIn(SheetPresenter::Slot::newFolder));
    EXPECT_TRUE(statusLine(*page).startsWith("Made the folder \u201CNew Folder\u201D with 1 app.")) << statusLine(*page).toStdString();

    // One app dropped on another's middle names a folder; Return makes it.
    const auto layout = model.homeScreen();
    // These pointers lead into the phone's scene, which an edit may build anew, so they are used
    // only up to the drop.
    std::vector<const ItemTile::Layout*> apps;
    PhoneScreenView& second = *page->phones()[1];
    for (const auto& tile : second.scene().tiles)
        if (tile.app)
            apps.push_back(&tile);
    ASSERT_GE(apps.size(), 2u);
    QMimeData data;
    data.setText(QString::fromStdString(apps[1]->app->bundleID));
    // The centre lies between 30 % and 70 % of the cell, so the drop asks for a folder instead of
    // moving the app.
    ASSERT_TRUE(ViewTest::dragOnto(second, data, apps[0]->cell.center() + second.scene().screenOrigin));
    drainEvents();
    auto* dropped = qobject_cast<NewFolderSheet*>(sheetIn(SheetPresenter::Slot::newFolder));
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->titleLabel()->text(), "Name the New Folder");
    // Nothing is typed first, so Return has to accept the name the sheet already offers.
    QTest::keyClick(dropped->nameField(), Qt::Key_Return);
    drainEvents();
    EXPECT_FALSE(sheetIn(SheetPresenter::Slot::newFolder));
    EXPECT_TRUE(statusLine(*page).startsWith("Made the folder ")) << statusLine(*page).toStdString();

    // A rename to a name that looks like markup reads literally on the status line.
    const auto folders = model.homeScreenFolders();
    ASSERT_FALSE(folders.empty());
    // Page, index and name are taken from the current copy, which already holds the folders made
    // above. Setting the request on the model is enough for the sheet to open.
    model.setPendingFolderRename(FolderRenameRequest(folders.front().page, folders.front().index, folders.front().name));
    drainEvents();
    auto* rename = qobject_cast<FolderRenameSheet*>(sheetIn(SheetPresenter::Slot::folderRename));
    ASSERT_TRUE(rename);
    rename->nameField()->setText("<b>Health & Fitness</b>");
    // setText() doesn't emit textEdited, so the signal a typing user would cause is sent by hand.
    // Otherwise a sheet that listens to it would not learn of the new name.
    emit rename->nameField()->textEdited(rename->nameField()->text());
    QTest::keyClick(rename->nameField(), Qt::Key_Return);
    drainEvents();
    EXPECT_FALSE(sheetIn(SheetPresenter::Slot::folderRename));
    EXPECT_EQ(statusLine(*page),
              "Renamed the folder to \u201C<b>Health & Fitness</b>\u201D. It isn't renamed on the iPhone until you click Apply.");

    // A widget the scan saw, added on a new page.
    toolbar.addWidgetButton()->click();
    drainEvents();
    auto* add = qobject_cast<AddWidgetSheet*>(sheetIn(SheetPresenter::Slot::addWidget));
    ASSERT_TRUE(add);
    ASSERT_FALSE(add->listedGroups().empty());
    add->sizeButtons(0).front()->click();
    const int last = add->pagePicker()->count() - 1;
    add->pagePicker()->setCurrentIndex(last);
    // Setting the index in code doesn't emit activated, which a combo box sends only for a user's
    // choice, so it is sent by hand as well.
    emit add->pagePicker()->activated(last);
    add->addButton()->click();
    drainEvents();
    EXPECT_FALSE(sheetIn(SheetPresenter::Slot::addWidget));
    // Two folders made, one folder renamed and one widget added: 2 + 1 + 1 = 4 edits on the copy.
    EXPECT_EQ(model.homeScreenMoveCount(), 4);
    EXPECT_EQ(writes(), 0u) << "nothing reaches the phone before Apply";
}

} // namespace
} // namespace Sorrelby
