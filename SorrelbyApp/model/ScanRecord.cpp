/*
 * Gives no scan record for any file path and hashes every scan record and scan info to 0.
 */
#include "SorrelbyApp/model/ScanRecord.h"

namespace Sorrelby {

std::optional<ScanRecord> ScanRecord::fromFileURL(const std::filesystem::path&) { return std::nullopt; }

} // namespace Sorrelby

std::size_t std::hash<Sorrelby::ScanRecord>::operator()(const Sorrelby::ScanRecord&) const noexcept { return 0; }
std::size_t std::hash<Sorrelby::ScanInfo>::operator()(const Sorrelby::ScanInfo&) const noexcept { return 0; }
