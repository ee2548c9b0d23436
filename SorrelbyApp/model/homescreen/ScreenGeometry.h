#pragma once
#include "SorrelbyApp/model/homescreen/SideChrome.h"

#include "DeviceCore/homescreen/HomeScreenLayout.h"
#include "DeviceCore/homescreen/HomeScreenMetrics.h"

#include <QRectF>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Sorrelby {

// How a device's Home Screen is laid out when drawn: the screen in points, the icon grid, labels, page
// dots, Dock and status bar, and for a foldable its side column, Today panel and spread offsets. Lengths
// are points at the device's own size; a drawing multiplies them by drawn width ÷ `screenWidth`.
struct ScreenGeometry {
    double screenWidth = 0;
    double screenHeight = 0;
    std::int64_t columns = 0;
    std::int64_t rows = 0;
    double gridLeft = 0;
    double gridTop = 0;
    double cellWidth = 0;
    double cellHeight = 0;
    double columnGap = 0;
    double rowGap = 0;
    double iconSize = 0;
    double labelOffset = 0;
    double labelFont = 0;
    bool widgetLabels = false;
    double dotsY = 0;
    double dotSize = 0;
    double dotPitch = 0;
    double dockIcon = 0;
    double dockPadding = 0;
    double dockGap = 0;
    double dockBottom = 0;
    double dockHeight = 0;
    double dockCorner = 0;
    double dockInset = 0;
    bool dockFitsContent = false;
    double dockMaxWidth = 0;
    double statusY = 0;
    double statusFont = 0;
    double screenCorner = 0;
    std::optional<SideChrome> sideChrome;
    std::optional<QRectF> todayPanel;
    std::optional<double> leftPageOffset;
    std::optional<double> spreadDotsX;

    // The size of a Dock holding some icons.
    struct DockLayout {
        double width = 0;
        double icon = 0;
        double gap = 0;
        bool operator==(const DockLayout&) const = default;
    };

    // Every device that is neither an iPad nor a foldable (nominal 440 × 956).
    static ScreenGeometry iPhone(const DeviceCore::HomeScreenMetrics& metrics);
    // Nominal 834 × 1194; 4 columns with larger icons, else at least 5.
    static ScreenGeometry iPad(const DeviceCore::HomeScreenMetrics& metrics, bool largeIcons);
    // Nominal 951 × 669 open, 466 × 678 closed.
    static ScreenGeometry foldable(const DeviceCore::HomeScreenMetrics& metrics,
                                   DeviceCore::HomeScreenMetrics::FoldablePosture posture);
    // The builder the phone drawing uses: the iPad's for a device word of exactly "iPad", the foldable's
    // when the metrics show a posture, else the iPhone's.
    static ScreenGeometry geometry(const std::string& deviceWord, const DeviceCore::HomeScreenMetrics& activeMetrics,
                                   bool largeIcons);

    // Width, icon side and gap of a Dock with `count` icons (an empty one is sized for one).
    DockLayout dockLayout(int count) const;
    // The areas a drawn Home Screen puts over the wallpaper, as fractions of the screen (origin top left,
    // not clipped): the status band or the side column, the first page's items placed on this grid, the
    // Today panel, the page dots and the Dock.
    std::vector<QRectF> coveredRects(const std::vector<DeviceCore::HomeScreenLayout::Item>& firstPage, int dockCount,
                                     const DeviceCore::HomeScreenMetrics& metrics) const;

    bool operator==(const ScreenGeometry&) const = default;
};

} // namespace Sorrelby
