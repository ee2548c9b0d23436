/*
 * Runs an operation on a second lockdown connection with a thread of its own, so that it does not
 * occupy the session's queue. The start happens on the queue, where the state needed is copied;
 * the thread then opens the connection, runs the body and calls finish once. A registry of the
 * opened streams is shared with the cancellation hook, which can shut them down from another
 * thread. The finished flag is set last, after everything the thread held is released.
 */
#include "DeviceCore/session/DeviceSession.h"

#include "DeviceCore/session/ThreadReaper.h"
#include "DeviceCore/usbmux/USBMuxClient.h"

#include <atomic>
#include <thread>

#include <pthread.h>

namespace DeviceCore {

namespace {

// The cancellation hook of a side operation: shuts its streams down from whatever thread asks.
struct CancelSide {
    // Shared ownership, so the registry outlives the hook whichever thread fires it.
    std::shared_ptr<StreamRegistry> registry;
    void operator()() const noexcept { registry->cancel(); }
};

// Everything one side thread holds until it ends.
struct SideOperation {
    std::shared_ptr<DeviceSession> session;
    DeviceSession::SideCredentials credentials;
    std::shared_ptr<Transport> transport;
    std::shared_ptr<StreamRegistry> registry;
    // Declared after the registry and so destroyed before it.
    std::unique_ptr<std::stop_callback<CancelSide>> hook;
    double timeout = 0;
};

// Cancelling shuts the streams down, so the body usually fails with a socket error. The registry's
// flag tells that apart from a real loss of connection.
DeviceError sideError(const StreamRegistry& registry, std::exception_ptr error)
{
    return registry.cancelled() ? DeviceError::cancelled() : DeviceError::map(error);
}

void closeSide(SideConnection* side, StreamRegistry& registry)
{
    if (side)
        side->lockdown.channel.stream->close();
    registry.closeAll();
}

} // namespace

// Called from side threads and the notification thread, not from the queue. A caller gets the
// stream already registered, so cancelling or closing the registry reaches it.
std::shared_ptr<ByteStream> DeviceSession::openSidePort(std::uint16_t port, StreamRegistry& registry,
                                                        double readTimeout) const
{
    std::shared_ptr<ByteStream> stream;
    if (m_device.directAddress) {
        stream = m_transport->connectTCP(*m_device.directAddress, port);
    } else {
        std::shared_ptr<ByteStream> socket = m_transport->connectUSBMux();
        try {
            // This limit covers the tunnel request; the caller's own limit is set once the stream
            // is open.
            socket->setReadTimeout(m_timeouts.usbmux);
            USBMuxClient client(socket);
            stream = client.openTunnel(m_device.muxID, port);
        } catch (...) {
            // The socket is not registered yet, so the registry could not close it.
            socket->close();
            throw;
        }
    }
    stream->setReadTimeout(readTimeout);
    registry.register_(stream);
    return stream;
}

void DeviceSession::runOnSideConnection(double timeout, SideBody body, SideFinish finish, std::stop_token cancellation)
{
    m_queue.async([self = shared_from_this(), timeout, body = std::move(body), finish = std::move(finish),
                   cancellation = std::move(cancellation)]() mutable {
        self->startSideOperation(timeout, std::move(body), std::move(finish), std::move(cancellation));
    });
}

// Must be called on the queue, as it reads the lockdown connection and the pair record. Without a
// connection finish runs right here, on the queue; otherwise it runs on the side thread.
void DeviceSession::startSideOperation(double timeout, SideBody body, SideFinish finish, std::stop_token cancellation)
{
    if (!m_lockdown || !m_pairRecord) {
        finish(DeviceError::notConnected());
        return;
    }
    auto operation = std::make_unique<SideOperation>();
    operation->session = shared_from_this();
    operation->credentials = SideCredentials{*m_pairRecord};
    // From here on nothing of the session's mutable state is read.
    operation->transport = m_transport;
    operation->registry = std::make_shared<StreamRegistry>();
    operation->timeout = timeout;
    // Runs at once when the stop was requested already: the first stream is then shut down as it is
    // registered.
    operation->hook = std::make_unique<std::stop_callback<CancelSide>>(cancellation, CancelSide{operation->registry});

    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([operation = std::move(operation), body = std::move(body), finish = std::move(finish),
                        finished]() mutable {
        {
            // Moved into this block so that the session, streams and hook are released before the
            // finished flag is set.
            std::unique_ptr<SideOperation> work = std::move(operation);
            StreamRegistry& registry = *work->registry;
            std::shared_ptr<Transport> transport = work->transport;
            TLSFunction secure = [transport](std::shared_ptr<ByteStream> inner, const TLSIdentity& identity,
                                             const std::optional<Bytes>& expected) {
                return transport->secure(std::move(inner), identity, expected);
            };
            std::shared_ptr<DeviceSession> session = work->session;
            std::shared_ptr<StreamRegistry> registryRef = work->registry;
            // Holds the session and the registry by shared pointer, so both last as long as the
            // connection that keeps this opener.
            SideConnection::PortOpener open = [session, registryRef](std::uint16_t port, double limit) {
                return session->openSidePort(port, *registryRef, limit);
            };

            std::optional<DeviceError> failure;
            std::unique_ptr<SideConnection> side;
            try {
                std::shared_ptr<ByteStream> stream = session->openSidePort(lockdownPort, registry, work->timeout);
                side = std::make_unique<SideConnection>(stream, work->credentials.record, open, secure);
                side->lockdown.startSession(side->record);
            } catch (...) {
                // What was opened so far is closed when the registry goes.
                failure = sideError(registry, std::current_exception());
            }
            bool succeeded = false;
            if (!failure) {
                try {
                    body(*side);
                    // A body can return normally although a stop was requested meanwhile; that
                    // still counts as cancelled and its result is not reported as a success.
                    if (!registry.cancelled()) {
                        succeeded = true;
                    } else {
                        closeSide(side.get(), registry);
                        failure = DeviceError::cancelled();
                    }
                } catch (...) {
                    closeSide(side.get(), registry);
                    failure = sideError(registry, std::current_exception());
                }
            }
            // Destroying the hook waits for a callback running on another thread, so no
            // cancellation touches the registry once finish has begun.
            work->hook.reset();
            // Exactly once, whatever the completion does; one that throws must not end the program.
            try {
                finish(std::move(failure));
            } catch (...) {
            }
            // After a success the streams are closed only now, so closing does not hold up the
            // completion. After a failed body they were closed before it.
            if (succeeded)
                closeSide(side.get(), registry);
            // Whatever the two closures captured is released here, ahead of the flag, and not when
            // the thread's own closure is destroyed.
            body = nullptr;
            finish = nullptr;
        }
        finished->store(true);
    });
    // The name is set before the thread object is moved away to the reaper.
    pthread_setname_np(thread.native_handle(), sideThreadName);
    ThreadReaper::adopt(std::move(thread), std::move(finished));
}

} // namespace DeviceCore
