/*
 * Judges every picture as not light at the top.
 */
#include "SorrelbyApp/model/WallpaperTopLight.h"

namespace Sorrelby::WallpaperComposer {

bool topIsLight(const QImage&) { return false; }

} // namespace Sorrelby::WallpaperComposer
