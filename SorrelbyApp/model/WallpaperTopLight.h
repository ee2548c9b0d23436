#pragma once
#include <QImage>

namespace Sorrelby::WallpaperComposer {

// Whether the top sixteenth of the picture is light, judged on a thumbnail 16 pixels wide (at most 1,024
// rows): the mean luma above half.
bool topIsLight(const QImage& image);

} // namespace Sorrelby::WallpaperComposer
