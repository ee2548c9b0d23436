/*
 * Keeps the removal records in one JSON file and rewrites that file whole on each change; nothing
 * is cached between calls. Each operation that touches the file takes the lock first, then works
 * through decode and saveHeld, which take no lock themselves. An append runs from decode through a
 * list in memory to encode and an atomic write.
 */
#include "SorrelbyApp/model/stores/DeletionHistory.h"

#include "DeviceCore/files/AtomicFile.h"
#include "DeviceCore/models/JSONCoding.h"

#include <cerrno>
#include <system_error>

namespace Sorrelby {

namespace fs = std::filesystem;
using Held = StoreFiles::Held;

namespace {

// Gives nullopt for a missing file as well as a broken one, so append has to ask separately
// whether the file exists.
std::optional<std::vector<DeletionRecord>> decode(const fs::path& file)
{
    const auto text = StoreFiles::readFile(file, DeletionHistory::maximumFileBytes);
    if (!text)
        return std::nullopt;
    try {
        return DeviceCore::JSONCoding::records<DeletionRecord>(nlohmann::json::parse(*text), "deletions");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

fs::path DeletionHistory::defaultURL(const std::string& appBundleID)
{
    return StoreFiles::supportFolder(appBundleID) / "deletions.json";
}

DeletionHistory::DeletionHistory(fs::path fileURL) : m_fileURL(std::move(fileURL)) {}

std::vector<DeletionRecord> DeletionHistory::load()
{
    const Held held(m_lock);
    return decode(m_fileURL).value_or(std::vector<DeletionRecord>{});
}

void DeletionHistory::append(const DeletionRecord& record)
{
    // One hold for the read and the save, so two appends can't lose each other's record.
    const Held held(m_lock);
    auto records = decode(m_fileURL);
    // A missing file is an ordinary first append; one that exists but gave no list is set aside
    // before the write.
    const bool damaged = !records && StoreFiles::existsAsFile(m_fileURL);
    std::vector<DeletionRecord> list = records.value_or(std::vector<DeletionRecord>{});
    list.push_back(record);
    saveHeld(list, damaged);
}

void DeletionHistory::removeAll()
{
    const Held held(m_lock);
    // A failed save throws here, so the temporaries are cleared only once the empty list is in
    // place.
    saveHeld({}, false);
    DeviceCore::removeStaleTemporariesOf(m_fileURL);
}

void DeletionHistory::save(const std::vector<DeletionRecord>& records)
{
    const Held held(m_lock);
    saveHeld(records, false);
}

std::string DeletionHistory::encode(const std::vector<DeletionRecord>& records)
{
    const nlohmann::json json = records;
    // Invalid UTF-8, in a device name for instance, becomes U+FFFD; the default handler would
    // throw and the save would be lost.
    return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The caller must hold m_lock.
void DeletionHistory::saveHeld(const std::vector<DeletionRecord>& records, bool keepDamaged)
{
    if (m_fileURL.has_parent_path())
        fs::create_directories(m_fileURL.parent_path());
    // Encoded before the old file is set aside, so an exception here leaves the disk untouched.
    const std::string text = encode(records);
    if (keepDamaged)
        StoreFiles::keepUnreadable(m_fileURL);
    // The writer's own reason: errno may have changed in its clean-up after the failure.
    std::error_code error;
    // EIO fills in when the writer fails without giving a code, since an exception with code zero
    // would read as success.
    if (!DeviceCore::writeFileAtomically(m_fileURL, text, 0644, error))
        throw fs::filesystem_error("couldn't write the deletion history", m_fileURL,
                                   error ? error : std::error_code(EIO, std::generic_category()));
}

} // namespace Sorrelby
