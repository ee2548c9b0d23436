#pragma once
#include "SorrelbyApp/model/apps/AIAssist.h"
#include "SorrelbyApp/model/apps/AppFilter.h"
#include "SorrelbyApp/model/apps/AppRow.h"
#include "SorrelbyApp/model/apps/AppRowComparator.h"
#include "SorrelbyApp/model/apps/AppSortKey.h"
#include "SorrelbyApp/model/apps/AppStability.h"
#include "SorrelbyApp/model/apps/AppsLayout.h"
#include "SorrelbyApp/model/apps/ReinstallList.h"
#include "SorrelbyApp/model/apps/UsageSummary.h"
#include "SorrelbyApp/model/core/ModelClock.h"
#include "SorrelbyApp/model/core/ModelProperty.h"
#include "SorrelbyApp/model/core/Page.h"
#include "SorrelbyApp/model/core/TaskHandle.h"
#include "SorrelbyApp/model/core/Toast.h"
#include "SorrelbyApp/model/core/UserDefaults.h"
#include "SorrelbyApp/model/dashboard/DashboardLayout.h"
#include "SorrelbyApp/model/documents/DocumentDeletionRun.h"
#include "SorrelbyApp/model/documents/DocumentExportRun.h"
#include "SorrelbyApp/model/health/BatteryReading.h"
#include "SorrelbyApp/model/health/DeviceDetailsSnapshot.h"
#include "SorrelbyApp/model/health/OSUpdateFeed.h"
#include "SorrelbyApp/model/core/FolderChooser.h"
#include "SorrelbyApp/model/health/StorageUsage.h"
#include "SorrelbyApp/model/homescreen/FolderRef.h"
#include "SorrelbyApp/model/homescreen/FolderRenameRequest.h"
#include "SorrelbyApp/model/homescreen/NewFolderRequest.h"
#include "SorrelbyApp/model/homescreen/WallpaperChoice.h"
#include "SorrelbyApp/model/homescreen/WallpaperComposer.h"
#include "SorrelbyApp/model/freespace/MaybeDeleteTrial.h"
#include "SorrelbyApp/model/privacy/PrivacyReport.h"
#include "SorrelbyApp/model/scan/InsightsData.h"
#include "SorrelbyApp/model/scan/ScanDiff.h"
#include "SorrelbyApp/model/sharing/ReinstallListFormat.h"
#include "SorrelbyApp/model/stores/DeletionHistory.h"
#include "SorrelbyApp/model/stores/DeletionRecord.h"
#include "SorrelbyApp/model/stores/DeviceHealthStore.h"
#include "SorrelbyApp/model/stores/HomeScreenSnapshots.h"
#include "SorrelbyApp/model/stores/IconStore.h"
#include "SorrelbyApp/model/stores/ScanRecord.h"
#include "SorrelbyApp/model/stores/ScanRetention.h"
#include "SorrelbyApp/model/stores/ScanStore.h"
#include "SorrelbyApp/model/stores/StoredDataItem.h"
#include "SorrelbyApp/model/uninstall/PlaceholderDeleteRequest.h"
#include "SorrelbyApp/model/uninstall/UninstallRequest.h"
#include "SorrelbyApp/model/uninstall/UninstallRun.h"
#include "SorrelbyApp/model/updates/UpdateChecker.h"
#include "SorrelbyApp/model/updates/UpdaterBridge.h"

#include "AppStoreMetadata/StoreHTTPClient.h"
#include "AppStoreMetadata/StoreLookupResult.h"
#include "DeviceCore/homescreen/HomeScreenLayout.h"
#include "DeviceCore/homescreen/HomeScreenMetrics.h"
#include "DeviceCore/homescreen/HomeScreenState.h"
#include "DeviceCore/homescreen/HomeScreenWidget.h"
#include "DeviceCore/lockdown/DeviceError.h"
#include "DeviceCore/models/AppInventory.h"
#include "DeviceCore/models/AppPermission.h"
#include "DeviceCore/models/AppUsageReport.h"
#include "DeviceCore/models/BatteryHealth.h"
#include "DeviceCore/models/CameraRollItem.h"
#include "DeviceCore/models/ConnectionState.h"
#include "DeviceCore/models/DeviceIdentity.h"
#include "DeviceCore/models/DeviceInfo.h"
#include "DeviceCore/models/DeviceOverview.h"
#include "DeviceCore/models/InstalledApp.h"
#include "DeviceCore/models/ScanProgress.h"
#include "DeviceCore/models/StabilityReport.h"
#include "DeviceCore/plist/Date.h"
#include "DeviceCore/session/DeviceManager.h"
#include "DeviceCore/session/DeviceSession.h"
#include "DeviceCore/session/NetworkDiscovery.h"
#include "DeviceCore/usbmux/USBMuxDevice.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Sorrelby {

// The application's one state object, made once at launch and shared by every window. It lives on the
// main thread: every property and operation is used there. Each observable property has a getter, a
// setter that stores an equal value without a signal, and one <name>Changed() signal; the properties
// with an after-set step run it on every assignment, changed or not. Its device work runs in tasks that
// hold it weakly, so that destroying it never leaves a task touching it.
class AppModel final : public QObject {
    Q_OBJECT

public:
    enum class ScanPhase { idle, listing, icons, measuring, enriching };

    struct IconProgress {
        int done = 0;
        int total = 0;
        bool operator==(const IconProgress&) const = default;
    };
    struct StoreProgress {
        int resolved = 0;
        int total = 0;
        bool operator==(const StoreProgress&) const = default;
    };

    using Identities = std::map<std::string, DeviceCore::DeviceIdentity>;
    using DocumentEntries = std::map<std::string, std::vector<DeviceCore::DeviceSession::DocumentEntry>>;

    // Reads the settings from `defaults`, sets the scan store's retention, loads the deletion history and
    // decides the first page, the setup guide and the tips. Opens no device, starts no task, cannot fail.
    AppModel(std::shared_ptr<DeviceCore::DeviceManager> manager,
             std::shared_ptr<const AppStoreMetadata::StoreHTTPClient> storeClient,
             std::filesystem::path storeCacheDirectory, std::shared_ptr<DeletionHistory> history,
             std::shared_ptr<UserDefaults> defaults, std::shared_ptr<IconStore> iconStore,
             std::shared_ptr<HomeScreenSnapshots> snapshots, std::shared_ptr<ScanStore> scanStore,
             std::shared_ptr<DeviceHealthStore> healthStore, std::shared_ptr<ModelClock> clock = ModelClock::real());
    ~AppModel() override;

    // The model of the application, over the live device transport (the multiplexer's socket at
    // $SORRELBY_USBMUXD_SOCKET when set), the store lookup's HTTP client with a 20-second limit, the
    // user's defaults and every store in its standard folder. Computes those folders only. A given store
    // client stands in for the HTTP one (the screenshot tool's answers from fixtures).
    static std::unique_ptr<AppModel> launchModel(std::shared_ptr<const AppStoreMetadata::StoreHTTPClient> storeClient = nullptr);

    // Collaborators, set once.
    const std::shared_ptr<DeviceCore::DeviceManager>& manager() const { return m_manager; }
    const std::shared_ptr<const AppStoreMetadata::StoreHTTPClient>& storeClient() const { return m_storeClient; }
    const std::filesystem::path& storeCacheDirectory() const { return m_storeCacheDirectory; }
    const std::shared_ptr<DeletionHistory>& history() const { return m_history; }
    const std::shared_ptr<UserDefaults>& defaults() const { return m_defaults; }
    const std::shared_ptr<IconStore>& iconStore() const { return m_iconStore; }
    const std::shared_ptr<HomeScreenSnapshots>& snapshots() const { return m_snapshots; }
    const std::shared_ptr<ScanStore>& scanStore() const { return m_scanStore; }
    const std::shared_ptr<DeviceHealthStore>& healthStore() const { return m_healthStore; }
    const std::shared_ptr<ModelClock>& clock() const { return m_clock; }

    // Scanning.
    // Stops applying the results of a scan that may still run and clears its phase and progress.
    void resetScanState();
    // Cancels the device's detail, media and app-change work and clears what they show.
    void cancelDeviceWork();
    // Makes the app rows again (allRows, rowsByID, installedIDs) from the apps with their measured documents
    // sizes, the store results, the usage summary and the stability figures; notifies only what changed.
    void rebuildRows();

    // The Home Screen.
    // The edited copy when there is one, else the Home Screen last read.
    std::optional<DeviceCore::HomeScreenState> currentHomeScreenState() const;
    std::optional<DeviceCore::HomeScreenLayout> homeScreen() const;
    // Whether the layout shown may be rearranged: there is one, it is not a saved scan shown offline, and
    // its form is understood.
    bool isEditingHomeScreen() const;
    // For a layout shown whose form is not understood, the one sentence that says so; otherwise none.
    std::vector<std::string> homeScreenNotes() const;
    // "iPhone", "iPad" or "iPod touch": the connected device's family, else the selected remembered
    // device's, else "iPhone".
    std::string deviceWord() const;
    // What a bundle identifier on the Home Screen stands for.
    enum class HomeScreenItemKind { installed, builtIn, notDownloaded, bookmark, unknown };
    HomeScreenItemKind homeScreenKind(const std::string& bundleID) const;
    // A Home Screen icon of an app that is not downloaded, with its name on the Home Screen.
    struct NotDownloadedApp {
        std::string bundleID;
        std::string name;
        bool operator==(const NotDownloadedApp&) const = default;
    };
    // Those icons of the layout shown, by name in the user's locale without regard to case; none without a
    // layout. Worked out on every read.
    std::vector<NotDownloadedApp> notDownloadedApps() const;
    // Shows the app on the Home Screen page: selects and briefly highlights it and opens its folder.
    // Does nothing when the layout shown does not hold it.
    void locateOnHomeScreen(const std::string& bundleID);
    // The drawn Home Screen's zoom stays within this range.
    static constexpr double homeScreenZoomMinimum = 0.5;
    static constexpr double homeScreenZoomMaximum = 4;
    // Multiplies the zoom by `factor` and keeps the result within the range.
    void zoomHomeScreen(double factor);

    // Editing the Home Screen on a copy. Every edit replaces `editedHomeScreen` with a new state of the
    // layout engine; nothing reaches the device until the copy is applied. Each result or refusal is one
    // sentence in `homeScreenApplyMessage`. Without a layout read, edits do nothing and say nothing.
    using HomeScreenTransform = std::function<DeviceCore::HomeScreenState(const DeviceCore::HomeScreenState&)>;
    // Applies `transform` to the edited copy (else the layout read) and counts the edit, even one that
    // changed nothing. A transform that throws changes nothing and leaves "Couldn't " + `action` + ": " +
    // its reason + "."; false then and without a layout.
    bool editHomeScreen(const std::string& action, const HomeScreenTransform& transform);
    // Moves an app under the page-full policy; says where the icons it displaced went, or why it can't.
    void moveHomeScreenApp(const std::string& bundleID, const DeviceCore::HomeScreenState::Destination& to);

    // Folders.
    // A folder name from the apps' App Store genres (the listing's primary genre, else the genre the
    // device reported); "New Folder" unless all of them share one.
    std::string suggestedFolderName(const std::vector<std::string>& bundleIDs) const;
    // An app dropped on another: offers a folder in the target's place, or says why not.
    void requestFolder(const std::string& dropping, const std::string& onto);
    // The New Folder command: offers a folder of these apps (none: the sheet picks them) on the last page.
    void requestFolder(const std::set<std::string>& starting);
    // The New Folder sheet's answer. Only the request the sheet shows is made; the sheet closes either way.
    void createFolder(const NewFolderRequest& request);
    // The rename sheet's answer. Only the request the sheet shows is renamed; the sheet closes either way.
    void renameFolder(const FolderRenameRequest& request);
    // Puts the folder's apps in its place; `name` is the folder's name as shown, for the sentence.
    void dissolveFolder(std::optional<std::int64_t> page, std::int64_t index, const std::string& name);
    // Moves a folder of a page under the page-full policy; `at` none: the end of the page, `toPage` the
    // number of pages: a new page.
    void moveHomeScreenFolder(std::int64_t page, std::int64_t index, std::int64_t toPage, std::optional<std::int64_t> at);
    struct HomeScreenFolder {
        std::int64_t page = 0;
        std::int64_t index = 0;
        std::string name;
        bool operator==(const HomeScreenFolder&) const = default;
    };
    // The folders lying directly on the pages, in page order; none without a layout.
    std::vector<HomeScreenFolder> homeScreenFolders() const;
    // A dragged folder's payload: "folder:" + page + ":" + index.
    static constexpr std::string_view folderDragPrefix = "folder:";
    static std::string folderPayload(std::int64_t page, std::int64_t index);
    struct FolderPayload {
        std::int64_t page = 0;
        std::int64_t index = 0;
        bool operator==(const FolderPayload&) const = default;
    };
    // Two non-negative 64-bit decimal numbers after the prefix, empty pieces between colons ignored.
    static std::optional<FolderPayload> parseFolderPayload(std::string_view payload);

    // Widgets.
    // The widget or stack at that place of a page; none for an app, a folder or without a layout.
    std::optional<DeviceCore::HomeScreenWidget> widgetAt(std::int64_t page, std::int64_t index) const;
    // The catalogue's widgets of the device's apps: installed ones, else its built-in ones (Apple's when
    // the details name none).
    std::vector<DeviceCore::WidgetSpec> widgetCatalogForDevice() const;
    // One spec adds a widget, several a stack, at the end of the page; true when the edit was made.
    bool addWidget(const std::vector<DeviceCore::WidgetSpec>& specs, std::int64_t toPage);
    void moveWidget(const std::string& id, std::int64_t toPage, std::optional<std::int64_t> index);
    // Also clears the widget selection.
    void removeWidget(const std::string& id);
    void removeWidgetElement(const std::string& id, std::int64_t at);
    void reorderWidgetStack(const std::string& id, const std::vector<std::int64_t>& order);
    void setTopWidget(const std::string& id, std::int64_t elementIndex);
    void setStackOptions(const std::string& id, std::optional<bool> smartRotate, std::optional<bool> suggestions);
    // Also selects the target.
    void stackWidget(const std::string& id, const std::string& onto);
    void unstackWidgetElement(const std::string& id, std::int64_t at);
    // A dragged widget's payload: "widget:" + its identifier.
    static constexpr std::string_view widgetDragPrefix = "widget:";
    // Places any dropped payload: a folder or a widget (on a page only), else an app.
    void dropOnHomeScreen(const std::string& payload, const DeviceCore::HomeScreenState::Destination& at);

    // Picking apps on the Home Screen. The picks are the app list's `selection`; only apps of the listing
    // are picked, any other icon is only shown in the inspector.
    void selectFromHomeScreen(const std::string& bundleID);  // a plain click
    void toggleHomeScreenPick(const std::string& bundleID);  // Ctrl-click
    void extendHomeScreenPick(const std::string& to);        // Shift-click, from `homeScreenAnchor`
    // The marquee: the pickable apps under it joined with `keeping`.
    void selectHomeScreenApps(const std::set<std::string>& bundleIDs, const std::set<std::string>& keeping);
    // The apps of the pages in order, then of the Dock, folders' apps in their place, without the Recycle
    // Bin's.
    std::vector<std::string> homeScreenReadingOrder() const;
    // The picked apps in the layout's order (the Dock first), without the Recycle Bin's.
    std::vector<std::string> homeScreenPickedIDs() const;
    // What a menu of that app acts on: all picked apps when it is one of several, else the app alone.
    std::vector<std::string> homeScreenTargets(const std::string& bundleID) const;
    // Items the drawing leaves out: apps in the Recycle Bin, and folders holding only such apps.
    bool hidesOnHomeScreen(const DeviceCore::HomeScreenLayout::Item& item) const;
    // How many icons of the layout shown are in the Recycle Bin (an app held twice counts twice).
    int homeScreenHiddenCount() const;
    // Whether the folder's own apps hold the highlighted app.
    bool folderContainsHighlighted(const DeviceCore::HomeScreenLayout::Folder& folder) const;

    // Applying, restoring and discarding. One write of the Home Screen runs at a time
    // (`isWritingHomeScreen`); while one runs, or while icons are being deleted, Apply only closes its
    // sheet and Restore does nothing. A write's results reach the model only while its session is the
    // model's.
    // Forgets the edits; the device is not touched.
    void discardHomeScreenEdits();
    // Closes the sheet, then saves a snapshot of the device's layout as it is now, writes the edited copy,
    // reads it back and says how it went; returns at once.
    void applyHomeScreenEdits();
    // Sends a saved layout back to the device and reads it back, without a snapshot; returns at once.
    void restoreHomeScreen(const HomeScreenSnapshots::Snapshot& snapshot);

    // Toasts.
    // Replaces the toast; a success or problem toast clears itself after `seconds`.
    void showToast(const std::string& message, Toast::Style style, std::optional<std::string> actionTitle,
                   std::optional<Toast::Action> action, double seconds);
    void dismissToast();
    void perform(const Toast::Action& action);

    // Navigation.
    // Remembers the page from which the app list is entered (not when already on it).
    void noteAppsOrigin();
    // The app list's back button: undoes the narrowing and returns to the remembered page.
    void goBackFromApps();

    // Updates.
    // The application's own update check, which the update sheet shows.
    UpdateChecker& updates() const { return *m_updates; }
    // Puts another checker in its place (its own feed or fetch); only before any view reads the checker.
    void setUpdates(std::unique_ptr<UpdateChecker> checker);
    UpdaterBridge& updaterBridge() { return m_updaterBridge; }
    // "Check for Updates…": the update framework's check where one is set up, otherwise the own check,
    // started in a task of its own; a second command while one runs starts another.
    void checkForUpdates();

    // Tips and the setup guide.
    void startTips();
    void finishSetupGuide();
    bool tipsDontShowAgain() const { return m_tipsHidden; }
    // Also stores the choice, every time.
    void setTipsDontShowAgain(bool value);

    // ---- Devices: the device list, connecting, remembered devices, the loops, Connect Now, the sidebar
    // and the store listings of the apps shown ----

    // One device row of the sidebar; its identity is `udid`.
    struct SidebarDevice {
        std::string udid;
        std::string name;
        std::string family;                  // "iPhone", "iPad" or "iPod touch"
        std::optional<std::string> link;     // "USB", "Wi-Fi" or the listed connection type; none when absent
        std::optional<DeviceCore::Date> lastSeen;

        bool isOnline() const { return link.has_value(); }
        const std::string& id() const { return udid; }
        bool operator==(const SidebarDevice&) const = default;
    };
    // The sidebar's selection: a device and one of its pages.
    struct SidebarItem {
        SidebarItem(std::string udid, Page page) : udid(std::move(udid)), page(page) {}
        std::string udid;
        Page page;
        bool operator==(const SidebarItem&) const = default;
    };

    // What the device work takes from the computer; tests and the launch may replace it.
    struct DeviceEnvironment {
        // The computer's neighbours on the local network, for Connect Now.
        std::function<std::vector<std::string>()> neighborAddresses = [] {
            return DeviceCore::NetworkDiscovery::neighborAddresses();
        };
        // How long a network discovery browses, in seconds.
        double discoveryTimeout = 3;
        // Whether a listing that could not reach the multiplexer counts as an empty one, because the
        // multiplexer merely has not started yet (it starts when a device is plugged in). The launch
        // gives the real check; by default it never does.
        std::function<bool()> multiplexerStartsOnDemand = [] { return false; };
    };
    const DeviceEnvironment& deviceEnvironment() const { return m_deviceEnvironment; }
    void setDeviceEnvironment(DeviceEnvironment environment) { m_deviceEnvironment = std::move(environment); }

    // Periods of the loops, in seconds.
    static constexpr double reachInterval = 20;
    static constexpr double lightRefreshInterval = 30;
    // After the multiplexer's event stream ended, the wait before it is opened again.
    static constexpr double eventsReopenDelay = 5;
    // How many addresses a remembered device keeps.
    static constexpr int rememberedAddressLimit = 6;

    // The lifecycle. Once per model: follows the multiplexer's events, lists the devices with a
    // discovery, looks for the selected device every 20 s while none is ready and rereads the ready
    // device every 30 s; then loads the widget catalogue.
    void start();
    // The 30-second reread of the ready device's overview and battery; after the second loss in a row
    // the device is shown offline.
    QCoro::Task<> lightRefresh();
    // The widgets seen on any remembered device, merged into the shared catalogue.
    void loadWidgetCatalog();
    // Keeps a device reached at an address, behind any listed entry of the same UDID.
    void adoptReachedDevice(const DeviceCore::USBMuxDevice& device);
    // Connects a reached device; when that fails, forgets it as reached and shows it offline with why.
    QCoro::Task<> connectReached(std::string udid);

    // The device list. Lists the multiplexer's devices, keeps the ones reached directly, with `discover`
    // also looks for remembered devices on the network, stamps the remembered ones seen and reconciles
    // the connection. Failures are published, never thrown.
    QCoro::Task<> refreshDevices(bool discover = true);
    // A refresh with discovery, started for the user's request; returns at once.
    void lookForDevices();
    QCoro::Task<> autoConnect();
    // Starts identifying every listed device that is not remembered.
    void identifyUnknownDevices();
    // Remembers the identity (keeping the stored addresses and host name where it has none), stamped now.
    // A UDID that may not become a file name is never remembered.
    void rememberIdentity(DeviceCore::DeviceIdentity identity);

    // Connecting. Clears what was shown, selects `udid` and connects it when it is listed; a ready
    // device gets its saved state back, then its overview and health are read and it is scanned. The
    // outcome is published; an attempt superseded meanwhile publishes nothing.
    QCoro::Task<> connect(std::optional<std::string> udid);
    // Starts connecting `udid`; returns at once.
    void select(std::optional<std::string> udid);
    // The status screen's Try Again: connects the selected device again, else the first listed one, else
    // none; returns at once.
    void retryConnection();
    // Reads the session's overview into `overview`, or its failure into `overviewError`.
    QCoro::Task<> refreshOverview();
    // Sets the comparison scan and loads its inventory (none without a record or when it does not read).
    void loadComparisonInventory(std::optional<ScanRecord> record);
    // Clears everything shown of a device, its connection included, writing no setting.
    void clearShownDevice();

    // Remembered devices and the offline view.
    bool isOffline() const { return m_offlineScanDate.has_value(); }
    std::optional<std::string> selectedDeviceName() const;
    std::optional<std::string> identityClass() const;
    void saveIdentities();
    void rememberAddresses(const std::vector<std::string>& addresses, const std::string& udid,
                           const std::optional<std::string>& hostName);
    // Shows an absent remembered device from its newest saved scan, then looks for it.
    void selectOffline(const std::string& udid);
    // Right after connecting: shows the newest saved scan while no apps are shown.
    void showCachedScan(const std::string& udid);
    // The listed apps, each missing app or data size taken from the shown app of the same identifier.
    static std::vector<DeviceCore::InstalledApp> carryOverSizes(const std::vector<DeviceCore::InstalledApp>& listed,
                                                                const std::vector<DeviceCore::InstalledApp>& shown);
    // Reads the device's health files on a worker and shows them while that device is still the one selected.
    QCoro::Task<> loadCachedHealth(std::string udid);
    void loadDocumentSizes(const std::string& udid);
    // Forgets the device and everything kept for it (its large-icons and document-size settings stay).
    void forget(const std::string& udid);

    // Connect Now: looks hard for a remembered device (the list with a discovery, where it was last seen,
    // every neighbour) and connects it when it answers. Returns at once; one run per device.
    void connectNow(const std::string& udid);

    // The sidebar and the selected device.
    std::vector<SidebarDevice> sidebarDevices() const;
    std::string displayName(const DeviceCore::USBMuxDevice& device) const;
    std::string family(const DeviceCore::USBMuxDevice& device) const;
    std::optional<DeviceCore::USBMuxDevice> selectedEntry() const;
    std::optional<SidebarItem> sidebarSelection() const;
    // Switches the page; a row of another device connects it (listed) or shows it offline.
    void setSidebarSelection(std::optional<SidebarItem> item);
    std::string osName() const;
    bool isPad() const;
    std::optional<DeviceCore::HomeScreenMetrics::FoldablePosture> devicePosture() const;
    double screenAspect() const;
    std::optional<std::string> identityFamily(const std::string& udid) const;
    // Loads the device's icon-size setting (missing: large icons).
    void loadHomeScreenLargeIcons(const std::string& udid);
    // The grid the Home Screen is drawn and edited with.
    DeviceCore::HomeScreenMetrics activeMetrics() const;
    // The grid of an iPad that reports none.
    static const DeviceCore::HomeScreenMetrics& iPadDefaultMetrics();

    // Store listings of the apps shown, for their phone's storefront; stored while the same device stays
    // selected. Cancelling `handle` stops the lookup.
    QCoro::Task<> refreshStore(TaskHandle handle = {});

    // Steps the connection calls once the device is ready.
    QCoro::Task<> refreshHealth();
    void refreshOSFeed();
    void watchAppChanges();
    // Whether an uninstall run, a document export or a confirmed document deletion is unfinished.
    bool hasUnfinishedRun() const;


    // ---- Device details and health: the facts refresh, storage details, media, the app-change watcher
    // and the Camera Roll ----

    // The limits handed to the device: files counted per media folder, and Camera Roll items listed.
    static constexpr int mediaFileLimit = 300000;
    static constexpr int cameraRollLimit = 20000;
    // After an accepted app-change notification, the wait before the rescan; after the notification
    // stream ended, the wait before a new one is asked for.
    static constexpr double rescanDelay = 4;
    static constexpr double resubscribeDelay = 30;

    // Starts the storage-details run unless one runs; returns at once.
    void refreshDetails();
    // Starts measuring the media folders unless a measurement runs; returns at once.
    void measureMedia();
    // Stops the measurement; its late answer is dropped.
    void cancelMediaMeasurement();
    // The sentence of a measurement that did not finish: a device error's guidance, else the device stopped
    // answering; none for a cancelled one.
    static std::optional<std::string> mediaFailureSentence(const DeviceCore::DeviceError* error,
                                                           const std::string& deviceWord);
    // The span the dated stability events cover; none without one.
    struct WatchedSpan {
        DeviceCore::Date from;
        DeviceCore::Date to;
        bool operator==(const WatchedSpan&) const = default;
    };
    std::optional<WatchedSpan> stabilityWatched() const;
    // The storage bar of the device shown; none without an overview or its capacities.
    std::optional<StorageUsage> storageUsage() const;
    // The OS release catalogue: fetched through `storeClient` from the address under "osFeed.url" (the
    // vendor's catalogue when that is no web address) unless the feed held is fresh; a failed fetch keeps it.
    static constexpr const char* osFeedURLKey = "osFeed.url";
    std::string osFeedURL() const;
    // The newest release listed for the device's model against its version: the overview's, else the
    // device information's.
    OSUpdateStatus osUpdateStatus() const;

    // What the start page points out about the connected device, at most one of each kind, in this order:
    // iCloud backup, free space, battery, OS update, app deletion.
    struct AttentionItem {
        std::string symbol;
        std::string text;
        Page page;
        bool operator==(const AttentionItem&) const = default;
    };
    std::vector<AttentionItem> attentionItems() const;
    // The device's management or settings forbid deleting apps.
    bool deletionBlocked() const;

    // One remembered device as the stored files show it, connected or not.
    struct DeviceSummary {
        struct Scan {
            DeviceCore::Date date;
            int apps = 0;
            std::int64_t bytes = 0; // apps plus data
            int flagged = 0;        // apps the sensitive-app classifier matches
            bool operator==(const Scan&) const = default;
        };
        DeviceCore::DeviceIdentity identity;
        bool online = false;
        std::optional<DeviceCore::DeviceOverview> overview;
        std::optional<Scan> scan;
        std::optional<double> batteryHealth;
        std::optional<double> batteryTrend; // last reading minus first
        std::optional<DeviceCore::Date> batteryRead;
        const std::string& id() const { return identity.udid; }
        bool operator==(const DeviceSummary&) const = default;
    };
    // Every remembered device, the most recently seen first, the never seen last. Reads the files afresh,
    // blocking; the All Devices page asks for `refreshDeviceSummaries` instead.
    std::vector<DeviceSummary> allDeviceSummaries() const;
    // Builds the same list afresh off the main thread and publishes it in `deviceSummaries`, which keeps
    // the last list meanwhile. A later call supersedes one still running.
    void refreshDeviceSummaries();
    // The device's newest saved scan; none when there is none or it does not decode (no older one is tried).
    std::optional<DeviceCore::AppInventory> latestInventory(const std::string& udid) const;
    // Whether the application opens on the start page ("launch.page"); writing raises `startTick`.
    bool opensOnStart() const;
    void setOpensOnStart(bool value);

    // The Camera Roll: one listing at a time; copies go to a folder the owner picks.
    void readCameraRoll();
    void copyCameraRollItems(const std::vector<DeviceCore::CameraRollItem>& items);
    // The application's one folder chooser, installed by the application's scene; none: copying does nothing.
    void setFolderChooser(std::shared_ptr<FolderChooser> chooser) { m_folderChooser = std::move(chooser); }
    const std::shared_ptr<FolderChooser>& folderChooser() const { return m_folderChooser; }

    // ---- Scanning, the scan history and the stored data ----

    // Starts a scan of the ready device when none runs and no uninstall run is unfinished; returns at once.
    void scan();
    // Scans that device now, connecting or selecting it first when needed.
    void scanNow(const std::string& udid);
    // Stops the running scan: it ends quietly at its next step, and a listing or measuring under way is
    // cancelled on the device.
    void cancelScan();
    // Store listings of any app list, outside a scan; the model's store state is not touched.
    QCoro::Task<std::map<std::string, AppStoreMetadata::StoreLookupResult>>
    storeResults(std::vector<DeviceCore::InstalledApp> apps);
    // What the scan is doing, or how many apps there are and how much space they take.
    std::string statusLine() const;
    // Whether the scan of that token over that very session is still the model's.
    bool scanIsCurrent(const QUuid& token, const std::shared_ptr<DeviceCore::DeviceSession>& session) const;
    // Saves the shown inventory of the ready device and compares it with the scan that was newest before.
    void saveScan();
    // Drops apps that are no longer installed from the Recycle Bin (stored only when that removed one).
    void pruneTray();
    // Starts measuring the shared documents of the file-sharing apps, replacing an earlier measuring.
    void measureDocumentSizes();

    // The wallpaper composer the scan uses; called on a worker thread.
    using Composer = std::function<std::optional<WallpaperComposer::Result>(
        const DeviceCore::DeviceSession::WallpaperSet&, const std::vector<QRectF>&)>;
    void setWallpaperComposer(Composer composer) { m_composer = std::move(composer); }

    // The scan history, worked out on every read.
    std::vector<ScanRecord> earlierScans() const;
    std::optional<ScanDiff> scanDiff() const;
    InsightsData insights() const;
    struct DeviceWithScans {
        DeviceCore::DeviceIdentity identity;
        DeviceCore::Date scanned;
        bool operator==(const DeviceWithScans&) const = default;
    };
    std::vector<DeviceWithScans> otherDevicesWithScans() const;

    // Stored data: what the application keeps in its two folders, and the actions that thin or clear it.
    static std::filesystem::path supportRoot();
    static std::filesystem::path cachesRoot();
    // The two folders measured; tests give their own.
    struct StoredDataFolders {
        std::filesystem::path support = supportRoot();
        std::filesystem::path caches = cachesRoot();
    };
    void setStoredDataFolders(StoredDataFolders folders) { m_storedDataFolders = std::move(folders); }
    std::vector<StoredDataItem> measureStoredData() const;
    struct DeviceScans {
        std::string udid;
        std::string name;
        bool operator==(const DeviceScans&) const = default;
    };
    std::vector<DeviceScans> devicesWithScans() const;
    std::vector<ScanInfo> scanInventory(const std::string& udid) const;
    double recentScansPerDay() const;
    void deleteScans(const std::vector<ScanInfo>& scans);
    void deleteScans(const std::string& udid, int olderThanDays);
    void thinScansNow();
    void deleteAllScans(const std::string& udid);
    void clearStoredData(StoredDataItem::Kind kind);

    // How long the screen-change notice stays.
    static constexpr double screenChangeNoticeSeconds = 16;
    static constexpr double storedDataMessageSeconds = 9;

    // ---- end of the devices block ----

    // Navigation, sheets and onboarding.
    SORRELBY_PROPERTY_WITH_STEP(page, Page, Page) = Page::dashboard;
    SORRELBY_PROPERTY(appsOrigin, AppsOrigin, std::optional<Page>);
    SORRELBY_PROPERTY(toast, Toast, std::optional<Toast>);
    SORRELBY_PROPERTY(toastTask, ToastTask, std::optional<TaskHandle>);
    SORRELBY_PROPERTY(showSetupGuide, ShowSetupGuide, bool) = false;
    SORRELBY_PROPERTY(showTips, ShowTips, bool) = false;
    SORRELBY_PROPERTY(tipIndex, TipIndex, int) = 0;
    SORRELBY_PROPERTY(tipsHidden, TipsHidden, bool) = false;
    SORRELBY_PROPERTY(startTick, StartTick, int) = 0;
    SORRELBY_PROPERTY(storedDataTick, StoredDataTick, int) = 0;
    SORRELBY_PROPERTY(showAcknowledgements, ShowAcknowledgements, bool) = false;
    SORRELBY_PROPERTY(revealIdentifiers, RevealIdentifiers, bool) = true;

    // Devices and connection.
    SORRELBY_PROPERTY(devices, Devices, std::vector<DeviceCore::USBMuxDevice>);
    SORRELBY_PROPERTY(identities, Identities, Identities);
    SORRELBY_PROPERTY(isLookingForDevices, IsLookingForDevices, bool) = false;
    SORRELBY_PROPERTY(selectedUDID, SelectedUDID, std::optional<std::string>);
    SORRELBY_PROPERTY(session, Session, std::shared_ptr<DeviceCore::DeviceSession>);
    SORRELBY_PROPERTY(connectionState, ConnectionState, DeviceCore::ConnectionState) =
        DeviceCore::ConnectionState::disconnected();
    SORRELBY_PROPERTY(deviceInfo, DeviceInfo, std::optional<DeviceCore::DeviceInfo>);
    SORRELBY_PROPERTY(eventsTask, EventsTask, std::optional<TaskHandle>);
    SORRELBY_PROPERTY(lastLightRefresh, LastLightRefresh, std::optional<DeviceCore::Date>);
    SORRELBY_PROPERTY(lightRefreshFailures, LightRefreshFailures, int) = 0;
    SORRELBY_PROPERTY(reached, Reached, std::map<std::string, DeviceCore::USBMuxDevice>);
    SORRELBY_PROPERTY(connectingNow, ConnectingNow, std::set<std::string>);
    SORRELBY_PROPERTY(reachMessage, ReachMessage, std::map<std::string, std::string>);
    SORRELBY_PROPERTY(pendingForget, PendingForget, std::optional<DeviceCore::DeviceIdentity>);
    SORRELBY_PROPERTY(offlineScanDate, OfflineScanDate, std::optional<DeviceCore::Date>);
    SORRELBY_PROPERTY(cachedScanDate, CachedScanDate, std::optional<DeviceCore::Date>);

    // Scanning, the app list and the scan history.
    SORRELBY_PROPERTY_WITH_STEP(apps, Apps, std::vector<DeviceCore::InstalledApp>);
    // The store results stay shared with the rows made from them (the rows point into them).
public:
    const AppRow::StoreResults& store() const { return *m_store; }
    void setStore(AppRow::StoreResults value);
    Q_SIGNAL void storeChanged();

private:
    std::shared_ptr<const AppRow::StoreResults> m_store = std::make_shared<const AppRow::StoreResults>();
    std::weak_ptr<const AppRow::StoreResults> m_equalStore; // the last snapshot found equal to `m_store`
    SORRELBY_PROPERTY(scanPhase, ScanPhase, ScanPhase) = ScanPhase::idle;
    SORRELBY_PROPERTY(scanProgress, ScanProgress, std::optional<DeviceCore::ScanProgress>);
    SORRELBY_PROPERTY(iconProgress, IconProgress, std::optional<IconProgress>);
    SORRELBY_PROPERTY(storeProgress, StoreProgress, std::optional<StoreProgress>);
    SORRELBY_PROPERTY(lastScan, LastScan, std::optional<DeviceCore::Date>);
    SORRELBY_PROPERTY(lastError, LastError, std::optional<DeviceCore::DeviceError>);
    SORRELBY_PROPERTY(storeNotice, StoreNotice, std::optional<std::string>);
    SORRELBY_PROPERTY(scanTask, ScanTask, std::optional<TaskHandle>);
    SORRELBY_PROPERTY(scanToken, ScanToken, QUuid) = QUuid::createUuid();
    SORRELBY_PROPERTY(reconnectedAfterFailure, ReconnectedAfterFailure, bool) = false;
    SORRELBY_PROPERTY_WITH_STEP(installedIDs, InstalledIDs, std::set<std::string>);
    SORRELBY_PROPERTY(builtInIDs, BuiltInIDs, std::set<std::string>);
    SORRELBY_PROPERTY(searchText, SearchText, std::string);
    SORRELBY_PROPERTY(filter, Filter, AppFilter) = AppFilter::all;
    SORRELBY_PROPERTY(permissionFilter, PermissionFilter, std::optional<DeviceCore::AppPermission>);
    SORRELBY_PROPERTY(selection, Selection, std::set<std::string>);
    SORRELBY_PROPERTY(selectionAnchor, SelectionAnchor, std::optional<std::string>);
    SORRELBY_PROPERTY_WITH_STEP(appsLayout, AppsLayout, AppsLayout) = AppsLayout::list;
    SORRELBY_PROPERTY_WITH_STEP(scanRetentionPreset, ScanRetentionPreset, ScanRetention::Preset) =
        ScanRetention::Preset::standard;
    SORRELBY_PROPERTY(scanRecords, ScanRecords, std::vector<ScanRecord>);
    SORRELBY_PROPERTY(comparisonScan, ComparisonScan, std::optional<ScanRecord>);
    SORRELBY_PROPERTY(comparisonInventory, ComparisonInventory, std::optional<DeviceCore::AppInventory>);

    // The Home Screen.
    SORRELBY_PROPERTY_WITH_STEP(homeScreenMetrics, HomeScreenMetrics, std::optional<DeviceCore::HomeScreenMetrics>);
    SORRELBY_PROPERTY(homeScreenPose, HomeScreenPose, std::optional<DeviceCore::HomeScreenMetrics::FoldablePosture>);
    SORRELBY_PROPERTY(wallpaperChoice, WallpaperChoice, std::optional<WallpaperComposer::Choice>);
    SORRELBY_PROPERTY_WITH_STEP(homeScreenLargeIcons, HomeScreenLargeIcons, bool) = true;
    SORRELBY_PROPERTY(homeScreenZoom, HomeScreenZoom, double) = 1.0;
    SORRELBY_PROPERTY(homeScreenState, HomeScreenState, std::optional<DeviceCore::HomeScreenState>);
    SORRELBY_PROPERTY(editedHomeScreen, EditedHomeScreen, std::optional<DeviceCore::HomeScreenState>);
    SORRELBY_PROPERTY(homeScreenMoveCount, HomeScreenMoveCount, int) = 0;
    SORRELBY_PROPERTY(showHomeScreenApply, ShowHomeScreenApply, bool) = false;
    SORRELBY_PROPERTY_WITH_STEP(homeScreenFullPolicy, HomeScreenFullPolicy, DeviceCore::HomeScreenState::PageFullPolicy) =
        DeviceCore::HomeScreenState::PageFullPolicy::pushLastToNextPage;
    SORRELBY_PROPERTY(homeScreenApplyMessage, HomeScreenApplyMessage, std::optional<std::string>);
    SORRELBY_PROPERTY(homeScreenSnapshots, HomeScreenSnapshots, std::vector<HomeScreenSnapshots::Snapshot>);
    SORRELBY_PROPERTY(pendingNewFolder, PendingNewFolder, std::optional<NewFolderRequest>);
    SORRELBY_PROPERTY(pendingFolderRename, PendingFolderRename, std::optional<FolderRenameRequest>);
    // An apply or restore (or another write of the device's Home Screen) runs.
    SORRELBY_PROPERTY(isWritingHomeScreen, IsWritingHomeScreen, bool) = false;
    SORRELBY_PROPERTY(homeScreenSelection, HomeScreenSelection, std::optional<std::string>);
    SORRELBY_PROPERTY(highlightedBundleID, HighlightedBundleID, std::optional<std::string>);
    SORRELBY_PROPERTY(locateToken, LocateToken, int) = 0;
    SORRELBY_PROPERTY(openFolder, OpenFolder, std::optional<FolderRef>);
    SORRELBY_PROPERTY(openFolderPhone, OpenFolderPhone, int) = 0;
    SORRELBY_PROPERTY_WITH_STEP(selectedWidgetID, SelectedWidgetID, std::optional<std::string>);
    SORRELBY_PROPERTY(homeScreenVisiblePage, HomeScreenVisiblePage, std::optional<int>);
    SORRELBY_PROPERTY(showAddWidget, ShowAddWidget, bool) = false;
    SORRELBY_PROPERTY(widgetCatalog, WidgetCatalog, std::vector<DeviceCore::WidgetSpec>);
    SORRELBY_PROPERTY(homeScreenPicking, HomeScreenPicking, bool) = false;
    SORRELBY_PROPERTY(homeScreenAnchor, HomeScreenAnchor, std::optional<std::string>);

    // Device details, health and the dashboard.
    SORRELBY_PROPERTY(overview, Overview, std::optional<DeviceCore::DeviceOverview>);
    SORRELBY_PROPERTY(overviewError, OverviewError, std::optional<std::string>);
    SORRELBY_PROPERTY(battery, Battery, std::optional<DeviceCore::BatteryHealth>);
    SORRELBY_PROPERTY(batteryReadings, BatteryReadings, std::vector<BatteryReading>);
    SORRELBY_PROPERTY_WITH_STEP(usageSummary, UsageSummary, std::optional<UsageSummary>);
    SORRELBY_PROPERTY(usageReportAvailability, UsageReportAvailability, DeviceCore::AppUsageReport::Availability) =
        DeviceCore::AppUsageReport::Availability::unknown;
    SORRELBY_PROPERTY_WITH_STEP(stabilityEvents, StabilityEvents, std::vector<DeviceCore::StabilityEvent>);
    SORRELBY_PROPERTY_WITH_STEP(details, Details, DeviceDetailsSnapshot);
    SORRELBY_PROPERTY(isReadingStorageDetails, IsReadingStorageDetails, bool) = false;
    SORRELBY_PROPERTY(isMeasuringMedia, IsMeasuringMedia, bool) = false;
    SORRELBY_PROPERTY(mediaError, MediaError, std::optional<std::string>);
    SORRELBY_PROPERTY(wifiSyncEnabled, WifiSyncEnabled, std::optional<bool>);
    SORRELBY_PROPERTY(detailsTask, DetailsTask, std::optional<TaskHandle>);
    SORRELBY_PROPERTY(detailsToken, DetailsToken, QUuid) = QUuid::createUuid();
    SORRELBY_PROPERTY(mediaTask, MediaTask, std::optional<TaskHandle>);
    SORRELBY_PROPERTY(mediaToken, MediaToken, QUuid) = QUuid::createUuid();
    SORRELBY_PROPERTY(appChangeTask, AppChangeTask, std::optional<TaskHandle>);
    SORRELBY_PROPERTY(pendingRescan, PendingRescan, std::optional<TaskHandle>);
    SORRELBY_PROPERTY(lastAppChange, LastAppChange, std::optional<DeviceCore::Date>);
    SORRELBY_PROPERTY(cameraRoll, CameraRoll, std::optional<std::vector<DeviceCore::CameraRollItem>>);
    SORRELBY_PROPERTY(isReadingCameraRoll, IsReadingCameraRoll, bool) = false;
    SORRELBY_PROPERTY(cameraRollMessage, CameraRollMessage, std::optional<std::string>);
    SORRELBY_PROPERTY(osFeed, OSFeed, std::optional<OSUpdateFeed>);
    // The last list `refreshDeviceSummaries` built, and its run while one runs.
    SORRELBY_PROPERTY(deviceSummaries, DeviceSummaries, std::vector<DeviceSummary>);
    SORRELBY_PROPERTY(deviceSummariesTask, DeviceSummariesTask, std::optional<TaskHandle>);
    SORRELBY_PROPERTY_WITH_STEP(dashboardLayout, DashboardLayout, DashboardLayout);
    SORRELBY_PROPERTY(isCustomizingDashboard, IsCustomizingDashboard, bool) = false;
    SORRELBY_PROPERTY(deletionRecords, DeletionRecords, std::vector<DeletionRecord>);

    // The recycle bin, uninstalls and an app's documents.
    SORRELBY_PROPERTY(tray, Tray, std::vector<std::string>);
    SORRELBY_PROPERTY(showTray, ShowTray, bool) = false;
    SORRELBY_PROPERTY(pendingUninstall, PendingUninstall, std::optional<UninstallRequest>);
    SORRELBY_PROPERTY(finalConfirmation, FinalConfirmation, std::optional<UninstallRequest>);
    SORRELBY_PROPERTY(uninstallRun, UninstallRun, std::optional<UninstallRun>);
    SORRELBY_PROPERTY(pendingPlaceholderDelete, PendingPlaceholderDelete, std::optional<PlaceholderDeleteRequest>);
    SORRELBY_PROPERTY(isDeletingPlaceholders, IsDeletingPlaceholders, bool) = false;
    SORRELBY_PROPERTY(documents, Documents, DocumentEntries);
    SORRELBY_PROPERTY(documentChildren, DocumentChildren, DocumentEntries);
    SORRELBY_PROPERTY(documentsLoading, DocumentsLoading, std::set<std::string>);
    SORRELBY_PROPERTY(documentsError, DocumentsError, std::map<std::string, std::string>);
    SORRELBY_PROPERTY(expandedDocumentFolders, ExpandedDocumentFolders, std::set<std::string>);
    // The folder keys of the ticked entries, so that a tick belongs to one app.
    SORRELBY_PROPERTY(selectedDocuments, SelectedDocuments, std::set<std::string>);
    SORRELBY_PROPERTY_WITH_STEP(documentSizes, DocumentSizes, std::map<std::string, std::int64_t>);
    SORRELBY_PROPERTY(documentsMeasureTask, DocumentsMeasureTask, std::optional<TaskHandle>);
    // The app whose documents are shown; none: the browser is closed.
    SORRELBY_PROPERTY(documentsRow, DocumentsRow, std::optional<AppRow>);
    SORRELBY_PROPERTY(exportRun, ExportRun, std::optional<DocumentExportRun>);
    SORRELBY_PROPERTY(documentDeletion, DocumentDeletion, std::optional<DocumentDeletionRun>);

    // Privacy, phone change and the question for an AI assistant.
    SORRELBY_PROPERTY(privacyReport, PrivacyReport, std::optional<PrivacyReport>);
    SORRELBY_PROPERTY(isImportingPrivacyReport, IsImportingPrivacyReport, bool) = false;
    SORRELBY_PROPERTY(privacyImportTask, PrivacyImportTask, std::optional<TaskHandle>);
    SORRELBY_PROPERTY(checklistTick, ChecklistTick, int) = 0;
    SORRELBY_PROPERTY(trialMessage, TrialMessage, std::optional<std::string>);
    SORRELBY_PROPERTY(trialTick, TrialTick, int) = 0;
    SORRELBY_PROPERTY(reinstallTicked, ReinstallTicked, std::set<std::string>);
    SORRELBY_PROPERTY(reinstallIncludesRemoved, ReinstallIncludesRemoved, bool) = true;
    SORRELBY_PROPERTY(reinstallQRDismissed, ReinstallQRDismissed, bool) = false;
    SORRELBY_PROPERTY(aiAssistTopic, AIAssistTopic, AIAssist::Topic) = AIAssist::Topic::beforeDeleting();
    // The app whose question for an AI assistant is shown; none: no sheet.
    SORRELBY_PROPERTY(aiAssistRow, AIAssistRow, std::optional<AppRow>);
    // The app whose privacy steps are shown; none: no sheet.
    SORRELBY_PROPERTY(privacyStepsRow, PrivacyStepsRow, std::optional<AppRow>);

public:
    // Opens the question sheet for the app on that topic: the topic is set first, so the sheet opens on it.
    void askAI(const AppRow& row, AIAssist::Topic topic);

    // The Privacy Checklist of the selected device, kept in the settings under "privacy.checklist." + UDID;
    // every write bumps `checklistTick`. Without a selected device it is empty and nothing changes.
    std::vector<std::string> privacyChecklist() const;
    // Appends the apps with rows that are not listed yet, highest reach first, and says how many.
    void addToPrivacyChecklist(const std::set<std::string>& bundleIDs);
    void removeFromPrivacyChecklist(const std::set<std::string>& bundleIDs);
    // The current rows of the listed apps in list order; apps without a row are left out but stay stored.
    std::vector<AppRow> privacyChecklistRows() const;
    // The App Privacy Report of the selected device.
    // A file larger than this, or anything that is not a regular file, is not a report.
    static constexpr std::size_t privacyReportMaximumBytes = 64 * 1024 * 1024;
    // Reads, parses and stores the exported file and shows it. Throws PrivacyReport::ImportError (also
    // without a selected device, leaving the file untouched) or the file's read error; then nothing changes.
    // Blocking: the views start the import with `startPrivacyReportImport`.
    PrivacyReport importPrivacyReport(const std::filesystem::path& file);
    // The same import with the reading and parsing off the main thread, for the device selected now;
    // `isImportingPrivacyReport` holds while it runs, and it ends in `privacyReportImported` or in
    // `privacyReportImportFailed` with the sentence to show. A later start supersedes one still running,
    // which then ends without either signal, as does one whose device is no longer selected when it ends.
    // A failed or superseded import keeps the report shown and stored.
    void startPrivacyReportImport(const std::filesystem::path& file);
    Q_SIGNAL void privacyReportImported();
    Q_SIGNAL void privacyReportImportFailed(const std::string& sentence);
    void removePrivacyReport();
    // How many of the report's apps (not Apple's own) are installed, of how many; none without a report.
    std::optional<PrivacyReport::Match> privacyReportMatch() const;
    // Folders on the device's own Home Screen and the Maybe Delete trial. Each move or take-out reads the
    // device's layout afresh, saves a snapshot of it, writes and reads back, as one Home Screen write
    // (`isWritingHomeScreen`): while any write runs, a start does nothing.
    // The selected device's stored trial; none when absent or unreadable.
    std::optional<MaybeDeleteTrial> maybeDeleteTrial() const;
    // The trial's apps opened since it started, by the device's stored usage events.
    std::set<std::string> trialOpened() const;
    // Whether any usage event ended after the trial started.
    bool trialHasReports() const;
    // The one writer of the stored trial; none removes it. Bumps `trialTick` in every case.
    void saveMaybeDeleteTrial(const std::optional<MaybeDeleteTrial>& trial, const std::string& udid);
    void startMaybeDeleteTrial(const std::set<std::string>& bundleIDs);
    void moveToPrivacyReviewFolder(const std::set<std::string>& bundleIDs);
    // Gathers the apps that are on the Home Screen into the folder `named`, made when there is none.
    void moveAppsToDeviceFolder(const std::set<std::string>& bundleIDs, const std::string& named, bool startTrial,
                                const std::string& afterNote);
    // Dissolves the "Maybe Delete" folder on the device and ends the trial.
    void takeAppsOutOfMaybeDeleteFolder();
    // Forgets the trial; the folder stays on the device.
    void endMaybeDeleteTrial();

private:
    // The export read and parsed; throws as `importPrivacyReport` does. Any thread.
    static PrivacyReport readPrivacyReport(const std::filesystem::path& file, DeviceCore::Date importedAt);
    // Stores the report for that device, the selected one, and shows it.
    void applyPrivacyReport(const PrivacyReport& report, const std::string& udid);
    static QCoro::Task<> privacyImportRun(QPointer<AppModel> model, std::filesystem::path file,
                                          std::optional<std::string> udid, TaskHandle handle);
    static QCoro::Task<> deviceFolderRun(QPointer<AppModel> model, std::shared_ptr<DeviceCore::DeviceSession> session,
                                         std::string udid, std::set<std::string> bundleIDs, std::string named,
                                         bool startTrial, std::string afterNote, std::uint64_t write);
    static QCoro::Task<> takeOutRun(QPointer<AppModel> model, std::shared_ptr<DeviceCore::DeviceSession> session,
                                    std::string udid, std::uint64_t write);
    // What a folder task says when it stops short: the reason, and whether its device is still the one shown.
    using FolderFailure = std::function<void(const std::string& reason, bool shown)>;
    // How a folder task changes the layout the phone has now; none: nothing to write (it said why).
    using FolderPlan = std::function<std::optional<DeviceCore::HomeScreenState>(const DeviceCore::HomeScreenState&)>;
    // A folder write the phone took: the layout read back, or, when that read failed, the layout written and
    // why it couldn't be read back.
    struct FolderWrite {
        DeviceCore::HomeScreenState state;
        std::optional<std::string> unchecked;
    };
    // Reads the phone's layout, plans on it, saves a snapshot of it, writes the plan and reads it back into
    // `homeScreenState`, ending the write in every case. None when it stopped short.
    static QCoro::Task<std::optional<FolderWrite>>
    writeFolderPlan(const QPointer<AppModel>& model, std::shared_ptr<DeviceCore::DeviceSession> session, std::string udid,
                    std::uint64_t write, FolderPlan plan, FolderFailure fail);
    std::optional<MaybeDeleteTrial> maybeDeleteTrialOf(const std::string& udid) const;
    // No "Maybe Delete" folder on the phone: the trial is over.
    void folderGone(const std::string& udid);

private:

    // The app rows and the app list state: the rows, what the list shows of them, the selection's and the
    // Recycle Bin's rows and sums, the counts per permission and background mode, the list's operations,
    // and the reinstall list's ticks.
public:
    struct PermissionCount {
        DeviceCore::AppPermission permission;
        int count = 0;
        bool operator==(const PermissionCount&) const = default;
    };
    struct BackgroundModeCount {
        DeviceCore::BackgroundMode mode;
        int count = 0;
        bool operator==(const BackgroundModeCount&) const = default;
    };

    // The rows of `apps` in their order, and the same by bundle identifier (the first row of a repeated
    // one). Only the rebuild writes them.
    const std::vector<AppRow>& allRows() const { return m_allRows; }
    Q_SIGNAL void allRowsChanged();
    const std::unordered_map<std::string, AppRow>& rowsByID() const { return m_rowsByID; }
    Q_SIGNAL void rowsByIDChanged();

    SORRELBY_PROPERTY(sortOrder, SortOrder, std::vector<AppRowComparator>) = {
        AppRowComparator{AppRow::Field::totalSizeSort, false}};

public:
    // The store results as a snapshot that the caller shares: it is kept (an equal one too, without a
    // signal), and the same snapshot again counts as an equal value without being compared.
    void setStoreSnapshot(std::shared_ptr<const AppRow::StoreResults> value);

    // The stability events of `apps` summed per bundle identifier; worked out on every read.
    AppStability::ByApp stabilityByApp() const;

    // Worked out afresh on every read.
    // The rows the app list shows: filtered, searched, narrowed to the permission filter, then sorted.
    std::vector<AppRow> visibleRows() const;
    // The rows of the selected apps, in row order.
    std::vector<AppRow> selectedRows() const;
    // The rows of the apps in the Recycle Bin, in bin order.
    std::vector<AppRow> trayRows() const;
    // Sums of sizes that saturate rather than overflow; apps without the size add nothing.
    std::int64_t trayBytes() const;
    std::int64_t totalAppBytes() const;
    std::int64_t totalDataBytes() const;
    // Whether an uninstall of these apps may start: the device is ready, there are apps, no scan runs and
    // no uninstall run is unfinished.
    bool uninstallReady(const std::vector<std::string>& bundleIDs) const;
    bool uninstallReady(const std::set<std::string>& bundleIDs) const;
    bool canUninstallTray() const { return uninstallReady(m_tray); }
    bool canUninstallSelection() const { return uninstallReady(m_selection); }
    // Whether an uninstall run exists and has not finished.
    bool uninstallRunUnfinished() const;
    // How many of all rows declare each permission (background mode), most first; none with no row.
    std::vector<PermissionCount> permissionCounts() const;
    std::vector<BackgroundModeCount> backgroundModeCounts() const;
    // The key and direction of the first comparator of `sortOrder` (total, descending, when there is none).
    AppSortKey sortKey() const;
    bool sortAscending() const;
    // Every app as CSV, largest first, whatever the list's filter, search and order.
    std::string inventoryCSV() const;

    void applyFilter(AppFilter filter);
    void applyPermissionFilter(std::optional<DeviceCore::AppPermission> permission);
    // Shows the app list narrowed to the apps that declare the permission.
    void showApps(DeviceCore::AppPermission permission);
    // Shows the app list with every app and only this one selected.
    void showInApps(const std::string& bundleID);
    // Orders by the key alone, in the given direction or the key's own.
    void setSort(AppSortKey key, std::optional<bool> ascending = std::nullopt);
    // One click on a tile of the icon grid, with the Ctrl (command) and Shift keys' states.
    void gridSelect(const std::string& bundleID, bool command, bool shift);
    void resetDashboard();

    // The Recycle Bin belongs to the device it was read for: `loadTray` reads the bin stored for the UDID
    // (none: an empty bin of no device, which is stored nowhere), and `saveTray` stores the bin under that
    // same UDID, even when the selected device has changed since. A bin that was never read belongs to the
    // device selected when it is first saved.
    void loadTray(const std::optional<std::string>& udid);
    void saveTray();
    const std::optional<std::string>& trayUDID() const { return m_trayUDID; }

    // The Recycle Bin's operations. Only apps of `apps` enter it, each once; every change is saved.
    // Appends the apps that may enter and are not in it yet, in ascending identifier order; saves always.
    void addToTray(const std::set<std::string>& bundleIDs);
    // A drop on the bin: a dropped app that is selected brings the whole selection. True when an app was
    // added; a drop that adds nothing saves nothing.
    bool dropIntoRecycleBin(const std::vector<std::string>& dropped);
    // Whether the app may go into the bin: it is one of `apps`.
    bool canBag(const std::string& bundleID) const;
    void removeFromTray(const std::string& bundleID);
    // Empties the bin without uninstalling anything.
    void clearTray();

    // Uninstalling. A request is accepted only while the device is ready, no scan runs and no uninstall
    // run is unfinished; it belongs to the session and device it was accepted for, and a confirmation
    // starts a run only while that very session is still the model's and the same conditions hold.
    // Otherwise the confirmations close and nothing reaches the device.
    void requestUninstall(const std::set<std::string>& bundleIDs,
                          UninstallRequest::Origin origin = UninstallRequest::Origin::direct);
    // Fetches the device's management facts into its stored details and `details`; a failure stores
    // nothing, and an answer for a session that is no longer the model's is dropped.
    void refreshManagement();
    // Leaves the first confirmation: runs at once, or asks for the final confirmation.
    void proceed(const UninstallRequest& request);
    // Closes both confirmations and starts removing the request's allowed apps, largest first.
    void confirmUninstall(const UninstallRequest& request);
    // Drops a finished run; an unfinished one stays.
    void dismissUninstallRun();
    // Empties the deletion history, in the model and in its file.
    void clearHistory();
    // An uninstall run exists and has not finished.
    bool isUninstalling() const { return m_uninstallRun && !m_uninstallRun->isFinished; }
    // The progress callback handed to the session for the removal at `index` of run `runID`. Callable on
    // any thread: it only builds the report's text and posts it, in order, to the main thread, where it
    // changes that item only while the run is current and the item is still running.
    DeviceCore::DeviceSession::UninstallProgressCallback uninstallProgressCallback(QUuid runID, std::size_t index);

    // Deleting Home Screen icons of apps that are not downloaded. Every refusal and outcome goes to
    // `homeScreenApplyMessage`.
    void requestDeleteNotDownloaded(const std::vector<std::string>& bundleIDs);
    void confirmDeleteNotDownloaded(const PlaceholderDeleteRequest& request);

    // An app's shared documents. Every read keeps the session it started with, and its answer is dropped
    // once the model's session is another one; `documentsLoading` alone keeps a read from starting twice.
    using DocumentEntry = DeviceCore::DeviceSession::DocumentEntry;
    // Opens the documents of an app that shares files, reading their top level unless it is already read.
    void showDocuments(const AppRow& row);
    // Reads the top level of the app's Documents folder again, and every open folder of it after that.
    void loadDocuments(const AppRow& row);
    // Reads one folder of the app's Documents into `documentChildren`; a failure records nothing.
    void loadFolder(const AppRow& row, const std::string& path);
    // The app's top-level entries, then those of every folder of it read so far.
    std::vector<DocumentEntry> allDocumentEntries(const std::string& bundleID) const;
    // The key of one folder (or entry) of one app: the bundle identifier, "|" and the path.
    static std::string folderKey(const std::string& bundleID, const std::string& path);
    // Stores `documentSizes` for the connected device, else the selected one; nothing without either.
    void saveDocumentSizes();
    // Ticks belong to one app: `selectedDocuments` holds the folder keys of the ticked entries.
    bool isDocumentTicked(const std::string& bundleID, const std::string& path) const;
    void setDocumentTicked(const std::string& bundleID, const std::string& path, bool ticked);
    // The ticked entries among the app's read entries, in the order of allDocumentEntries.
    std::vector<DocumentEntry> tickedDocuments(const std::string& bundleID) const;
    // Shows the app list with one filter, the search text cleared.
    void showApps(AppFilter filter);

    // Copies the app's documents into a new folder inside `folder`: "<app> Documents", or "… 2", "… 3"
    // when that is there already. Refused without a session, while an uninstall run or another export is
    // unfinished.
    void exportDocuments(const AppRow& row, const std::filesystem::path& folder);
    // Asks the folder chooser where the export goes ("Export Here", starting on the Desktop), then exports
    // into the chosen folder; a cancel starts nothing.
    void chooseDocumentsExportFolder(const AppRow& row);
    // Clears a finished export; an unfinished one stays.
    void dismissExportRun();
    // Offers a deletion of the app's ticked entries (a folder stands for everything in it) while the
    // device is ready and no uninstall run or other deletion is unfinished.
    void requestDocumentDeletion(const AppRow& row);
    // Starts the offered deletion, only over the session it was offered for while the device is ready.
    void confirmDocumentDeletion();
    // Clears the deletion unless it is running.
    void dismissDocumentDeletion();
    bool canDeleteDocuments() const { return m_documentDeletion.has_value(); }

    // Reinstall ticks, per device; stored only while a device is connected and ready.
    void setReinstallTicked(const std::string& bundleID, bool ticked);
    void clearReinstallTicks();
    // Reads the ticks stored for the UDID (none: no ticks).
    void loadReinstallTicks(const std::optional<std::string>& udid);
    // Built afresh on every read.
    ReinstallList reinstallList() const;

    // What the reinstall list and the app list are saved, opened and printed as; the views put them where
    // the owner asks. The list in `format` with its ticks; the web page carries the icons inline.
    std::string reinstallListContent(ReinstallListFormat format) const;
    // Each entry's held icon as a 64 × 64 PNG data address, by bundle identifier (a repeated one keeps the
    // later); none for an entry without an icon.
    std::map<std::string, std::string> iconDataURIs(const ReinstallList& list) const;
    // "Apps to install on a new iPhone (Anna's iPhone).md", safe for the disk.
    std::string reinstallListFileName(ReinstallListFormat format) const;
    // "Anna's iPhone apps 2026-03-05.csv": today in the user's calendar and time zone.
    std::string appListFileName(const DateText& dates = DateText::current()) const;
    // The one page opening and sharing write, each time over the last: "Apps to install on a new iPhone.html".
    std::string reinstallListPageName() const;
    // Writes the list's web page into the Exports folder (tests give their own); its path, none on failure.
    std::optional<std::filesystem::path>
    writeReinstallListPage(const std::optional<std::filesystem::path>& folder = std::nullopt) const;
    // "Apps to install on a new " + the list's family.
    static std::string reinstallListPrintTitle(const ReinstallList& list);
    // The iCloud Drive folder in `home` (or the user's home) when it exists.
    static std::optional<std::filesystem::path> iCloudDriveFolder(const std::filesystem::path& home);
    static std::optional<std::filesystem::path> iCloudDriveFolder();

private:
    void saveReinstallTicks();
    // The texts of a stored array; empty when there is none or an element is not a text.
    std::vector<std::string> storedTexts(const std::string& key) const;

    AppRowFactory m_rowFactory; // keeps a copy of `apps`, taken when they change
    // `stabilityByApp` as of the last rebuild; worked out again only after the apps or the stability events
    // changed.
    AppStability::ByApp m_rowStability;
    bool m_rowInputsChanged = true;
    std::vector<AppRow> m_allRows;
    std::unordered_map<std::string, AppRow> m_rowsByID;
    // While the apps stay the same, the index keeps its entries and only takes new rows: for each row, its
    // entry when it is the first of its identifier.
    std::vector<AppRow*> m_rowsByIDEntries;
    std::optional<std::uint64_t> m_rowsByIDApps;  // the factory's apps the index was built for
    std::optional<std::uint64_t> m_installedApps; // the factory's apps `installedIDs` were last set from
    std::optional<std::string> m_trayUDID;
    bool m_trayRead = false; // `loadTray` has run, so `m_trayUDID` says whose bin it is

private:
    void readSettings();

    // ---- Uninstalling (private) ----
    // What a request was accepted for: a confirmation goes on only while these still hold.
    struct AcceptedFor {
        QUuid request;
        std::weak_ptr<DeviceCore::DeviceSession> session;
        std::string udid;
    };
    bool stillAcceptedFor(const std::optional<AcceptedFor>& accepted, const QUuid& request) const;
    void closeUninstallConfirmations();
    static QCoro::Task<> refreshManagementOf(QPointer<AppModel> model, std::shared_ptr<DeviceCore::DeviceSession> session,
                                             std::string udid);
    static QCoro::Task<> runUninstall(QPointer<AppModel> model, QUuid runID, std::vector<AppRow> rows,
                                      std::shared_ptr<DeviceCore::DeviceSession> session, std::string udid,
                                      std::string deviceName);
    // Changes the item only while `runID` is the current run and the item is not done or failed.
    void setUninstallStatus(const QUuid& runID, std::size_t index, UninstallRun::Status status);
    void finishUninstallRun(const QUuid& runID);
    void appRemoved(const AppRow& row, const std::shared_ptr<DeviceCore::DeviceSession>& session,
                    const std::string& udid, const std::string& deviceName);
    // Takes a removed app out of what is shown of its device: apps, store result, selection, bin and the
    // Home Screen, as the device takes its icon away.
    void takeOutOfShown(const std::string& bundleID);
    // What the current run has removed from `udid` is taken out of what is shown (a saved scan shown
    // after switching back to the run's device still lists it).
    void forgetRemovedByRun(const std::string& udid);
    // Drops every icon of these apps from the Home Screen read and from the edited copy; a state that
    // does not read stays as it is.
    void dropHomeScreenIcons(const std::vector<std::string>& bundleIDs);
    // A confirmation of `request` dropped because a scan started meanwhile says that nothing was removed.
    void sayNothingRemoved(const QUuid& request);
    void recordDeletion(const AppRow& row, const std::string& udid, const std::string& deviceName);
    static QCoro::Task<> deleteNotDownloadedRun(QPointer<AppModel> model, PlaceholderDeleteRequest request,
                                                std::shared_ptr<DeviceCore::DeviceSession> session);

    // ---- Documents (private) ----
    // Starts a read of one folder under `key` (a bundle identifier for the top level, a folder key for a
    // folder); false when one already runs.
    bool beginDocumentRead(const std::string& key);
    // Ends the read: true when `read` is still the read recorded for the key, whose mark then goes.
    bool endDocumentRead(const std::string& key, std::uint64_t read);
    static QCoro::Task<> readDocuments(QPointer<AppModel> model, std::shared_ptr<DeviceCore::DeviceSession> session,
                                       AppRow row, std::uint64_t read);
    static QCoro::Task<> readFolder(QPointer<AppModel> model, std::shared_ptr<DeviceCore::DeviceSession> session,
                                    AppRow row, std::string path, std::uint64_t read);
    static QCoro::Task<> runExport(QPointer<AppModel> model, std::shared_ptr<DeviceCore::DeviceSession> session,
                                   QUuid runID, AppRow row, std::filesystem::path destination);
    static QCoro::Task<> runDocumentDeletion(QPointer<AppModel> model, std::shared_ptr<DeviceCore::DeviceSession> session,
                                             DocumentDeletionRun run);
    // Changes the export run only while it is the run of that id.
    static QCoro::Task<> chooseExportFolderFor(QPointer<AppModel> model, AppRow row);
    void updateExportRun(const QUuid& runID, const std::function<void(DocumentExportRun&)>& change);
    void updateDocumentDeletion(const QUuid& runID, const std::function<void(DocumentDeletionRun&)>& change);
    // Whether the device work of `session` may still change what is shown.
    bool documentsSessionIsCurrent(const std::shared_ptr<DeviceCore::DeviceSession>& session) const;
    // Drops the app's listing and reads it again.
    void reloadDocuments(const AppRow& row);

    // The read recorded for each key of `documentsLoading`.
    std::map<std::string, std::uint64_t> m_documentReads;
    std::uint64_t m_documentReadCount = 0;

    std::optional<AcceptedFor> m_uninstallAccepted;
    std::optional<AcceptedFor> m_placeholderAccepted;
    // The device of `uninstallRun`.
    std::string m_uninstallRunUDID;
    // The session whose scan was refused while a run was unfinished; it is scanned when the run ends.
    std::weak_ptr<DeviceCore::DeviceSession> m_scanAfterRun;

    // ---- The Home Screen (private) ----
    // Stores an edit's result as the edited copy and counts it.
    void storeHomeScreenEdit(DeviceCore::HomeScreenState state);
    // The app's name on the Home Screen shown, else its identifier.
    std::string homeScreenName(const DeviceCore::HomeScreenLayout& layout, const std::string& bundleID) const;
    // Of `candidates`, the first in reading order, else the smallest; none when there are none.
    std::optional<std::string> firstPicked(const std::set<std::string>& candidates) const;
    // Marks a write of the Home Screen as running and gives its number.
    std::uint64_t beginHomeScreenWrite();
    // Clears the mark, only while `write` is still the write marked.
    void endHomeScreenWrite(std::uint64_t write);
    static QCoro::Task<> applyRun(QPointer<AppModel> model, std::shared_ptr<DeviceCore::DeviceSession> session,
                                  std::string udid, DeviceCore::HomeScreenState edited, std::uint64_t write);
    static QCoro::Task<> restoreRun(QPointer<AppModel> model, std::shared_ptr<DeviceCore::DeviceSession> session,
                                    HomeScreenSnapshots::Snapshot snapshot, std::uint64_t write);
    std::uint64_t m_homeScreenWrite = 0; // the number of the last write begun

    static QCoro::Task<> expireToast(QPointer<AppModel> model, QUuid toast, double seconds, TaskHandle handle);
    static QCoro::Task<> openLocatedFolder(QPointer<AppModel> model, int token, FolderRef folder);
    static QCoro::Task<> endHighlight(QPointer<AppModel> model, int token);

    // ---- Scanning (private) ----
    // One scan as its steps see it: Stop sets `cancelled`, which every step tests.
    struct ScanRun {
        QUuid token;
        std::shared_ptr<DeviceCore::DeviceSession> session;
        bool cancelled = false;
        bool deviceWorkRuns = false; // a listing or measuring is under way
    };
    static QCoro::Task<> scanRunOf(QPointer<AppModel> model, std::shared_ptr<ScanRun> run, TaskHandle handle);
    // The icons phase; gives back only a `cancelled` or `disconnected` failure, which ends the scan.
    static QCoro::Task<std::optional<DeviceCore::DeviceError>>
    readHomeScreenForScan(QPointer<AppModel> model, std::shared_ptr<ScanRun> run,
                          std::vector<DeviceCore::InstalledApp> listing, TaskHandle handle);
    static QCoro::Task<> runDocumentSizes(QPointer<AppModel> model, std::weak_ptr<DeviceCore::DeviceSession> session,
                                          std::string udid, std::vector<std::string> bundleIDs, TaskHandle handle);
    static void spawnQuietReconnect(QPointer<AppModel> model, std::shared_ptr<DeviceCore::DeviceSession> session);
    static QCoro::Task<> quietReconnect(QPointer<AppModel> model, std::shared_ptr<DeviceCore::DeviceSession> session);
    bool runIsCurrent(const ScanRun& run) const;
    void finishScan(const ScanRun& run);
    // The failure rule of a listing, icons phase or measuring that failed.
    void scanFailed(const ScanRun& run, const DeviceCore::DeviceError& error);
    void reconnectAfterScanFailure();
    std::function<void(const DeviceCore::ScanProgress&)> deliverScanProgress(QUuid token);
    std::function<void(const std::pair<int, int>&)> deliverIconProgress(QUuid token);
    void storedDataChanged(const std::string& message);
    std::string rememberedName(const std::string& udid, const std::string& otherwise) const;

    std::shared_ptr<ScanRun> m_scanRun;
    Composer m_composer = [](const DeviceCore::DeviceSession::WallpaperSet& set, const std::vector<QRectF>& covered) {
        return WallpaperComposer::compose(set, covered);
    };
    StoredDataFolders m_storedDataFolders;

    // ---- Device details and health (private) ----
    static QCoro::Task<> refreshHealthOf(QPointer<AppModel> model);
    // The remembered devices' summaries from the stores' files; stops early, with what it has, once `stop`
    // is requested. Any thread.
    static std::vector<DeviceSummary> summarize(std::vector<DeviceCore::DeviceIdentity> identities,
                                                const std::set<std::string>& online, ScanStore& scans,
                                                DeviceHealthStore& health, std::stop_token stop = {});
    static std::optional<DeviceCore::AppInventory> newestInventory(ScanStore& scans, const std::string& udid);
    static QCoro::Task<> summarizeRun(QPointer<AppModel> model, std::vector<DeviceCore::DeviceIdentity> identities,
                                      std::set<std::string> online, TaskHandle handle);
    static QCoro::Task<> fetchOSFeed(QPointer<AppModel> model,
                                     std::shared_ptr<const AppStoreMetadata::StoreHTTPClient> client, std::string url);
    static QCoro::Task<> loadCachedHealthOf(QPointer<AppModel> model, std::string udid);
    static QCoro::Task<> readDetails(QPointer<AppModel> model, std::shared_ptr<DeviceCore::DeviceSession> session,
                                     QUuid token, std::string udid, TaskHandle handle);
    static QCoro::Task<> readMediaFolders(QPointer<AppModel> model, std::shared_ptr<DeviceCore::DeviceSession> session,
                                          QUuid token, std::string udid, TaskHandle handle);
    static QCoro::Task<> followAppChanges(QPointer<AppModel> model, std::shared_ptr<DeviceCore::DeviceSession> session,
                                          TaskHandle handle);
    static QCoro::Task<> rescanAfterAppChange(QPointer<AppModel> model,
                                              std::shared_ptr<DeviceCore::DeviceSession> session, TaskHandle handle);
    static QCoro::Task<> readCameraRollOf(QPointer<AppModel> model, std::shared_ptr<DeviceCore::DeviceSession> session,
                                          std::uint64_t read);
    static QCoro::Task<> copyCameraRollOf(QPointer<AppModel> model, std::vector<DeviceCore::CameraRollItem> items);
    std::shared_ptr<FolderChooser> m_folderChooser;
    std::uint64_t m_cameraRollReads = 0; // listings started so far; only the latest clears the busy flag

    // ---- Devices (private) ----
    // The tasks' bodies; each holds the model weakly and checks it after every wait.
    static QCoro::Task<> followDeviceEvents(QPointer<AppModel> model, TaskHandle handle);
    static QCoro::Task<> handleDeviceEvent(QPointer<AppModel> model, DeviceCore::USBMuxEvent event);
    static QCoro::Task<> reachLoop(QPointer<AppModel> model, TaskHandle handle);
    static QCoro::Task<> reachPass(QPointer<AppModel> model);
    static QCoro::Task<> lightRefreshLoop(QPointer<AppModel> model, TaskHandle handle);
    static QCoro::Task<> lightRefreshOf(QPointer<AppModel> model);
    static QCoro::Task<> connectReachedOf(QPointer<AppModel> model, std::string udid);
    static QCoro::Task<> refreshDevicesOf(QPointer<AppModel> model, bool discover);
    static QCoro::Task<> autoConnectOf(QPointer<AppModel> model);
    static QCoro::Task<> identifyDevice(QPointer<AppModel> model, DeviceCore::USBMuxDevice device, TaskHandle handle);
    static QCoro::Task<> connectOf(QPointer<AppModel> model, std::optional<std::string> udid);
    static QCoro::Task<> refreshOverviewOf(QPointer<AppModel> model);
    static QCoro::Task<> connectNowRun(QPointer<AppModel> model, std::string udid,
                                       std::optional<std::string> startSelection, DeviceCore::DeviceIdentity identity);
    static QCoro::Task<> refreshStoreOf(QPointer<AppModel> model, TaskHandle handle);

    // The detached device's connection is reset; what is shown of it stays.
    void resetConnection();
    // The multiplexer's process ended: its devices and the session through it go as if unplugged.
    void multiplexerGone();
    // A listing has reached the multiplexer since it was last found gone.
    bool m_multiplexerReached = false;
    // It went away after it had been reached: until it lists devices again, its absence means that
    // nothing is attached through it rather than a failure.
    bool m_multiplexerLost = false;
    // Whether Connect Now's run for a device may still act: the selection is the one it started with,
    // or it is the device itself.
    bool stillWanted(const std::string& udid, const std::optional<std::string>& startSelection) const;
    // A setting that holds an array of strings; empty when missing or when any element is no string.
    std::vector<std::string> stringArraySetting(const std::string& key) const;

    std::unique_ptr<UpdateChecker> m_updates;
    UpdaterBridge m_updaterBridge;

    DeviceEnvironment m_deviceEnvironment;
    // The periodic loops, cancelled when the model goes.
    std::vector<TaskHandle> m_loops;
    // Store lookups started so far; progress reaches the model only from the latest, while it runs.
    std::uint64_t m_storeLookups = 0;
    // While `storeNotice` counts failed lookups: how many identifiers that lookup asked for and are still
    // shown, so that the count follows the apps removed since.
    std::optional<std::size_t> m_storeNoticeAsked;
    // Drops the app's store result, and counts the notice of failed lookups again without the `listed`
    // entries of it taken out of the list.
    void dropStoreResult(const std::string& bundleID, std::size_t listed);
    // ---- end of the devices block ----

    const std::shared_ptr<DeviceCore::DeviceManager> m_manager;
    const std::shared_ptr<const AppStoreMetadata::StoreHTTPClient> m_storeClient;
    const std::filesystem::path m_storeCacheDirectory;
    const std::shared_ptr<DeletionHistory> m_history;
    const std::shared_ptr<UserDefaults> m_defaults;
    const std::shared_ptr<IconStore> m_iconStore;
    const std::shared_ptr<HomeScreenSnapshots> m_snapshots;
    const std::shared_ptr<ScanStore> m_scanStore;
    const std::shared_ptr<DeviceHealthStore> m_healthStore;
    const std::shared_ptr<ModelClock> m_clock;
};

} // namespace Sorrelby

// Sidebar rows and selections in hashed containers (a page by its raw value).
template <> struct std::hash<Sorrelby::AppModel::SidebarDevice> {
    std::size_t operator()(const Sorrelby::AppModel::SidebarDevice& row) const noexcept;
};
template <> struct std::hash<Sorrelby::AppModel::SidebarItem> {
    std::size_t operator()(const Sorrelby::AppModel::SidebarItem& item) const noexcept;
};
