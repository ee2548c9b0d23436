/*
 * Checks the layout as plain arithmetic, without showing a widget. facts() gathers what a drawing
 * goes by, such as items, Dock, width and metrics; PhoneScreenLayout::layout turns that into a
 * scene of tiles, dots, Dock glass and status; and the expected values are worked out from the
 * same ScreenGeometry. Geometry is in the device's own points, so a value has to be multiplied by
 * the drawn width over the screen's width before it is compared. The tests share no state.
 */
#include "SorrelbyApp/views/homescreen/HomeGridLayout.h"
#include "SorrelbyApp/views/homescreen/PhoneScreenLayout.h"

#include "SorrelbyApp/views/homescreen/PhoneScreenTestSupport.h"

#include <gtest/gtest.h>

namespace Sorrelby {
namespace {

using namespace PhoneScreenTest;
using Span = HomeScreenGrid::Span;

TEST(PhoneScreenLayoutTest, GridsPackTheirSpansFromTheTopLeft)
{
    // The folder popover's cell and gap on three columns: seven apps take three rows.
    const HomeGridLayout three{3, QSizeF(70, 86), QSizeF(8, 6)};
    const std::vector<Span> seven(7, Span{1, 1});
    // Three columns of 70 and two gaps of 8 make 226; seven apps need three rows of 86 with two
    // gaps of 6, which make 270.
    EXPECT_EQ(three.sizeThatFits(seven), QSizeF(226, 270));
    const std::vector<QRectF> placed = three.placeSubviews(QRectF(0, 0, 500, 500), seven);
    EXPECT_EQ(placed[4], QRectF(78, 92, 70, 86));
    // The bounds give the origin only: (10, 20) is added to the same cell, and their zero size
    // does not matter.
    EXPECT_EQ(three.placeSubviews(QRectF(10, 20, 0, 0), seven)[4], QRectF(88, 112, 70, 86));

    // A medium widget on four columns, then an app under it.
    const HomeGridLayout four{4, QSizeF(70, 86), QSizeF(8, 6)};
    const std::vector<QRectF> mixed = four.placeSubviews(QRectF(), {Span{4, 2}, Span{1, 1}});
    // Four columns and three gaps give 304, two rows and one gap 178. The widget fills rows 0 and
    // 1 across the grid, so the app starts at row 2, which is 2 * (86 + 6) = 184 down.
    EXPECT_EQ(mixed[0], QRectF(0, 0, 304, 178));
    EXPECT_EQ(mixed[1], QRectF(0, 184, 70, 86));
    // Wider than the grid: reduced to its columns.
    EXPECT_EQ(three.placeSubviews(QRectF(), {Span{4, 2}})[0], QRectF(0, 0, 226, 178));

    // An empty grid is all columns wide and no height.
    EXPECT_EQ(four.sizeThatFits({}), QSizeF(304, 0));
}

TEST(PhoneScreenLayoutTest, HiddenItemsTakeNoCellAndKeepTheirPositions)
{
    PhoneScreenFacts all = facts(apps(3), {}, 440);
    all.hiddenApps = {"com.example.app0", "com.example.app1", "com.example.app2"};
    const PhoneScreenScene none = PhoneScreenLayout::layout(all);
    EXPECT_TRUE(none.tiles.empty());
    // The page still takes drops over its whole grid.
    EXPECT_GT(none.pageGrid.height(), 0);

    PhoneScreenFacts second = facts(apps(5), {}, 440);
    // App 1 leaves the drawing but not the numbering: the tiles hold apps 0, 2, 3 and 4, so tile 1
    // is app 2. A context therefore names an item's place in the page's list and not the cell in
    // which it is drawn.
    second.hiddenApps = {"com.example.app1"};
    const PhoneScreenScene scene = PhoneScreenLayout::layout(second);
    ASSERT_EQ(scene.tiles.size(), 4u);
    const ScreenGeometry& g = second.geometry;
    const double s = 440 / g.screenWidth;
    // The third app keeps context position 2 and closes up into the second cell.
    EXPECT_EQ(scene.tiles[1].context, TileContext::onPage(0, 2));
    EXPECT_NEAR(scene.tiles[1].cell.left(), (g.gridLeft + g.cellWidth + g.columnGap) * s, 1e-9);
    // Four apps fill row 0.
    EXPECT_EQ(scene.tiles[3].context, TileContext::onPage(0, 4));
    EXPECT_NEAR(scene.tiles[3].cell.top(), g.gridTop * s, 1e-9);
}

TEST(PhoneScreenLayoutTest, SmallDrawingsLeaveOutLabelsCaptionsAndStatus)
{
    // Apps, widget and folder take tiles 0 to 3, and the Dock's apps follow the page's tiles, so
    // tile 4 is the first Dock app.
    std::vector<Item> items = apps(2);
    items.push_back(Item::widgetStack("medium", {"com.apple.weather"}));
    items.push_back(Item::folder({"Work", {apps(2, "com.example.work")}}));
    const struct {
        const char* device;
        HomeScreenMetrics metrics;
        bool side;
    } devices[] = {{"iPhone", HomeScreenMetrics::iPhone(), false},
                   {"iPhone", closedMetrics, true},
                   {"iPhone", openMetrics, true}};
    for (const auto& device : devices) {
        // 149.9 and 150 stand on both sides of the limit, which belongs to the larger drawings: at
        // exactly 150 the texts are shown.
        for (const double width : {96.0, 149.9, 150.0, 190.0}) {
            const PhoneScreenScene scene = PhoneScreenLayout::layout(facts(items, apps(2, "com.example.dock"), width, device.metrics));
            const bool shown = width >= 150;
            SCOPED_TRACE(testing::Message() << device.metrics.widthPoints.value_or(0) << " at " << width);
            EXPECT_EQ(scene.tiles[0].app->frame.label.has_value(), shown);
            EXPECT_EQ(scene.tiles[2].widget->caption.has_value(), shown);
            EXPECT_EQ(scene.tiles[3].folder->frame.label.has_value(), shown);
            EXPECT_FALSE(scene.tiles[4].app->frame.label.has_value()); // the Dock never has labels
            EXPECT_EQ(scene.statusBar.has_value(), shown && !device.side);
            EXPECT_EQ(scene.sideStatus.has_value(), shown && device.side);
            EXPECT_EQ(scene.search.has_value(), shown && device.side);
        }
    }
}

TEST(PhoneScreenLayoutTest, TheBezelAndTheDots)
{
    // The bezel is 3 % of the width for an iPhone and 2.2 % for an iPad, with a minimum of 2: 440
    // * 0.03 = 13.2 and 834 * 0.022 = 18.348, while 40 * 0.03 = 1.2 and 50 * 0.022 = 1.1 are
    // raised to 2.
    const struct {
        double width;
        const char* word;
        double bezel;
    } bezels[] = {{440, "iPhone", 13.2}, {96, "iPhone", 2.88}, {40, "iPhone", 2}, {834, "iPad", 18.348}, {50, "iPad", 2}};
    for (const auto& each : bezels) {
        const HomeScreenMetrics& metrics = std::string(each.word) == "iPad" ? padMetrics : HomeScreenMetrics::iPhone();
        const PhoneScreenScene scene = PhoneScreenLayout::layout(facts({}, {}, each.width, metrics, each.word));
        EXPECT_NEAR(scene.bezel, each.bezel, 1e-9) << each.width;
        // The margin holds the bezel and a hundredth of the width on every side.
        EXPECT_NEAR(scene.size.width(), each.width + 2 * (each.bezel + 0.01 * each.width), 1e-9);
        EXPECT_NEAR(scene.screenOrigin.x(), each.bezel + 0.01 * each.width, 1e-9);
    }

    PhoneScreenFacts pageless = facts({}, {}, 440);
    pageless.fields.pageCount = 0;
    const PhoneScreenScene scene = PhoneScreenLayout::layout(pageless);
    // Without pages there is still one dot, marked current, while the label of the whole drawing
    // gives the true count of 0.
    ASSERT_EQ(scene.dots.size(), 1u);
    EXPECT_TRUE(scene.dots[0].current);
    EXPECT_EQ(scene.dots[0].accessibleLabel, "Page 1, shown");
    EXPECT_EQ(scene.accessibleLabel, "Home Screen page 1 of 0");

    PhoneScreenFacts three = facts({}, {}, 440);
    three.fields.pageCount = 3;
    three.fields.pageIndex = 1;
    const PhoneScreenScene dotted = PhoneScreenLayout::layout(three);
    ASSERT_EQ(dotted.dots.size(), 3u);
    EXPECT_EQ(dotted.dots[0].accessibleLabel, "Page 1");
    EXPECT_EQ(dotted.dots[1].accessibleLabel, "Page 2, shown");
    EXPECT_EQ(dotted.accessibleLabel, "Home Screen page 2 of 3");
    const ScreenGeometry& g = three.geometry;
    // The middle dot is on the screen's middle; the click areas stand (pitch − size) apart.
    EXPECT_NEAR(dotted.dots[1].circle.center().x(), 220, 1e-9);
    EXPECT_NEAR(dotted.dots[1].circle.center().y(), g.dotsY, 1e-9);
    EXPECT_NEAR(dotted.dots[1].clickArea.left() - dotted.dots[0].clickArea.right(), g.dotPitch - g.dotSize, 1e-9);
    EXPECT_NEAR(dotted.dots[0].circle.width(), g.dotSize, 1e-9);
    // A tiny drawing keeps dots of 2 points.
    three.fields.width = 30;
    EXPECT_NEAR(PhoneScreenLayout::layout(three).dots[0].circle.width(), 2, 1e-9);
}

TEST(PhoneScreenLayoutTest, AnEmptyDockKeepsItsGlass)
{
    // iPad: one icon wide. iPhone: the screen's width less its insets. Foldable: one icon high.
    const PhoneScreenScene pad = PhoneScreenLayout::layout(facts({}, {}, 834, padMetrics, "iPad"));
    const ScreenGeometry padGeometry = ScreenGeometry::iPad(padMetrics, true);
    // At 834 the iPad is drawn at full size, so no scale enters. An empty Dock is measured as if
    // it held one icon.
    EXPECT_NEAR(pad.dockGlass.rect.width(), padGeometry.dockIcon + 2 * padGeometry.dockPadding, 1e-9);
    EXPECT_NEAR(pad.dockGlass.rect.height(), padGeometry.dockHeight, 1e-9);

    PhoneScreenFacts phoneFacts = facts({}, apps(2, "com.example.dock"), 440);
    phoneFacts.hiddenApps = {"com.example.dock0", "com.example.dock1"};
    const PhoneScreenScene phone = PhoneScreenLayout::layout(phoneFacts);
    const ScreenGeometry& g = phoneFacts.geometry;
    EXPECT_TRUE(phone.tiles.empty());
    EXPECT_NEAR(phone.dockGlass.rect.width(), 440 - 2 * g.dockInset, 1e-9);
    EXPECT_NEAR(phone.dockGlass.rect.bottom(), g.screenHeight - g.dockBottom, 1e-9);
    EXPECT_NEAR(phone.dockGlass.corner, g.dockCorner, 1e-9);

    const PhoneScreenScene fold = PhoneScreenLayout::layout(facts({}, {}, 466, closedMetrics));
    const SideChrome side = *ScreenGeometry::foldable(closedMetrics, Posture::closed).sideChrome;
    EXPECT_TRUE(fold.sideDock);
    EXPECT_NEAR(fold.dockGlass.rect.height(), side.dockIcon + 2 * side.dockPadding, 1e-9);
    EXPECT_NEAR(fold.dockGlass.rect.center().y(), side.dockCenter.y(), 1e-9);

    // Six icons on an iPhone's Dock shrink, and the glass's corner with them.
    const PhoneScreenScene crowded = PhoneScreenLayout::layout(facts({}, apps(6, "com.example.dock"), 440));
    const ScreenGeometry::DockLayout six = g.dockLayout(6);
    // Makes sure that six icons really are smaller than usual here; otherwise the checks below
    // would pass without testing the shrinking.
    ASSERT_LT(six.icon, g.dockIcon);
    // The space above and below the icons, dockHeight - dockIcon, stays as it is and the icon
    // alone shrinks; the corner follows in the ratio of the new height to the full one.
    const double height = six.icon + g.dockHeight - g.dockIcon;
    EXPECT_NEAR(crowded.dockGlass.rect.height(), height, 1e-9);
    EXPECT_NEAR(crowded.dockGlass.corner, g.dockCorner * height / g.dockHeight, 1e-9);
    ASSERT_EQ(crowded.tiles.size(), 6u);
    EXPECT_NEAR(crowded.tiles[0].cell.width(), six.icon, 1e-9);
    EXPECT_NEAR(crowded.tiles[1].cell.left() - crowded.tiles[0].cell.right(), six.gap, 1e-9);
    EXPECT_EQ(crowded.tiles[5].context, TileContext::dock(5));
}

TEST(PhoneScreenLayoutTest, AnOpenFoldableShowsTheTodayPanelOrTheLeftPage)
{
    const ScreenGeometry g = ScreenGeometry::foldable(openMetrics, Posture::open);
    // Drawn at less than full width, so that a position left unscaled fails its check.
    const double width = 951 * 0.9;
    const double s = width / g.screenWidth;

    PhoneScreenFacts first = facts(apps(4), apps(3, "com.example.dock"), width, openMetrics);
    first.fields.pageCount = 3;
    const PhoneScreenScene page0 = PhoneScreenLayout::layout(first);
    // The first open spread has no page on its left, so the Today panel stands there and leftGrid
    // stays empty; the spread further down has it the other way round.
    ASSERT_TRUE(page0.today);
    EXPECT_NEAR(page0.today->rect.left(), g.todayPanel->left() * s, 1e-9);
    EXPECT_EQ(page0.today->accessibleLabel, "Widgets: the left side of the first open spread; a computer can't see them");
    EXPECT_FALSE(page0.leftGrid);
    EXPECT_NEAR(page0.dots[1].circle.center().x(), g.sideChrome->dotsCenterX * s, 1e-9);
    EXPECT_EQ(page0.accessibleLabel, "Home Screen page 1 of 3");

    PhoneScreenFacts spread = facts(apps(2, "com.example.right"), apps(3, "com.example.dock"), width, openMetrics);
    spread.fields.pageIndex = 2;
    spread.fields.pageCount = 3;
    // The left page keeps its own index: its tiles carry contexts of page 1 while the drawing is
    // of page 2, so a lookup by context tells the two halves apart.
    spread.fields.leftItems = apps(3, "com.example.left");
    spread.fields.leftPageIndex = 1;
    const PhoneScreenScene page2 = PhoneScreenLayout::layout(spread);
    EXPECT_FALSE(page2.today);
    ASSERT_TRUE(page2.leftGrid);
    EXPECT_NEAR(page2.leftGrid->left(), (*g.leftPageOffset + g.gridLeft) * s, 1e-9);
    const ItemTile::Layout* left = tileAt(page2, TileContext::onPage(1, 0));
    ASSERT_TRUE(left);
    EXPECT_NEAR(left->cell.left(), (*g.leftPageOffset + g.gridLeft) * s, 1e-9);
    EXPECT_NEAR(page2.dots[1].circle.center().x(), *g.spreadDotsX * s, 1e-9);
    EXPECT_EQ(page2.accessibleLabel, "Home Screen pages 2 and 3 of 3");
    // The Dock stands upright at the side, its icons the side chrome's.
    const ItemTile::Layout* dock = tileAt(page2, TileContext::dock(1));
    ASSERT_TRUE(dock);
    EXPECT_NEAR(dock->cell.center().x(), g.sideChrome->dockCenter.x() * s, 1e-9);
    EXPECT_NEAR(dock->cell.center().y(), g.sideChrome->dockCenter.y() * s, 1e-9);
    EXPECT_NEAR(dock->cell.width(), g.sideChrome->dockIcon * s, 1e-9);
}

TEST(PhoneScreenLayoutTest, ReadOnlyDrawingsShowNoEditingState)
{
    std::vector<Item> items = apps(3);
    items.push_back(Item::widgetStack("small", {"com.apple.weather"}));
    items.push_back(Item::folder({"Work", {{Item::app("com.example.located")}}}));
    // The same editing state goes into both passes, so a difference in the scene comes from
    // interactive alone.
    for (const bool interactive : {false, true}) {
        PhoneScreenFacts made = facts(items, {}, 440);
        made.fields.interactive = interactive;
        made.baggable = {"com.example.app0", "com.example.app1", "com.example.app2"};
        made.picked = {"com.example.app0"};
        made.homeScreenSelection = "com.example.app0";
        made.picking = true;
        made.widgetIDs[{0, 3}] = "widget-1";
        made.selectedWidgetID = "widget-1";
        made.highlighted = "com.example.app1";
        const PhoneScreenScene scene = PhoneScreenLayout::layout(made);
        SCOPED_TRACE(interactive);
        EXPECT_EQ(scene.tiles[0].app->backdrop.has_value(), interactive);
        EXPECT_EQ(scene.tiles[0].app->badge.has_value(), interactive);
        EXPECT_EQ(scene.tiles[1].app->ring, interactive);
        EXPECT_EQ(scene.tiles[1].pulses, interactive);
        EXPECT_EQ(scene.tiles[3].widget->selected, interactive);
        // Frames are given for the three apps and not for the widget or the folder. They are in
        // the drawing's coordinates, hence the shift by screenOrigin, while a tile's cell counts
        // from the screen's corner.
        EXPECT_EQ(scene.tileFrames.size(), interactive ? 3u : 0u);
        if (interactive) {
            EXPECT_EQ(scene.tileFrames[0], (HomeTileFrame{"com.example.app0", scene.tiles[0].cell.translated(scene.screenOrigin)}));
        }
    }
    // The located app inside a closed folder makes the folder pulse.
    PhoneScreenFacts located = facts(items, {}, 440);
    located.fields.interactive = true;
    located.highlighted = "com.example.located";
    const PhoneScreenScene scene = PhoneScreenLayout::layout(located);
    // The app itself has no tile while its folder is closed, so the folder's tile, number 4,
    // stands for it and is the one that pulses.
    EXPECT_TRUE(scene.tiles[4].folder->highlighted);
    EXPECT_EQ(scene.pulsingTiles(), std::vector<std::size_t>{4});
    EXPECT_DOUBLE_EQ(scene.tiles[4].folder->scale, 1.12);
}

TEST(PhoneScreenLayoutTest, TilesFollowTheGeometry)
{
    const PhoneScreenFacts made = facts(apps(6), {}, 220);
    const PhoneScreenScene scene = PhoneScreenLayout::layout(made);
    const ScreenGeometry& g = made.geometry;
    const double s = 0.5;
    const AppTile::Layout& fifth = *scene.tiles[4].app;
    // Six apps on four columns: the fifth opens row 1, below the first.
    EXPECT_NEAR(scene.tiles[4].cell.left(), g.gridLeft * s, 1e-9);
    EXPECT_NEAR(scene.tiles[4].cell.top(), (g.gridTop + g.cellHeight + g.rowGap) * s, 1e-9);
    EXPECT_NEAR(fifth.frame.icon.width(), g.iconSize * s, 1e-9);
    EXPECT_NEAR(fifth.frame.icon.center().y(), scene.tiles[4].cell.center().y(), 1e-9);
    ASSERT_TRUE(fifth.frame.label);
    EXPECT_NEAR(fifth.frame.label->rect.center().y(), fifth.frame.icon.center().y() + g.labelOffset * s, 1e-9);
    // Labels are wider than their cells by 0.8 of a column gap, which leaves 0.2 of the gap
    // between two neighbours.
    EXPECT_NEAR(fifth.frame.label->rect.width(), (g.cellWidth + 0.8 * g.columnGap) * s, 1e-9);
    EXPECT_NEAR(scene.pageGrid.width(), (g.cellWidth * 4 + g.columnGap * 3) * s, 1e-9);
    EXPECT_NEAR(scene.screen.height(), g.screenHeight * s, 1e-9);
    EXPECT_NEAR(scene.screenCorner, g.screenCorner * s, 1e-9);
    // Half the bezel farther out than the screen's corner, so the curve runs along the bezel's
    // middle.
    EXPECT_NEAR(scene.bezelCorner, scene.screenCorner + scene.bezel / 2, 1e-9);
    // The status bar's frame is the screen's width and twice its font high, centred on its line.
    ASSERT_TRUE(scene.statusBar);
    EXPECT_NEAR(scene.statusBar->frame.width(), 220, 1e-9);
    EXPECT_NEAR(scene.statusBar->frame.height(), 2 * g.statusFont * s, 1e-9);
    EXPECT_NEAR(scene.statusBar->frame.center().y(), g.statusY * s, 1e-9);
}

} // namespace
} // namespace Sorrelby
