#pragma once
#include "DeviceCore/models/DeviceIdentity.h"
#include "DeviceCore/session/DeviceSession.h"
#include "DeviceCore/session/Result.h"
#include "DeviceCore/transport/ByteStream.h"
#include "DeviceCore/transport/PlistRecorder.h"
#include "DeviceCore/transport/Timeouts.h"
#include "DeviceCore/transport/Transport.h"
#include "DeviceCore/usbmux/USBMuxDevice.h"
#include "DeviceCore/usbmux/USBMuxEvent.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace DeviceCore {

// The watch thread's usbmuxd socket, shared with whoever ends the watching. Once terminated, a socket
// attached later is shut down at once.
class StreamHolder {
public:
    void attach(std::shared_ptr<ByteStream> stream);
    // Only the first call has an effect; any thread.
    void terminate();
    bool isShutDown() const;

private:
    mutable std::mutex m_lock;
    std::shared_ptr<ByteStream> m_stream;
    bool m_shutDown = false;
};

// The usbmuxd events after Listen, in order, with an unbounded buffer. The stream ends (next() gives
// none) after usbmuxd fails or closes, or after the consumer stopped; a failure is never delivered.
// The watch thread belongs to this object: the destructor stops watching and joins it.
class USBMuxEventStream {
public:
    static constexpr const char* threadName = "sorrelby-watch"; // Linux keeps 15 characters

    explicit USBMuxEventStream(std::shared_ptr<Transport> transport);
    ~USBMuxEventStream();
    USBMuxEventStream(const USBMuxEventStream&) = delete;
    USBMuxEventStream& operator=(const USBMuxEventStream&) = delete;

    // Blocks until the next event; none once the stream has finished.
    std::optional<USBMuxEvent> next();
    // As next(), waiting at most `seconds`; none also when nothing came in time (see finished()).
    std::optional<USBMuxEvent> next(double seconds);
    bool finished() const;
    // The consumer stops: watching ends and no more events are queued.
    void stop();

private:
    struct Buffer {
        mutable std::mutex lock;
        std::condition_variable changed;
        std::deque<USBMuxEvent> events;
        bool finished = false;
    };
    static void watch(std::shared_ptr<Transport> transport, std::shared_ptr<StreamHolder> holder,
                      std::shared_ptr<Buffer> buffer);

    std::shared_ptr<StreamHolder> m_holder;
    std::shared_ptr<Buffer> m_buffer;
    std::thread m_thread;
};

// The single entry to devices: lists them, follows attach and detach, identifies them and hands out
// sessions. Immutable, so it may be shared between threads.
class DeviceManager {
public:
    static constexpr const char* listingThreadName = "sorrelby-list";

    explicit DeviceManager(std::shared_ptr<Transport> transport, Timeouts timeouts = {});

    const std::shared_ptr<Transport>& transport() const { return m_transport; }
    const Timeouts& timeouts() const { return m_timeouts; }

    // The devices usbmuxd lists: "USB" entries and, with includeNetwork, "Network" ones, in usbmuxd's
    // order. The work runs on a thread of its own; the completion is called there, exactly once.
    void devices(bool includeNetwork, Completion<std::vector<USBMuxDevice>> completion) const;
    void usbDevices(Completion<std::vector<USBMuxDevice>> completion) const;
    // The same, blocking the caller; throws DeviceError.
    std::vector<USBMuxDevice> listDevices(bool includeNetwork) const;

    // One entry per UDID: USB over a usbmuxd network entry over one found by discovery; a replacement
    // takes the position of the entry it replaced.
    static std::vector<USBMuxDevice> preferred(const std::vector<USBMuxDevice>& devices);

    // Starts watching at once, on a new thread of its own.
    std::unique_ptr<USBMuxEventStream> events() const;

    // A new, unconnected session; every call makes a distinct one.
    std::shared_ptr<DeviceSession> session(const USBMuxDevice& device,
                                           std::shared_ptr<PlistRecorder> recorder = {}) const;

    // Identifies the device through a short-lived session; the completion runs on that session's queue.
    // The session is returned so that the caller can cancel it.
    std::shared_ptr<DeviceSession> identify(const USBMuxDevice& device, Completion<DeviceIdentity> completion) const;

private:
    std::shared_ptr<Transport> m_transport;
    Timeouts m_timeouts;
};

} // namespace DeviceCore
