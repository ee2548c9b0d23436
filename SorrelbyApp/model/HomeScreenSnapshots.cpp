/*
 * Keeps the root folder of the home screen layouts, by default HomeScreenLayouts inside the app's
 * support folder. Listing gives no snapshots and removing changes nothing, while saving and
 * loading throw a runtime_error that their callers must be ready for.
 */
#include "SorrelbyApp/model/HomeScreenSnapshots.h"

#include <stdexcept>

namespace Sorrelby {

std::filesystem::path HomeScreenSnapshots::defaultRoot(const std::string& appBundleID) { return StoreFiles::supportFolder(appBundleID) / "HomeScreenLayouts"; }
std::string HomeScreenSnapshots::fileNameStamp(DeviceCore::Date) { return {}; }
HomeScreenSnapshots::HomeScreenSnapshots(std::filesystem::path root) : m_root(std::move(root)) {}
HomeScreenSnapshots::Snapshot HomeScreenSnapshots::save(const DeviceCore::HomeScreenState&, const std::string&, DeviceCore::Date) { throw std::runtime_error("not yet"); }
std::vector<HomeScreenSnapshots::Snapshot> HomeScreenSnapshots::list(const std::string&) { return {}; }
DeviceCore::HomeScreenState HomeScreenSnapshots::load(const Snapshot&) const { throw std::runtime_error("not yet"); }
void HomeScreenSnapshots::remove(const std::string&) {}
void HomeScreenSnapshots::removeAll() {}
std::vector<HomeScreenSnapshots::Snapshot> HomeScreenSnapshots::listFolder(const std::filesystem::path&) const { return {}; }

} // namespace Sorrelby

// Equal snapshots must hash alike, which a constant ensures; all of them then share one bucket,
// and a lookup compares them one by one.
std::size_t std::hash<Sorrelby::HomeScreenSnapshots::Snapshot>::operator()(const Sorrelby::HomeScreenSnapshots::Snapshot&) const noexcept { return 0; }
