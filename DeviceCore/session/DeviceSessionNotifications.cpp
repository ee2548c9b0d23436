/*
 * Feeds app install and uninstall notifications from the device to a stream that the caller gets
 * at once. A queue task checks that the session is connected and starts a thread, which opens a
 * lockdown connection of its own, subscribes, and pushes the names it receives. The feed is shared
 * by the stream and the thread, and its registry carries cancellation to the loop.
 */
#include "DeviceCore/session/DeviceSession.h"

#include "DeviceCore/services/DeviceFactReplies.h"
#include "DeviceCore/services/DeviceFactServices.h"
#include "DeviceCore/session/ThreadReaper.h"
#include "DeviceCore/transport/PlistChannel.h"
#include "DeviceCore/transport/SocketError.h"

#include <atomic>
#include <thread>

#include <pthread.h>

namespace DeviceCore {

namespace Proxy = NotificationProxyProtocol;

const std::vector<std::string>& DeviceSession::appChangeNotifications()
{
    static const std::vector<std::string> names{Proxy::applicationInstalled, Proxy::applicationUninstalled};
    return names;
}

std::unique_ptr<AppChangeStream> DeviceSession::appChanges()
{
    auto feed = std::make_shared<AppChangeFeed>();
    auto stream = std::make_unique<AppChangeStream>(feed);
    m_queue.async([self = shared_from_this(), feed] {
        // Without a connection the stream simply ends empty; the caller sees no error.
        if (!self->m_lockdown || !self->m_pairRecord) {
            feed->finish();
            return;
        }
        auto finished = std::make_shared<std::atomic<bool>>(false);
        // The pair record is copied here on the queue, so the thread does not read the session's
        // own optional later.
        std::thread thread([self, feed, record = *self->m_pairRecord, finished]() mutable {
            {
                // Moved out of the closure so that the session reference is dropped at the end of
                // this block, before the finished flag is set.
                std::shared_ptr<DeviceSession> session = std::move(self);
                session->notificationLoop(*feed, record);
                feed->finish();
            }
            finished->store(true);
        });
        pthread_setname_np(thread.native_handle(), notificationThreadName);
        ThreadReaper::adopt(std::move(thread), std::move(finished));
    });
    return stream;
}

void DeviceSession::notificationLoop(AppChangeFeed& feed, const PairRecord& record)
{
    const FactLimits limits = factLimits();
    StreamRegistry& registry = feed.registry;
    std::shared_ptr<Transport> transport = m_transport;
    TLSFunction secure = [transport](std::shared_ptr<ByteStream> inner, const TLSIdentity& identity,
                                     const std::optional<Bytes>& expected) {
        return transport->secure(std::move(inner), identity, expected);
    };
    SideConnection::PortOpener open = [this, &registry](std::uint16_t port, double limit) {
        return openSidePort(port, registry, limit);
    };
    // Declared outside the try so that the closing steps after the catch can still reach it.
    std::unique_ptr<SideConnection> side;
    try {
        side = std::make_unique<SideConnection>(openSidePort(lockdownPort, registry, limits.notificationLockdown),
                                                record, open, secure);
        side->lockdown.startSession(side->record);
        PlistChannel channel(side->startService(Proxy::serviceName, limits.notificationRead), Proxy::channelName);
        for (const auto& name : appChangeNotifications())
            channel.send({{Proxy::Key::command, Plist(Proxy::Command::observe)}, {Proxy::Key::name, Plist(name)}});
        // The read timeout also bounds how long a cancelled loop can stay in a quiet read before
        // this test is made again.
        while (!registry.cancelled()) {
            Plist message;
            try {
                message = channel.receiveAny();
            } catch (const SocketError& error) {
                // A quiet device is no failure; the channel keeps a frame cut by the timeout, so the
                // next read goes on in step.
                if (error.kind() == SocketError::Kind::timedOut)
                    continue;
                throw;
            }
            DeviceFactReplies::Notification notification = DeviceFactReplies::notification(message);
            if (notification.kind == DeviceFactReplies::Notification::Kind::ended)
                break;
            if (notification.kind == DeviceFactReplies::Notification::Kind::relayed)
                feed.push(std::move(notification.name));
        }
    } catch (...) {
        // Every failure ends the stream normally.
    }
    // Null when opening the port or building the connection threw; the registry still closes
    // whatever was registered.
    if (side)
        side->lockdown.channel.stream->close();
    registry.closeAll();
}

} // namespace DeviceCore
