/*
 * Keeps copies of a device's Home Screen layout as files in one folder per device, and lists,
 * reads back and deletes them. A save writes the new file first and prunes afterwards, so a failed
 * write costs no older copy. Saving, listing and deleting hold the same lock; reading a copy does
 * not. The order comes from the files' modification dates, not from the stamps in their names.
 */
#include "SorrelbyApp/model/stores/HomeScreenSnapshots.h"

#include "DeviceCore/files/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <system_error>

namespace Sorrelby {

namespace fs = std::filesystem;
using Held = StoreFiles::Held;

namespace {

// The file's content-modification date; the distant past when it can't be read.
DeviceCore::Date modificationDate(const fs::path& file)
{
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0)
        return DeviceCore::Date::distantPast();
    // Nanoseconds become the fraction: 1700000000 s and 500000000 ns give 1700000000.5.
    return DeviceCore::Date::fromUnix(static_cast<double>(status.st_mtim.tv_sec) +
                                      static_cast<double>(status.st_mtim.tv_nsec) / 1e9);
}

bool taken(const fs::path& file)
{
    std::error_code error;
    // Looks at the link itself, not its target, so a dangling link also counts as taken.
    return fs::exists(fs::symlink_status(file, error));
}

} // namespace

fs::path HomeScreenSnapshots::defaultRoot(const std::string& appBundleID)
{
    return StoreFiles::supportFolder(appBundleID) / "HomeScreenLayouts";
}

std::string HomeScreenSnapshots::fileNameStamp(DeviceCore::Date date) { return date.fileNameStamp(); }

HomeScreenSnapshots::HomeScreenSnapshots(fs::path root) : m_root(std::move(root)) {}

HomeScreenSnapshots::Snapshot HomeScreenSnapshots::save(const DeviceCore::HomeScreenState& state,
                                                        const std::string& udid, DeviceCore::Date date)
{
    const Held held(m_lock);
    const auto folder = StoreFiles::deviceFolder(m_root, udid);
    if (!folder)
        throw StoreFiles::unsafeUDID(udid);
    fs::create_directories(*folder);
    // A copy taken within the same second as an earlier one must not replace it.
    const std::string stamp = fileNameStamp(date);
    fs::path file = *folder / (stamp + ".plist");
    for (int suffix = 2; taken(file); ++suffix)
        file = *folder / (stamp + "-" + std::to_string(suffix) + ".plist");
    const DeviceCore::Bytes& bytes = state.plist();
    if (!DeviceCore::writeFileAtomically(
            file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
        // errno is read before another call can change it; 0 becomes EIO because an error code of
        // 0 would mean success.
        const int error = errno ? errno : EIO;
        throw fs::filesystem_error("couldn't write the layout copy", file,
                                   std::error_code(error, std::generic_category()));
    }
    const std::vector<Snapshot> present = listFolder(*folder);
    // The new copy is already in this listing: with 51 files, the one at index 50, the oldest,
    // goes. A file that can't be deleted stays and doesn't fail the save.
    for (std::size_t i = kept; i < present.size(); ++i) {
        std::error_code ignored;
        fs::remove(present[i].url, ignored);
    }
    // What a writer killed in the middle of a save left.
    DeviceCore::removeStaleTemporaries(*folder);
    return Snapshot{file, date};
}

std::vector<HomeScreenSnapshots::Snapshot> HomeScreenSnapshots::list(const std::string& udid)
{
    const Held held(m_lock);
    const auto folder = StoreFiles::deviceFolder(m_root, udid);
    // Where save throws for a UDID that gives no folder, this answers with an empty list.
    return folder ? listFolder(*folder) : std::vector<Snapshot>{};
}

DeviceCore::HomeScreenState HomeScreenSnapshots::load(const Snapshot& snapshot) const
{
    const std::string bytes = StoreFiles::readFileOrThrow(snapshot.url, maximumFileBytes);
    return DeviceCore::HomeScreenState(DeviceCore::Bytes(bytes.begin(), bytes.end()));
}

void HomeScreenSnapshots::remove(const std::string& udid)
{
    const Held held(m_lock);
    // A UDID that gives no folder deletes nothing; the root itself is not touched.
    if (const auto folder = StoreFiles::deviceFolder(m_root, udid))
        StoreFiles::removeQuietly(*folder);
}

void HomeScreenSnapshots::removeAll()
{
    const Held held(m_lock);
    StoreFiles::removeQuietly(m_root);
}

// Takes no lock itself, so save and list can call it while they hold m_lock.
std::vector<HomeScreenSnapshots::Snapshot> HomeScreenSnapshots::listFolder(const fs::path& folder) const
{
    std::vector<Snapshot> result;
    std::error_code error;
    // A missing folder sets the error at once and gives an empty list; an error midway ends the
    // walk and keeps what was found so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".plist")
            result.push_back(Snapshot{it->path(), modificationDate(it->path())});
    std::stable_sort(result.begin(), result.end(), [](const Snapshot& a, const Snapshot& b) { return a.date > b.date; });
    return result;
}

} // namespace Sorrelby

std::size_t std::hash<Sorrelby::HomeScreenSnapshots::Snapshot>::operator()(
    const Sorrelby::HomeScreenSnapshots::Snapshot& snapshot) const noexcept
{
    std::size_t seed = std::hash<std::string>()(snapshot.url.string());
    seed ^= std::hash<double>()(snapshot.date.secondsSince2001) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}
