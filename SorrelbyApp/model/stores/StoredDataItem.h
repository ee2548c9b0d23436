#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Sorrelby {

// One kind of data the application keeps on the computer, measured: one row of the stored-data window.
struct StoredDataItem {
    // The kinds in their order, which is also the order of every measurement.
    enum class Kind { scans, layouts, readings, history, exports, iconCache, storeCache };

    Kind kind = Kind::scans;
    std::int64_t bytes = 0;
    int files = 0;

    static const std::vector<Kind>& allKinds();
    // The case name; a kind is made back from it only by an exact match.
    static std::string rawValue(Kind kind);
    static std::optional<Kind> fromRawValue(std::string_view raw);

    Kind id() const { return kind; }
    std::string title() const;
    std::string detail() const;
    // Whether the window offers to clear it: layouts, exports and the two caches.
    bool canClear() const;
    bool isCache() const;

    bool operator==(const StoredDataItem&) const = default;
};

} // namespace Sorrelby
