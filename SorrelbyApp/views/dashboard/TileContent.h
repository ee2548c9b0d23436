#pragma once
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QColor>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Sorrelby {

class AppModel;

// What one of the page's own tiles shows, worked out from the model: the widgets only lay it out.
struct TileLine {
    enum class Style { title3, headline, subheadline, callout, caption, caption2 };
    enum class Level { primary, secondary, tertiary };

    QString text;                  // outside text stays plain
    Style style = Style::callout;
    Level level = Level::primary;
    std::optional<ViewStyle::Tint> tint; // over the level
    bool semibold = false;
    bool wraps = false;
    std::string symbol;                   // before the text
    std::optional<ViewStyle::Tint> symbolTint;
    std::optional<QColor> dot;            // a legend's coloured circle
    std::optional<std::string> iconBundleID;
    std::optional<std::string> iconFallback;
    double iconSize = 20;
    double nameWidth = 0;                 // a fixed column for the text, 0 for none
    std::optional<double> bar;            // value ÷ scale of a proportional bar after the text
    QString trailing;                     // after a flexible space
    std::optional<ViewStyle::Tint> trailingTint; // else secondary
    Style trailingStyle = Style::callout;
    std::string trailingSymbol;
    QString tooltip;
    QString accessibleName;
    std::function<void(AppModel&)> action; // a clickable row; none for a plain line
    bool enabled = true;
    bool link = false;                     // drawn as a link
    bool live = false;                     // a relative time, made again by the page timer
    bool centred = false;
    QString dragPayload;                   // an app row's bundle identifier
};

// A ring of sectors with a label in its hole.
struct TileRing {
    struct Slice {
        QString name;
        double value = 0;
        QColor color;
        QString valueText;
    };
    std::vector<Slice> slices;
    double side = 112;
    QString centre;
    QString centreCaption; // a second, smaller line; empty for none
};

// Horizontal bars, one per slice, with the byte text at each bar's end.
struct TileBars {
    struct Bar {
        QString name;
        double value = 0;
        QString label;
    };
    std::vector<Bar> bars;
    double height() const { return 24.0 * static_cast<double>(bars.size()) + 10; }
};

struct TileContent {
    // The device tile's picture: the Home Screen when there is one, else an outline of this size.
    bool homeScreen = false;
    std::optional<QSizeF> outline;
    std::optional<TileRing> ring;          // with the `beside` lines as its legend
    std::optional<TileBars> bars;
    std::vector<TileLine> beside;          // next to the picture or the ring
    std::vector<TileLine> lines;           // below
    double spacing = 6;
    double besideSpacing = 4;

    // Every text shown, for checks that no placeholder leaks.
    QStringList texts() const;
    // Whether both show the same: every field but the actions, which follow from what the lines show and
    // the apps they name.
    bool looksLike(const TileContent& other) const;
};

} // namespace Sorrelby
