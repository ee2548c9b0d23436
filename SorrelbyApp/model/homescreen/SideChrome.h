#pragma once
#include <QPointF>
#include <QRectF>

#include <vector>

namespace Sorrelby {

// The side column of a foldable phone's screen: an upright Dock, the clock with the ring under it, the
// search button and the x of the page dots. Lengths in points of the device's own screen.
struct SideChrome {
    QPointF dockCenter;
    double dockIcon = 0;
    double dockGap = 0;
    double dockPadding = 0;
    double dockCorner = 0;
    double statusCenterX = 0;
    double timeY = 0;
    double ringY = 0;
    double ringDiameter = 0;
    QPointF searchCenter;
    double searchDiameter = 0;
    double dotsCenterX = 0;

    // One centre per Dock icon, top to bottom; an empty Dock gives the one centre of a one-icon Dock.
    std::vector<QPointF> dockIconCenters(int count) const;
    // The Dock's glass around `count` icons (at least one), centred on `dockCenter`.
    QRectF dockRect(int count) const;

    bool operator==(const SideChrome&) const = default;
};

} // namespace Sorrelby
