/*
 * Keeps each device's scans as JSON files in a folder named after its UDID and thins them by a
 * retention rule. A save writes one file, then prunes: it lists the folder's scans, asks the rule
 * which dates stay and deletes the rest. Methods that need the listing or pruning helpers take the
 * lock once and pass it down as a Held, which the helpers check instead of locking again, because
 * a second lock on one thread throws. For a UDID that can't name a folder, saving throws, while
 * listing, pruning and removing do nothing.
 */
#include "SorrelbyApp/model/stores/ScanStore.h"

#include "DeviceCore/files/AtomicFile.h"
#include "DeviceCore/models/JSONCoding.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace Sorrelby {

namespace fs = std::filesystem;

std::filesystem::path ScanStore::defaultRoot(const std::string& appBundleID)
{
    return StoreFiles::supportFolder(appBundleID) / "Scans";
}

// Two scans of one device within the same second get the same name, so the later save replaces the
// earlier file.
std::string ScanStore::fileNameStamp(DeviceCore::Date scannedAt)
{
    std::string stamp = scannedAt.fileNameStamp();
    stamp.pop_back(); // the zone letter
    return stamp;
}

ScanStore::ScanStore(fs::path root, ScanRetention retention) : m_root(std::move(root)), m_retention(std::move(retention))
{
}

ScanStore::ScanStore(fs::path root, int keep) : ScanStore(std::move(root), ScanRetention::newest(keep)) {}

ScanRetention ScanStore::retention()
{
    const Held held(m_lock);
    return m_retention;
}

void ScanStore::setRetention(const ScanRetention& retention)
{
    const Held held(m_lock);
    m_retention = retention;
}

void ScanStore::modifyRetention(const std::function<void(ScanRetention&)>& change)
{
    // The lock is free while `change` runs, so the callback may itself call methods that lock;
    // under a held lock they would throw.
    ScanRetention copy = retention();
    change(copy);
    setRetention(copy);
}

ScanRecord ScanStore::save(const DeviceCore::AppInventory& inventory)
{
    const Held held(m_lock);
    const auto folder = deviceFolder(inventory.device.udid);
    if (!folder)
        throw StoreFiles::unsafeUDID(inventory.device.udid);
    fs::create_directories(*folder);
    const fs::path file = *folder / (fileNameStamp(inventory.scannedAt) + ".json");
    const std::string text = inventory.toScanFile();
    if (!DeviceCore::writeFileAtomically(file, text)) {
        // The write reports only success or failure, so the cause is taken from errno before
        // another call can change it. EIO replaces 0, which as an error code would mean success.
        const int error = errno ? errno : EIO;
        throw fs::filesystem_error("couldn't write the scan", file, std::error_code(error, std::generic_category()));
    }
    // Ages count from the current time, not from the scan's own date. The held lock is handed on
    // because prune() would lock again and throw.
    pruneFolder(*folder, DeviceCore::Date::now(), held);
    return ScanRecord{file, inventory.scannedAt};
}

std::vector<ScanRecord> ScanStore::list(const std::string& udid)
{
    const Held held(m_lock);
    const auto folder = deviceFolder(udid);
    return folder ? records(*folder, held) : std::vector<ScanRecord>{};
}

std::vector<std::string> ScanStore::udids()
{
    const Held held(m_lock);
    std::vector<std::string> result;
    std::error_code error;
    for (fs::directory_iterator it(m_root, error), end; !error && it != end; it.increment(error)) {
        std::error_code statusError;
        // Looks at the entry itself, so a symbolic link to a folder isn't listed as a device.
        const fs::file_status status = it->symlink_status(statusError);
        const std::string name = it->path().filename().string();
        if (!statusError && fs::is_directory(status) && StoreFiles::isSafeUDID(name))
            result.push_back(name);
    }
    std::sort(result.begin(), result.end());
    return result;
}

std::vector<ScanInfo> ScanStore::inventory(const std::string& udid)
{
    const Held held(m_lock);
    const auto folder = deviceFolder(udid);
    if (!folder)
        return {};
    std::vector<ScanInfo> result;
    for (ScanRecord& record : records(*folder, held)) {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(record.url, error);
        // The scan stays in the list even when its size can't be read; a size beyond int64 also
        // counts as 0 instead of turning negative.
        const std::int64_t bytes = error || size > static_cast<std::uintmax_t>(INT64_MAX) ? 0 : static_cast<std::int64_t>(size);
        result.push_back(ScanInfo{std::move(record), bytes});
    }
    return result;
}

int ScanStore::delete_(const std::vector<ScanRecord>& records)
{
    const Held held(m_lock);
    int removed = 0;
    for (const ScanRecord& record : records) {
        std::error_code error;
        // remove gives false for a file that is already gone, so a record passed twice counts
        // once.
        if (fs::remove(record.url, error) && !error)
            ++removed;
    }
    return removed;
}

int ScanStore::prune(const std::string& udid, DeviceCore::Date now, const Calendar& calendar)
{
    const Held held(m_lock);
    const auto folder = deviceFolder(udid);
    return folder ? pruneFolder(*folder, now, held, calendar) : 0;
}

void ScanStore::remove(const std::string& udid)
{
    const Held held(m_lock);
    if (const auto folder = deviceFolder(udid))
        StoreFiles::removeQuietly(*folder);
}

DeviceCore::AppInventory ScanStore::load(const ScanRecord& record) const
{
    const std::string text = StoreFiles::readFileOrThrow(record.url, maximumFileBytes);
    return DeviceCore::JSONCoding::record<DeviceCore::AppInventory>(nlohmann::json::parse(text), "scan");
}

// While holding the result, a caller works through records() and pruneFolder(); list(), save() or
// prune() on the same thread would throw.
ScanStore::Held ScanStore::holdLock() { return Held(m_lock); }

std::optional<fs::path> ScanStore::deviceFolder(const std::string& udid) const
{
    return StoreFiles::deviceFolder(m_root, udid);
}

std::vector<ScanRecord> ScanStore::records(const fs::path& folder, const Held& held) const
{
    requireHeld(held);
    std::vector<ScanRecord> result;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() != ".json")
            continue;
        if (auto record = ScanRecord::fromFileURL(it->path()))
            result.push_back(std::move(*record));
    }
    // Directory order is unspecified, so the newest-first order comes from this sort alone.
    std::stable_sort(result.begin(), result.end(),
                     [](const ScanRecord& a, const ScanRecord& b) { return a.date > b.date; });
    return result;
}

int ScanStore::pruneFolder(const fs::path& folder, DeviceCore::Date now, const Held& held, const Calendar& calendar)
{
    const std::vector<ScanRecord> found = records(folder, held);
    std::vector<DeviceCore::Date> dates;
    dates.reserve(found.size());
    for (const ScanRecord& record : found)
        dates.push_back(record.date);
    const std::set<DeviceCore::Date> kept = m_retention.survivors(dates, now, calendar);
    int removed = 0;
    for (const ScanRecord& record : found) {
        // Scans are matched by date alone, so two with the same date are kept or dropped together.
        if (kept.contains(record.date))
            continue;
        std::error_code error;
        if (fs::remove(record.url, error) && !error)
            ++removed;
    }
    // What a writer killed in the middle of a save left.
    DeviceCore::removeStaleTemporaries(folder);
    return removed;
}

void ScanStore::requireHeld(const Held& held) const
{
    // Owning some lock isn't enough: a Held from another ScanStore guards a different mutex.
    if (!held.owns_lock() || held.mutex() != &m_lock)
        throw std::logic_error("the scan store's lock is not held");
}

} // namespace Sorrelby
