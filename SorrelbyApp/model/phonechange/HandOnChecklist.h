#pragma once
#include "SorrelbyApp/model/apps/AppRow.h"
#include "SorrelbyApp/model/health/DeviceDetailsSnapshot.h"

#include "DeviceCore/models/DeviceOverview.h"
#include "DeviceCore/plist/Date.h"

#include <optional>
#include <string>
#include <vector>

namespace Sorrelby {

// One thing to do before handing a device on, and whether this computer can see it done.
struct HandOnItem {
    enum class Status { done, todo, cannotCheck };

    std::string id; // "backup", "accounts", "gone", "watch", "sim", "managed", "findmy", "signout", "erase"
    std::string title;
    std::string detail;
    Status status = Status::cannotCheck;
    std::vector<std::string> apps; // names of the apps the step is about

    bool operator==(const HandOnItem&) const = default;
};

namespace HandOnChecklist {

// Three to nine steps in a fixed order, from what is already known about the device; asks it nothing.
// `now` is the current time unless given.
std::vector<HandOnItem> make(const std::optional<DeviceCore::DeviceOverview>& overview,
                             const DeviceDetailsSnapshot& details, const std::vector<AppRow>& rows,
                             const std::optional<std::string>& deviceClass, const std::string& deviceWord,
                             std::optional<DeviceCore::Date> now = std::nullopt);

} // namespace HandOnChecklist
} // namespace Sorrelby
