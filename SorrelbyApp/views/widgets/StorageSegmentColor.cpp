/*
 * Maps each storage segment to a fixed colour, except for available space, which is taken from the
 * palette.
 */
#include "SorrelbyApp/views/widgets/StorageSegmentColor.h"

#include "SorrelbyApp/views/widgets/ViewStyle.h"

namespace Sorrelby {

QColor storageSegmentColor(StorageUsage::Segment segment, const QPalette& palette)
{
    using Segment = StorageUsage::Segment;
    switch (segment) {
    case Segment::system:
        return QColor::fromRgbF(0.55f, 0.55f, 0.58f);
    case Segment::apps:
        return QColor::fromRgbF(0.96f, 0.26f, 0.40f);
    case Segment::data:
        return QColor::fromRgbF(0.20f, 0.75f, 0.40f);
    case Segment::builtIn:
        return QColor::fromRgbF(0.25f, 0.52f, 0.96f);
    case Segment::photos:
        return QColor::fromRgbF(0.98f, 0.62f, 0.15f);
    case Segment::other:
        return QColor::fromRgbF(0.62f, 0.50f, 0.86f);
    case Segment::purgeable:
        // The only fixed colour with transparency, so the background shows through it.
        return QColor::fromRgbF(0.70f, 0.72f, 0.76f, 0.55f);
    case Segment::available:
        // Leaves the switch for the palette colour below, which a value outside the listed
        // segments gets as well.
        break;
    }
    return ViewStyle::quaternaryText(palette);
}

} // namespace Sorrelby
