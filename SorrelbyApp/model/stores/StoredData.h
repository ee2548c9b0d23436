#pragma once
#include "SorrelbyApp/model/stores/StoredDataItem.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace Sorrelby {

// Measuring and emptying the folders the application keeps its data in. Blocking file-system work on
// the caller's thread; nothing throws: a location that is missing or cannot be read counts as empty.
namespace StoredData {

struct Size {
    std::int64_t bytes = 0;
    int files = 0;
    bool operator==(const Size&) const = default;
};

// Every kind's item, in kind order: the folders "Scans", "HomeScreenLayouts", "Health", "Exports" and the
// file "deletions.json" under `support`, the folders "Icons" and "StoreLookup" under `caches`.
std::vector<StoredDataItem> measure(const std::filesystem::path& support, const std::filesystem::path& caches);
// A file's logical size (1 file), or the regular files below a folder with their sizes. Symbolic links
// inside a folder count as nothing and are not followed.
Size size(const std::filesystem::path& location);
// Removes everything inside the folder (which stays); the bytes measured before minus after.
std::int64_t clearContents(const std::filesystem::path& folder);

} // namespace StoredData
} // namespace Sorrelby
