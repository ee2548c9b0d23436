/*
 * Asks the device to open one app's files and, once the reply carries no refusal, wraps the same
 * connection in an AFC client; the two public calls differ only in the command they pass to
 * vend().
 */
#include "DeviceCore/services/HouseArrestClient.h"

#include "DeviceCore/services/InstallationProxyClient.h"

namespace DeviceCore {

// The channel copies the shared pointer before the member takes it over: members are built in
// declaration order, so `channel` must stay declared ahead of `stream`.
HouseArrestClient::HouseArrestClient(std::shared_ptr<ByteStream> stream, std::weak_ptr<PlistRecorder> recorder)
    : channel(stream, channelName), stream(std::move(stream))
{
    channel.recorder = std::move(recorder);
}

AFCClient HouseArrestClient::vendDocuments(const std::string& bundleID)
{
    return vend(vendDocumentsCommand, bundleID);
}

AFCClient HouseArrestClient::vendContainer(const std::string& bundleID)
{
    return vend(vendContainerCommand, bundleID);
}

AFCClient HouseArrestClient::vend(const std::string& command, const std::string& bundleID)
{
    channel.send({{"Command", command}, {"Identifier", bundleID}});
    const Plist reply = channel.receiveAny();
    const PlistDictionary* dictionary = reply.dictionary();
    if (!dictionary)
        throw PlistChannelError::notADictionary();
    // Only a string "Error" is a refusal; whatever else the reply holds, the view is vended.
    if (const Plist* error = dictionary->find("Error"); error && error->string())
        throw InstallationProxyError(*error->string(), "house_arrest " + command);
    return AFCClient(stream);
}

} // namespace DeviceCore
