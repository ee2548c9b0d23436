#pragma once
#include <QRectF>

class QPainter;

namespace Sorrelby {

struct PaintKit;

// The frosted glass behind the Dock's icons, the same in either appearance.
struct DockGlass {
    struct Layout {
        QRectF rect;
        double corner = 0;
        bool operator==(const Layout&) const = default;
    };

    static void paint(QPainter& painter, const Layout& layout, const PaintKit& kit);
};

} // namespace Sorrelby
