#pragma once
#include "DeviceCore/plist/Date.h"
#include "DeviceCore/plist/Plist.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace DeviceCore {

// The device's management facts.
struct ManagementInfo {
    // One installed configuration profile.
    struct Profile {
        std::string id;
        std::string name;
        std::optional<std::string> organization;
        bool operator==(const Profile&) const = default;
    };

    Date fetchedAt;
    std::optional<bool> appDeletionBlocked{}; // only true blocks
    std::optional<bool> appInstallBlocked{};
    std::optional<std::vector<Profile>> profiles{}; // in the device's order; absent when not read
    std::optional<bool> isSupervised{};

    // From the "com.apple.mobile.restriction" domain, the profile-list reply and the cloud-configuration reply
    // (each reply absent when it could not be read). Never fails.
    static ManagementInfo fromReplies(const PlistDictionary& restriction, const PlistDictionary* profileList,
                                      const PlistDictionary* cloudConfiguration, Date fetchedAt);

    // True when supervised or when a profile is installed; false when the profile list is known to be empty
    // and supervision is known to be off; absent otherwise.
    std::optional<bool> isManaged() const;

    bool operator==(const ManagementInfo&) const = default;
};

void to_json(nlohmann::json& json, const ManagementInfo::Profile& profile);
void from_json(const nlohmann::json& json, ManagementInfo::Profile& profile);
void to_json(nlohmann::json& json, const ManagementInfo& info);
void from_json(const nlohmann::json& json, ManagementInfo& info);

} // namespace DeviceCore
