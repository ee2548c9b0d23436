#pragma once
#include "SorrelbyApp/model/AIAssist.h"
#include "SorrelbyApp/model/AppFilter.h"
#include "SorrelbyApp/model/AppsLayout.h"
#include "SorrelbyApp/model/BatteryReading.h"
#include "SorrelbyApp/model/DashboardLayout.h"
#include "SorrelbyApp/model/DeletionHistory.h"
#include "SorrelbyApp/model/DeletionRecord.h"
#include "SorrelbyApp/model/DeviceDetailsSnapshot.h"
#include "SorrelbyApp/model/DeviceHealthStore.h"
#include "SorrelbyApp/model/FolderRef.h"
#include "SorrelbyApp/model/HomeScreenSnapshots.h"
#include "SorrelbyApp/model/IconStore.h"
#include "SorrelbyApp/model/ModelClock.h"
#include "SorrelbyApp/model/ModelProperty.h"
#include "SorrelbyApp/model/Page.h"
#include "SorrelbyApp/model/PrivacyReport.h"
#include "SorrelbyApp/model/ScanRecord.h"
#include "SorrelbyApp/model/ScanRetention.h"
#include "SorrelbyApp/model/ScanStore.h"
#include "SorrelbyApp/model/TaskHandle.h"
#include "SorrelbyApp/model/Toast.h"
#include "SorrelbyApp/model/UsageSummary.h"
#include "SorrelbyApp/model/UserDefaults.h"
#include "SorrelbyApp/model/WallpaperChoice.h"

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
#include "DeviceCore/usbmux/USBMuxDevice.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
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
    // user's defaults and every store in its standard folder. Computes those folders only.
    static std::unique_ptr<AppModel> launchModel();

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
    // Derives what depends on the apps and their store results (so far the installed identifiers).
    void rebuildRows();

    // The Home Screen.
    // The edited copy when there is one, else the Home Screen last read.
    std::optional<DeviceCore::HomeScreenState> currentHomeScreenState() const;
    std::optional<DeviceCore::HomeScreenLayout> homeScreen() const;
    // "iPhone", "iPad" or "iPod touch": the connected device's family, else the selected remembered
    // device's, else "iPhone".
    std::string deviceWord() const;
    // Shows the app on the Home Screen page: selects and briefly highlights it and opens its folder.
    // Does nothing when the layout shown does not hold it.
    void locateOnHomeScreen(const std::string& bundleID);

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

    // Tips and the setup guide.
    void startTips();
    void finishSetupGuide();
    bool tipsDontShowAgain() const { return m_tipsHidden; }
    // Also stores the choice, every time.
    void setTipsDontShowAgain(bool value);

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
    SORRELBY_PROPERTY_WITH_STEP(store, Store, std::map<std::string, AppStoreMetadata::StoreLookupResult>);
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
    SORRELBY_PROPERTY(installedIDs, InstalledIDs, std::set<std::string>);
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
    SORRELBY_PROPERTY(homeScreenLargeIcons, HomeScreenLargeIcons, bool) = true;
    SORRELBY_PROPERTY(homeScreenZoom, HomeScreenZoom, double) = 1.0;
    SORRELBY_PROPERTY(homeScreenState, HomeScreenState, std::optional<DeviceCore::HomeScreenState>);
    SORRELBY_PROPERTY(editedHomeScreen, EditedHomeScreen, std::optional<DeviceCore::HomeScreenState>);
    SORRELBY_PROPERTY(homeScreenMoveCount, HomeScreenMoveCount, int) = 0;
    SORRELBY_PROPERTY(showHomeScreenApply, ShowHomeScreenApply, bool) = false;
    SORRELBY_PROPERTY_WITH_STEP(homeScreenFullPolicy, HomeScreenFullPolicy, DeviceCore::HomeScreenState::PageFullPolicy) =
        DeviceCore::HomeScreenState::PageFullPolicy::pushLastToNextPage;
    SORRELBY_PROPERTY(homeScreenApplyMessage, HomeScreenApplyMessage, std::optional<std::string>);
    SORRELBY_PROPERTY(homeScreenSnapshots, HomeScreenSnapshots, std::vector<HomeScreenSnapshots::Snapshot>);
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
    // Outer absent: no backup started; inner absent: there was no local backup when it started.
    SORRELBY_PROPERTY(finderBackupBaseline, FinderBackupBaseline, std::optional<std::optional<DeviceCore::Date>>);
    SORRELBY_PROPERTY_WITH_STEP(dashboardLayout, DashboardLayout, DashboardLayout);
    SORRELBY_PROPERTY(isCustomizingDashboard, IsCustomizingDashboard, bool) = false;
    SORRELBY_PROPERTY(deletionRecords, DeletionRecords, std::vector<DeletionRecord>);

    // The recycle bin, uninstalls and an app's documents.
    SORRELBY_PROPERTY(tray, Tray, std::vector<std::string>);
    SORRELBY_PROPERTY(showTray, ShowTray, bool) = false;
    SORRELBY_PROPERTY(isDeletingPlaceholders, IsDeletingPlaceholders, bool) = false;
    SORRELBY_PROPERTY(documents, Documents, DocumentEntries);
    SORRELBY_PROPERTY(documentChildren, DocumentChildren, DocumentEntries);
    SORRELBY_PROPERTY(documentsLoading, DocumentsLoading, std::set<std::string>);
    SORRELBY_PROPERTY(documentsError, DocumentsError, std::map<std::string, std::string>);
    SORRELBY_PROPERTY(expandedDocumentFolders, ExpandedDocumentFolders, std::set<std::string>);
    SORRELBY_PROPERTY(selectedDocuments, SelectedDocuments, std::set<std::string>);
    SORRELBY_PROPERTY_WITH_STEP(documentSizes, DocumentSizes, std::map<std::string, std::int64_t>);
    SORRELBY_PROPERTY(documentsMeasureTask, DocumentsMeasureTask, std::optional<TaskHandle>);

    // Privacy, phone change and the question for an AI assistant.
    SORRELBY_PROPERTY(privacyReport, PrivacyReport, std::optional<PrivacyReport>);
    SORRELBY_PROPERTY(checklistTick, ChecklistTick, int) = 0;
    SORRELBY_PROPERTY(trialMessage, TrialMessage, std::optional<std::string>);
    SORRELBY_PROPERTY(trialTick, TrialTick, int) = 0;
    SORRELBY_PROPERTY(reinstallTicked, ReinstallTicked, std::set<std::string>);
    SORRELBY_PROPERTY(reinstallIncludesRemoved, ReinstallIncludesRemoved, bool) = true;
    SORRELBY_PROPERTY(reinstallQRDismissed, ReinstallQRDismissed, bool) = false;
    SORRELBY_PROPERTY(aiAssistTopic, AIAssistTopic, AIAssist::Topic) = AIAssist::Topic::beforeDeleting();

private:
    void readSettings();

    static QCoro::Task<> expireToast(QPointer<AppModel> model, QUuid toast, double seconds, TaskHandle handle);
    static QCoro::Task<> openLocatedFolder(QPointer<AppModel> model, int token, FolderRef folder);
    static QCoro::Task<> endHighlight(QPointer<AppModel> model, int token);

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
