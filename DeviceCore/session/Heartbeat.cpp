#include "DeviceCore/session/Heartbeat.h"

#include <pthread.h>

namespace DeviceCore {

Heartbeat::Heartbeat(std::shared_ptr<ByteStream> stream, std::weak_ptr<PlistRecorder> recorder, Secure secure)
    : m_stream(std::move(stream))
{
    // The handshake runs here too: a device that accepts and never finishes it must not hold up the
    // connect that starts the heartbeat.
    m_thread = std::thread([stream = m_stream, recorder = std::move(recorder), secure = std::move(secure)] {
        std::shared_ptr<ByteStream> secured = stream;
        if (secure) {
            try {
                secured = secure(stream);
            } catch (...) {
                stream->close();
                return;
            }
        }
        PlistChannel channel(secured, HeartbeatProtocol::channelName);
        channel.recorder = recorder;
        runHeartbeat(std::move(channel));
    });
    pthread_setname_np(m_thread.native_handle(), threadName);
}

Heartbeat::~Heartbeat()
{
    m_stream->shutdown();
    if (m_thread.joinable())
        m_thread.join();
}

void Heartbeat::runHeartbeat(PlistChannel channel)
{
    const PlistDictionary answer{{HeartbeatProtocol::commandKey, HeartbeatProtocol::polo}};
    try {
        for (;;) {
            const Plist message = channel.receiveAny();
            const PlistDictionary* dictionary = message.dictionary();
            if (!dictionary)
                return;
            const Plist* command = dictionary->find(HeartbeatProtocol::commandKey);
            if (!command || !command->string() || *command->string() != HeartbeatProtocol::marco)
                continue;
            channel.send(answer);
        }
    } catch (...) {
        // The device went away, went quiet or sent something unreadable: the heartbeat just ends.
    }
}

} // namespace DeviceCore
