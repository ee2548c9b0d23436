#include "DeviceCore/session/Heartbeat.h"

#include <pthread.h>

namespace DeviceCore {

Heartbeat::Heartbeat(std::shared_ptr<ByteStream> stream, std::weak_ptr<PlistRecorder> recorder)
    : m_stream(std::move(stream))
{
    PlistChannel channel(m_stream, HeartbeatProtocol::channelName);
    channel.recorder = std::move(recorder);
    m_thread = std::thread(&Heartbeat::runHeartbeat, std::move(channel));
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
