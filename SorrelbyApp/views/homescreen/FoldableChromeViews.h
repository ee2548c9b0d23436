#pragma once
#include "SorrelbyApp/model/homescreen/SideChrome.h"

#include <QRectF>
#include <QString>

#include <vector>

class QPainter;

namespace Sorrelby {

struct PaintKit;

// The side column of a foldable phone: the clock, the ring with the Wi-Fi symbol and three dots under it.
// Lengths are drawn points: the side chrome's times the drawing's scale.
struct SideStatusColumn {
    struct Layout {
        QString time;
        QRectF timeRect;
        double font = 0;
        QRectF ring; // the ring's frame
        double ringWidth = 0;
        QRectF wifi;
        std::vector<QRectF> dots;
        bool dark = false; // black instead of white
        bool operator==(const Layout&) const = default;
    };

    // The ring runs over 80 % of the circle, its gap near the bottom: from 117° clockwise to 45°, angles
    // measured clockwise from the right.
    static constexpr double ringStartDegrees = 117;
    static constexpr double ringSpanDegrees = 0.8 * 360;

    static Layout layout(const SideChrome& side, double s, bool dark, const QString& time);
    static void paint(QPainter& painter, const Layout& layout);
};

// The round search button under the side column, always white on light glass.
struct SideSearchButton {
    struct Layout {
        QRectF circle;
        double border = 0;
        QRectF glyph;
        bool operator==(const Layout&) const = default;
    };

    static Layout layout(const SideChrome& side, double s);
    static void paint(QPainter& painter, const Layout& layout, const PaintKit& kit);
};

// The panel where an open foldable shows its Today widgets, which a computer cannot see.
struct TodayViewPanel {
    struct Layout {
        QRectF rect;
        double corner = 0;
        double border = 0;
        QRectF symbol;
        QRectF titleRect;
        double titleFont = 0;
        QRectF bodyRect; // two lines
        double bodyFont = 0;
        QString title;
        QString body;
        QString accessibleLabel;
        bool operator==(const Layout&) const = default;
    };

    static constexpr const char* title = "Widgets";
    static constexpr const char* body = "The widgets on the left.\nA computer can't see which, or what they show.";
    static constexpr const char* accessibleText = "Widgets: the left side of the first open spread; a computer can't see them";

    // `rect` in the device's points.
    static Layout layout(const QRectF& rect, double s);
    static void paint(QPainter& painter, const Layout& layout, const PaintKit& kit);
};

} // namespace Sorrelby
