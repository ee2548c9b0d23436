/*
 * Gives the stores their base folders and a lock that notices when one thread takes it twice. Both
 * folders are the app's identifier under the temporary directory, so they are the same path. The
 * file lookups find nothing, and the two helpers without a result leave files alone.
 */
#include "SorrelbyApp/model/StoreFiles.h"

#include <stdexcept>

namespace Sorrelby::StoreFiles {

std::filesystem::path supportFolder(const std::string& appBundleID) { return std::filesystem::temp_directory_path() / appBundleID; }
std::filesystem::path cachesFolder(const std::string& appBundleID) { return std::filesystem::temp_directory_path() / appBundleID; }
bool isSafeUDID(std::string_view) { return false; }
std::optional<std::filesystem::path> deviceFolder(const std::filesystem::path&, std::string_view) { return std::nullopt; }
std::optional<std::string> iconFileName(std::string_view) { return std::nullopt; }
std::optional<std::string> readFile(const std::filesystem::path&) { return std::nullopt; }
bool existsAsFile(const std::filesystem::path&) { return false; }
void keepUnreadable(const std::filesystem::path&) {}
void removeQuietly(const std::filesystem::path&) {}

void StoreLock::lock()
{
    // Checked before the mutex is touched, since a thread waiting on a plain mutex it already
    // holds could hang for good.
    if (heldByThisThread())
        throw std::logic_error("store lock taken twice");
    m_mutex.lock();
    // Written only once the mutex is held, so a waiting thread can't overwrite the holder's
    // identity.
    m_owner.store(std::this_thread::get_id());
}

void StoreLock::unlock()
{
    // Cleared before the release: the other way round, the next holder could store its identity
    // and have it erased here.
    m_owner.store(std::thread::id());
    m_mutex.unlock();
}

} // namespace Sorrelby::StoreFiles
