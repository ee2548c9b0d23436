#pragma once
#include <optional>
#include <string_view>

namespace Sorrelby {

// The build's own settings, fixed when the program is built (the CMake option SORRELBY_UPDATE_FEED and the
// project's version); nothing reads them from the environment or from files.
namespace BundleInfo {

// The update feed's address as the build was given it, unchecked; nothing when none was given.
std::optional<std::string_view> updateFeed();

// The version shown to the user, such as "0.1.0"; may be empty.
std::string_view shortVersion();

} // namespace BundleInfo
} // namespace Sorrelby
