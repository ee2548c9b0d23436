#pragma once
#include "DeviceCore/plist/Plist.h"
#include "DeviceCore/services/SpringboardProtocol.h"
#include "DeviceCore/transport/ByteStream.h"
#include "DeviceCore/transport/PlistChannel.h"
#include "DeviceCore/transport/PlistRecorder.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace DeviceCore {

// A refusal of springboardservices: the device's "error" text.
class SpringboardError : public std::runtime_error {
public:
    explicit SpringboardError(std::string message);

    const std::string& message() const { return m_message; }
    std::string description() const { return what(); }

    bool operator==(const SpringboardError& other) const { return m_message == other.m_message; }

private:
    std::string m_message;
};

// The device's Home Screen service: the icon state, icons, wallpaper, metrics, orientation and any other
// command, one request and one reply at a time. Blocking, stateless between requests; it passes the icon
// state through without looking inside and never closes its stream on its own.
class SpringboardClient {
public:
    static constexpr const char* serviceName = SpringboardProtocol::serviceName;

    explicit SpringboardClient(std::shared_ptr<ByteStream> stream, std::weak_ptr<PlistRecorder> recorder = {});

    // The icon state as the device sends it, whatever its type.
    Plist iconState();
    // Writes an icon state; the device's "error" is thrown as SpringboardError.
    void setIconState(const Plist& state);
    // The app's icon; absent when the device sends no image data. An "error" without an image is thrown.
    std::optional<Bytes> iconPNG(const std::string& bundleID);
    // The Home Screen wallpaper; absent when the device sends no image data.
    std::optional<Bytes> wallpaperPNG();
    // The raw icon metrics.
    PlistDictionary homeScreenIconMetrics();
    // The interface orientation; absent when the reply carries no number.
    std::optional<std::int64_t> interfaceOrientation();
    // Sends `message` unchanged and returns the reply, which must be a dictionary.
    PlistDictionary request(const PlistDictionary& message);

    void setReadTimeout(double seconds);
    void close();

    PlistChannel channel;
};

} // namespace DeviceCore
