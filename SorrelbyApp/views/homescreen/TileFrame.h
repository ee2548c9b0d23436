#pragma once
#include "SorrelbyApp/views/homescreen/TileStyle.h"

#include <QRectF>
#include <QString>

#include <optional>
#include <string>

class QPainter;

namespace Sorrelby {

// Where a tile puts its icon and its label inside its cell: the icon at the style's centre, the label a
// line under it, white with a soft shadow.
struct TileFrame {
    struct Label {
        QRectF rect; // the row's frame, `labelWidth` wide; the row is centred in it
        QString text;
        double font = 0; // never below `TileStyle::minimumLabelFont`
        std::optional<std::string> prefixSymbol;
        double prefixSize = 0; // the symbol's side
        double spacing = 0;    // between the symbol and the text
        bool operator==(const Label&) const = default;
    };
    struct Layout {
        QRectF icon;
        std::optional<Label> label; // none when the style shows no labels or there is no text
        bool operator==(const Layout&) const = default;
    };

    static Layout layout(const QRectF& cell, const TileStyle& style, const std::optional<QString>& label,
                         const std::optional<std::string>& prefixSymbol = std::nullopt);
    static void paintLabel(QPainter& painter, const Label& label);
};

} // namespace Sorrelby
