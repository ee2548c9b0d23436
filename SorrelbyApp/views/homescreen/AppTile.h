#pragma once
#include "SorrelbyApp/views/homescreen/TileFrame.h"

#include <QRectF>
#include <QString>

#include <optional>
#include <string>

class QPainter;

namespace Sorrelby {

struct PaintKit;

// One app icon of a drawn Home Screen: the icon with its name (a cloud before the name of an app that
// is not downloaded), and in the editor the selection backdrop, the pick badge and the located app's ring.
struct AppTile {
    // What the drawing knows of the app.
    struct Facts {
        std::string bundleID;
        std::optional<std::string> name;
        bool notDownloaded = false;
        std::optional<std::string> fallback; // the store listing's icon address
        bool selected = false;
        bool highlighted = false;
        bool badged = false;
        bool picked = false;
        bool operator==(const Facts&) const = default;
    };
    struct Badge {
        QRectF circle;
        bool filled = false; // in the accent colour with a check mark; else dark
        double ring = 0;
        double check = 0; // the check mark's size
        bool operator==(const Badge&) const = default;
    };
    struct Layout {
        TileFrame::Layout frame;
        std::string bundleID;
        std::optional<std::string> fallback;
        double corner = 0;
        std::optional<QRectF> backdrop;
        double backdropCorner = 0;
        bool ring = false; // the located app's yellow ring
        std::optional<Badge> badge;
        double scale = 1; // about the icon's centre
        QString accessibleLabel;
        bool operator==(const Layout&) const = default;
    };

    static constexpr const char* cloudSymbol = "icloud.and.arrow.down";
    static constexpr double pulseScale = 1.12;

    static Layout layout(const QRectF& cell, const TileStyle& style, const Facts& facts);
    // The badge's side: a share of the icon, never below 10 points.
    static double badgeDiameter(double icon);
    static void paint(QPainter& painter, const Layout& layout, const PaintKit& kit);
};

} // namespace Sorrelby
