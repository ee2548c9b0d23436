#pragma once
#include "AppStoreMetadata/StoreCacheEntry.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace AppStoreMetadata {

// One small JSON file per storefront and bundle identifier. The cache never decides freshness; reading
// and writing single entries never fail towards the caller. Thread-safe: every file operation holds the
// instance's lock, and writes are atomic, so several caches on one folder keep every file whole.
class StoreCache {
public:
    // An entry's file larger than this, or anything at its place that is not a file, reads as none (a
    // listing takes a few kilobytes).
    static constexpr std::size_t maximumEntryBytes = 1024 * 1024;

    // <user cache folder or temporary folder>/<appBundleID>/StoreLookup; nothing is created.
    static std::filesystem::path defaultDirectory(const std::string& appBundleID);

    // Creates `directory` and its missing parents; throws std::filesystem::filesystem_error when it can't.
    explicit StoreCache(std::filesystem::path directory);
    StoreCache(const StoreCache&) = delete;
    StoreCache& operator=(const StoreCache&) = delete;

    const std::filesystem::path& directory() const { return m_directory; }

    // The entry for exactly this identifier and storefront (letter case of the storefront aside); a
    // missing, unreadable or undecodable file, or one that holds another key, gives none and stays.
    std::optional<StoreCacheEntry> entry(const std::string& bundleID, const std::string& storefront);
    // Writes the entry whole and atomically to its own file; a failure leaves the old file.
    void store(const StoreCacheEntry& entry);
    // Deletes every entry whose extension is exactly "json", then the temporary files that no writer holds;
    // throws on the first failure.
    void removeAll();
    // Entries whose extension is exactly "json"; 0 when the folder can't be listed.
    int count();

    // "<storefront lower-cased>_<identifier>.json", every character that is not a letter, a number,
    // ".", "-" or "_" replaced by one "_".
    std::filesystem::path fileURL(const std::string& bundleID, const std::string& storefront) const;

private:
    const std::filesystem::path m_directory;
    std::mutex m_lock;
};

} // namespace AppStoreMetadata
