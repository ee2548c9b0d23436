#pragma once
#include "DeviceCore/models/DeviceIdentity.h"
#include "DeviceCore/session/BonjourBrowser.h"
#include "DeviceCore/session/DeviceSession.h"
#include "DeviceCore/session/Result.h"
#include "DeviceCore/transport/ByteStream.h"
#include "DeviceCore/transport/LiveTransport.h"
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
#include <stop_token>
#include <string>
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

    // MARK: devices on the network (DeviceManagerNetwork.cpp)

    static constexpr const char* discoveryThreadName = "sorrelby-browse";
    static constexpr const char* reachThreadName = "sorrelby-reach";

    // How long a probe of `reach` waits for usbmuxd and for each lockdown reply.
    static constexpr double probeTimeout = 3;
    // The lockdown requests of one identification: QueryType and four GetValue.
    static constexpr int identifyRequests = 5;

    // The limits of identifying devices on the network. Each lockdown read of a probe of `reach` waits
    // at most `probeRead`; and an identification on the network (a probe, or one of discovery) ends,
    // however slowly the device trickles its replies, once the connect and one read per request could
    // have passed.
    struct NetworkLimits {
        double probeRead = probeTimeout;
        double connect = LiveTransport::connectTimeout;
        double identification() const { return connect + probeRead * identifyRequests; }
        bool operator==(const NetworkLimits&) const = default;
    };

    // As above, browsing Bonjour with `browser` (none: the live one, over avahi-daemon), and with other
    // network limits (tests shorten them).
    DeviceManager(std::shared_ptr<Transport> transport, Timeouts timeouts, std::shared_ptr<BonjourBrowser> browser);
    DeviceManager(std::shared_ptr<Transport> transport, Timeouts timeouts, std::shared_ptr<BonjourBrowser> browser,
                  NetworkLimits limits);
    BonjourBrowser& browser() const;
    const NetworkLimits& networkLimits() const { return m_networkLimits; }

    // A known device found on the network: a direct entry with the known UDID, and its identity.
    struct DiscoveredDevice {
        USBMuxDevice device;
        DeviceIdentity identity;
        bool operator==(const DiscoveredDevice&) const = default;
    };
    // Browses for `timeout` seconds, then identifies each device found, one after another, and keeps
    // those that match a known identity. A match by product type alone carries the remembered identity
    // unchanged, so that nothing of the device there is remembered before a connect to it succeeds;
    // a device that reports another UDID than the match's is left out. Each identification fails with
    // timedOut once its NetworkLimits::identification() have passed. Runs on a thread of its own,
    // where the completion is called, exactly once. A stop request ends the identification under way
    // and fails the later ones; the browse runs to its limit.
    void discoverNetworkDevices(std::vector<DeviceIdentity> known, double timeout,
                                std::function<void(std::vector<DiscoveredDevice>)> completion,
                                std::stop_token stop = {}) const;

    // A direct entry for the target, and the address it answered at.
    struct ReachedDevice {
        USBMuxDevice device;
        std::string address;
        bool operator==(const ReachedDevice&) const = default;
    };
    // Tries every address that may belong to `target` at once (its stored addresses, its host name's
    // addresses, then `extra`) and takes the first that answers as that device; the other probes are
    // cancelled, and so is every probe still running once NetworkLimits::identification() have passed.
    // None when there is no candidate, or after every probe has failed. The completion is called
    // exactly once, on a thread of the library.
    void reach(DeviceIdentity target, std::vector<DeviceIdentity> known, std::vector<std::string> extra,
               std::function<void(std::optional<ReachedDevice>)> completion) const;

    // How long `reach` waits for a host name's addresses.
    static constexpr double hostLookupTimeout = 3;
    // How many addresses a discovered identity keeps.
    static constexpr int addressLimit = 6;

private:
    std::shared_ptr<Transport> m_transport;
    Timeouts m_timeouts;
    std::shared_ptr<BonjourBrowser> m_browser; // none: the live browser
    NetworkLimits m_networkLimits;
};

} // namespace DeviceCore
