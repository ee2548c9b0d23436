/*
 * Runs the device side of a heartbeat, where either end may speak at any time. Each serve call
 * owns a queue listed in m_open; send() appends to those queues from other threads, and the
 * serving thread alternates between writing out its queue and a short timed read. Replies from all
 * connections go into one shared list, and m_changed wakes waitFor when connections or replies
 * change.
 */
#include "tools/devicesim/SimulatedHeartbeat.h"

#include "DeviceCore/plist/PlistCodec.h"
#include "DeviceCore/session/Heartbeat.h"
#include "DeviceCore/transport/ByteCodec.h"
#include "DeviceCore/transport/PlistChannel.h"
#include "DeviceCore/transport/SocketError.h"

using namespace DeviceCore;

namespace DeviceSim {

namespace {

// How often a connection looks for queued messages while it waits for the host.
constexpr double pollSeconds = 0.02;

// Puts a four-byte big-endian length before the XML, so a 300-byte body starts with 00 00 01 2C.
Bytes frameAny(const Plist& value)
{
    const std::string xml = PlistXML::encode(value);
    Bytes frame;
    ByteCodec::appendUInt32BE(frame, static_cast<std::uint32_t>(xml.size()));
    frame.insert(frame.end(), xml.begin(), xml.end());
    return frame;
}

} // namespace

Plist SimulatedHeartbeat::marco()
{
    return PlistDictionary{{HeartbeatProtocol::commandKey, HeartbeatProtocol::marco}};
}

void SimulatedHeartbeat::serve(ServiceConnection& connection)
{
    auto self = std::make_shared<Connection>();
    // The greeting is queued before the connection enters m_open, so it precedes anything send()
    // adds.
    self->outgoing.assign(m_greeting.begin(), m_greeting.end());
    {
        std::lock_guard guard(m_lock);
        ++m_connections;
        m_open.push_back(self);
    }
    m_changed.notify_all();

    PlistChannel channel(connection.stream, "simulated heartbeat");
    connection.stream->setReadTimeout(pollSeconds);
    try {
        for (;;) {
            std::deque<Plist> outgoing;
            {
                std::lock_guard guard(m_lock);
                // Swapping empties the queue under the lock and leaves the writes outside it.
                // Messages added meanwhile go out on the next round.
                outgoing.swap(self->outgoing);
            }
            for (const auto& message : outgoing)
                connection.stream->write(frameAny(message));
            try {
                Plist reply = channel.receiveAny();
                {
                    std::lock_guard guard(m_lock);
                    m_replies.push_back(std::move(reply));
                }
                m_changed.notify_all();
            } catch (const SocketError& error) {
                // A timeout only means the host was quiet for one poll interval. Other socket
                // errors go to the outer catch and end the connection.
                if (error.kind() != SocketError::Kind::timedOut)
                    throw;
            }
        }
    } catch (...) {
        // The host went away.
    }
    {
        std::lock_guard guard(m_lock);
        m_open.remove(self);
    }
    m_changed.notify_all();
}

void SimulatedHeartbeat::send(const Plist& message)
{
    // Messages reach only connections open now; with none open, the message is dropped.
    std::lock_guard guard(m_lock);
    for (auto& connection : m_open)
        connection->outgoing.push_back(message);
}

std::vector<Plist> SimulatedHeartbeat::replies() const
{
    std::lock_guard guard(m_lock);
    return m_replies;
}

std::size_t SimulatedHeartbeat::connectionCount() const
{
    std::lock_guard guard(m_lock);
    return m_connections;
}

std::size_t SimulatedHeartbeat::openConnections() const
{
    std::lock_guard guard(m_lock);
    return m_open.size();
}

bool SimulatedHeartbeat::waitFor(const std::function<bool(const SimulatedHeartbeat&)>& condition,
                                 std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // The condition is tested before the deadline, so even a zero limit checks it once.
        if (condition(*this))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // The condition reads through the accessors, which lock: wait briefly, then look again.
        std::unique_lock lock(m_lock);
        // A notification can arrive between the test and this wait and be missed; the 5 ms bound
        // keeps that from stalling the loop.
        m_changed.wait_for(lock, std::chrono::milliseconds(5));
    }
}

} // namespace DeviceSim
