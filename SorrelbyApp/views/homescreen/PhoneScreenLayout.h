#pragma once
#include "SorrelbyApp/views/homescreen/DeviceStatusBar.h"
#include "SorrelbyApp/views/homescreen/DockGlass.h"
#include "SorrelbyApp/views/homescreen/FoldableChromeViews.h"
#include "SorrelbyApp/views/homescreen/HomeTileFrame.h"
#include "SorrelbyApp/views/homescreen/ItemTile.h"
#include "SorrelbyApp/views/homescreen/TileStyle.h"

#include "SorrelbyApp/model/homescreen/ScreenGeometry.h"

#include "DeviceCore/homescreen/HomeScreenLayout.h"
#include "DeviceCore/homescreen/HomeScreenMetrics.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Sorrelby {

class AppModel;
class IconStore;

// What a caller asks a phone drawing to show.
struct PhoneScreenFields {
    std::vector<DeviceCore::HomeScreenLayout::Item> items; // the page drawn (the right-hand one of a spread)
    std::vector<DeviceCore::HomeScreenLayout::Item> dock;
    std::int64_t pageIndex = 0;
    std::int64_t pageCount = 0;
    double width = 0; // of the screen, without the bezel
    bool interactive = false;
    std::optional<std::vector<DeviceCore::HomeScreenLayout::Item>> leftItems; // an open foldable's left page
    std::optional<std::int64_t> leftPageIndex;

    bool operator==(const PhoneScreenFields&) const = default;
};

// Everything a phone drawing shows, read once from the model: plain values, so that two drawings of the
// same facts are the same picture.
struct PhoneScreenFacts {
    PhoneScreenFields fields;
    std::string deviceWord = "iPhone";
    DeviceCore::HomeScreenMetrics metrics = DeviceCore::HomeScreenMetrics::iPhone(); // in force
    ScreenGeometry geometry = ScreenGeometry::iPhone(DeviceCore::HomeScreenMetrics::iPhone());
    bool editing = false;
    std::set<std::string> hiddenApps;    // waiting in the Recycle Bin
    std::set<std::string> notDownloaded; // icons of apps that are not downloaded
    std::set<std::string> baggable;      // apps that may go into the Recycle Bin
    std::map<std::string, std::string> fallbacks; // the store listings' icon addresses
    std::set<std::string> picked;
    std::optional<std::string> homeScreenSelection;
    std::optional<std::string> highlighted; // the located app
    bool picking = false;
    std::map<std::pair<std::int64_t, std::int64_t>, std::string> widgetIDs; // (page, index) → widget
    std::optional<std::string> selectedWidgetID;
    std::map<std::string, std::string> widgetNames; // container → name
    bool hasWallpaper = false;
    bool wallpaperTopIsLight = false;
    int iconVersion = 0;
    QString statusTime; // the status bar's clock
    QString sideTime;   // the side column's clock

    // Reads the model and the icon store for a drawing of `fields`, at the model clock's minute.
    static PhoneScreenFacts from(const AppModel& model, PhoneScreenFields fields, IconStore* icons);

    // Left out of the drawing: an app waiting in the Recycle Bin, a folder whose apps all wait there.
    bool hides(const DeviceCore::HomeScreenLayout::Item& item) const;

    bool operator==(const PhoneScreenFacts&) const = default;
};

// The whole drawing as rectangles, texts and choices. Lengths are drawn points; everything inside the
// screen is in the screen's coordinates (origin at its top left, inside the bezel).
struct PhoneScreenScene {
    struct Dot {
        std::int64_t page = 0;
        QRectF circle;
        QRectF clickArea;
        bool current = false;
        QString accessibleLabel;
        bool operator==(const Dot&) const = default;
    };

    double s = 1;       // drawn width ÷ the device's screen width
    QSizeF size;        // the whole drawing: screen, bezel and margin
    QPointF screenOrigin; // the screen's top left in the drawing
    QSizeF screen;
    double screenCorner = 0;
    double bezel = 0;    // the bezel's width, wholly outside the screen
    QRectF bezelRect;    // the stroke's centre line
    double bezelCorner = 0;
    bool wallpaper = false; // the store's picture; else the plain gradient
    std::optional<TodayViewPanel::Layout> today;
    std::optional<DeviceStatusBar::Layout> statusBar;
    std::optional<SideStatusColumn::Layout> sideStatus;
    std::optional<SideSearchButton::Layout> search;
    TileStyle style;     // of page tiles
    TileStyle dockStyle;
    QRectF pageGrid;     // the page's drop area
    std::optional<QRectF> leftGrid;
    std::vector<ItemTile::Layout> tiles; // the left page's, the page's, then the Dock's
    std::vector<Dot> dots;
    DockGlass::Layout dockGlass;
    bool sideDock = false;
    QString accessibleLabel;
    std::vector<HomeTileFrame> tileFrames; // in the drawing's coordinates

    // The tiles the pulse is drawn on.
    std::vector<std::size_t> pulsingTiles() const;

    bool operator==(const PhoneScreenScene&) const = default;
};

namespace PhoneScreenLayout {

// Labels, captions and the status bar show from this drawn width on.
inline constexpr double labelWidth = 150;

PhoneScreenScene layout(const PhoneScreenFacts& facts);

// The tiles of an open folder's page, at one size whatever the drawing's zoom, from the grid's top left;
// `size` gets the grid's size.
inline const QSizeF folderCell{70, 86};
inline const QSizeF folderGap{8, 6};
TileStyle folderStyle();
std::vector<ItemTile::Layout> folderPage(const PhoneScreenFacts& facts,
                                         const std::vector<DeviceCore::HomeScreenLayout::Item>& items,
                                         const std::function<TileContext(std::int64_t)>& contextOf, std::int64_t columns,
                                         QSizeF* size = nullptr);
// The bezel: a share of the width, at least 2 points.
double bezelWidth(double width, const std::string& deviceWord);
TileStyle pageStyle(const ScreenGeometry& geometry, double width);

} // namespace PhoneScreenLayout
} // namespace Sorrelby
