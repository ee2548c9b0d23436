#pragma once
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

// What every file store of the application shares: where its folders lie, which device names may become
// part of a path, how a whole file is read, and the one lock per store.
namespace Sorrelby::StoreFiles {

// <user data folder>/<appBundleID>, or the temporary folder in its place when the system gives none.
std::filesystem::path supportFolder(const std::string& appBundleID);
// <user cache folder>/<appBundleID>, likewise.
std::filesystem::path cachesFolder(const std::string& appBundleID);

// A UDID becomes a path component only when it is 1-64 ASCII letters, digits and "-"; for any other text
// a store writes, reads and deletes nothing.
bool isSafeUDID(std::string_view udid);
// root/udid for a safe UDID.
std::optional<std::filesystem::path> deviceFolder(const std::filesystem::path& root, std::string_view udid);

// The icon folder's own files beside the icons.
constexpr std::string_view iconIndexName = "index.json";
constexpr std::string_view wallpaperName = "wallpaper.png";

// The file name of a bundle identifier's icon ("/" becomes "_", then ".png"); a name that would be one of
// the folder's own files (in any letter case), or that starts with "~", gets a "~" in front, so an icon never
// takes the place of another file. None when the name would hold NUL or exceed 250 bytes.
std::optional<std::string> iconFileName(std::string_view bundleID);

// Each store's limit on the size of one of its files: a larger file reads as unreadable.
constexpr std::size_t mebibyte = 1024 * 1024;

// The whole file; none when it is missing or can't be read. Only a regular file of at most `maximumBytes`
// reads: a link, a pipe, a device or a larger file counts as unreadable, and nothing waits for a writer.
std::optional<std::string> readFile(const std::filesystem::path& file, std::size_t maximumBytes);
// The same; throws std::filesystem::filesystem_error when it can't be read.
std::string readFileOrThrow(const std::filesystem::path& file, std::size_t maximumBytes);
// The error a store throws for a UDID that may not become a folder name.
std::filesystem::filesystem_error unsafeUDID(std::string_view udid);
// Something that is no folder stands at `file` (a file that may not read or decode).
bool existsAsFile(const std::filesystem::path& file);
// Keeps a damaged file before a write replaces it, as <name>.unreadable beside it, unless an earlier
// damaged copy already stands there (the first one is kept).
void keepUnreadable(const std::filesystem::path& file);

// Removes a file or a folder with everything in it; failures are ignored. A symbolic link is removed, not
// followed.
void removeQuietly(const std::filesystem::path& path);

// A plain mutual-exclusion lock that refuses re-entry: a thread that already holds it and asks again gets a
// std::logic_error instead of a deadlock.
class StoreLock {
public:
    void lock();
    void unlock();
    bool heldByThisThread() const { return m_owner.load() == std::this_thread::get_id(); }

private:
    std::mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
};

using Held = std::unique_lock<StoreLock>;

} // namespace Sorrelby::StoreFiles
