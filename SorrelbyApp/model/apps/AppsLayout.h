#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

namespace AppsLayouts {

inline const std::vector<AppsLayout>& allCases()
{
    static const std::vector<AppsLayout> layouts{AppsLayout::list, AppsLayout::grid};
    return layouts;
}
inline std::string rawValue(AppsLayout layout) { return Sorrelby::rawValue(layout); }
inline std::string id(AppsLayout layout) { return AppsLayouts::rawValue(layout); }
// Exactly "list" and "grid"; none for anything else.
inline std::optional<AppsLayout> fromRawValue(std::string_view rawValue) { return appsLayout(rawValue); }
inline std::string title(AppsLayout layout) { return layout == AppsLayout::grid ? "Grid" : "List"; }
// The name of the layout's symbol image.
inline std::string symbol(AppsLayout layout) { return layout == AppsLayout::grid ? "square.grid.2x2" : "list.bullet"; }

} // namespace AppsLayouts
} // namespace Sorrelby
