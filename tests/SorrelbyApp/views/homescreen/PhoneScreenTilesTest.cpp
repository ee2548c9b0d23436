/*
 * Pins down the sizes, texts and states that the layout code computes for tiles, the status bar
 * and the foldable's side parts, without painting anything. Some tests lay out a whole scene from
 * hand-made facts, others call one tile's layout function with a style and a rectangle. Expected
 * sizes are mostly fractions of the icon, font or scale, with lower limits that take over when
 * things get small. Changing such a fraction in the layout code means changing it here as well.
 */
#include "SorrelbyApp/views/homescreen/AppTile.h"
#include "SorrelbyApp/views/homescreen/DeviceStatusBar.h"
#include "SorrelbyApp/views/homescreen/FoldableChromeViews.h"
#include "SorrelbyApp/views/homescreen/FolderTile.h"
#include "SorrelbyApp/views/homescreen/PhoneScreenLayout.h"
#include "SorrelbyApp/views/homescreen/TileContext.h"
#include "SorrelbyApp/views/homescreen/WidgetTile.h"

#include "SorrelbyApp/views/homescreen/PhoneScreenTestSupport.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace Sorrelby {
namespace {

using namespace PhoneScreenTest;
using Destination = DeviceCore::HomeScreenState::Destination;

TEST(PhoneScreenTilesTest, TwoPickedAppsShowBadgesAndNoBackdrop)
{
    // The same proportions have to hold at a large and a small width, where the lower limits may
    // come into play.
    for (const double width : {440.0, 96.0}) {
        PhoneScreenFacts made = facts(apps(4), {Item::app("com.example.app9")}, width);
        made.fields.interactive = true;
        // app3 is left out, so it must be the one tile without a badge.
        made.baggable = {"com.example.app0", "com.example.app1", "com.example.app2", "com.example.app9"};
        made.picked = {"com.example.app0", "com.example.app1"};
        made.homeScreenSelection = "com.example.app0";
        const PhoneScreenScene scene = PhoneScreenLayout::layout(made);
        // The badge is 0.3 of the icon but at least 10: an icon of 60 gives 18, and icons below
        // about 33 all get 10.
        const double d = std::max(0.3 * scene.style.icon, 10.0);
        SCOPED_TRACE(width);
        for (const ItemTile::Layout& tile : scene.tiles) {
            const AppTile::Layout& app = *tile.app;
            EXPECT_FALSE(app.backdrop) << app.bundleID;
            const bool bagged = made.baggable.count(app.bundleID) > 0;
            ASSERT_EQ(app.badge.has_value(), bagged) << app.bundleID;
            if (!bagged)
                continue;
            // Dock icons have a style of their own, so their badge is measured against that icon
            // size.
            const double side = tile.context.kind == TileContext::Kind::dock ? std::max(0.3 * scene.dockStyle.icon, 10.0) : d;
            EXPECT_NEAR(app.badge->circle.width(), side, 1e-9);
            // A quarter of the badge hangs over the icon's top left corner: with a side of 18 it
            // starts 4.5 outside on both axes.
            EXPECT_NEAR(app.badge->circle.left(), app.frame.icon.left() - 0.25 * side, 1e-9);
            EXPECT_NEAR(app.badge->circle.top(), app.frame.icon.top() - 0.25 * side, 1e-9);
            EXPECT_NEAR(app.badge->ring, std::max(0.1 * side, 1.0), 1e-9);
            // Every app that can go into the bin shows a badge while several are picked; the
            // filled ones are the picks.
            EXPECT_EQ(app.badge->filled, made.picked.count(app.bundleID) > 0) << app.bundleID;
        }
    }
    // One pick: the selected app gets its backdrop, reaching a tenth of the icon beyond it.
    PhoneScreenFacts single = facts(apps(2), {}, 440);
    single.fields.interactive = true;
    single.picked = {"com.example.app0"};
    single.homeScreenSelection = "com.example.app0";
    // The tile's layout is copied, because the scene it comes from is a temporary that ends with
    // this statement.
    const AppTile::Layout app = *PhoneScreenLayout::layout(single).tiles[0].app;
    ASSERT_TRUE(app.backdrop);
    // For an icon of 60 the backdrop is 72 wide, 6 more on each side, and its corner is 1.3 times
    // the icon's own 13.5, so 17.55.
    EXPECT_NEAR(app.backdrop->width(), 1.2 * app.frame.icon.width(), 1e-9);
    EXPECT_NEAR(app.backdropCorner, 1.3 * 0.225 * app.frame.icon.width(), 1e-9);
    EXPECT_FALSE(app.badge);
}

// Leaving out the name gives an app without one, whose label falls back to the bundle ID.
AppTile::Facts appFacts(const std::string& id, std::optional<std::string> name = std::nullopt, bool notDownloaded = false)
{
    AppTile::Facts facts;
    facts.bundleID = id;
    facts.name = std::move(name);
    facts.notDownloaded = notDownloaded;
    return facts;
}

TEST(PhoneScreenTilesTest, AppLabels)
{
    TileStyle style;
    style.icon = 60;
    style.labelOffset = 45;
    style.labelFont = 12;
    style.labelWidth = 90;
    style.showLabel = true;
    const QRectF cell(0, 0, 80, 70);
    const struct {
        AppTile::Facts facts;
        std::optional<QString> label;
        bool cloud;
        QString accessible;
    } cases[] = {
        {appFacts("com.example.mail", "Mail"), "Mail", false, "Mail"},
        {appFacts("com.example.mail", "Mail", true), "Mail", true, "Mail, not downloaded"},
        {appFacts("com.example.nameless"), "com.example.nameless", false, "com.example.nameless"},
        {appFacts("com.example.marked", "<b>A & B</b>"), "<b>A & B</b>", false, "<b>A & B</b>"},
    };
    // A name is shown literally, even when it looks like markup, and a missing download adds both
    // a symbol and the words "not downloaded" for accessibility.
    for (const auto& each : cases) {
        const AppTile::Layout layout = AppTile::layout(cell, style, each.facts);
        ASSERT_TRUE(layout.frame.label);
        EXPECT_EQ(layout.frame.label->text, *each.label);
        EXPECT_EQ(layout.frame.label->prefixSymbol.has_value(), each.cloud);
        EXPECT_EQ(layout.accessibleLabel, each.accessible);
        if (each.cloud) {
            EXPECT_EQ(*layout.frame.label->prefixSymbol, "icloud.and.arrow.down");
            // The symbol scales with the label's font: at 12 points it is 11.4 in size and 2.4
            // away from the text.
            EXPECT_NEAR(layout.frame.label->prefixSize, 0.95 * 12, 1e-9);
            EXPECT_NEAR(layout.frame.label->spacing, 0.2 * 12, 1e-9);
        }
    }
    // Never below 5 points; no label row when labels are off.
    style.labelFont = 2.4;
    // 2.4 points would be unreadable, so the font is raised to 5.
    EXPECT_DOUBLE_EQ(AppTile::layout(cell, style, appFacts("com.example.tiny", "Tiny")).frame.label->font, 5);
    style.showLabel = false;
    EXPECT_FALSE(AppTile::layout(cell, style, appFacts("com.example.tiny", "Tiny")).frame.label);
    // The icon at the style's centre, or the cell's.
    style.iconCenterY = 32;
    // The cell's centre is at x 40 and the style puts the icon's at y 32; half of 60 taken from
    // each gives the corner at 10, 2.
    EXPECT_EQ(AppTile::layout(cell, style, appFacts("com.example.tiny")).frame.icon, QRectF(10, 2, 60, 60));
}

TEST(PhoneScreenTilesTest, OtherItemsShowTheirNameOrKind)
{
    // The first argument is the kind, the second an optional name. The second item has no name, so
    // its kind is shown.
    const std::vector<Item> items{Item::other("webClip", "Bookmarks"), Item::other("appClip")};
    const PhoneScreenScene scene = PhoneScreenLayout::layout(facts(items, {}, 440));
    ASSERT_EQ(scene.tiles.size(), 2u);
    EXPECT_EQ(scene.tiles[0].other->label->text, "Bookmarks");
    EXPECT_EQ(scene.tiles[1].other->label->text, "appClip");
    EXPECT_EQ(scene.tiles[1].kind, ItemTile::Kind::other);
}

TEST(PhoneScreenTilesTest, FolderMiniatures)
{
    // A folder inside a folder takes a square like an app does, but that square has no bundle ID.
    Item nested = Item::folder({"Inner", {apps(2, "com.example.inner")}});
    std::vector<Item> four = apps(3, "com.example.f");
    four.push_back(nested);
    // The first folder has two pages, nine apps and three. Only the first page is drawn small,
    // while the announced count covers both.
    const std::vector<Item> items{Item::folder({"Twelve", {apps(9, "com.example.p"), apps(3, "com.example.q")}}),
                                  Item::folder({"Four", {four}}),
                                  Item::folder({"Bagged", {apps(3, "com.example.b")}})};
    PhoneScreenFacts made = facts(items, {}, 440);
    // Hides the middle one of three apps, b1.
    made.hiddenApps = {"com.example.b1"};
    const PhoneScreenScene scene = PhoneScreenLayout::layout(made);
    const FolderTile::Layout& twelve = *scene.tiles[0].folder;
    const double e = scene.style.icon;
    // Three squares share what is left after a margin of 0.1 on both sides and two gaps of 0.055.
    // With an icon of 100 that is (100 - 20 - 11) / 3 = 23.
    const double side = (e - 0.2 * e - 0.11 * e) / 3;
    ASSERT_EQ(twelve.miniatures.size(), 9u);
    EXPECT_NEAR(twelve.miniatures[0].rect.width(), side, 1e-9);
    EXPECT_NEAR(side, 0.23 * e, 1e-9);
    EXPECT_NEAR(twelve.miniatures[0].rect.left(), twelve.frame.icon.left() + 0.1 * e, 1e-9);
    // The ninth square is in the third row, two squares and two gaps below the margin: 10 + 2 *
    // 28.5 = 67 for an icon of 100.
    EXPECT_NEAR(twelve.miniatures[8].rect.top(), twelve.frame.icon.top() + 0.1 * e + 2 * (side + 0.055 * e), 1e-9);
    EXPECT_EQ(*twelve.miniatures[8].bundleID, "com.example.p8");
    EXPECT_EQ(twelve.accessibleLabel, "Folder Twelve, 12 items");
    EXPECT_NEAR(twelve.corner, 0.225 * e, 1e-9);

    const FolderTile::Layout& small = *scene.tiles[1].folder;
    ASSERT_EQ(small.miniatures.size(), 4u);
    // The grid keeps three columns even with four items, so the fourth starts a new row at the
    // left margin.
    EXPECT_NEAR(small.miniatures[3].rect.left(), small.frame.icon.left() + 0.1 * e, 1e-9);
    EXPECT_GT(small.miniatures[3].rect.top(), small.miniatures[2].rect.top());
    EXPECT_FALSE(small.miniatures[3].bundleID); // the nested folder's square
    EXPECT_EQ(small.accessibleLabel, "Folder Four, 4 items");

    const FolderTile::Layout& bagged = *scene.tiles[2].folder;
    // The remaining squares close up, so b2 takes the second place. The announced count still
    // includes the hidden app.
    ASSERT_EQ(bagged.miniatures.size(), 2u);
    EXPECT_EQ(*bagged.miniatures[1].bundleID, "com.example.b2");
    EXPECT_EQ(bagged.accessibleLabel, "Folder Bagged, 3 items");
    // A folder of one item is announced with " items" all the same.
    EXPECT_EQ(FolderTile::layout(QRectF(0, 0, 80, 80), scene.style, "One", {"com.example.x"}, 1, false).accessibleLabel,
              "Folder One, 1 items");
}

TEST(PhoneScreenTilesTest, WidgetPlates)
{
    TileStyle style;
    style.icon = 60;
    style.labelOffset = 45;
    style.labelFont = 12;
    style.widgetLabels = true;
    const QRectF block(10, 20, 300, 140);
    const std::vector<std::string> five{"com.a", "com.b", "com.c", "com.d", "com.e"};
    const std::vector<std::string> names{"A", "B", "C", "D", "E"};
    const WidgetTile::Layout stack = WidgetTile::layout(block, style, "medium", five, names, false);
    EXPECT_EQ(stack.plate, block);
    EXPECT_NEAR(stack.corner, 0.33 * 60, 1e-9);
    EXPECT_DOUBLE_EQ(stack.border, 0.75);
    ASSERT_TRUE(stack.icon);
    // With an icon of 60 the small icon starts 13.2 inside the plate and is 25.2 wide, which gives
    // a corner at 23.2, 33.2.
    EXPECT_EQ(*stack.icon, QRectF(10 + 0.22 * 60, 20 + 0.22 * 60, 0.42 * 60, 0.42 * 60));
    EXPECT_EQ(stack.iconBundleID, "com.a");
    EXPECT_EQ(stack.title.text, "A");
    EXPECT_NEAR(stack.title.font, 12, 1e-9);
    ASSERT_TRUE(stack.stackLine);
    // The first app is the title, so the line names the three after it and ends in "…" for the
    // rest.
    EXPECT_EQ(stack.stackLine->text, "Stack of 5: B, C, D…");
    EXPECT_NEAR(stack.stackLine->font, 9, 1e-9);
    ASSERT_EQ(stack.dots.size(), 5u);
    EXPECT_NEAR(stack.dots[0].width(), 0.07 * 60, 1e-9);
    // The dots lie outside the plate, their right edge 8.4 beyond it for an icon of 60.
    EXPECT_NEAR(stack.dots[0].right(), block.right() + 0.14 * 60, 1e-9);
    // The top of the first dot and the bottom of the last average to the plate's middle, so the
    // column is centred whatever its length.
    EXPECT_NEAR((stack.dots[0].top() + stack.dots[4].bottom()) / 2, block.center().y(), 1e-9);
    ASSERT_TRUE(stack.caption);
    EXPECT_EQ(stack.caption->text, "A");
    // The label offset counts from an icon's centre, so half an icon is taken off: 160 + 45 - 30 =
    // 175.
    EXPECT_NEAR(stack.caption->rect.bottom(), block.bottom() + 45 - 30, 1e-9);
    EXPECT_EQ(stack.accessibleLabel, "medium widget: A, B, C, D, E");

    const WidgetTile::Layout selected = WidgetTile::layout(block, style, "small", {"com.a"}, {"A"}, true);
    EXPECT_TRUE(selected.selected);
    // 0.04 of 60 is 2.4, above the lower limit of 2. The plate with an icon of 10 below would get
    // 0.4 and so shows the limit.
    EXPECT_DOUBLE_EQ(selected.border, std::max(0.04 * 60, 2.0));
    EXPECT_FALSE(selected.stackLine);
    EXPECT_TRUE(selected.dots.empty());
    EXPECT_EQ(selected.accessibleLabel, "small widget: A");

    style.widgetLabels = false;
    // A tiny icon brings out the lower limits. The label font is still 12, yet the title drops to
    // 5, so the title's size follows the icon.
    style.icon = 10;
    const WidgetTile::Layout empty = WidgetTile::layout(block, style, "small", {}, {}, true);
    EXPECT_FALSE(empty.icon);
    EXPECT_EQ(empty.title.text, "Widget");
    EXPECT_DOUBLE_EQ(empty.title.font, 5);
    EXPECT_DOUBLE_EQ(empty.border, 2);
    EXPECT_FALSE(empty.caption);

    // A stack of eight shows six dots.
    const std::vector<std::string> eight{"1", "2", "3", "4", "5", "6", "7", "8"};
    // The number of dots is capped, so it no longer equals the number of apps in a large stack.
    EXPECT_EQ(WidgetTile::layout(block, style, "large", eight, eight, false).dots.size(), 6u);
}

TEST(PhoneScreenTilesTest, DestinationsAtAndAfterATile)
{
    // "After" raises only the last index and stays in the same container. A folder without a page
    // becomes a DockFolder destination.
    const struct {
        TileContext context;
        Destination at;
        Destination after;
    } cases[] = {
        {TileContext::dock(2), Destination::dock(2), Destination::dock(3)},
        {TileContext::onPage(1, 0), Destination::page(1, 0), Destination::page(1, 1)},
        {TileContext::folder(3, 4, 1, 5), Destination{Destination::Folder{3, 4, 1, 5}},
         Destination{Destination::Folder{3, 4, 1, 6}}},
        {TileContext::folder(std::nullopt, 2, 0, 7), Destination{Destination::DockFolder{2, 0, 7}},
         Destination{Destination::DockFolder{2, 0, 8}}},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(each.context.destinationAt(), each.at);
        EXPECT_EQ(each.context.destinationAfter(), each.after);
    }
    EXPECT_EQ(TileContext::folder(std::nullopt, 1, 0, 0), TileContext::folder(std::nullopt, 1, 0, 0));
    // No page and page 0 must not be equal: one is the Dock, the other the first page.
    EXPECT_NE(TileContext::folder(std::nullopt, 1, 0, 0), TileContext::folder(0, 1, 0, 0));
}

TEST(PhoneScreenTilesTest, StatusBarSizes)
{
    const struct {
        bool pad;
        double font;
        double inset;
    } cases[] = {{false, 17, 52.7}, {true, 15, 16.5}};
    for (const auto& each : cases) {
        const QRectF frame(0, 15, 440, 2 * each.font);
        const DeviceStatusBar::Layout bar = DeviceStatusBar::layout(frame, each.pad, each.font, false, "9:41");
        EXPECT_NEAR(bar.wifi.width(), each.font * 0.85, 1e-9);
        EXPECT_NEAR(bar.battery.width(), each.font * 1.05, 1e-9);
        EXPECT_NEAR(bar.spacing, each.font * 0.4, 1e-9);
        EXPECT_NEAR(bar.inset, each.inset, 1e-9);
        // The glyphs are placed from the right edge inwards. On the phone the battery spans 369.45
        // to 387.3, and after a gap of 6.8 the wifi symbol ends at 362.65.
        EXPECT_NEAR(bar.battery.right(), 440 - each.inset, 1e-9);
        EXPECT_NEAR(bar.battery.left() - bar.wifi.right(), bar.spacing, 1e-9);
        EXPECT_NEAR(bar.timeRect.left(), each.inset, 1e-9);
        EXPECT_NEAR(bar.wifi.center().y(), frame.center().y(), 1e-9);
        EXPECT_FALSE(bar.dark);
    }
    EXPECT_NEAR(DeviceStatusBar::layout(QRectF(0, 0, 440, 34), false, 17, false, "").wifi.width(), 14.45, 1e-9);
    EXPECT_NEAR(DeviceStatusBar::layout(QRectF(0, 0, 440, 34), false, 17, false, "").battery.width(), 17.85, 1e-9);
    EXPECT_NEAR(DeviceStatusBar::layout(QRectF(0, 0, 440, 34), false, 17, false, "").spacing, 6.8, 1e-9);
    EXPECT_TRUE(DeviceStatusBar::layout(QRectF(0, 0, 440, 34), false, 17, true, "").dark);

    // A light wallpaper top turns every glyph of the status bar and the side column black.
    PhoneScreenFacts light = facts({}, {}, 440);
    light.wallpaperTopIsLight = true;
    EXPECT_TRUE(PhoneScreenLayout::layout(light).statusBar->dark);
    // The closed foldable has its status in a side column, so the same fact is checked there
    // instead of on a status bar.
    PhoneScreenFacts lightFold = facts({}, {}, 466, closedMetrics);
    lightFold.wallpaperTopIsLight = true;
    EXPECT_TRUE(PhoneScreenLayout::layout(lightFold).sideStatus->dark);
}

TEST(PhoneScreenTilesTest, ClockTexts)
{
    // The moments are fixed and in UTC, so the texts do not depend on the clock or time zone of
    // the machine.
    const QDateTime evening(QDate(2026, 5, 1), QTime(21, 41), QTimeZone::utc());
    const QDateTime morning(QDate(2026, 5, 1), QTime(9, 5), QTimeZone::utc());
    // The 12-hour form drops the AM or PM on a phone, and the locale decides between 12 and 24
    // hours, not the language: en_GB gives 21:41.
    EXPECT_EQ(DeviceStatusBar::timeText(evening, false, QLocale("en_US")), "9:41");
    EXPECT_EQ(DeviceStatusBar::timeText(morning, false, QLocale("en_US")), "9:05");
    EXPECT_EQ(DeviceStatusBar::timeText(evening, false, QLocale("de_DE")), "21:41");
    EXPECT_EQ(DeviceStatusBar::timeText(evening, false, QLocale("en_GB")), "21:41");
    const QString pad = DeviceStatusBar::timeText(evening, true, QLocale("en_US"));
    // The pad's text is checked in parts, because the kind of space before "PM" differs between
    // versions of the locale data.
    EXPECT_TRUE(pad.startsWith("9:41")) << pad.toStdString();
    EXPECT_TRUE(pad.contains("PM")) << pad.toStdString();
    EXPECT_TRUE(pad.endsWith("  Fri, May 1")) << pad.toStdString();
}

TEST(PhoneScreenTilesTest, FoldableChrome)
{
    const ScreenGeometry open = ScreenGeometry::foldable(openMetrics, Posture::open);
    const SideChrome& side = *open.sideChrome;
    // Positions in the side chrome are unscaled, so each is multiplied by this. At one half a font
    // of 17 becomes 8.5 and the ring's line of 3.6 becomes 1.8.
    const double s = 0.5;
    const SideStatusColumn::Layout column = SideStatusColumn::layout(side, s, true, "9:41");
    EXPECT_TRUE(column.dark);
    EXPECT_NEAR(column.font, 8.5, 1e-9);
    EXPECT_NEAR(column.timeRect.center().x(), side.statusCenterX * s, 1e-9);
    EXPECT_NEAR(column.timeRect.center().y(), side.timeY * s, 1e-9);
    EXPECT_NEAR(column.ring.width(), side.ringDiameter * s, 1e-9);
    EXPECT_NEAR(column.ring.center().y(), side.ringY * s, 1e-9);
    EXPECT_NEAR(column.ringWidth, 3.6 * s, 1e-9);
    // The wifi symbol sits slightly above the ring's centre, by 2 before scaling and so by 1 here.
    EXPECT_NEAR(column.wifi.center().y(), side.ringY * s - 2 * s, 1e-9);
    ASSERT_EQ(column.dots.size(), 3u);
    EXPECT_NEAR(column.dots[1].center().x(), side.statusCenterX * s, 1e-9);
    // Measured from the ring's centre, the dots are one radius plus a scaled 3 further down, which
    // puts them just below the ring.
    EXPECT_NEAR(column.dots[1].center().y(), side.ringY * s + 3 * s + side.ringDiameter * s / 2, 1e-9);
    EXPECT_NEAR(column.dots[0].width(), 3.2 * s, 1e-9);

    const SideSearchButton::Layout search = SideSearchButton::layout(side, s);
    EXPECT_NEAR(search.circle.width(), side.searchDiameter * s, 1e-9);
    EXPECT_NEAR(search.circle.center().x(), side.searchCenter.x() * s, 1e-9);
    // The line is never thinner than 1: at scale 0.5 it stays at 1, at scale 2 it grows to 2.
    EXPECT_DOUBLE_EQ(search.border, 1);
    EXPECT_DOUBLE_EQ(SideSearchButton::layout(side, 2).border, 2);

    // At a tenth of the size the corner shrinks with the scale to 3.8, while the border is still
    // 0.75 and so stays visible.
    const TodayViewPanel::Layout today = TodayViewPanel::layout(*open.todayPanel, 0.1);
    EXPECT_NEAR(today.corner, 3.8, 1e-9);
    EXPECT_DOUBLE_EQ(today.border, 0.75);
    EXPECT_EQ(today.title, "Widgets");
    EXPECT_EQ(today.body, "The widgets on the left.\nA computer can't see which, or what they show.");
    EXPECT_NEAR(today.rect.center().x(), open.todayPanel->center().x() * 0.1, 1e-9);
}

} // namespace
} // namespace Sorrelby
