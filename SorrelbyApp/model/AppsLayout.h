#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace Sorrelby {

// How the app list shows the apps: a table or an icon grid.
enum class AppsLayout { list, grid };

// "list" or "grid", the stored form.
inline std::string rawValue(AppsLayout layout) { return layout == AppsLayout::grid ? "grid" : "list"; }
inline std::optional<AppsLayout> appsLayout(std::string_view rawValue)
{
    if (rawValue == "list")
        return AppsLayout::list;
    if (rawValue == "grid")
        return AppsLayout::grid;
    return std::nullopt;
}

} // namespace Sorrelby
