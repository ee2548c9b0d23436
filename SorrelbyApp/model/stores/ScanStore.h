#pragma once
#include "SorrelbyApp/model/stores/ScanRecord.h"
#include "SorrelbyApp/model/stores/ScanRetention.h"
#include "SorrelbyApp/model/stores/StoreFiles.h"
#include "SorrelbyApp/model/text/Calendar.h"

#include "DeviceCore/models/AppInventory.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Sorrelby {

// The saved scans of every device: root/<UDID>/<scan time>.json, one AppInventory per file, thinned by
// the retention rule after every save. One lock, not re-entrant, guards every listing, write, thinning and
// deletion and the rule itself; `load` reads one file without it (files are only ever replaced whole).
class ScanStore {
public:
    // Proof that the caller holds the store's lock (see `holdLock`).
    using Held = StoreFiles::Held;
    // A scan file larger than this reads as unreadable (a scan of 2,000 apps takes a few megabytes).
    static constexpr std::size_t maximumFileBytes = 32 * StoreFiles::mebibyte;

    // <user data folder>/<appBundleID>/Scans; creates nothing.
    static std::filesystem::path defaultRoot(const std::string& appBundleID);
    // "2024-05-01T12-30-45": the scan time in UTC, whole seconds, no zone letter.
    static std::string fileNameStamp(DeviceCore::Date scannedAt);

    ScanStore(std::filesystem::path root, ScanRetention retention);
    // With the rule `newest` of `keep` scans.
    ScanStore(std::filesystem::path root, int keep);
    ScanStore(const ScanStore&) = delete;
    ScanStore& operator=(const ScanStore&) = delete;

    const std::filesystem::path& root() const { return m_root; }

    ScanRetention retention();
    void setRetention(const ScanRetention& retention);
    // Copies the rule out under the lock, lets `change` modify the copy without it, writes it back under
    // the lock again.
    void modifyRetention(const std::function<void(ScanRetention&)>& change);

    // Writes the inventory's scan file atomically and thins its device folder; throws the file system's
    // error (also for a UDID that may not become a folder name). The record's date is the inventory's own.
    ScanRecord save(const DeviceCore::AppInventory& inventory);
    // The device's scans, newest first.
    std::vector<ScanRecord> list(const std::string& udid);
    // The device folders present, ascending.
    std::vector<std::string> udids();
    // The device's scans, newest first, with their file sizes (0 when unreadable).
    std::vector<ScanInfo> inventory(const std::string& udid);
    // Removes the records' files; the number removed.
    int delete_(const std::vector<ScanRecord>& records);
    // Applies the rule to one device folder; the number of files removed.
    int prune(const std::string& udid, DeviceCore::Date now, const Calendar& calendar = Calendar::current());
    // Removes the device's folder with everything in it.
    void remove(const std::string& udid);
    // Reads and decodes one scan file; throws its read or decode error. Takes no lock.
    DeviceCore::AppInventory load(const ScanRecord& record) const;

    // For callers that hold the lock across several steps. Asking again on the same thread throws
    // std::logic_error.
    Held holdLock();
    // root/<UDID> for a UDID that may become a folder name.
    std::optional<std::filesystem::path> deviceFolder(const std::string& udid) const;
    // One device folder's scans, newest first; an unreadable folder gives none. Never locks.
    std::vector<ScanRecord> records(const std::filesystem::path& folder, const Held& held) const;
    // Removes the folder's scans that the rule drops, and temporary files that no writer holds; the number
    // of scans removed. Never locks.
    int pruneFolder(const std::filesystem::path& folder, DeviceCore::Date now, const Held& held,
                    const Calendar& calendar = Calendar::current());

private:
    void requireHeld(const Held& held) const;

    const std::filesystem::path m_root;
    ScanRetention m_retention;
    mutable StoreFiles::StoreLock m_lock;
};

} // namespace Sorrelby
