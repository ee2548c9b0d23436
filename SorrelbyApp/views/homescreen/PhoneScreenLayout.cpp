/*
 * Turns the plain facts of a phone drawing into a scene of rectangles, styles and labels, without
 * painting or changing the facts. `layout` first fixes the scale `s`, drawn width over device
 * screen width, and the bezel, then adds the status items, the page tiles, the dots and the Dock.
 * Page items go through `placePage` and `placeGrid` to `tileFor`, while Dock items reach `tileFor`
 * directly with cells worked out in `layout`. The steps share the growing scene, so scale and
 * style must be set before tiles are placed, and the marquee frames come last because they are
 * read from the finished tiles. `folderPage` reuses the same grid path at a fixed size that
 * ignores the scale.
 */
#include "SorrelbyApp/views/homescreen/PhoneScreenLayout.h"

#include "SorrelbyApp/views/homescreen/HomeGridLayout.h"
#include "SorrelbyApp/views/homescreen/WidgetNames.h"

#include "SorrelbyApp/model/homescreen/HomeScreenGrid.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace Sorrelby {

using DeviceCore::HomeScreenLayout;

// Widgets and other items that are neither app nor folder are never hidden. One item in a folder
// that is not a hidden app, whatever its kind, keeps the whole folder in the drawing.
bool PhoneScreenFacts::hides(const HomeScreenLayout::Item& item) const
{
    if (hiddenApps.empty())
        return false;
    if (const auto* app = item.asApp())
        return hiddenApps.count(app->bundleID) > 0;
    if (const auto* folder = item.asFolder()) {
        const std::vector<HomeScreenLayout::Item> inside = folder->items();
        // The empty check matters because `all_of` is true for an empty range: without it an empty
        // folder would vanish as soon as one app is hidden.
        return !inside.empty() && std::all_of(inside.begin(), inside.end(), [&](const HomeScreenLayout::Item& each) {
            const auto* app = each.asApp();
            return app && hiddenApps.count(app->bundleID) > 0;
        });
    }
    return false;
}

// The results are positions in `tiles`, so they hold only until that vector is changed.
std::vector<std::size_t> PhoneScreenScene::pulsingTiles() const
{
    std::vector<std::size_t> pulsing;
    for (std::size_t i = 0; i < tiles.size(); ++i)
        if (tiles[i].pulses)
            pulsing.push_back(i);
    return pulsing;
}

namespace PhoneScreenLayout {

namespace {

// No drawing is wider: a larger width, far beyond any screen, is drawn at this one.
constexpr double maximumWidth = 20000;

} // namespace

// Only the exact word "iPad" gets the thinner share. At width 300 that gives 6.6, and 9 for other
// devices; at width 50 both shares fall below the floor and the result is 2.
double bezelWidth(double width, const std::string& deviceWord)
{
    return std::max(width * (deviceWord == "iPad" ? 0.022 : 0.03), 2.0);
}

TileStyle pageStyle(const ScreenGeometry& geometry, double width)
{
    // The geometry is in device points and `s` turns it into drawn points. A geometry without a
    // width gives 0 instead of a division by zero.
    const double s = geometry.screenWidth > 0 ? width / geometry.screenWidth : 0;
    TileStyle style;
    style.icon = geometry.iconSize * s;
    style.labelOffset = geometry.labelOffset * s;
    style.labelFont = geometry.labelFont * s;
    // A label may be wider than its cell but stays narrower than the distance between columns: a
    // cell of 60 with a gap of 30 gives 84, while columns stand 90 apart.
    style.labelWidth = (geometry.cellWidth + 0.8 * geometry.columnGap) * s;
    // The bare `labelWidth` is the namespace's threshold of 150, not the style member set just
    // above. It is compared with the drawn width, and exactly 150 already shows labels.
    style.showLabel = width >= labelWidth;
    style.widgetLabels = geometry.widgetLabels && width >= labelWidth;
    return style;
}

namespace {

// One item's tile in its cell (a widget's block of cells).
ItemTile::Layout tileFor(const HomeScreenLayout::Item& item, const QRectF& cell, const TileStyle& style,
                         const TileContext& context, const PhoneScreenFacts& facts)
{
    // Gates the selection, the highlight and the badge below, so a drawing that is not interactive
    // shows none of them. The `picked` mark is not gated.
    const bool interactive = facts.fields.interactive;
    if (const auto* app = item.asApp()) {
        AppTile::Facts tile;
        tile.bundleID = app->bundleID;
        tile.name = app->name;
        tile.notDownloaded = facts.notDownloaded.count(app->bundleID) > 0;
        if (const auto fallback = facts.fallbacks.find(app->bundleID); fallback != facts.fallbacks.end())
            tile.fallback = fallback->second;
        // The single selection gives way once two apps are picked. An unset selection matches no
        // app, since an empty optional never equals a string.
        tile.selected = interactive && facts.homeScreenSelection == app->bundleID && facts.picked.size() < 2;
        tile.highlighted = interactive && facts.highlighted == app->bundleID;
        // One picked app alone brings no badges. With a second one picked, or in picking mode,
        // each baggable app gets one, whether or not it is picked itself.
        tile.badged = interactive && facts.baggable.count(app->bundleID) > 0 && (facts.picking || facts.picked.size() > 1);
        tile.picked = facts.picked.count(app->bundleID) > 0;
        ItemTile::Layout layout;
        layout.kind = ItemTile::Kind::app;
        layout.cell = cell;
        layout.context = context;
        layout.app = AppTile::layout(cell, style, tile);
        layout.accessibleLabel = layout.app->accessibleLabel;
        layout.pulses = tile.highlighted;
        return layout;
    }
    if (const auto* folder = item.asFolder()) {
        std::vector<std::optional<std::string>> contents;
        bool holdsHighlighted = false;
        const std::vector<HomeScreenLayout::Item> inside = folder->items();
        for (const HomeScreenLayout::Item& each : inside) {
            const auto* app = each.asApp();
            // This test stands before the hidden check, so a located app that is itself left out
            // still makes its folder pulse.
            if (app && facts.highlighted == app->bundleID)
                holdsHighlighted = true;
            if (facts.hides(each))
                continue;
            // An item that is not an app is passed as an empty entry, so it keeps its place among
            // the contents.
            contents.push_back(app ? std::optional<std::string>(app->bundleID) : std::nullopt);
        }
        const bool highlighted = interactive && holdsHighlighted;
        ItemTile::Layout layout;
        layout.kind = ItemTile::Kind::folder;
        layout.cell = cell;
        layout.context = context;
        // `contents` lacks the hidden apps but `inside.size()` counts them: a folder of five with
        // two hidden passes three entries and the number 5.
        layout.folder = FolderTile::layout(cell, style, QString::fromStdString(folder->name), contents, inside.size(), highlighted);
        layout.accessibleLabel = layout.folder->accessibleLabel;
        layout.pulses = highlighted;
        return layout;
    }
    if (const auto* widget = item.asWidgetStack()) {
        ItemTile::Layout layout;
        layout.kind = ItemTile::Kind::widget;
        layout.cell = cell;
        layout.context = context;
        // Widget ids are keyed by page and position, so a widget in any other context keeps an
        // empty id and cannot be selected.
        if (context.kind == TileContext::Kind::page && context.page)
            if (const auto id = facts.widgetIDs.find({*context.page, context.index}); id != facts.widgetIDs.end())
                layout.widgetID = id->second;
        // Gets one name per container in the same order, so the two lists passed to the tile match
        // position by position.
        std::vector<std::string> names;
        for (const std::string& container : widget->containerBundleIDs) {
            const auto name = facts.widgetNames.find(container);
            names.push_back(name != facts.widgetNames.end() ? name->second : WidgetNames::displayName(container, {}, std::nullopt));
        }
        // The id must be present before comparing: two empty optionals are equal, and a widget
        // without an id would otherwise look selected whenever nothing is.
        const bool selected = interactive && layout.widgetID && facts.selectedWidgetID == layout.widgetID;
        layout.widget = WidgetTile::layout(cell, style, widget->gridSize, widget->containerBundleIDs, names, selected);
        layout.accessibleLabel = layout.widget->accessibleLabel;
        return layout;
    }
    const auto* other = item.asOther();
    // The label is the item's name, else its kind, else empty when `asOther` finds nothing either.
    const std::string label = other ? other->name.value_or(other->kind) : std::string();
    return ItemTile::other(cell, style, context, QString::fromStdString(label));
}

// The tiles of a grid whose top-left corner is `origin`, without the hidden items; positions keep their
// numbers. `size` gets the grid's size.
std::vector<ItemTile::Layout> placeGrid(const std::vector<HomeScreenLayout::Item>& items, const HomeGridLayout& grid,
                                        const QPointF& origin, const TileStyle& style,
                                        const std::function<TileContext(std::int64_t)>& contextOf,
                                        const DeviceCore::HomeScreenMetrics& metrics, const PhoneScreenFacts& facts,
                                        QSizeF* size = nullptr)
{
    // `shown` and `spans` run in parallel and map a grid slot back to the item's position. With
    // the second of three items hidden, `shown` is {0, 2}: the third item moves up to the second
    // slot, but its context still says 2, which lookups such as `widgetIDs` rely on.
    std::vector<std::size_t> shown;
    std::vector<HomeScreenGrid::Span> spans;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (facts.hides(items[i]))
            continue;
        shown.push_back(i);
        spans.push_back(HomeScreenGrid::span(items[i], metrics));
    }
    if (size)
        *size = grid.sizeThatFits(spans);
    // The loop below indexes `rects` by slot, so it needs one rectangle per span, in the same
    // order.
    const std::vector<QRectF> rects = grid.placeSubviews(QRectF(origin, QSizeF()), spans);
    std::vector<ItemTile::Layout> tiles;
    for (std::size_t k = 0; k < shown.size(); ++k)
        tiles.push_back(tileFor(items[shown[k]], rects[k], style, contextOf(static_cast<std::int64_t>(shown[k])), facts));
    return tiles;
}

// The tiles of one page grid whose top-left corner is `origin`.
void placePage(PhoneScreenScene& scene, const std::vector<HomeScreenLayout::Item>& items, std::int64_t page,
               const QPointF& origin, const PhoneScreenFacts& facts)
{
    const ScreenGeometry& g = facts.geometry;
    // Scale and style are read from the scene, so the caller must have set both. Tiles are
    // appended, which makes the order of calls the order in `tiles`.
    const double s = scene.s;
    const HomeGridLayout grid{g.columns, QSizeF(g.cellWidth * s, g.cellHeight * s), QSizeF(g.columnGap * s, g.rowGap * s)};
    const auto onPage = [page](std::int64_t index) { return TileContext::onPage(page, index); };
    for (ItemTile::Layout& tile : placeGrid(items, grid, origin, scene.style, onPage, facts.metrics, facts))
        scene.tiles.push_back(std::move(tile));
}

} // namespace

std::vector<ItemTile::Layout> folderPage(const PhoneScreenFacts& facts, const std::vector<HomeScreenLayout::Item>& items,
                                         const std::function<TileContext(std::int64_t)>& contextOf, std::int64_t columns,
                                         QSizeF* size)
{
    // A column count of zero or less is raised to 1. The grid starts at (0, 0), so the caller has
    // to shift the tiles to where the folder is shown.
    const HomeGridLayout grid{std::max<std::int64_t>(columns, 1), folderCell, folderGap};
    // A folder's pages hold apps: every item is one cell.
    return placeGrid(items, grid, QPointF(), folderStyle(), contextOf, DeviceCore::HomeScreenMetrics::iPhone(), facts, size);
}

// These are drawn points chosen to go with `folderCell` and `folderGap`. The label width of 76
// exceeds the 70-point cell but stays under the 78 points from one column to the next, so a change
// to one value has to respect the others.
TileStyle folderStyle()
{
    TileStyle style;
    style.icon = 56;
    style.iconCenterY = 32;
    style.labelOffset = 41;
    style.labelFont = 11;
    style.labelWidth = 76;
    style.showLabel = true;
    return style;
}

namespace {

// Covers the full grid of rows and columns, however few items the page holds. There is one gap
// fewer than cells: four columns of 60 with gaps of 30 make 330, or 165 at a scale of 0.5.
QRectF gridFrame(const ScreenGeometry& g, double s, const QPointF& origin)
{
    const auto columns = static_cast<double>(g.columns);
    const auto rows = static_cast<double>(g.rows);
    return QRectF(origin, QSizeF((g.cellWidth * columns + g.columnGap * (columns - 1)) * s,
                                 (g.cellHeight * rows + g.rowGap * (rows - 1)) * s));
}

} // namespace

PhoneScreenScene layout(const PhoneScreenFacts& facts)
{
    const PhoneScreenFields& f = facts.fields;
    const ScreenGeometry& g = facts.geometry;
    PhoneScreenScene scene;
    // A width that is no number, or far beyond any screen, would make a picture no memory holds.
    const double width = std::isfinite(f.width) ? std::clamp(f.width, 0.0, maximumWidth) : 0.0;
    const double s = g.screenWidth > 0 ? width / g.screenWidth : 0;
    scene.s = s;
    scene.screen = QSizeF(width, g.screenHeight * s);
    scene.bezel = bezelWidth(width, facts.deviceWord);
    // For an iPhone drawn 300 wide the margin is 9 + 3 = 12, so the drawing is 324 wide and the
    // screen starts at (12, 12).
    const double margin = scene.bezel + 0.01 * width;
    scene.screenOrigin = QPointF(margin, margin);
    scene.size = QSizeF(width + 2 * margin, scene.screen.height() + 2 * margin);
    scene.screenCorner = g.screenCorner * s;
    // Moving the line out by half the bezel puts the stroke's inner edge on the screen's edge: a
    // bezel of 9 is centred at -4.5 and covers -9 to 0. The corner radius below grows by the same
    // half, so the curves stay parallel.
    scene.bezelRect = QRectF(QPointF(0, 0), scene.screen)
                          .adjusted(-scene.bezel / 2, -scene.bezel / 2, scene.bezel / 2, scene.bezel / 2);
    scene.bezelCorner = scene.screenCorner + scene.bezel / 2;
    scene.wallpaper = facts.hasWallpaper;
    const bool pad = facts.deviceWord == "iPad";
    const bool large = width >= labelWidth;
    const bool dark = facts.wallpaperTopIsLight;

    // The Today panel stands where an open foldable's first page has no left page.
    if (g.todayPanel && !f.leftItems)
        scene.today = TodayViewPanel::layout(*g.todayPanel, s);
    if (large) {
        if (g.sideChrome) {
            scene.sideStatus = SideStatusColumn::layout(*g.sideChrome, s, dark, facts.sideTime);
            scene.search = SideSearchButton::layout(*g.sideChrome, s);
        } else {
            const double font = g.statusFont * s;
            // The frame is centred on the scaled `statusY` and is two font sizes high: a centre of
            // 30 with a font of 10 spans 20 to 40.
            const QRectF frame(0, g.statusY * s - font, width, 2 * font);
            scene.statusBar = DeviceStatusBar::layout(frame, pad, font, dark, facts.statusTime);
        }
    }

    scene.style = pageStyle(g, width);
    // The left page is placed before the main one because `tiles` promises that order.
    if (f.leftItems && f.leftPageIndex && g.leftPageOffset) {
        const QPointF origin((*g.leftPageOffset + g.gridLeft) * s, g.gridTop * s);
        scene.leftGrid = gridFrame(g, s, origin);
        placePage(scene, *f.leftItems, *f.leftPageIndex, origin, facts);
    }
    const QPointF origin(g.gridLeft * s, g.gridTop * s);
    scene.pageGrid = gridFrame(g, s, origin);
    placePage(scene, f.items, f.pageIndex, origin, facts);

    // Page dots: one at least, even without pages.
    const std::int64_t dots = std::max<std::int64_t>(f.pageCount, 1);
    const double dot = std::max(g.dotSize * s, 2.0);
    // The inset widens the click area beyond the circle on each side, by at least 1 point so small
    // drawings keep a margin too.
    const double inset = std::max(g.dotSize * s * 0.4, 1.0);
    const double area = dot + 2 * inset;
    const double between = (g.dotPitch - g.dotSize) * s;
    // The centre stays in device points until it is multiplied by `s` below. An open spread's own
    // position wins over the side chrome's, and the middle of the screen is the last choice.
    double centreX = g.screenWidth / 2;
    if (f.leftItems && g.spreadDotsX)
        centreX = *g.spreadDotsX;
    else if (g.sideChrome)
        centreX = g.sideChrome->dotsCenterX;
    centreX *= s;
    // The gaps lie between click areas, not circles. Three areas of 7.2 with gaps of 4 make 29.6,
    // so the row starts 14.8 left of the centre.
    const double rowWidth = static_cast<double>(dots) * area + static_cast<double>(dots - 1) * between;
    for (std::int64_t n = 0; n < dots; ++n) {
        PhoneScreenScene::Dot entry;
        entry.page = n;
        const double left = centreX - rowWidth / 2 + static_cast<double>(n) * (area + between);
        entry.clickArea = QRectF(left, g.dotsY * s - area / 2, area, area);
        entry.circle = entry.clickArea.adjusted(inset, inset, -inset, -inset);
        // If `pageIndex` matches none of the dots, no dot is marked as current.
        entry.current = n == f.pageIndex;
        entry.accessibleLabel = QStringLiteral("Page ") + QString::number(n + 1) + (entry.current ? QStringLiteral(", shown") : QString());
        scene.dots.push_back(entry);
    }

    // The Dock, without what waits in the Recycle Bin; positions keep their numbers.
    std::vector<std::size_t> visible;
    for (std::size_t i = 0; i < f.dock.size(); ++i)
        if (!facts.hides(f.dock[i]))
            visible.push_back(i);
    // Only visible items count, so the glass and the icon row are laid out as if hidden apps were
    // not in the Dock.
    const auto count = static_cast<int>(visible.size());
    const auto dockStyle = [](double side) {
        TileStyle style;
        style.icon = side;
        style.labelFont = 1;
        style.labelWidth = side;
        return style;
    };
    if (g.sideChrome) {
        const SideChrome& side = *g.sideChrome;
        scene.sideDock = true;
        const QRectF glass = side.dockRect(count);
        scene.dockGlass = {QRectF(glass.left() * s, glass.top() * s, glass.width() * s, glass.height() * s), side.dockCorner * s};
        scene.dockStyle = dockStyle(side.dockIcon * s);
        const std::vector<QPointF> centres = side.dockIconCenters(count);
        const double icon = side.dockIcon * s;
        // Stops at the shorter list, so items beyond the last centre are not drawn instead of
        // reading past its end.
        for (std::size_t j = 0; j < visible.size() && j < centres.size(); ++j) {
            const QRectF cell(centres[j].x() * s - icon / 2, centres[j].y() * s - icon / 2, icon, icon);
            scene.tiles.push_back(tileFor(f.dock[visible[j]], cell, scene.dockStyle,
                                          TileContext::dock(static_cast<std::int64_t>(visible[j])), facts));
        }
    } else {
        const ScreenGeometry::DockLayout dock = g.dockLayout(count);
        const double dockWidth = dock.width * s;
        const double icon = dock.icon * s;
        const double gap = dock.gap * s;
        // The padding around the icons stays fixed while the icon size may change with the count.
        // At scale 1, a Dock height of 96 for icons of 64 becomes 80 when the icons are 48.
        const double height = icon + (g.dockHeight - g.dockIcon) * s;
        // The corner shrinks in proportion to the height: a radius of 30 at height 96 becomes 25
        // at height 80.
        const double corner = g.dockHeight > 0 ? g.dockCorner * s * height / (g.dockHeight * s) : 0;
        // `dockBottom` is the space left under the glass. A screen 800 high with 12 below puts the
        // bottom edge at 788, so a glass 80 high is centred at 748.
        const QPointF centre(width / 2, (g.screenHeight - g.dockBottom) * s - height / 2);
        scene.dockGlass = {QRectF(centre.x() - dockWidth / 2, centre.y() - height / 2, dockWidth, height), corner};
        scene.dockStyle = dockStyle(icon);
        // The lower limit of 0 keeps an empty Dock from getting a negative row width.
        const double row = icon * count + gap * std::max(count - 1, 0);
        for (std::size_t j = 0; j < visible.size(); ++j) {
            const QRectF cell(centre.x() - row / 2 + static_cast<double>(j) * (icon + gap), centre.y() - icon / 2, icon, icon);
            scene.tiles.push_back(tileFor(f.dock[visible[j]], cell, scene.dockStyle,
                                          TileContext::dock(static_cast<std::int64_t>(visible[j])), facts));
        }
    }

    // Stored page numbers start at 0 and spoken ones at 1: left page 1 and page 2 of 5 read "pages
    // 2 and 3 of 5". Each `arg` fills the lowest marker left, so the order of the calls matters.
    scene.accessibleLabel = f.leftPageIndex ? QStringLiteral("Home Screen pages %1 and %2 of %3")
                                                  .arg(*f.leftPageIndex + 1)
                                                  .arg(f.pageIndex + 1)
                                                  .arg(f.pageCount)
                                            : QStringLiteral("Home Screen page %1 of %2").arg(f.pageIndex + 1).arg(f.pageCount);

    // The editor's marquee picks only apps that may go into the Recycle Bin, and only on its own drawings.
    if (f.interactive)
        for (const ItemTile::Layout& tile : scene.tiles)
            if (tile.app && facts.baggable.count(tile.app->bundleID))
                scene.tileFrames.push_back({tile.app->bundleID, tile.cell.translated(scene.screenOrigin)});
    // The collected frames were shifted by `screenOrigin` because tile cells count from the
    // screen's corner, not the drawing's. Folders get no frame even if they hold baggable apps,
    // while Dock apps do.
    return scene;
}

} // namespace PhoneScreenLayout
} // namespace Sorrelby
