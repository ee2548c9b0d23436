#pragma once
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QIcon>
#include <QPixmap>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Sorrelby {

// The symbol names the views use, each drawn by one icon of the Breeze theme, or drawn here where the
// theme has no icon that shows it.
namespace Symbols {

struct Entry {
    // How the Breeze icon is drawn for the symbol.
    enum class Look {
        asIs,     // the theme's own colours
        text,     // in the palette's text colour (a theme icon drawn in red, say)
        tinted,   // in `tint`
        slashed,  // in the text colour, struck through
        circle,   // cut out of a disc of `tint`
        triangle, // cut out of a triangle of `tint`
        // Drawn without a theme icon, in the text colour:
        ring,       // a circle's outline around `mark`
        dashedRing, // a dashed circle's outline
        leaf,       // a filled leaf
    };
    std::string_view symbol;
    std::string_view iconName; // the Breeze icon; none for a drawn look
    Look look = Look::asIs;
    std::optional<ViewStyle::Tint> tint; // the colour the symbol is always drawn in, when it has one
    std::string_view mark = {};          // the characters inside a ring

    bool drawn() const { return look == Look::ring || look == Look::dashedRing || look == Look::leaf; }
};

// Every symbol with its icon, in one table.
const std::vector<Entry>& table();
std::optional<Entry> entry(std::string_view symbol);

// The symbol's icon, tinted where the table says; an unknown name gets a neutral placeholder, never an
// empty icon.
QIcon icon(std::string_view symbol);
// The symbol drawn in `color` instead.
QIcon icon(std::string_view symbol, const QColor& color);

// The symbol drawn in `color`, `side` × `side` points at `ratio`, kept in the pixmap cache: for views that
// draw the same symbols in many cells.
QPixmap pixmap(std::string_view symbol, const QColor& color, int side, qreal ratio);

// The icon theme the symbols come from: Breeze, or Breeze Dark under a dark palette. Call before the
// first window is made, and again when the palette changes.
void useBreezeTheme(bool dark);
// The folders the themes are searched in.
QStringList themeSearchPaths();

} // namespace Symbols
} // namespace Sorrelby
