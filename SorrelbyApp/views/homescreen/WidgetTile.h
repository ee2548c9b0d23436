#pragma once
#include "SorrelbyApp/views/homescreen/TileStyle.h"

#include <QRectF>
#include <QString>

#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace Sorrelby {

struct PaintKit;

// A widget or widget stack of a drawn Home Screen: the device shows no picture of it, so a frosted plate
// of its size with the providing app's icon and name, for a stack the other apps and its dots, and the
// caption under the plate.
struct WidgetTile {
    struct Text {
        QRectF rect;
        QString text;
        double font = 0;
        bool operator==(const Text&) const = default;
    };
    struct Layout {
        QRectF plate;
        double corner = 0;
        bool selected = false; // an accent border; else a thin white one
        double border = 0;
        std::optional<QRectF> icon;
        std::string iconBundleID;
        Text title;
        std::optional<Text> stackLine; // up to two lines
        std::vector<QRectF> dots;      // the first one brighter
        std::optional<Text> caption;   // at its natural width, centred on the plate
        QString accessibleLabel;
        bool operator==(const Layout&) const = default;
    };

    // `block`: the cells the widget covers; `names`: its containers' names, in order.
    static Layout layout(const QRectF& block, const TileStyle& style, const std::string& size,
                         const std::vector<std::string>& containers, const std::vector<std::string>& names, bool selected);
    static void paint(QPainter& painter, const Layout& layout, const PaintKit& kit);
};

} // namespace Sorrelby
