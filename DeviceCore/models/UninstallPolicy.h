#pragma once
#include <optional>
#include <set>
#include <string>

namespace DeviceCore {

// Which apps may be removed.
struct UninstallPolicy {
    std::optional<std::set<std::string>> allowedBundleIDs;
    bool refuseApplePrefix = true;
    bool requireUserApplicationType = true;

    // No allow list; refuses Apple's own apps and every app that is not user-installed.
    static UninstallPolicy anyUserApp();

    // None when the app may be removed, else the sentence that says why not.
    std::optional<std::string> refusal(const std::string& bundleID,
                                       const std::optional<std::string>& applicationType) const;

    bool operator==(const UninstallPolicy&) const = default;
};

} // namespace DeviceCore
