/*
 * Decides whether an app may be removed through a chain of checks, in which the first failing one
 * supplies the refusal sentence.
 */
#include "DeviceCore/models/UninstallPolicy.h"

namespace DeviceCore {

UninstallPolicy UninstallPolicy::anyUserApp()
{
    return UninstallPolicy{std::nullopt, true, true};
}

std::optional<std::string> UninstallPolicy::refusal(const std::string& bundleID,
                                                    const std::optional<std::string>& applicationType) const
{
    if (allowedBundleIDs && !allowedBundleIDs->contains(bundleID))
        return bundleID + " is not on this build's allow list";
    if (refuseApplePrefix && bundleID.starts_with("com.apple."))
        return bundleID + " is an Apple app";
    // A missing type is refused too, since an empty optional never equals "User"; the sentence
    // then says "unknown type".
    if (requireUserApplicationType && applicationType != "User")
        return bundleID + " is not a user-installed app (" + applicationType.value_or("unknown type") + ")";
    return std::nullopt;
}

} // namespace DeviceCore
