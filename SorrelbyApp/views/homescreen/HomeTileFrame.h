#pragma once
#include <QRectF>

#include <string>

namespace Sorrelby {

// The rectangle of one drawn app tile, for the editor's marquee: the app and the tile's frame in the
// coordinates the editor asks for.
struct HomeTileFrame {
    std::string id;
    QRectF rect;

    bool operator==(const HomeTileFrame&) const = default;
};

} // namespace Sorrelby
