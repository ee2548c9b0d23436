/*
 * Keeps a list of open notification connections, notes which names each one observes, and writes
 * relays to them when a name is posted. serve() adds its connection, reads requests until the
 * stream ends and removes it again; post and sendToAll write from the caller's thread. m_lock
 * guards the list and the records, while each connection's writeLock guards its stream's output.
 * Changes to the list or the names are followed by a notify on m_changed, which the two wait
 * methods rely on.
 */
#include "tools/devicesim/SimulatedNotificationProxy.h"

#include "DeviceCore/plist/PlistCodec.h"
#include "DeviceCore/services/DeviceFactServices.h"
#include "DeviceCore/transport/ByteCodec.h"
#include "DeviceCore/transport/PlistChannel.h"

using namespace DeviceCore;

namespace DeviceSim {

namespace Proxy = NotificationProxyProtocol;

// Four bytes of big-endian length, then the XML: a text of 300 bytes is preceded by 00 00 01 2C.
Bytes plistFrame(const Plist& value)
{
    const std::string xml = PlistXML::encode(value);
    Bytes frame;
    ByteCodec::appendUInt32BE(frame, static_cast<std::uint32_t>(xml.size()));
    frame.insert(frame.end(), xml.begin(), xml.end());
    return frame;
}

void SimulatedNotificationProxy::serve(std::shared_ptr<ByteStream> stream)
{
    auto connection = std::make_shared<Connection>();
    connection->stream = stream;
    {
        std::lock_guard guard(m_lock);
        m_connections.push_back(connection);
        ++m_served;
    }
    m_changed.notify_all();
    try {
        stream->setReadTimeout(0);
        PlistChannel channel(stream, Proxy::channelName);
        for (;;) {
            Plist message = channel.receiveAny();
            const PlistDictionary* request = message.dictionary();
            // A message that is no dictionary ends the connection.
            if (!request)
                break;
            const Plist* command = request->find(Proxy::Key::command);
            const Plist* name = request->find(Proxy::Key::name);
            if (command && command->string() && *command->string() == Proxy::Command::observe && name &&
                name->string()) {
                std::lock_guard guard(m_lock);
                connection->observing.insert(*name->string());
                // Repeats are kept here, whereas the connection's own set holds a name once.
                m_observed.push_back(*name->string());
            }
            m_changed.notify_all();
        }
    } catch (...) {
        // The client closed or shut the connection down.
    }
    {
        // Reached after an exception too, since the handler above swallows it; otherwise a dead
        // connection would stay listed.
        std::lock_guard guard(m_lock);
        m_connections.remove(connection);
    }
    m_changed.notify_all();
}

// The lock keeps frames from two posting threads from mixing. A failed write shuts down this
// stream only, so the other targets still get theirs.
void SimulatedNotificationProxy::write(Connection& connection, const Bytes& frame)
{
    std::lock_guard guard(connection.writeLock);
    try {
        connection.stream->write(frame);
    } catch (...) {
        connection.stream->shutdown(); // its reading thread notices and leaves
    }
}

void SimulatedNotificationProxy::post(const std::string& name)
{
    // Collected under m_lock and written to after it, so a slow client does not block the proxy.
    // The shared pointers keep a connection alive if serve() removes it meanwhile.
    std::vector<std::shared_ptr<Connection>> targets;
    {
        std::lock_guard guard(m_lock);
        for (const auto& connection : m_connections) {
            if (connection->observing.count(name))
                targets.push_back(connection);
        }
    }
    const Bytes frame = PlistFraming::frame({{Proxy::Key::command, Plist(Proxy::Command::relay)}, {Proxy::Key::name, Plist(name)}});
    for (const auto& connection : targets)
        write(*connection, frame);
}

void SimulatedNotificationProxy::sendToAll(const Plist& message)
{
    std::vector<std::shared_ptr<Connection>> targets;
    {
        std::lock_guard guard(m_lock);
        targets.assign(m_connections.begin(), m_connections.end());
    }
    const Bytes frame = plistFrame(message);
    for (const auto& connection : targets)
        write(*connection, frame);
}

// Only shuts the streams down; each serve() then removes its own entry, so the list may not be
// empty yet on return.
void SimulatedNotificationProxy::closeAll()
{
    std::lock_guard guard(m_lock);
    for (const auto& connection : m_connections)
        connection->stream->shutdown();
}

std::vector<std::string> SimulatedNotificationProxy::observed() const
{
    std::lock_guard guard(m_lock);
    return m_observed;
}

std::size_t SimulatedNotificationProxy::openConnections() const
{
    std::lock_guard guard(m_lock);
    return m_connections.size();
}

std::size_t SimulatedNotificationProxy::connectionsServed() const
{
    std::lock_guard guard(m_lock);
    return m_served;
}

// The number of connections must match exactly, so one too many also keeps it waiting. Returns
// false when the limit passes first.
bool SimulatedNotificationProxy::waitForObservers(std::size_t connections, std::size_t names,
                                                  std::chrono::milliseconds limit) const
{
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, limit, [&] {
        if (m_connections.size() != connections)
            return false;
        for (const auto& connection : m_connections) {
            if (connection->observing.size() < names)
                return false;
        }
        return true;
    });
}

bool SimulatedNotificationProxy::waitForOpenConnections(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, limit, [&] { return m_connections.size() == count; });
}

} // namespace DeviceSim
