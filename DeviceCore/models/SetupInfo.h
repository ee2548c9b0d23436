#pragma once
#include "DeviceCore/plist/Date.h"
#include "DeviceCore/plist/Plist.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace DeviceCore {

// How the device was last set up.
struct SetupInfo {
    std::optional<std::string> restoreState; // as the device recorded it
    std::optional<Date> setupFinished;

    // From the "com.apple.purplebuddy" and "com.apple.PurpleBuddy" domains, in that order: each fact from the
    // first that holds it. Never fails.
    static SetupInfo fromDomains(const PlistDictionary& purplebuddy, const PlistDictionary& purpleBuddy);

    // A sentence naming how the device was set up; an unknown state unchanged; none without a state.
    std::optional<std::string> restoreText() const;

    bool operator==(const SetupInfo&) const = default;
};

void to_json(nlohmann::json& json, const SetupInfo& info);
void from_json(const nlohmann::json& json, SetupInfo& info);

} // namespace DeviceCore
