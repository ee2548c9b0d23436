/*
 * Stores lookup entries as JSON files in one folder, under names built from the storefront and the
 * bundle identifier. Cleaning a name can map two keys to one file: the later store replaces the
 * earlier entry, and entry compares the key inside the file before it answers. A file that cannot
 * be read or decoded counts as no entry, whereas the constructor and removeAll let file system
 * errors through. The operations on entries hold m_lock; fileURL reads only a constant member, so
 * store can call it with the lock held.
 */
#include "AppStoreMetadata/StoreCache.h"

#include "AppStoreMetadata/StoreText.h"
#include "DeviceCore/files/AtomicFile.h"
#include "DeviceCore/files/RegularFile.h"
#include "DeviceCore/plist/UTF8.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace AppStoreMetadata {

namespace fs = std::filesystem;

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The user's cache folder as the desktop defines it, or none.
std::optional<fs::path> userCacheFolder()
{
    // A relative path is ignored as if the variable were unset.
    const std::string xdg = environment("XDG_CACHE_HOME");
    if (!xdg.empty() && fs::path(xdg).is_absolute())
        return fs::path(xdg);
    std::string home = environment("HOME");
    // The user database is asked only when HOME is unset or empty; a relative HOME gives no folder
    // at all.
    if (home.empty()) {
        if (const passwd* user = getpwuid(getuid()); user && user->pw_dir)
            home = user->pw_dir;
    }
    if (home.empty() || !fs::path(home).is_absolute())
        return std::nullopt;
    return fs::path(home) / ".cache";
}

fs::path temporaryFolder()
{
    const std::string tmp = environment("TMPDIR");
    return !tmp.empty() && fs::path(tmp).is_absolute() ? fs::path(tmp) : fs::path("/tmp");
}

// Works on whole characters, so one of several bytes becomes a single "_". Path separators are
// replaced too, which keeps the file inside the folder: "com.a/b" becomes "com.a_b", the same name
// that "com.a_b" itself gets.
std::string cleanedName(std::string_view text)
{
    const std::string valid = DeviceCore::sanitizeUTF8(text);
    const auto boundaries = StoreText::characterBoundaries(valid);
    std::string name;
    for (std::size_t i = 0; i + 1 < boundaries.size(); ++i) {
        const std::string_view character = std::string_view(valid).substr(boundaries[i], boundaries[i + 1] - boundaries[i]);
        if (character == "." || character == "-" || character == "_" || StoreText::isLetterOrNumber(character))
            name += character;
        else
            name += '_';
    }
    return name;
}

bool isEntryFile(const fs::path& path) { return path.extension() == ".json"; }

} // namespace

fs::path StoreCache::defaultDirectory(const std::string& appBundleID)
{
    return userCacheFolder().value_or(temporaryFolder()) / appBundleID / "StoreLookup";
}

StoreCache::StoreCache(fs::path directory) : m_directory(std::move(directory))
{
    fs::create_directories(m_directory);
    if (!fs::is_directory(m_directory))
        throw fs::filesystem_error("cannot create the cache folder", m_directory,
                                   std::make_error_code(std::errc::not_a_directory));
}

fs::path StoreCache::fileURL(const std::string& bundleID, const std::string& storefront) const
{
    // Lower-casing lets "US" and "us" share one file: "com.a.b" in "US" gives "us_com.a.b.json".
    return m_directory / (cleanedName(StoreText::asciiLowercased(storefront)) + "_" + cleanedName(bundleID) + ".json");
}

std::optional<StoreCacheEntry> StoreCache::entry(const std::string& bundleID, const std::string& storefront)
{
    const fs::path path = fileURL(bundleID, storefront);
    std::lock_guard lock(m_lock);
    std::error_code error;
    const auto bytes = DeviceCore::readRegularFile(path, maximumEntryBytes, error);
    if (!bytes)
        return std::nullopt;
    try {
        auto entry = nlohmann::json::parse(*bytes).get<StoreCacheEntry>();
        // Different identifiers can share a file name; an entry only answers for its own key.
        if (entry.bundleID != bundleID ||
            StoreText::asciiLowercased(entry.storefront) != StoreText::asciiLowercased(storefront))
            return std::nullopt;
        return entry;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void StoreCache::store(const StoreCacheEntry& entry)
{
    std::lock_guard lock(m_lock);
    std::string bytes;
    try {
        // The JSON library throws on text that is not valid UTF-8; the entry is then dropped and
        // an older file stays.
        bytes = nlohmann::json(entry).dump();
    } catch (const std::exception&) {
        return;
    }
    DeviceCore::writeFileAtomically(fileURL(entry.bundleID, entry.storefront), bytes);
}

void StoreCache::removeAll()
{
    std::lock_guard lock(m_lock);
    // Paths are collected first, because it is unspecified whether a directory iterator notices
    // files removed during the walk.
    std::vector<fs::path> victims;
    for (const auto& item : fs::directory_iterator(m_directory))
        if (isEntryFile(item.path()))
            victims.push_back(item.path());
    for (const auto& path : victims)
        fs::remove_all(path);
    DeviceCore::removeStaleTemporaries(m_directory);
}

int StoreCache::count()
{
    std::lock_guard lock(m_lock);
    std::error_code error;
    int entries = 0;
    for (fs::directory_iterator it(m_directory, error), end; !error && it != end; it.increment(error))
        if (isEntryFile(it->path()))
            ++entries;
    // An error in the middle of the walk also gives 0, not a partial count.
    return error ? 0 : entries;
}

} // namespace AppStoreMetadata
