/*
 * Exercises the popover that shows an open folder's apps over a phone drawing. The model holds
 * which folder is open and on which phone; the drawing that matches both finds the folder's tile
 * and puts a popover below it, as a child of the window. Tests open a folder through the model or
 * by a click, drain events and then ask the drawing for its popover. They ask again after each
 * change that may redraw it, since a popover or grid fetched earlier may be gone.
 */
#include "PhoneEditingTestSupport.h"

#include "SorrelbyApp/views/homescreen/FolderPopover.h"
#include "SorrelbyApp/views/homescreen/PhoneScreenLayout.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/homescreen/HomeScreenGrid.h"
#include "SorrelbyApp/model/homescreen/ScreenGeometry.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>

namespace Sorrelby {
namespace {

using namespace PhoneEditingTest;
using Metrics = DeviceCore::HomeScreenMetrics;

class FolderPopoverTest : public EditingTest {
protected:
    QWidget window;

    void SetUp() override
    {
        EditingTest::SetUp();
        // Room for two drawings side by side: each is 440 wide, and the second, placed at x = 600,
        // ends at 1040.
        window.resize(1400, 1100);
    }

    void TearDown() override
    {
        for (QObject* child : window.children())
            if (auto* widget = qobject_cast<PhoneScreenView*>(child))
                widget->setParent(nullptr);
        EditingTest::TearDown();
    }

    // The caller owns the drawing although the window becomes its Qt parent. Destroying the
    // returned pointer takes the drawing out of the window's children, so it is not deleted twice.
    std::unique_ptr<PhoneScreenView> placed(std::int64_t page, QPoint at)
    {
        auto view = drawing(page);
        view->setParent(&window);
        view->move(at);
        // setParent() hides a widget, so it has to be shown again even when the window is already
        // visible.
        view->show();
        return view;
    }

    // A page of nullopt means the Dock. The phone is set before the folder, so the new folder is
    // never paired with the previous phone. Draining events lets the drawings put up or drop their
    // popovers before the caller looks.
    void open(std::optional<std::int64_t> page, std::int64_t index, int phone)
    {
        model->setOpenFolderPhone(phone);
        model->setOpenFolder(FolderRef{page, index});
        Sorrelby::drainEvents();
    }
};

TEST_F(FolderPopoverTest, ItShowsOnlyOnTheDrawingItWasOpenedOnInsideTheWindow)
{
    window.show();
    auto page0 = placed(0, QPoint(0, 0));
    auto page1 = placed(1, QPoint(600, 0));
    click(*page0, pointIn(*page0, TileContext::onPage(0, 3)));
    Sorrelby::drainEvents();
    ASSERT_NE(page0->popover(), nullptr);
    EXPECT_EQ(page1->popover(), nullptr);
    FolderPopover& popover = *page0->popover();
    EXPECT_FALSE(popover.isWindow());
    EXPECT_EQ(popover.parentWidget(), &window);
    EXPECT_TRUE(popover.isVisible());
    // As a child widget the popover is clipped by the window, so all of it has to lie inside.
    EXPECT_TRUE(window.rect().contains(popover.geometry()));
    EXPECT_EQ(popover.title()->text(), "Work");
    EXPECT_EQ(popover.title()->textFormat(), Qt::PlainText);
    // Below its folder's tile.
    const QRectF icon = page0->openFolderItem()->rect.translated(page0->scene().screenOrigin);
    // The tile's rectangle is relative to the phone's screen. It is first shifted to the drawing's
    // coordinates and then mapped to the window's, where the popover's geometry is expressed.
    EXPECT_GE(popover.geometry().top(), page0->mapTo(&window, icon.bottomLeft().toPoint()).y());

    // The same folder opened from the other drawing moves there.
    click(*page1, QPointF()); // a press on no tile
    open(0, 3, 1);
    EXPECT_EQ(page0->popover(), nullptr);
    // Page 1's drawing does not hold page 0's folder: nothing to show.
    EXPECT_EQ(page1->popover(), nullptr);
}

TEST_F(FolderPopoverTest, AnchorsFollowTheFolderTilesPlace)
{
    auto view = drawing(0);
    const ScreenGeometry g = ScreenGeometry::geometry("iPhone", model->activeMetrics(), false);
    // Pixels per unit of the phone's geometry, for a drawing 440 wide.
    const double s = 440 / g.screenWidth;

    open(std::nullopt, 1, 0);
    auto item = view->openFolderItem();
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->context, TileContext::dock(1));
    EXPECT_EQ(item->folder.name, "Dock Stuff");
    {
        const auto dock = g.dockLayout(2);
        const double icon = dock.icon * s, gap = dock.gap * s;
        // The strip's height is the icon plus the margin the geometry leaves around a dock icon.
        // Its centre lies half of that above the strip's lower edge.
        const double h = icon + (g.dockHeight - g.dockIcon) * s;
        const double centreY = (g.screenHeight - g.dockBottom) * s - h / 2;
        // Two icons and one gap are centred across the 440, and the folder at index 1 starts one
        // icon and one gap further right.
        const double x = (icon + gap) * 1 + (440 - (icon * 2 + gap)) / 2;
        EXPECT_NEAR(item->rect.x(), x, 1e-6);
        EXPECT_NEAR(item->rect.y(), centreY - icon / 2, 1e-6);
        EXPECT_NEAR(item->rect.width(), icon, 1e-6);
    }

    open(0, 3, 0);
    item = view->openFolderItem();
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->context, TileContext::onPage(0, 3));
    {
        // The column and row come from the grid's own placement of the whole page, not from the
        // index 3.
        const auto placement = HomeScreenGrid::place(model->homeScreen()->pages[0], model->activeMetrics())[3];
        // The icon is centred in its cell: left edge of the column, plus half a cell, minus half
        // an icon, and only then scaled.
        const double x = (g.gridLeft + (g.cellWidth + g.columnGap) * static_cast<double>(placement.column) + g.cellWidth / 2 -
                          g.iconSize / 2) * s;
        const double y = (g.gridTop + (g.cellHeight + g.rowGap) * static_cast<double>(placement.row) + g.cellHeight / 2 -
                          g.iconSize / 2) * s;
        EXPECT_NEAR(item->rect.x(), x, 1e-6);
        EXPECT_NEAR(item->rect.y(), y, 1e-6);
        EXPECT_NEAR(item->rect.width(), g.iconSize * s, 1e-6);
    }
    // Another phone's folder, or no folder at that place, shows nothing.
    open(0, 3, 1);
    EXPECT_FALSE(view->openFolderItem().has_value());
    open(0, 0, 0);
    EXPECT_FALSE(view->openFolderItem().has_value());
}

TEST_F(FolderPopoverTest, AFoldablesSideDockAndLeftPageAnchorsToo)
{
    // A wide screen, 951 by 669, whose geometry has a side dock and room for a second page on the
    // left.
    model->setHomeScreenMetrics(Metrics{4, 6, 4, 3, 3, 951, 669, false});
    auto view = drawing(1);
    view->setLeftItems(model->homeScreen()->pages[0]);
    // The drawing's own page is 1. The left page needs its index as well as its items, so that a
    // folder on page 0 can be matched to a tile there.
    view->setLeftPageIndex(0);
    Sorrelby::drainEvents();
    const ScreenGeometry g = ScreenGeometry::geometry("iPhone", model->activeMetrics(), false);
    // Both are optional and dereferenced below, so the test stops here if either is absent.
    ASSERT_TRUE(g.sideChrome && g.leftPageOffset);
    const double s = 440 / g.screenWidth;

    open(std::nullopt, 1, 1);
    auto item = view->openFolderItem();
    ASSERT_TRUE(item.has_value());
    // The geometry gives the side dock's icons by their centres, so centres are compared here
    // rather than corners.
    const QPointF centre = g.sideChrome->dockIconCenters(2)[1] * s;
    const double side = g.sideChrome->dockIcon * s;
    EXPECT_NEAR(item->rect.center().x(), centre.x(), 1e-6);
    EXPECT_NEAR(item->rect.center().y(), centre.y(), 1e-6);
    EXPECT_NEAR(item->rect.width(), side, 1e-6);

    open(0, 3, 1);
    item = view->openFolderItem();
    ASSERT_TRUE(item.has_value());
    const auto placement = HomeScreenGrid::place(model->homeScreen()->pages[0], model->activeMetrics())[3];
    // The formula for an ordinary page with the left page's offset added before scaling. The
    // offset is horizontal, so only x is checked.
    const double x = (g.gridLeft + *g.leftPageOffset + (g.cellWidth + g.columnGap) * static_cast<double>(placement.column) +
                      g.cellWidth / 2 - g.iconSize / 2) * s;
    EXPECT_NEAR(item->rect.x(), x, 1e-6);
}

TEST_F(FolderPopoverTest, DismissingClosesTheFolderOnlyOnItsOwnDrawing)
{
    window.show();
    auto page0 = placed(0, QPoint(0, 0));
    auto page1 = placed(1, QPoint(600, 0));
    open(0, 3, 0);
    // Page 1's drawing reports that it shows no folder. The open one belongs to phone 0, so the
    // model must keep it.
    page1->setOpenFolderItem(std::nullopt);
    EXPECT_EQ(model->openFolder(), (FolderRef{0, 3}));
    ASSERT_NE(page0->popover(), nullptr);

    // A press on its own folder tile is the toggle's: one click closes it.
    click(*page0, pointIn(*page0, TileContext::onPage(0, 3)));
    // If the press dismissed the folder and the click then toggled it, it would end up open again.
    EXPECT_FALSE(model->openFolder().has_value());

    open(0, 3, 0);
    QTest::keyClick(page0->popover(), Qt::Key_Escape);
    EXPECT_FALSE(model->openFolder().has_value());

    // Keys and clicks of another window (a sheet, a tile's menu) leave it open.
    open(0, 3, 0);
    // Without a parent this is a window of its own, so its events do not count as presses outside
    // the popover.
    QWidget other;
    other.show();
    QTest::keyClick(&other, Qt::Key_Escape);
    QTest::mouseClick(&other, Qt::LeftButton);
    EXPECT_EQ(model->openFolder(), (FolderRef{0, 3}));

    // A press elsewhere in the same window does dismiss it, even on a drawing that does not show
    // the folder.
    QTest::mousePress(page1.get(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(page1.get(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(model->openFolder().has_value());
    // The model forgets the folder at once, but the popover is looked for only after the queued
    // events have run.
    Sorrelby::drainEvents();
    EXPECT_EQ(page0->popover(), nullptr);
}

TEST_F(FolderPopoverTest, ItIsGoneOnceTheFolderIsMovedTakenApartOrHidden)
{
    window.show();
    auto page0 = placed(0, QPoint(0, 0));
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"moved", [&] { model->moveHomeScreenFolder(0, 3, 1, std::nullopt); }},
        {"taken apart", [&] { model->dissolveFolder(0, 3, "Work"); }},
        {"hidden", [&] { model->addToTray({"com.x.f1", "com.x.f2"}); }},
    };
    // The cases share one model, so each starts by undoing the one before: discarding the edits
    // covers the move and the taking apart, emptying the tray covers the hiding.
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        model->discardHomeScreenEdits();
        model->setTray({});
        follow(*page0, 0);
        open(0, 3, 0);
        // Shows that the reset worked; otherwise a popover missing from the start would pass the
        // last check.
        ASSERT_NE(page0->popover(), nullptr);
        change();
        follow(*page0, 0);
        Sorrelby::drainEvents();
        EXPECT_EQ(page0->popover(), nullptr);
    }
}

TEST_F(FolderPopoverTest, ItsPartsFollowTheFolderAndTheEditing)
{
    using namespace HomeScreenTest;
    window.show();
    // The first array is the Dock and the second is page 0. "Two" has two folder pages of one app
    // each, "One" has a single page of two apps.
    model->setHomeScreenState(stateOf({PlistArray{folder("Two", {appList({"com.x.a1"}), appList({"com.x.a2"})})},
                                       PlistArray{folder("One", {appList({"com.x.f1", "com.x.f2"})})}}));
    auto view = placed(0, QPoint(0, 0));
    open(0, 0, 0);
    ASSERT_NE(view->popover(), nullptr);
    // A folder with one page needs no page captions; with two pages there is one caption for each.
    EXPECT_TRUE(view->popover()->captions().empty());
    EXPECT_TRUE(view->popover()->pencil()->isVisible());
    EXPECT_TRUE(view->popover()->hint()->isVisible());
    EXPECT_TRUE(view->popover()->pencil()->isEnabled());
    EXPECT_EQ(view->popover()->pencil()->toolTip(), "Rename this folder");
    view->popover()->pencil()->click();
    ASSERT_TRUE(model->pendingFolderRename().has_value());
    EXPECT_EQ(model->pendingFolderRename()->page, 0);
    EXPECT_EQ(model->pendingFolderRename()->index, 0);
    EXPECT_EQ(model->pendingFolderRename()->name, "One");
    // Cleared so that the next check sees only the request made from the Dock's folder.
    model->setPendingFolderRename(std::nullopt);

    open(std::nullopt, 0, 0);
    FolderPopover* popover = view->popover();
    ASSERT_NE(popover, nullptr);
    ASSERT_EQ(popover->captions().size(), 2u);
    EXPECT_EQ(popover->captions()[1]->text(), "Page 2");
    ASSERT_EQ(popover->grids().size(), 2u);
    const auto& tile = popover->grids()[1]->tiles().front();
    // Read as: the Dock, item 0, second folder page, first app.
    EXPECT_EQ(tile.context, TileContext::folder(std::nullopt, 0, 1, 0));
    popover->pencil()->click();
    ASSERT_TRUE(model->pendingFolderRename().has_value());
    EXPECT_EQ(model->pendingFolderRename()->page, std::nullopt) << "the Dock's folder";
    EXPECT_EQ(model->pendingFolderRename()->name, "Two");
    model->setPendingFolderRename(std::nullopt);

    // One size whatever the zoom.
    const QRectF cell = tile.cell;
    // Twice the usual 440. The cell was copied beforehand because `tile` refers into a grid that
    // the redraw may replace.
    view->setDrawnWidth(880);
    Sorrelby::drainEvents();
    EXPECT_EQ(view->popover()->grids()[1]->tiles().front().cell, cell);

    model->setOfflineScanDate(DeviceCore::Date{790000000});
    Sorrelby::drainEvents();
    ASSERT_NE(view->popover(), nullptr);
    // With an offline scan date set the folder can still be looked into, but the pencil and the
    // hint are hidden.
    EXPECT_FALSE(view->popover()->pencil()->isVisible());
    EXPECT_FALSE(view->popover()->hint()->isVisible());
}

// A folder's name too long for the panel, as a device may report, is shortened there with "…" (the whole name
// its tooltip, shown as it is, and its accessible name): the panel stays far from the window's width, the pencil
// in it; a name that fits shows whole.
TEST_F(FolderPopoverTest, ALongFolderNameIsShortenedInAPanelThatKeepsItsPencil)
{
    using namespace HomeScreenTest;
    window.show();
    // The markup and the entity at the start show whether the name is treated as plain text, and
    // the 3000 letters are far wider than the window.
    const std::string name = "<b>&amp;" + std::string(3000, 'G');
    model->setHomeScreenState(
        stateOf({PlistArray{app("com.x.d1")}, PlistArray{folder("Work", {appList({"com.x.a1"})}), folder(name, {appList({"com.x.a2"})})}}));
    auto view = placed(0, QPoint(0, 0));
    open(0, 0, 0);
    ASSERT_NE(view->popover(), nullptr);
    EXPECT_EQ(view->popover()->title()->text(), "Work");
    // A name that fits needs no tooltip, so one appears only where text was cut.
    EXPECT_TRUE(view->popover()->title()->toolTip().isEmpty());
    open(0, 1, 0);
    FolderPopover* popover = view->popover();
    ASSERT_NE(popover, nullptr);
    // With a window of 1400 the limit is 933 pixels.
    EXPECT_LT(popover->width(), window.width() * 2 / 3);
    QLabel* title = popover->title();
    EXPECT_TRUE(title->text().endsWith(QChar(0x2026))) << title->text().left(40).toStdString();
    // Measured in the label's own font, so the label does not clip the shortened text a second
    // time.
    EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->width());
    EXPECT_EQ(title->accessibleName(), QString::fromStdString(name));
    // Qt shows a tooltip that looks like markup as rich text, so the name has to go through the
    // plain-text helper.
    EXPECT_EQ(title->toolTip(), ViewStyle::plainToolTip(QString::fromStdString(name)));
    EXPECT_TRUE(popover->pencil()->isVisible());
    // The pencil's corner is mapped into the popover first, since its own geometry is relative to
    // its direct parent.
    EXPECT_TRUE(popover->rect().contains(QRect(popover->pencil()->mapTo(popover, QPoint(0, 0)), popover->pencil()->size())));
}

TEST_F(FolderPopoverTest, ANonsenseColumnCountFromTheDeviceStillDrawsAGridThatFits)
{
    window.show();
    // Zero, negative, far too many, and 2^40, which would become 0 if cut to 32 bits.
    for (const std::int64_t columns : {std::int64_t{0}, std::int64_t{-3}, std::int64_t{100000}, std::int64_t{1} << 40}) {
        SCOPED_TRACE(columns);
        model->setHomeScreenMetrics(Metrics{4, 6, 4, columns, 3, 440, 956, false});
        auto view = placed(0, QPoint(0, 0));
        open(0, 3, 0);
        ASSERT_NE(view->popover(), nullptr);
        EXPECT_TRUE(window.rect().contains(view->popover()->geometry()));
        for (const auto* grid : view->popover()->grids())
            EXPECT_LE(grid->width(), 12 * (PhoneScreenLayout::folderCell.width() + PhoneScreenLayout::folderGap.width()));
        // Closed while this round's drawing still exists, so the next round starts with no folder
        // open.
        model->setOpenFolder(std::nullopt);
        Sorrelby::drainEvents();
    }
}

TEST_F(FolderPopoverTest, TheLastAppDraggedOutOnThePageLetsThePopoverGo)
{
    using namespace HomeScreenTest;
    window.show();
    // The Dock is empty, and page 0 holds an app and a folder with one app, so dragging that app
    // out leaves the folder with nothing.
    model->setHomeScreenState(stateOf({PlistArray{}, PlistArray{app("com.x.a1"), folder("Solo", {appList({"com.x.f1"})})}}));
    auto view = placed(0, QPoint(0, 0));
    open(0, 1, 0);
    ASSERT_NE(view->popover(), nullptr);
    FolderPageGrid* grid = view->popover()->grids().front();
    // Becomes null when the popover is deleted, which lets the checks tell hidden from destroyed.
    QPointer<FolderPopover> popover = view->popover();
    // Stands in for the real drag and runs inside moveHeld() below, so the locals it captures by
    // reference are still alive. The drop happens in here, and the starter has to delete the data
    // it is given.
    PhoneScreenView::setDragStarter([&](QWidget& source, QMimeData* data, const QPixmap&) {
        EXPECT_EQ(&source, grid);
        // The drop point is just inside the bottom right corner of the page's grid, away from the
        // two tiles at its start.
        EXPECT_TRUE(ViewTest::dragOnto(*view, *data, inScreen(*view, view->scene().pageGrid.bottomRight() - QPointF(4, 4))));
        delete data;
        // Gone from the window during the drop, while this drag still runs from its grid.
        EXPECT_TRUE(!popover || !popover->isVisible());
        EXPECT_EQ(view->popover(), nullptr);
    });
    const QPointF from = grid->centreOf(TileContext::folder(0, 1, 0, 0));
    // Pressed but not released: the button must still be down when the pointer moves.
    press(*grid, from);
    // The drag takes the release.
    moveHeld(*grid, from + QPointF(QApplication::startDragDistance() + 2, 0));
    EXPECT_TRUE(whereIs("com.x.f1").starts_with("Page 1 #"));
    Sorrelby::drainEvents();
    // draining events may leave deleteLater() requests pending, so they are carried out explicitly
    // before the popover is expected to be gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(popover);
}

TEST_F(FolderPopoverTest, ItsTilesTakeDropsAndItFollowsItsAnchor)
{
    window.show();
    auto view = placed(0, QPoint(0, 0));
    open(0, 3, 0);
    ASSERT_NE(view->popover(), nullptr);
    FolderPageGrid* grid = view->popover()->grids().front();
    // On the middle of an app in the folder: it moves there, no new folder is asked for.
    const auto data = text("com.x.b1");
    EXPECT_TRUE(ViewTest::dragOnto(*grid, *data, grid->centreOf(TileContext::folder(0, 3, 0, 0))));
    // Dropped on the first app, it takes place 0, and one drop counts as one move.
    EXPECT_EQ(whereIs("com.x.b1"), "Page 1 \u203A Work #0");
    EXPECT_FALSE(model->pendingNewFolder().has_value());
    EXPECT_EQ(model->homeScreenMoveCount(), 1);

    // A drag hovering over an app in it rings that app, as on the page.
    std::optional<std::size_t> ring;
    const auto hovering = text("com.x.d1");
    Sorrelby::drainEvents();
    // The move redrew the folder, so the grid is fetched again instead of using the earlier
    // pointer.
    grid = view->popover()->grids().front();
    // The ring is read in the callback, during the drag, and kept as an index into the grid's
    // tiles.
    ViewTest::dragOnto(*grid, *hovering, grid->centreOf(TileContext::folder(0, 3, 0, 1)), [&] { ring = grid->ringTile(); });
    ASSERT_TRUE(ring.has_value());
    EXPECT_EQ(view->popover()->grids().front()->tiles()[*ring].context, TileContext::folder(0, 3, 0, 1));

    // The canvas scrolls: the popover keeps below its tile.
    Sorrelby::drainEvents();
    ASSERT_NE(view->popover(), nullptr);
    const QRect before = view->popover()->geometry();
    view->move(40, 30);
    Sorrelby::drainEvents();
    ASSERT_NE(view->popover(), nullptr);
    // The drawing stood at (0, 0), so moving it to (40, 30) must shift the popover by exactly that
    // much.
    EXPECT_EQ(view->popover()->geometry().topLeft(), before.topLeft() + QPoint(40, 30));
}

TEST_F(FolderPopoverTest, ItShowsOnlyWhileItsDrawingCanBeSeen)
{
    // A drawing made while its folder is open shows it once it is in the window.
    open(0, 3, 0);
    // This drawing has no parent yet, so there is no window to put a popover in, although the
    // model already names its folder.
    auto late = drawing(0);
    EXPECT_EQ(late->popover(), nullptr);
    late->setParent(&window);
    window.show();
    Sorrelby::drainEvents();
    ASSERT_NE(late->popover(), nullptr);
    EXPECT_TRUE(late->popover()->isVisible());
    // Taken out of the window so that the second drawing of the same page, made below, is the only
    // one there.
    late->setParent(nullptr);
    Sorrelby::drainEvents();

    // Another page of the window in front: the popover goes with its drawing, and comes back with it.
    auto* pages = new QStackedWidget(&window);
    // The window has no layout, so the stack has to be given its size by hand.
    pages->resize(window.size());
    auto view = drawing(0);
    pages->addWidget(view.get());
    auto* other = new QWidget;
    pages->addWidget(other);
    pages->show();
    Sorrelby::drainEvents();
    ASSERT_NE(view->popover(), nullptr);
    EXPECT_TRUE(view->popover()->isVisible());
    pages->setCurrentWidget(other);
    Sorrelby::drainEvents();
    // Either is accepted, a popover taken away or one merely hidden.
    EXPECT_TRUE(!view->popover() || !view->popover()->isVisible());
    // Going out of sight is not a dismissal: the model keeps the folder, which is how the popover
    // can come back.
    EXPECT_EQ(model->openFolder(), (FolderRef{0, 3}));
    pages->setCurrentWidget(view.get());
    Sorrelby::drainEvents();
    ASSERT_NE(view->popover(), nullptr);
    EXPECT_TRUE(view->popover()->isVisible());
    // removeWidget() leaves the stack as the parent, so the drawing is detached as well and
    // belongs to its unique_ptr alone.
    pages->removeWidget(view.get());
    view->setParent(nullptr);
}

TEST_F(FolderPopoverTest, ARedrawingThatChangesNothingInItKeepsItsTilesAndMenu)
{
    window.show();
    auto view = placed(0, QPoint(0, 0));
    open(0, 3, 0);
    ASSERT_NE(view->popover(), nullptr);
    // Becomes null if a redraw replaces the grid, so a new grid could not be mistaken for the old
    // one.
    QPointer<FolderPageGrid> grid = view->popover()->grids().front();
    const QPoint at = grid->centreOf(TileContext::folder(0, 3, 0, 0)).toPoint();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->mapToGlobal(at));
    QCoreApplication::sendEvent(grid, &event);
    // The menu is a child of the grid, so it would be destroyed together with a replaced grid.
    QPointer<QMenu> menu = grid->findChild<QMenu*>();
    ASSERT_TRUE(menu);

    // The phone is drawn again for a widget picked on it; the folder shows the same.
    model->setSelectedWidgetID(widgetAt(*view, TileContext::onPage(0, 4)));
    Sorrelby::drainEvents();
    // A grid given up with deleteLater() is really deleted here, so the checks below cannot pass
    // on one that is only waiting to go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(view->popover(), nullptr);
    EXPECT_EQ(view->popover()->grids().front(), grid.data());
    EXPECT_TRUE(menu && menu->isVisible());

    // An app picked in it is drawn picked.
    click(*grid, at);
    Sorrelby::drainEvents();
    ASSERT_NE(view->popover(), nullptr);
    EXPECT_EQ(model->homeScreenSelection(), "com.x.f1");
    // Fetched anew, because picking an app changes what the folder shows and may replace its grid.
    EXPECT_TRUE(view->popover()->grids().front()->tiles().front().app->backdrop.has_value());
    // The menu may have gone with its grid by now, so the guarded pointer is tested before use.
    if (menu)
        menu->close();
}

} // namespace
} // namespace Sorrelby
