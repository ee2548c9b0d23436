#pragma once
#include "SorrelbyApp/model/stores/DeletionRecord.h"
#include "SorrelbyApp/model/stores/StoreFiles.h"

#include <filesystem>
#include <string>
#include <vector>

namespace Sorrelby {

// The history of removed apps of every device: one JSON array in one file, oldest first, pretty-printed
// with sorted keys. Reads never fail; writes throw and leave the old file whole.
class DeletionHistory {
public:
    // A history file larger than this reads as unreadable (some 25,000 removals).
    static constexpr std::size_t maximumFileBytes = 8 * StoreFiles::mebibyte;

    // <user data folder>/<appBundleID>/deletions.json; creates nothing.
    static std::filesystem::path defaultURL(const std::string& appBundleID);

    explicit DeletionHistory(std::filesystem::path fileURL);
    DeletionHistory(const DeletionHistory&) = delete;
    DeletionHistory& operator=(const DeletionHistory&) = delete;

    const std::filesystem::path& fileURL() const { return m_fileURL; }

    // Empty when the file is missing, unreadable or undecodable.
    std::vector<DeletionRecord> load();
    // Adds the record at the end; throws when the list can't be saved.
    void append(const DeletionRecord& record);
    // Saves an empty list and removes temporary files of the history that no writer holds.
    void removeAll();
    // Replaces the file with `records`; throws the file system's error.
    void save(const std::vector<DeletionRecord>& records);

    // The file's text for `records`.
    static std::string encode(const std::vector<DeletionRecord>& records);

private:
    void saveHeld(const std::vector<DeletionRecord>& records, bool keepDamaged);

    const std::filesystem::path m_fileURL;
    StoreFiles::StoreLock m_lock;
};

} // namespace Sorrelby
