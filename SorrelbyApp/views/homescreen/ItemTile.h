#pragma once
#include "SorrelbyApp/views/homescreen/AppTile.h"
#include "SorrelbyApp/views/homescreen/FolderTile.h"
#include "SorrelbyApp/views/homescreen/TileContext.h"
#include "SorrelbyApp/views/homescreen/TileFrame.h"
#include "SorrelbyApp/views/homescreen/WidgetTile.h"

#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

class QPainter;

namespace Sorrelby {

struct PaintKit;

// The one tile of any Home Screen item: an app, a folder, a widget or stack, or an entry of a kind the
// layout does not know, drawn as a dashed question mark with its name or kind.
struct ItemTile {
    enum class Kind { app, folder, widget, other };

    struct Layout {
        Kind kind = Kind::other;
        QRectF cell; // the cell, or the cells a widget covers
        TileContext context;
        std::optional<AppTile::Layout> app;
        std::optional<FolderTile::Layout> folder;
        std::optional<WidgetTile::Layout> widget;
        std::optional<TileFrame::Layout> other;
        std::optional<std::string> widgetID; // a widget the drawing knows on its page
        QString accessibleLabel;
        bool pulses = false; // the located app, or the folder that holds it

        // The tile's icon square (a widget's plate).
        QRectF iconRect() const;
        bool operator==(const Layout&) const = default;
    };

    static constexpr const char* otherSymbol = "questionmark.square.dashed";

    static Layout other(const QRectF& cell, const TileStyle& style, const TileContext& context, const QString& label);
    // `scale` stands in for the layout's own pulse scale while the pulse runs.
    static void paint(QPainter& painter, const Layout& layout, const PaintKit& kit, std::optional<double> scale = std::nullopt);
    // All that the tile may paint, drawn at the pulse's `scale`; generous, so that a picture may be painted
    // again only where tiles changed. A widget's caption keeps its natural width: it may reach across the row.
    static QRectF reach(const Layout& layout, double scale = 1.0);
    // The white ring around an app's icon where a hovering drag would land.
    static void paintDropRing(QPainter& painter, const Layout& layout);
};

} // namespace Sorrelby
