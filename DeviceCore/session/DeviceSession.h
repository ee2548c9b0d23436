#pragma once
#include "DeviceCore/lockdown/DeviceError.h"
#include "DeviceCore/lockdown/LockdownClient.h"
#include "DeviceCore/lockdown/StreamRegistry.h"
#include "DeviceCore/models/AppInventory.h"
#include "DeviceCore/models/ConnectionState.h"
#include "DeviceCore/models/DeviceIdentity.h"
#include "DeviceCore/models/DeviceInfo.h"
#include "DeviceCore/models/InstalledApp.h"
#include "DeviceCore/models/ScanProgress.h"
#include "DeviceCore/models/UninstallPolicy.h"
#include "DeviceCore/models/UninstallProgress.h"
#include "DeviceCore/pairing/PairRecord.h"
#include "DeviceCore/session/Result.h"
#include "DeviceCore/session/SerialQueue.h"
#include "DeviceCore/transport/ByteStream.h"
#include "DeviceCore/transport/PlistRecorder.h"
#include "DeviceCore/transport/Timeouts.h"
#include "DeviceCore/transport/Transport.h"
#include "DeviceCore/usbmux/USBMuxDevice.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace DeviceCore {

class InstallationProxyClient;

// The program's connection to one iPhone or iPad. Every operation body runs on the session's own
// serial queue, one at a time, with blocking socket I/O; each asynchronous operation calls its
// completion exactly once, on that queue. cancel() may be called from any thread at any time.
// Made only as a shared object (make), because queued work keeps the session alive.
class DeviceSession : public std::enable_shared_from_this<DeviceSession> {
public:
    static constexpr const char* queueLabel = "com.varnholt.sorrelby.devicecore.session";
    static constexpr const char* threadName = "sorrelby-device"; // Linux keeps 15 characters
    static constexpr std::uint16_t lockdownPort = 62078;

    using ScanProgressCallback = std::function<void(const ScanProgress&)>;
    using UninstallProgressCallback = std::function<void(const UninstallProgress&)>;

    static std::shared_ptr<DeviceSession> make(USBMuxDevice device, std::shared_ptr<Transport> transport,
                                               Timeouts timeouts = {}, std::shared_ptr<PlistRecorder> recorder = {});
    ~DeviceSession();
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

    // Readable from any thread.
    const USBMuxDevice& device() const { return m_device; }
    std::optional<DeviceInfo> info() const;
    ConnectionState state() const;
    std::vector<InstalledApp> lastListing() const;

    // Reaches lockdown, learns the device, starts the lockdown session. Never fails: the result is
    // always a value, the new state.
    void connect(Completion<ConnectionState> completion);
    // Name, product type, device class and serial number, without a lockdown session.
    void identify(Completion<DeviceIdentity> completion);

    // The user apps, in the device's order.
    void listApps(ScanProgressCallback progress, Completion<std::vector<InstalledApp>> completion);
    // The given apps (or the last listing) with fresh sizes.
    void measureSizes(std::optional<std::vector<InstalledApp>> apps, ScanProgressCallback progress,
                      Completion<std::vector<InstalledApp>> completion);
    // Listing, then measuring, stamped.
    void scan(ScanProgressCallback progress, Completion<AppInventory> completion);
    // Removes one app of the last listing and checks on the phone that it is gone.
    void uninstall(std::string bundleID, UninstallPolicy policy, UninstallProgressCallback progress,
                   Completion<void> completion);
    // Removes an app that the phone does not list as installed (a Home Screen icon of an app that is
    // not downloaded).
    void deleteNotDownloadedApp(std::string bundleID, UninstallPolicy policy, UninstallProgressCallback progress,
                                Completion<void> completion);

    // Ends what is running: shuts down every registered stream. An operation that was submitted before
    // this call and has not started yet fails with `cancelled` before it sends anything.
    void cancel();
    // Drops the connection, on the session queue; `done` (optional) runs there afterwards.
    void close(std::function<void()> done = {});

private:
    DeviceSession(USBMuxDevice device, std::shared_ptr<Transport> transport, Timeouts timeouts,
                  std::shared_ptr<PlistRecorder> recorder);

    // Queues `body`; its result or DeviceError goes to `completion`. A `hooked` operation is ended by a
    // cancel() that comes after its submission, also one that comes while it still waits in the queue.
    template <typename T, typename Body> void submit(bool hooked, Completion<T> completion, Body body);
    // Step 1 of every body: clears the registry's flag; then, for a hooked operation that was cancelled
    // since its submission, throws `cancelled` before anything is sent.
    void beginOperation();
    void setRunning(bool running);
    bool operationCancelled() const { return m_operationHooked && m_cancelEpoch.load() != m_operationEpoch; }

    ConnectionState performConnect();
    DeviceIdentity performIdentify();
    std::vector<InstalledApp> performListApps(const ScanProgressCallback& progress);
    std::vector<InstalledApp> performMeasureSizes(std::optional<std::vector<InstalledApp>> apps,
                                                  const ScanProgressCallback& progress);
    void performUninstall(const std::string& bundleID, const UninstallPolicy& policy,
                          const UninstallProgressCallback& progress);
    void performDeleteNotDownloadedApp(const std::string& bundleID, const UninstallPolicy& policy,
                                       const UninstallProgressCallback& progress);
    void performClose();

    // A registered stream to a device port: direct TCP, or a usbmuxd tunnel.
    std::shared_ptr<ByteStream> openServicePort(std::uint16_t port, double readTimeout);
    // Starts a service through lockdown and opens it, under TLS when the service asks; both the
    // socket and the TLS layer are registered. notConnected without a connection.
    std::shared_ptr<ByteStream> openService(const std::string& serviceName, double readTimeout);
    std::unique_ptr<InstallationProxyClient> openInstallationProxy(double readTimeout);
    // A registered usbmuxd socket with the usbmux read timeout.
    std::shared_ptr<ByteStream> openUSBMux();
    PairRecord readPairRecord();

    // The failure as the one DeviceError, dropping the connection on disconnected, timedOut and
    // cancelled (and whenever the registry was cancelled).
    DeviceError deviceError(std::exception_ptr error);
    void dropConnection(const DeviceError& error);
    void setState(ConnectionState state);

    const USBMuxDevice m_device;
    const std::shared_ptr<Transport> m_transport;
    const Timeouts m_timeouts;
    const std::shared_ptr<PlistRecorder> m_recorder;
    StreamRegistry m_registry;
    std::atomic<std::uint64_t> m_cancelEpoch{0};
    // The running operation's submission (only on the session queue).
    std::uint64_t m_operationEpoch = 0;
    bool m_operationHooked = false;
    // Whether an operation body runs; guarded by m_runLock together with the registry's cancel, so
    // that a cancel with nothing running leaves the connection alone.
    std::mutex m_runLock;
    bool m_running = false;

    // Only on the session queue.
    std::unique_ptr<LockdownClient> m_lockdown;
    std::optional<PairRecord> m_pairRecord;
    std::shared_ptr<ByteStream> m_heartbeat;

    // Written on the session queue, read from anywhere.
    mutable std::mutex m_fieldsLock;
    std::optional<DeviceInfo> m_info;
    ConnectionState m_state;
    std::vector<InstalledApp> m_lastListing;

    // Last, so that it is destroyed first: pending items run while the fields above still exist.
    SerialQueue m_queue;
};

template <typename T, typename Body> void DeviceSession::submit(bool hooked, Completion<T> completion, Body body)
{
    const std::uint64_t epoch = m_cancelEpoch.load();
    m_queue.async([self = shared_from_this(), hooked, epoch, completion = std::move(completion),
                   body = std::move(body)]() mutable {
        std::optional<Result<T>> result;
        self->m_operationEpoch = epoch;
        self->m_operationHooked = hooked;
        self->setRunning(true);
        try {
            if constexpr (std::is_void_v<T>) {
                body();
                result.emplace();
            } else {
                result.emplace(body());
            }
        } catch (const DeviceError& error) {
            result.emplace(error);
        } catch (...) {
            result.emplace(DeviceError::map(std::current_exception()));
        }
        self->setRunning(false);
        self->m_operationHooked = false;
        if (completion)
            completion(std::move(*result));
    });
}

} // namespace DeviceCore
