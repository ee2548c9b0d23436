/*
 * Gives the file stores their shared path rules, whole-file reads, backups of damaged files and
 * lock. A UDID is checked before it is joined to a root, and a bundle identifier is rewritten into
 * a single file name. Reading comes in two forms over the same call, one that drops the error and
 * one that throws it. The lock remembers its owning thread, so that re-entry is detected before
 * the mutex is touched.
 */
#include "SorrelbyApp/model/stores/StoreFiles.h"

#include "SorrelbyApp/model/core/AppFolders.h"

#include "DeviceCore/files/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace Sorrelby::StoreFiles {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t maximumUDIDLength = 64;
constexpr std::size_t maximumIconFileName = 250;

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    // Folds ASCII letters only, whatever the locale. The sizes are compared first because
    // std::equal reads as many characters from `b` as `a` has.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

fs::path supportFolder(const std::string& appBundleID)
{
    return applicationFolder(userFolder(UserFolder::applicationSupport), appBundleID, {});
}

fs::path cachesFolder(const std::string& appBundleID)
{
    return applicationFolder(userFolder(UserFolder::caches), appBundleID, {});
}

bool isSafeUDID(std::string_view udid)
{
    // An empty name has to fail: joined to the root it would give the root itself, and removing
    // that device would remove every device's folder.
    if (udid.empty() || udid.size() > maximumUDIDLength)
        return false;
    for (const char c : udid) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!allowed)
            return false;
    }
    return true;
}

std::optional<fs::path> deviceFolder(const fs::path& root, std::string_view udid)
{
    if (!isSafeUDID(udid))
        return std::nullopt;
    return root / std::string(udid);
}

std::optional<std::string> iconFileName(std::string_view bundleID)
{
    std::string name;
    name.reserve(bundleID.size() + 4);
    for (const char c : bundleID) {
        if (c == '\0')
            return std::nullopt;
        name.push_back(c == '/' ? '_' : c);
    }
    name += ".png";
    // "Wallpaper" becomes "~Wallpaper.png". An identifier "~Wallpaper" becomes "~~Wallpaper.png",
    // so the two stay apart.
    if (name.front() == '~' || equalIgnoringCase(name, wallpaperName) || equalIgnoringCase(name, iconIndexName))
        name.insert(0, "~");
    // The limit covers the ending and any "~": a plain identifier may have 246 bytes, since 246 +
    // 4 = 250.
    if (name.size() > maximumIconFileName)
        return std::nullopt;
    return name;
}

std::optional<std::string> readFile(const fs::path& file, std::size_t maximumBytes)
{
    std::error_code ignored;
    return DeviceCore::readRegularFile(file, maximumBytes, ignored);
}

std::string readFileOrThrow(const fs::path& file, std::size_t maximumBytes)
{
    std::error_code error;
    auto bytes = DeviceCore::readRegularFile(file, maximumBytes, error);
    if (!bytes)
        throw fs::filesystem_error("couldn't read the file", file, error);
    return std::move(*bytes);
}

fs::filesystem_error unsafeUDID(std::string_view udid)
{
    return fs::filesystem_error("not a device identifier that may name a folder", fs::path(std::string(udid)),
                                std::make_error_code(std::errc::invalid_argument));
}

bool existsAsFile(const fs::path& file)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(file, error);
    return !error && fs::exists(status) && !fs::is_directory(status);
}

void keepUnreadable(const fs::path& file)
{
    if (!existsAsFile(file))
        return;
    fs::path kept = file;
    kept += ".unreadable";
    std::error_code error;
    // symlink_status also finds a link whose target is missing, so such a name counts as taken
    // too.
    if (fs::exists(fs::symlink_status(kept, error)))
        return;
    // A second name for the same bytes: the atomic write that follows replaces only the first one, and a
    // write that fails leaves both.
    if (::link(file.c_str(), kept.c_str()) == 0)
        return;
    // Without a second name a file is copied; anything else (a link, a pipe) is moved aside, never removed.
    struct stat status {};
    // lstat looks at the link itself; stat would report its target, and the target's bytes would
    // be copied instead of the link being moved.
    if (::lstat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode))
        fs::copy_file(file, kept, fs::copy_options::none, error);
    else
        fs::rename(file, kept, error);
}

void removeQuietly(const fs::path& path)
{
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

void StoreLock::lock()
{
    // Checked before locking, since locking a std::mutex twice on one thread is undefined. Other
    // threads may change the owner meanwhile, but they never store this thread's id.
    if (heldByThisThread())
        throw std::logic_error("store lock taken twice by one thread");
    m_mutex.lock();
    m_owner.store(std::this_thread::get_id());
}

void StoreLock::unlock()
{
    // Cleared while the mutex is still held; afterwards it could wipe out the id of the next
    // owner.
    m_owner.store(std::thread::id());
    m_mutex.unlock();
}

} // namespace Sorrelby::StoreFiles
