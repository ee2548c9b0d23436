#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

namespace Sorrelby {

// The application's name in every folder it keeps and in its settings.
inline constexpr const char* bundleIdentifier = "com.varnholt.sorrelby";

enum class UserFolder {
    applicationSupport, // the desktop's data folder ($XDG_DATA_HOME)
    caches,             // the desktop's cache folder ($XDG_CACHE_HOME)
    preferences,        // the desktop's config folder ($XDG_CONFIG_HOME)
};

// The user's folder of that kind; none when the desktop names none.
std::optional<std::filesystem::path> userFolder(UserFolder kind);

// The one rule for every folder the application keeps: the base (the system's temporary folder when
// there is none), then a folder named after the bundle identifier, then `component` unless it is empty.
// Computes the location only; nothing is created.
std::filesystem::path applicationFolder(const std::optional<std::filesystem::path>& base, std::string_view bundleID,
                                        std::string_view component);
std::filesystem::path applicationFolder(UserFolder kind, std::string_view component);

} // namespace Sorrelby
