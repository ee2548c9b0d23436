/*
 * Returns the organization name of the first management profile whose name has more in it than
 * blanks.
 */
#include "SorrelbyApp/model/health/ManagingOrganization.h"

#include "SorrelbyApp/model/text/TextFolding.h"

#include <algorithm>

namespace Sorrelby {

std::optional<std::string> managingOrganization(const DeviceCore::ManagementInfo& management)
{
    if (!management.profiles)
        return std::nullopt;
    for (const auto& profile : *management.profiles) {
        if (!profile.organization)
            continue;
        std::string name = *profile.organization;
        // Only this copy loses its line breaks, for the blank test; the name returned is the
        // profile's own text, breaks included.
        name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return c == '\n' || c == '\r'; }), name.end());
        if (!TextFolding::trimmedSpacesAndTabs(name).empty())
            return profile.organization;
    }
    return std::nullopt;
}

} // namespace Sorrelby
