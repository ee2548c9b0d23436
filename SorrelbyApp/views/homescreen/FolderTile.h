#pragma once
#include "SorrelbyApp/views/homescreen/TileFrame.h"

#include <QRectF>
#include <QString>

#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace Sorrelby {

struct PaintKit;

// A closed folder of a drawn Home Screen: a frosted square with up to nine miniatures of what it holds,
// and its name under it.
struct FolderTile {
    struct Miniature {
        QRectF rect;
        std::optional<std::string> bundleID; // an app; none: a translucent square for anything else
        bool operator==(const Miniature&) const = default;
    };
    struct Layout {
        TileFrame::Layout frame;
        double corner = 0;
        std::vector<Miniature> miniatures;
        bool highlighted = false; // holds the located app: a yellow ring, and the pulse
        double scale = 1;
        QString accessibleLabel;
        bool operator==(const Layout&) const = default;
    };

    static constexpr std::size_t maximumMiniatures = 9;

    // `contents`: the folder's items that are not hidden, in order, each an app's bundle ID or none.
    static Layout layout(const QRectF& cell, const TileStyle& style, const QString& name,
                         const std::vector<std::optional<std::string>>& contents, std::size_t itemCount, bool highlighted);
    static void paint(QPainter& painter, const Layout& layout, const PaintKit& kit);
};

} // namespace Sorrelby
