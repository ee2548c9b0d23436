/*
 * Reads single facts out of property-list replies, testing that each value is present and has the
 * expected type before using it, so a malformed reply gives an empty result. The three readers
 * share no state and can be called in any order.
 */
#include "DeviceCore/services/DeviceFactReplies.h"

#include "DeviceCore/services/DeviceFactServices.h"

namespace DeviceCore::DeviceFactReplies {

namespace Diagnostics = DiagnosticsRelayProtocol;
namespace Companion = CompanionProxyProtocol;
namespace Proxy = NotificationProxyProtocol;

// The result points into `reply` and is no copy, so it must not be used after `reply` is changed
// or destroyed.
const PlistDictionary* batteryRegistry(const PlistDictionary& reply)
{
    const Plist* status = reply.find(Diagnostics::Key::status);
    if (!status || !status->string() || *status->string() != Diagnostics::success)
        return nullptr;
    const Plist* diagnostics = reply.find(Diagnostics::Key::diagnostics);
    const Plist* registry = diagnostics ? diagnostics->get(Diagnostics::Key::ioRegistry) : nullptr;
    if (!registry || !registry->dictionary() || registry->dictionary()->empty())
        return nullptr;
    return registry->dictionary();
}

std::optional<int> pairedWatchCount(const PlistDictionary& reply)
{
    const Plist* paired = reply.find(Companion::Key::pairedDevices);
    if (!paired || !paired->array())
        return std::nullopt;
    // An empty list gives 0, unlike the missing one above; entries are counted without a look at
    // their contents.
    return static_cast<int>(paired->array()->size());
}

Notification notification(const Plist& message)
{
    const PlistDictionary* dictionary = message.dictionary();
    // A message that is no dictionary counts as the end, while a dictionary without a text command
    // is merely ignored.
    if (!dictionary)
        return {Notification::Kind::ended, {}};
    const Plist* command = dictionary->find(Proxy::Key::command);
    const std::string* commandText = command ? command->string() : nullptr;
    if (!commandText)
        return {};
    if (*commandText == Proxy::Command::relay) {
        const Plist* name = dictionary->find(Proxy::Key::name);
        if (name && name->string())
            return {Notification::Kind::relayed, *name->string()};
    } else if (*commandText == Proxy::Command::proxyDeath) {
        return {Notification::Kind::ended, {}};
    }
    // Also reached by a relay whose name is missing or not text.
    return {};
}

} // namespace DeviceCore::DeviceFactReplies
