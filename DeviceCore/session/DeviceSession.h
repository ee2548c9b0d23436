#pragma once
#include "DeviceCore/homescreen/HomeScreenLayout.h"
#include "DeviceCore/homescreen/HomeScreenMetrics.h"
#include "DeviceCore/homescreen/HomeScreenState.h"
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
#include "DeviceCore/models/BatteryHealth.h"
#include "DeviceCore/models/BuiltInAppSize.h"
#include "DeviceCore/models/CameraRollItem.h"
#include "DeviceCore/models/DeviceOverview.h"
#include "DeviceCore/models/ManagementInfo.h"
#include "DeviceCore/models/MediaFolderSize.h"
#include "DeviceCore/models/SetupInfo.h"
#include "DeviceCore/models/StorageCategories.h"
#include "DeviceCore/session/AppChangeStream.h"
#include "DeviceCore/session/SideConnection.h"
#include "DeviceCore/pairing/PairRecord.h"
#include "DeviceCore/plist/Plist.h"
#include "DeviceCore/session/Heartbeat.h"
#include "DeviceCore/plist/Date.h"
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
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <type_traits>
#include <vector>

namespace DeviceCore {

class AFCClient;
class InstallationProxyClient;
class SpringboardClient;

// The program's connection to one iPhone or iPad. Every operation body runs on the session's own
// serial queue, one at a time, with blocking socket I/O; each asynchronous operation calls its
// completion exactly once, on that queue. cancel() may be called from any thread at any time.
// Made only as a shared object (make), because queued work keeps the session alive.
class DeviceSession : public std::enable_shared_from_this<DeviceSession> {
public:
    static constexpr const char* queueLabel = "com.varnholt.sorrelby.devicecore.session";
    static constexpr const char* threadName = "sorrelby-device"; // Linux keeps 15 characters
    static constexpr std::uint16_t lockdownPort = 62078;
    // The longest reply identify() reads: its answers are a few short texts, and a device that
    // announces more is not waited for.
    static constexpr std::uint32_t identifyMaximumFrame = 64 * 1024;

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
    // The given apps (or the last listing) with fresh sizes. Given apps are merged into the last listing:
    // those of the same bundle identifier are replaced, the rest kept; an app it does not hold is not added.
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

    // ---- Home Screen (springboardservices) ----
    // The wallpapers; each absent when the device gave none or its request failed.
    struct WallpaperSet {
        std::optional<Bytes> home;
        std::optional<Bytes> lock;    // what the lock-screen wallpaper request returns
        std::optional<Bytes> preview; // the Home Screen wallpaper preview
        bool operator==(const WallpaperSet&) const = default;
    };
    // The icons asked for so far and how many there are.
    using IconProgressCallback = std::function<void(int done, int total)>;

    // The Home Screen parsed; a state the parser cannot read gives the layout of the root message.
    void homeScreenLayout(Completion<HomeScreenLayout> completion);
    // The reads of a scan take a stop token: a stop shuts down only that request's own springboardservices
    // connection, which is given up, and fails the request with `cancelled`; the session's connection
    // stays as it was, so the next operation starts at once.
    // The grid for the device class learned at connect; absent when the device's answer has none.
    void homeScreenMetrics(Completion<std::optional<HomeScreenMetrics>> completion, std::stop_token cancellation = {});
    void wallpaperSet(Completion<WallpaperSet> completion, std::stop_token cancellation = {});
    // One request sent as it is; the reply must be a dictionary.
    void springboardRequest(PlistDictionary request, Completion<PlistDictionary> completion);
    void rawHomeScreenMetrics(Completion<PlistDictionary> completion);
    void homeScreenState(Completion<HomeScreenState> completion, std::stop_token cancellation = {});
    // Writes an edited state; one that cannot be read as icon lists is refused before anything is sent.
    void setHomeScreenState(HomeScreenState state, Completion<void> completion);
    // PNG data by bundle ID, one request per icon; icons the device has none of are absent.
    void appIcons(std::vector<std::string> bundleIDs, IconProgressCallback progress,
                  Completion<std::map<std::string, Bytes>> completion, std::stop_token cancellation = {});
    void wallpaperPNG(Completion<std::optional<Bytes>> completion);

    // The heartbeat's read timeout (Heartbeat::readTimeout unless changed, before connect(), by a test).
    void setHeartbeatReadTimeout(double seconds) { m_heartbeatReadTimeout = seconds; }
    // ---- app documents: an app's shared files through house_arrest ----

    // One file or folder of an app's documents.
    struct DocumentEntry {
        std::string name;          // as the device lists it
        std::string path;          // the listed folder + "/" + name
        bool isDirectory = false;
        std::int64_t bytes = 0;    // a folder's total below it; 0 for a symbolic link
        std::optional<Date> modified;

        const std::string& id() const { return path; }
        bool operator==(const DocumentEntry&) const = default;
        // Over all five fields, for hashed containers.
        struct Hash {
            std::size_t operator()(const DocumentEntry& entry) const;
        };
    };
    // The outcome of an export.
    struct ExportSummary {
        int files = 0;
        std::int64_t bytes = 0;
        std::vector<std::string> skipped; // device paths not copied, in the order met
        bool operator==(const ExportSummary&) const = default;
    };
    // The running summary and the name of the file being copied, twice per file.
    using ExportProgressCallback = std::function<void(const ExportSummary&, const std::string& name)>;

    // The entries of one folder under "/Documents", sorted by name as the user's locale compares them,
    // ignoring case. Listed names that are not one plain component ("x/..", "a/b") are left out, and so
    // are those the device then answers "not found" for.
    void documentEntries(std::string bundleID, std::string directory,
                         Completion<std::vector<DocumentEntry>> completion);
    void documentsSize(std::string bundleID, Completion<std::int64_t> completion);
    // Removes each path with everything below it, in order; a path outside "/Documents" ends the call.
    void deleteDocuments(std::string bundleID, std::vector<std::string> paths, Completion<void> completion);
    // Copies the app's whole Documents folder into `destination` (made with its missing parents). Each
    // file goes into a temporary file beside its final name and replaces it only when complete; nothing
    // is written through a symbolic link that stands in the destination. A name longer than the
    // computer's file system takes is shortened, keeping its extension. Names that are no plain component,
    // links and names the device answers "not found" for are skipped. A failure of the computer's own
    // file system ends the copy as DeviceError::localFile.
    void exportDocuments(std::string bundleID, std::filesystem::path destination, ExportProgressCallback progress,
                         Completion<ExportSummary> completion);
    // "granted: ..." or "refused: ..." under "VendDocuments" and "VendContainer"; never fails.
    void probeContainerAccess(std::string bundleID, Completion<std::map<std::string, std::string>> completion);

    // MARK: device facts, side connections, app changes and reports

    // Limits the device-fact reads fix for themselves, in seconds; tests shorten them.
    struct FactLimits {
        double storageCategories = 150;
        double management = 15;
        double setup = 10;
        double pairedWatches = 10;
        double notificationLockdown = 20;
        double notificationRead = 600;
        bool operator==(const FactLimits&) const = default;
    };
    // Set before the operations that read them start.
    void setFactLimits(FactLimits limits);
    FactLimits factLimits() const;

    // The overview of five lockdown domains, on the session's lockdown connection.
    void overview(Completion<DeviceOverview> completion);
    // Every entry of a domain (none: the global domain), rendered with flatten().
    void lockdownValues(std::optional<std::string> domain, Completion<std::map<std::string, std::string>> completion);
    // A whole domain read with its own read timeout; the lockdown timeout applies again afterwards.
    void slowLockdownValues(std::string domain, double timeout, Completion<PlistDictionary> completion);
    void rawLockdownDomain(std::string domain, Completion<std::optional<Plist>> completion);
    void rawLockdownValue(std::optional<std::string> domain, std::string key, Completion<std::optional<Plist>> completion);
    // One line of text for a property-list value; nested values are summarised, never rendered.
    static std::string flatten(const Plist& value);

    // One message to a named lockdown service, and its reply.
    void serviceRequest(std::string service, PlistDictionary message, Completion<PlistDictionary> completion);
    // Several messages to one service, each sent once the previous one is answered.
    void serviceConversation(std::string service, std::vector<PlistDictionary> messages,
                             Completion<std::vector<PlistDictionary>> completion);
    // Raw installation_proxy answers.
    void browseAllAttributesWithSizes(std::string applicationType, Completion<std::vector<PlistDictionary>> completion);
    void browseAllAttributes(std::string applicationType, PlistDictionary extraOptions,
                             Completion<std::vector<PlistDictionary>> completion);
    void lookupApps(std::vector<std::string> bundleIDs, std::string applicationType, PlistDictionary extraOptions,
                    Completion<std::map<std::string, PlistDictionary>> completion);
    // The names in the crash-report store's top folder, and in one folder of the media file service.
    void crashReportNames(Completion<std::vector<std::string>> completion);
    void mediaListing(std::string path, Completion<std::vector<std::string>> completion);
    // The orientation springboardservices reports; absent when the device gives none.
    void interfaceOrientation(Completion<std::optional<std::int64_t>> completion);

    using SideConnection = DeviceCore::SideConnection;
    struct SideCredentials {
        PairRecord record;
    };
    static constexpr const char* sideThreadLabel = "com.varnholt.sorrelby.devicecore.side";
    static constexpr const char* sideThreadName = "sorrelby-side";
    // Runs `body` on a new side connection, on a thread of its own, with `timeout` as the read timeout
    // of every stream it opens; the completion is called there. The session's queue is held only to
    // copy the pair record, and the session's connection and state are never touched. A stop
    // requested on `cancellation` shuts the side connection's streams down and fails with `cancelled`,
    // also when the body had already produced its value.
    template <typename T>
    void onSideConnection(double timeout, std::function<T(SideConnection&)> body, Completion<T> completion,
                          std::stop_token cancellation = {});

    void storageCategories(Completion<StorageCategories> completion, std::stop_token cancellation = {});
    void builtInAppSizes(Completion<std::vector<BuiltInAppSize>> completion, std::stop_token cancellation = {});
    void managementInfo(Completion<ManagementInfo> completion, std::stop_token cancellation = {});
    void setupInfo(Completion<SetupInfo> completion, std::stop_token cancellation = {});
    // The sizes of the media file service's top-level folders, by name; `limit` files per folder.
    void mediaFolderSizes(int limit, Completion<std::map<std::string, MediaFolderSize>> completion,
                          std::stop_token cancellation = {});
    // At most `limit` files under "/DCIM" in walk order, then sorted largest first.
    void cameraRollItems(int limit, Completion<std::vector<CameraRollItem>> completion,
                         std::stop_token cancellation = {});
    // Copies one file under "/DCIM/" to `destination`, which it replaces only when complete; the bytes
    // written.
    void copyCameraRollItem(std::string path, std::filesystem::path destination, Completion<std::int64_t> completion,
                            std::stop_token cancellation = {});
    // One file of copyCameraRollItems: its path under "/DCIM/", its size as listed, where it goes.
    struct CameraRollCopy {
        std::string path;
        std::int64_t bytes = 0;
        std::filesystem::path destination;
    };
    // The same for several files over one connection, several requests in flight: the bytes written of
    // each, in order, none for one that failed (a path not under "/DCIM/" is never asked for). One failed
    // file leaves the others to go on, over a new connection when it left the stream out of step.
    void copyCameraRollItems(std::vector<CameraRollCopy> copies,
                             Completion<std::vector<std::optional<std::int64_t>>> completion,
                             std::stop_token cancellation = {});

    static constexpr const char* notificationThreadLabel = "com.varnholt.sorrelby.devicecore.notifications";
    static constexpr const char* notificationThreadName = "sorrelby-notify";
    // The notification names observed by appChanges(), in the order they are asked for.
    static const std::vector<std::string>& appChangeNotifications();
    // A live stream of the app installs and removals the device relays, on a connection and a thread of
    // its own. Returns at once; each call is independent of the others and of cancel().
    std::unique_ptr<AppChangeStream> appChanges();

    // Paired watches of an iPhone (none for other devices, without I/O).
    void pairedWatchCount(Completion<std::optional<int>> completion, std::stop_token cancellation = {});
    // Whether the device accepts Wi-Fi connections from this computer; never fails.
    void wifiConnectionsEnabled(Completion<std::optional<bool>> completion);
    void batteryHealth(Completion<std::optional<BatteryHealth>> completion);
    // Starts the named service without connecting to it; its port.
    void probeService(std::string service, Completion<std::uint16_t> completion);
    // One report of the crash-report store: its name in the store's top folder and the whole file.
    struct ReportFile {
        std::string name;
        Bytes data;
        bool operator==(const ReportFile&) const = default;
    };
    // The usage reports whose names are not in `known`, in name order.
    void newUsageReports(std::set<std::string> known, Completion<std::vector<ReportFile>> completion);
    // The first 200, in name order, of the stability reports whose names are not in `known`.
    void newStabilityReports(std::set<std::string> known, Completion<std::vector<ReportFile>> completion);
    // Copies one report of the store's top folder to `destination`, which it replaces only when complete;
    // the bytes written.
    void copyCrashReport(std::string name, std::filesystem::path destination, Completion<std::int64_t> completion);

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
    // `listedNow`: the apps are the listing performListApps has just kept, in its order.
    std::vector<InstalledApp> performMeasureSizes(std::optional<std::vector<InstalledApp>> apps,
                                                  const ScanProgressCallback& progress, bool listedNow = false);
    void performUninstall(const std::string& bundleID, const UninstallPolicy& policy,
                          const UninstallProgressCallback& progress);
    void performDeleteNotDownloadedApp(const std::string& bundleID, const UninstallPolicy& policy,
                                       const UninstallProgressCallback& progress);
    void performClose();

    // Device facts, side connections, app changes and reports.
    using SideBody = std::function<void(SideConnection&)>;
    using SideFinish = std::function<void(std::optional<DeviceError>)>;
    void runOnSideConnection(double timeout, SideBody body, SideFinish finish, std::stop_token cancellation);
    // On the session queue: checks the connection, copies the pair record and starts the side thread.
    void startSideOperation(double timeout, SideBody body, SideFinish finish, std::stop_token cancellation);
    // A device port for a side connection, registered in `registry`. Any thread: reads only the
    // session's constants.
    std::shared_ptr<ByteStream> openSidePort(std::uint16_t port, StreamRegistry& registry, double readTimeout) const;
    void notificationLoop(AppChangeFeed& feed, const PairRecord& record);
    PlistDictionary performServiceRequest(const std::string& service, const PlistDictionary& message);
    // A registered AFC service through the session's lockdown (the caller closes its stream).
    std::unique_ptr<AFCClient> openFileService(const char* service, double readTimeout);
    std::vector<ReportFile> performNewReports(const std::set<std::string>& known, bool stability);

    // A registered stream to a device port: direct TCP, or a usbmuxd tunnel.
    std::shared_ptr<ByteStream> openServicePort(std::uint16_t port, double readTimeout);
    // Starts a service through lockdown and opens it, under TLS when the service asks; both the
    // socket and the TLS layer are registered. notConnected without a connection.
    std::shared_ptr<ByteStream> openService(const std::string& serviceName, double readTimeout);
    std::unique_ptr<InstallationProxyClient> openInstallationProxy(double readTimeout);
    std::unique_ptr<SpringboardClient> openSpringboard();
    // ---- app documents ----
    // The vended view of one app (its Documents, or its whole container) over its own service stream,
    // which is closed when the connection object goes away.
    struct HouseArrestConnection;
    HouseArrestConnection openHouseArrest(const std::string& bundleID, bool container);
    std::vector<DocumentEntry> performDocumentEntries(const std::string& bundleID, const std::string& directory);
    std::int64_t performDocumentsSize(const std::string& bundleID);
    void performDeleteDocuments(const std::string& bundleID, const std::vector<std::string>& paths);
    ExportSummary performExportDocuments(const std::string& bundleID, const std::filesystem::path& destination,
                                         const ExportProgressCallback& progress);
    std::map<std::string, std::string> performProbeContainerAccess(const std::string& bundleID);
    // Copies the device folder `path` with everything below it into `destination`, whose open local
    // folder is `folder`; folders below it are made as things are written into them.
    void exportDirectory(AFCClient& afc, const std::string& path, int folder, const std::filesystem::path& destination,
                         ExportSummary& summary, const ExportProgressCallback& progress);

    // A registered usbmuxd socket with the usbmux read timeout.
    std::shared_ptr<ByteStream> openUSBMux();
    PairRecord readPairRecord();

    // Home Screen bodies. withSpringboard opens the service, runs `body` on it and closes it on every
    // path; failures go through deviceError, except that a stop on `cancellation` fails with `cancelled`
    // and leaves the session's connection alone.
    void withSpringboard(const std::function<void(SpringboardClient&)>& body, std::stop_token cancellation = {});
    HomeScreenState performHomeScreenState(std::stop_token cancellation = {});
    WallpaperSet performWallpaperSet(std::stop_token cancellation);
    std::map<std::string, Bytes> performAppIcons(const std::vector<std::string>& bundleIDs,
                                                 const IconProgressCallback& progress, std::stop_token cancellation);

    // On a direct link, after the lockdown session started: answers the device's heartbeat. Every failure
    // is ignored; one that leaves lockdown out of step shows in the client's inStep.
    void startHeartbeat(LockdownClient& lockdown, const PairRecord& pairRecord);

    // The failure as the one DeviceError, dropping the connection on disconnected, timedOut and
    // cancelled (and whenever the registry was cancelled), and whenever the lockdown connection was
    // left out of step.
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
    std::unique_ptr<Heartbeat> m_heartbeat;
    double m_heartbeatReadTimeout = Heartbeat::readTimeout;

    // Written on the session queue, read from anywhere.
    mutable std::mutex m_fieldsLock;
    std::optional<DeviceInfo> m_info;
    ConnectionState m_state;
    std::vector<InstalledApp> m_lastListing;
    FactLimits m_factLimits;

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

template <typename T>
void DeviceSession::onSideConnection(double timeout, std::function<T(SideConnection&)> body, Completion<T> completion,
                                     std::stop_token cancellation)
{
    if constexpr (std::is_void_v<T>) {
        runOnSideConnection(
            timeout, std::move(body),
            [completion = std::move(completion)](std::optional<DeviceError> error) {
                if (!completion)
                    return;
                if (error)
                    completion(std::move(*error));
                else
                    completion(Result<void>());
            },
            std::move(cancellation));
    } else {
        auto value = std::make_shared<std::optional<T>>();
        runOnSideConnection(
            timeout, [body = std::move(body), value](SideConnection& side) { value->emplace(body(side)); },
            [value, completion = std::move(completion)](std::optional<DeviceError> error) {
                if (!completion)
                    return;
                if (error)
                    completion(std::move(*error));
                else
                    completion(std::move(**value));
            },
            std::move(cancellation));
    }
}

} // namespace DeviceCore
