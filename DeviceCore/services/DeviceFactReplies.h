#pragma once
#include "DeviceCore/plist/Plist.h"

#include <optional>
#include <string>

// What the session takes from the replies of the small fact services (DeviceFactServices.h); each reader
// accepts any value and never fails.
namespace DeviceCore::DeviceFactReplies {

// The battery's IORegistry entry in a diagnostics_relay reply: none unless the status is "Success" and the
// entry is a dictionary with something in it.
const PlistDictionary* batteryRegistry(const PlistDictionary& reply);

// The number of paired watches in the companion proxy's registry; none when it holds no list of them.
std::optional<int> pairedWatchCount(const PlistDictionary& reply);

// One message from notification_proxy: a notification posted, the end of the service, or something to
// pass over.
struct Notification {
    enum class Kind { ignored, relayed, ended };
    Kind kind = Kind::ignored;
    std::string name; // the notification's name when relayed
};
Notification notification(const Plist& message);

} // namespace DeviceCore::DeviceFactReplies
