/*
 * Measures the application's stored data on disk and empties folders. Each kind is mapped to a
 * path under the support or caches folder, and that path is measured into one item. Clearing uses
 * the same measurement before and after the removal, so it reports what really went. File-system
 * errors become zeros or skipped entries, so a caller can't tell an unreadable location from an
 * empty one.
 */
#include "SorrelbyApp/model/stores/StoredData.h"

#include <cstdint>
#include <system_error>

namespace Sorrelby::StoredData {

namespace {

namespace fs = std::filesystem;

fs::path locationOf(StoredDataItem::Kind kind, const fs::path& support, const fs::path& caches)
{
    using Kind = StoredDataItem::Kind;
    switch (kind) {
    case Kind::scans:
        // Has to match the folder name in ScanStore::defaultRoot, or the saved scans would measure
        // as empty.
        return support / "Scans";
    case Kind::layouts:
        return support / "HomeScreenLayouts";
    case Kind::readings:
        return support / "Health";
    case Kind::history:
        return support / "deletions.json";
    case Kind::exports:
        return support / "Exports";
    case Kind::iconCache:
        return caches / "Icons";
    case Kind::storeCache:
        return caches / "StoreLookup";
    }
    return {};
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    // Stays at the largest value on overflow: INT64_MAX + 1 gives INT64_MAX, not a negative total.
    // Meant for sizes, which are never negative.
    return __builtin_add_overflow(a, b, &sum) ? INT64_MAX : sum;
}

} // namespace

Size size(const fs::path& location)
{
    std::error_code error;
    // The location itself is looked at as what it leads to, as a file manager opens it.
    const fs::file_status status = fs::status(location, error);
    if (error || !fs::exists(status))
        return {};
    if (!fs::is_directory(status)) {
        const std::uintmax_t bytes = fs::file_size(location, error);
        // The file counts as 1 even when its size can't be read.
        return {error ? 0 : static_cast<std::int64_t>(bytes), 1};
    }
    // Subfolders that refuse access are passed over instead of ending the walk.
    fs::recursive_directory_iterator walk(location, fs::directory_options::skip_permission_denied, error);
    if (error)
        return {};
    Size total;
    for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
        if (error)
            break;
        // Links are neither counted nor followed.
        const fs::file_status entry = walk->symlink_status(error);
        if (error) {
            error.clear();
            continue;
        }
        // Folders aren't counted themselves, but the walk still enters them: files of 100 and 50
        // bytes, one in a subfolder, give 150 bytes and 2 files.
        if (!fs::is_regular_file(entry))
            continue;
        const std::uintmax_t bytes = walk->file_size(error);
        total.bytes = saturatingAdd(total.bytes, error ? 0 : static_cast<std::int64_t>(bytes));
        error.clear();
        ++total.files;
    }
    return total;
}

std::vector<StoredDataItem> measure(const fs::path& support, const fs::path& caches)
{
    std::vector<StoredDataItem> items;
    for (StoredDataItem::Kind kind : StoredDataItem::allKinds()) {
        const Size measured = size(locationOf(kind, support, caches));
        items.push_back({kind, measured.bytes, measured.files});
    }
    return items;
}

std::int64_t clearContents(const fs::path& folder)
{
    const std::int64_t before = size(folder).bytes;
    std::error_code error;
    std::vector<fs::path> entries;
    // The paths are collected first because removing entries during a listing leaves it
    // unspecified what the iterator still returns.
    for (fs::directory_iterator list(folder, error), end; !error && list != end; list.increment(error))
        entries.push_back(list->path());
    for (const fs::path& entry : entries) {
        std::error_code ignored;
        fs::remove_all(entry, ignored); // removes a link, never what it points to
    }
    // Whatever couldn't be removed is measured again: 10 MB before and 2 MB left gives 8 MB.
    return before - size(folder).bytes;
}

} // namespace Sorrelby::StoredData
