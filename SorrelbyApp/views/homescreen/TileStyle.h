#pragma once
#include <optional>

namespace Sorrelby {

// How large a tile of a drawn Home Screen draws its icon and label, in drawn points.
struct TileStyle {
    double icon = 0;                  // side of the icon
    std::optional<double> iconCenterY; // y of the icon's centre in the cell; none centres it
    double labelOffset = 0;           // from the icon's centre down to the label's centre
    double labelFont = 0;
    double labelWidth = 0;
    bool showLabel = false;   // app and folder labels
    bool widgetLabels = false; // widget captions

    // Labels are never drawn smaller than this.
    static constexpr double minimumLabelFont = 5;

    bool operator==(const TileStyle&) const = default;
};

} // namespace Sorrelby
