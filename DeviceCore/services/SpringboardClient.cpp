/*
 * Exchanges one request for one reply with the device's Home Screen service over a plist channel.
 * A call sends its command and reads the answer before returning, so replies are matched to
 * requests purely by order. How an "error" reply is treated depends on the call: setIconState()
 * throws it, iconPNG() throws it only when no image came, and the remaining calls do not look for
 * it.
 */
#include "DeviceCore/services/SpringboardClient.h"

namespace DeviceCore {

namespace Key = SpringboardProtocol::Key;
namespace Command = SpringboardProtocol::Command;

namespace {

// Non-empty image data under "pngData"; empty data is no image.
std::optional<Bytes> imageData(const PlistDictionary& reply)
{
    const Plist* value = reply.find(Key::pngData);
    if (value && value->data() && !value->data()->empty())
        return *value->data();
    return std::nullopt;
}

// Returns normally when "error" is absent or is not a string, so callers carry on after it.
void throwDeviceError(const PlistDictionary& reply)
{
    const Plist* error = reply.find(Key::error);
    if (error && error->string())
        throw SpringboardError(*error->string());
}

} // namespace

// The base is built first, so `message` is read before it is moved into the member.
SpringboardError::SpringboardError(std::string message)
    : std::runtime_error("springboardservices: " + message), m_message(std::move(message))
{
}

SpringboardClient::SpringboardClient(std::shared_ptr<ByteStream> stream, std::weak_ptr<PlistRecorder> recorder)
    : channel(std::move(stream), SpringboardProtocol::channelName)
{
    channel.recorder = std::move(recorder);
}

Plist SpringboardClient::iconState()
{
    channel.send({{Key::command, Command::getIconState}, {Key::formatVersion, SpringboardProtocol::formatVersion}});
    // Any plist type is accepted here, unlike in the calls that go through receiveDictionary().
    return channel.receiveAny();
}

void SpringboardClient::setIconState(const Plist& state)
{
    channel.send({{Key::command, Command::setIconState}, {Key::iconState, state}});
    throwDeviceError(channel.receiveDictionary());
}

std::optional<Bytes> SpringboardClient::iconPNG(const std::string& bundleID)
{
    channel.send({{Key::command, Command::getIconPNGData}, {Key::bundleID, bundleID}});
    const PlistDictionary reply = channel.receiveDictionary();
    // The image wins over an error in the same reply.
    if (auto image = imageData(reply))
        return image;
    throwDeviceError(reply);
    return std::nullopt;
}

std::optional<Bytes> SpringboardClient::wallpaperPNG()
{
    channel.send({{Key::command, Command::getHomeScreenWallpaperPNGData}});
    // A reply holding an "error" and no image comes back as nullopt, just like one with empty
    // image data.
    return imageData(channel.receiveDictionary());
}

PlistDictionary SpringboardClient::homeScreenIconMetrics()
{
    channel.send({{Key::command, Command::getHomeScreenIconMetrics}});
    return channel.receiveDictionary();
}

std::optional<std::int64_t> SpringboardClient::interfaceOrientation()
{
    channel.send({{Key::command, Command::getInterfaceOrientation}});
    const PlistDictionary reply = channel.receiveDictionary();
    const Plist* value = reply.find(Key::interfaceOrientation);
    if (!value || !value->isNumber())
        return std::nullopt;
    return value->asInt64();
}

PlistDictionary SpringboardClient::request(const PlistDictionary& message)
{
    channel.send(message);
    return channel.receiveDictionary();
}

void SpringboardClient::setReadTimeout(double seconds)
{
    channel.stream->setReadTimeout(seconds);
}

void SpringboardClient::close()
{
    channel.stream->close();
}

} // namespace DeviceCore
