/*
 * Holds the root folder of the scans, the retention setting and a lock. The retention can be read,
 * replaced or changed in place. Listing gives nothing, deleting and pruning report 0 and leave the
 * files alone, and saving and loading throw a runtime_error.
 */
#include "SorrelbyApp/model/ScanStore.h"

#include <stdexcept>

namespace Sorrelby {

std::filesystem::path ScanStore::defaultRoot(const std::string& appBundleID) { return StoreFiles::supportFolder(appBundleID) / "Scans"; }
std::string ScanStore::fileNameStamp(DeviceCore::Date) { return {}; }
ScanStore::ScanStore(std::filesystem::path root, ScanRetention retention) : m_root(std::move(root)), m_retention(std::move(retention)) {}
// Turns the count into a retention and delegates, so both constructors set the store up in the
// same way.
ScanStore::ScanStore(std::filesystem::path root, int keep) : ScanStore(std::move(root), ScanRetention::newest(keep)) {}
// Returns a copy, which later changes to the setting don't reach.
ScanRetention ScanStore::retention() { return m_retention; }
void ScanStore::setRetention(const ScanRetention& retention) { m_retention = retention; }
// The function works on the stored retention itself, so what it has changed stays even if it
// throws halfway.
void ScanStore::modifyRetention(const std::function<void(ScanRetention&)>& change) { change(m_retention); }
ScanRecord ScanStore::save(const DeviceCore::AppInventory&) { throw std::runtime_error("not yet"); }
std::vector<ScanRecord> ScanStore::list(const std::string&) { return {}; }
std::vector<std::string> ScanStore::udids() { return {}; }
std::vector<ScanInfo> ScanStore::inventory(const std::string&) { return {}; }
int ScanStore::delete_(const std::vector<ScanRecord>&) { return 0; }
int ScanStore::prune(const std::string&, DeviceCore::Date, const Calendar&) { return 0; }
void ScanStore::remove(const std::string&) {}
DeviceCore::AppInventory ScanStore::load(const ScanRecord&) const { throw std::runtime_error("not yet"); }
// records, pruneFolder and requireHeld take this guard as a parameter, so their callers must have
// one first.
ScanStore::Held ScanStore::holdLock() { return Held(m_lock); }
std::optional<std::filesystem::path> ScanStore::deviceFolder(const std::string& udid) const { return StoreFiles::deviceFolder(m_root, udid); }
std::vector<ScanRecord> ScanStore::records(const std::filesystem::path&, const Held&) const { return {}; }
int ScanStore::pruneFolder(const std::filesystem::path&, DeviceCore::Date, const Held&, const Calendar&) { return 0; }
void ScanStore::requireHeld(const Held&) const {}

} // namespace Sorrelby
