#pragma once
#include <QColor>
#include <QPalette>

namespace Sorrelby {

class IconStore;
class ImageLoader;
class Material;

// What the drawn elements paint with besides their layouts: the icons, the glass and the palette.
struct PaintKit {
    IconStore* icons = nullptr;
    ImageLoader* loader = nullptr;
    const Material* material = nullptr;
    QPalette palette;

    // The palette's highlight.
    QColor accent() const { return palette.color(QPalette::Highlight); }
};

} // namespace Sorrelby
