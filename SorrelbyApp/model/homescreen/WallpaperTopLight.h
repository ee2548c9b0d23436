#pragma once
#include <QImage>
#include <QSize>

namespace Sorrelby::WallpaperComposer {

// The rows of the 16-pixel-wide thumbnail that the lightness test draws a picture into: 16 × height /
// width, rounded, at most 1,024; 0 or less means the picture can't be judged.
int thumbnailRows(QSize size);

// Whether the top sixteenth of the picture is light: the mean luma (0.2126 R + 0.7152 G + 0.0722 B) of the
// thumbnail's top rows above half.
bool topIsLight(const QImage& image);

} // namespace Sorrelby::WallpaperComposer
