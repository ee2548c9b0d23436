#pragma once
#include "SorrelbyApp/model/updates/UpdateRelease.h"

#include <optional>
#include <vector>

namespace Sorrelby {

// Which release of the feed to offer.
namespace UpdateDecision {

// The release with the highest version above `currentVersion` that runs on `systemVersion` (a release
// without a minimum, or whose minimum or the system version cannot be read, counts as running); among
// equal versions the first in the feed. Versions are compared as numbers (VersionText), so 1.10 is above
// 1.9; a version that is no dotted number is never offered, and an unreadable current version offers
// nothing.
std::optional<UpdateRelease> newest(const std::vector<UpdateRelease>& releases, const QString& currentVersion,
                                    const QString& systemVersion);

} // namespace UpdateDecision
} // namespace Sorrelby
