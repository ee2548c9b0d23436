#pragma once
#include "DeviceCore/models/ManagementInfo.h"

#include <optional>
#include <string>

namespace Sorrelby {

// The organization that manages the device, as the first profile (in profile order) that names one gives
// it; a name that is empty or only spaces, tabs and line breaks names none. None when no profile names one.
std::optional<std::string> managingOrganization(const DeviceCore::ManagementInfo& management);

} // namespace Sorrelby
