#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace Sorrelby {

// One folder of a Home Screen by where it stands: a page (none: the Dock) and its position among the
// items there, both counted from 0.
struct FolderRef {
    std::optional<std::int64_t> page;
    std::int64_t index = 0;

    bool operator==(const FolderRef&) const = default;
};

} // namespace Sorrelby

template <> struct std::hash<Sorrelby::FolderRef> {
    std::size_t operator()(const Sorrelby::FolderRef& ref) const noexcept
    {
        std::size_t seed = std::hash<bool>()(ref.page.has_value());
        auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
        if (ref.page)
            mix(std::hash<std::int64_t>()(*ref.page));
        mix(std::hash<std::int64_t>()(ref.index));
        return seed;
    }
};
