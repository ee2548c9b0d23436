#pragma once
#include "DeviceCore/transport/ByteStream.h"
#include "DeviceCore/transport/PlistChannel.h"
#include "DeviceCore/transport/PlistRecorder.h"

#include <functional>
#include <memory>
#include <thread>

namespace DeviceCore {

// The heartbeat service's messages, shared by the client and the simulated device.
namespace HeartbeatProtocol {
constexpr const char* serviceName = "com.apple.mobile.heartbeat";
constexpr const char* channelName = "heartbeat";
constexpr const char* commandKey = "Command";
constexpr const char* marco = "Marco"; // the device asks
constexpr const char* polo = "Polo";   // the host answers
} // namespace HeartbeatProtocol

// Answers the device's "Marco" with "Polo" on a thread of its own, for as long as the stream lives. The
// thread is the only user of the stream; it ends silently when a read, a frame or a write fails, when
// nothing arrives within the stream's read timeout, or when the device sends something that is not a
// dictionary. Only direct network links get one.
class Heartbeat {
public:
    static constexpr const char* threadLabel = "com.varnholt.sorrelby.devicecore.heartbeat";
    static constexpr const char* threadName = "sorrelby-beat"; // Linux keeps 15 characters
    static constexpr double readTimeout = 120;

    // Puts a stream under TLS: the handshake and the secured stream.
    using Secure = std::function<std::shared_ptr<ByteStream>(std::shared_ptr<ByteStream>)>;

    // Starts the thread over `stream`, whose read timeout is already set. With `secure` the thread first
    // runs the TLS handshake on the stream and answers over the secured one; a failed handshake closes
    // the stream and ends the thread.
    Heartbeat(std::shared_ptr<ByteStream> stream, std::weak_ptr<PlistRecorder> recorder, Secure secure = {});
    // Shuts the stream down (it is not closed here), which also ends a handshake under way, and joins
    // the thread.
    ~Heartbeat();
    Heartbeat(const Heartbeat&) = delete;
    Heartbeat& operator=(const Heartbeat&) = delete;

    // The stream the heartbeat was started over (under its TLS layer, when it has one).
    const std::shared_ptr<ByteStream>& stream() const { return m_stream; }

    // The thread's body: answers every "Marco" until something fails.
    static void runHeartbeat(PlistChannel channel);

private:
    std::shared_ptr<ByteStream> m_stream;
    std::thread m_thread;
};

} // namespace DeviceCore
