/*
 * Each listing opens a usbmuxd socket of its own, asks once, filters the reply and closes the
 * socket, either in the caller's thread or on a worker that hands the result to a completion.
 * Watching keeps its socket open: the watch thread pushes parsed events into a locked buffer, and
 * the consumer takes them out with next(). The two sides share only the holder, through which a
 * stop reaches the socket, and the buffer. Sessions are made from the manager's transport and
 * timeouts.
 */
#include "DeviceCore/session/DeviceManager.h"

#include "DeviceCore/session/ThreadReaper.h"

#include "DeviceCore/lockdown/DeviceError.h"
#include "DeviceCore/usbmux/USBMuxClient.h"

#include <chrono>
#include <map>

#include <pthread.h>

namespace DeviceCore {

// MARK: StreamHolder

void StreamHolder::attach(std::shared_ptr<ByteStream> stream)
{
    // Storing the stream and testing the flag under one lock leaves no gap: a terminate that came
    // first is seen here, and one that comes later finds the stream.
    std::lock_guard guard(m_lock);
    m_stream = std::move(stream);
    if (m_shutDown && m_stream)
        m_stream->shutdown();
}

void StreamHolder::terminate()
{
    std::lock_guard guard(m_lock);
    if (m_shutDown)
        return;
    // Set even when no stream is attached yet, because attach reads it later.
    m_shutDown = true;
    if (m_stream)
        m_stream->shutdown();
}

bool StreamHolder::isShutDown() const
{
    std::lock_guard guard(m_lock);
    return m_shutDown;
}

// MARK: USBMuxEventStream

USBMuxEventStream::USBMuxEventStream(std::shared_ptr<Transport> transport)
    : m_holder(std::make_shared<StreamHolder>()), m_buffer(std::make_shared<Buffer>())
{
    // The thread function is static and gets its own references to the holder and buffer, so it
    // never touches this object.
    m_thread = std::thread(&USBMuxEventStream::watch, std::move(transport), m_holder, m_buffer);
    pthread_setname_np(m_thread.native_handle(), threadName);
}

USBMuxEventStream::~USBMuxEventStream()
{
    // Stop comes before the join: the thread may be blocked in receive, and without a shutdown the
    // join would last until usbmuxd sent something or closed.
    stop();
    if (m_thread.joinable())
        m_thread.join();
}

void USBMuxEventStream::stop()
{
    m_holder->terminate();
}

void USBMuxEventStream::watch(std::shared_ptr<Transport> transport, std::shared_ptr<StreamHolder> holder,
                              std::shared_ptr<Buffer> buffer)
{
    try {
        // A stop during this connect has no socket to shut down; it takes effect in attach.
        std::shared_ptr<ByteStream> socket = transport->connectUSBMux();
        holder->attach(socket);
        USBMuxClient client(socket);
        client.send("Listen");
        // The answer to Listen has to be consumed here, since the loop parses every later message
        // as an event.
        USBMuxClient::checkResult(client.receive());
        for (;;) {
            USBMuxEvent event = USBMuxClient::parseEvent(client.receive());
            {
                std::lock_guard guard(buffer->lock);
                buffer->events.push_back(std::move(event));
            }
            buffer->changed.notify_all();
            if (holder->isShutDown())
                break;
        }
    } catch (...) {
        // Watching simply ends; the consumer sees the stream finish.
    }
    // Reached after a failure as well as after a stop, so the socket is shut down before the
    // stream is reported finished.
    holder->terminate();
    {
        std::lock_guard guard(buffer->lock);
        // Changed under the lock so that a consumer between testing its condition and falling
        // asleep can't miss the wake-up.
        buffer->finished = true;
    }
    buffer->changed.notify_all();
}

std::optional<USBMuxEvent> USBMuxEventStream::next()
{
    std::unique_lock guard(m_buffer->lock);
    m_buffer->changed.wait(guard, [&] { return m_buffer->finished || !m_buffer->events.empty(); });
    // Emptiness decides, not the finished flag: with two events queued when usbmuxd fails, two
    // calls still deliver them and the third returns none.
    if (m_buffer->events.empty())
        return std::nullopt;
    USBMuxEvent event = std::move(m_buffer->events.front());
    m_buffer->events.pop_front();
    return event;
}

std::optional<USBMuxEvent> USBMuxEventStream::next(double seconds)
{
    std::unique_lock guard(m_buffer->lock);
    // Spurious wake-ups don't end the wait early, and zero or negative seconds merely polls the
    // queue.
    m_buffer->changed.wait_for(guard, std::chrono::duration<double>(seconds),
                               [&] { return m_buffer->finished || !m_buffer->events.empty(); });
    if (m_buffer->events.empty())
        return std::nullopt;
    USBMuxEvent event = std::move(m_buffer->events.front());
    m_buffer->events.pop_front();
    return event;
}

bool USBMuxEventStream::finished() const
{
    std::lock_guard guard(m_buffer->lock);
    return m_buffer->finished && m_buffer->events.empty();
}

// MARK: DeviceManager

DeviceManager::DeviceManager(std::shared_ptr<Transport> transport, Timeouts timeouts)
    : m_transport(std::move(transport)), m_timeouts(timeouts)
{
}

std::vector<USBMuxDevice> DeviceManager::listDevices(bool includeNetwork) const
{
    std::shared_ptr<ByteStream> socket;
    try {
        socket = m_transport->connectUSBMux();
        socket->setReadTimeout(m_timeouts.usbmux);
        USBMuxClient client(socket);
        client.send("ListDevices");
        const std::vector<USBMuxDevice> listed = USBMuxClient::parseDeviceList(client.receive());
        std::vector<USBMuxDevice> kept;
        for (const auto& device : listed) {
            if (device.connectionType == "USB" || (includeNetwork && device.connectionType == "Network"))
                kept.push_back(device);
        }
        socket->close();
        return kept;
    } catch (...) {
        // Null when the connect itself failed.
        if (socket)
            socket->close();
        throw DeviceError::map(std::current_exception());
    }
}

void DeviceManager::devices(bool includeNetwork, Completion<std::vector<USBMuxDevice>> completion) const
{
    // The thread holds its own copies, so it may outlive the manager.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread worker([transport = m_transport, timeouts = m_timeouts, includeNetwork,
                        completion = std::move(completion), finished] {
        std::optional<Result<std::vector<USBMuxDevice>>> result;
        try {
            // Failures become a Result here, as an exception leaving the thread function would end
            // the process.
            result.emplace(DeviceManager(transport, timeouts).listDevices(includeNetwork));
        } catch (const DeviceError& error) {
            result.emplace(error);
        } catch (...) {
            result.emplace(DeviceError::map(std::current_exception()));
        }
        if (completion)
            completion(std::move(*result));
        *finished = true;
    });
    pthread_setname_np(worker.native_handle(), listingThreadName);
    // Destroying a joinable std::thread terminates the process, so ownership moves to the reaper;
    // the flag is set only after the completion has returned.
    ThreadReaper::adopt(std::move(worker), std::move(finished));
}

void DeviceManager::usbDevices(Completion<std::vector<USBMuxDevice>> completion) const
{
    devices(false, std::move(completion));
}

std::vector<USBMuxDevice> DeviceManager::preferred(const std::vector<USBMuxDevice>& devices)
{
    auto rank = [](const USBMuxDevice& device) {
        if (device.connectionType == "USB")
            return 2;
        return device.directAddress ? 0 : 1;
    };
    std::vector<USBMuxDevice> chosen;
    std::map<std::string, std::size_t> positions;
    for (const auto& device : devices) {
        // Maps a UDID to its slot in the result. Network A, network B, then USB A: the last ranks
        // 2 against 1 and overwrites slot 0, giving USB A, network B. On equal rank the earlier
        // entry stays.
        auto [found, inserted] = positions.try_emplace(device.udid, chosen.size());
        if (inserted)
            chosen.push_back(device);
        else if (rank(device) > rank(chosen[found->second]))
            chosen[found->second] = device;
    }
    return chosen;
}

std::unique_ptr<USBMuxEventStream> DeviceManager::events() const
{
    return std::make_unique<USBMuxEventStream>(m_transport);
}

std::shared_ptr<DeviceSession> DeviceManager::session(const USBMuxDevice& device,
                                                      std::shared_ptr<PlistRecorder> recorder) const
{
    return DeviceSession::make(device, m_transport, m_timeouts, std::move(recorder));
}

std::shared_ptr<DeviceSession> DeviceManager::identify(const USBMuxDevice& device,
                                                       Completion<DeviceIdentity> completion) const
{
    // The new variable hides the method of the same name, hence the explicit this.
    std::shared_ptr<DeviceSession> session = this->session(device);
    session->identify(std::move(completion));
    return session;
}

} // namespace DeviceCore
