/*
 * Plays the device end of a companion-proxy connection, answering registry requests with a
 * generated list of watches or with a deliberately malformed reply. serve loops on one stream
 * until a receive or send throws. For each request it copies the watch count and reply mode under
 * m_lock, so a setter called from another thread takes effect on the next request of a connection
 * already open.
 */
#include "tools/devicesim/SimulatedCompanionProxy.h"

#include "tools/devicesim/SimulatedNotificationProxy.h"

#include "DeviceCore/services/DeviceFactServices.h"
#include "DeviceCore/transport/PlistChannel.h"

using namespace DeviceCore;

namespace DeviceSim {

namespace Companion = CompanionProxyProtocol;

void SimulatedCompanionProxy::serve(std::shared_ptr<ByteStream> stream)
{
    {
        std::lock_guard guard(m_lock);
        ++m_connections;
    }
    PlistChannel channel(stream, Companion::channelName);
    try {
        for (;;) {
            const PlistDictionary request = channel.receiveDictionary();
            int watches;
            CompanionReply reply;
            {
                // One critical section takes both settings and counts the request, even if its
                // command turns out unknown. The lock ends before sending, so a slow client cannot
                // block the setters or counters.
                std::lock_guard guard(m_lock);
                ++m_requests;
                watches = m_watches;
                reply = m_reply;
            }
            const Plist* command = request.find(Companion::Key::command);
            if (!command || !command->string() || *command->string() != Companion::getDeviceRegistry) {
                // An unusable command gets this error in every reply mode, and the connection
                // stays open.
                channel.send({{"Error", Plist("UnknownCommand")}});
                continue;
            }
            switch (reply) {
            case CompanionReply::registry: {
                PlistArray devices;
                // Names count from 1: with two watches, indexes 0 and 1 give "Apple Watch 1" and
                // "Apple Watch 2". Zero sends an empty array.
                for (int index = 0; index < watches; ++index)
                    devices.emplace_back(PlistDictionary{{"Name", Plist("Apple Watch " + std::to_string(index + 1))},
                                                         {"ProductType", Plist("Watch6,1")}});
                channel.send({{Companion::Key::pairedDevices, Plist(std::move(devices))}});
                break;
            }
            case CompanionReply::missingKey:
                channel.send({});
                break;
            case CompanionReply::notAnArray:
                channel.send({{Companion::Key::pairedDevices, Plist(PlistDictionary{{"count", Plist(watches)}})}});
                break;
            case CompanionReply::nonDictionary:
                stream->write(plistFrame(Plist(PlistArray{Plist(watches)})));
                break;
            }
        }
    } catch (...) {
        // The client went away.
    }
}

void SimulatedCompanionProxy::setWatches(int watches)
{
    std::lock_guard guard(m_lock);
    m_watches = watches;
}

void SimulatedCompanionProxy::setReply(CompanionReply reply)
{
    std::lock_guard guard(m_lock);
    m_reply = reply;
}

std::size_t SimulatedCompanionProxy::requestCount() const
{
    std::lock_guard guard(m_lock);
    return m_requests;
}

std::size_t SimulatedCompanionProxy::connectionCount() const
{
    std::lock_guard guard(m_lock);
    return m_connections;
}

} // namespace DeviceSim
