#pragma once

namespace Sorrelby::WallpaperComposer {

// Which rendering of the device's wallpaper the Home Screen is drawn over.
enum class Choice { home, lock, blurredLock, rebuilt };

} // namespace Sorrelby::WallpaperComposer
