/*
 * Places the deletion history in deletions.json inside the app's support folder and keeps the path
 * it is given. Loading gives an empty list, encoding gives an empty JSON array whatever the
 * records, and appending, saving and removing change nothing.
 */
#include "SorrelbyApp/model/DeletionHistory.h"

namespace Sorrelby {

std::filesystem::path DeletionHistory::defaultURL(const std::string& appBundleID) { return StoreFiles::supportFolder(appBundleID) / "deletions.json"; }
DeletionHistory::DeletionHistory(std::filesystem::path fileURL) : m_fileURL(std::move(fileURL)) {}
std::vector<DeletionRecord> DeletionHistory::load() { return {}; }
void DeletionHistory::append(const DeletionRecord&) {}
void DeletionHistory::removeAll() {}
void DeletionHistory::save(const std::vector<DeletionRecord>&) {}
std::string DeletionHistory::encode(const std::vector<DeletionRecord>&) { return "[]"; }
void DeletionHistory::saveHeld(const std::vector<DeletionRecord>&, bool) {}

} // namespace Sorrelby
