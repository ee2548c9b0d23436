/*
 * Creates the application's model, restores its saved settings and carries out what has to follow
 * each change of state. launchModel assembles the live transport, stores and caches, and the
 * constructor then reads the settings through the same setters used later on. A setter typically
 * compares first, signals only a real change, and then rebuilds the app rows or saves the setting.
 * The remaining methods cancel running work and derive Home Screen answers from the layout, the
 * known app identifiers and the state of the scan.
 */
#include "SorrelbyApp/model/AppModel.h"

#include "SorrelbyApp/model/core/AppFolders.h"
#include "SorrelbyApp/model/devices/MultiplexerOnDemand.h"

#include "AppStoreMetadata/StoreCache.h"
#include "AppStoreMetadata/URLSessionHTTPClient.h"
#include "DeviceCore/models/JSONCoding.h"
#include "DeviceCore/transport/LiveTransport.h"
#include "DeviceCore/transport/Timeouts.h"

#include <nlohmann/json.hpp>

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace Sorrelby {

namespace {

// Saved settings are found under these strings, so changing one makes an existing user's setting
// read as absent.
constexpr const char* appsLayoutKey = "apps.layout";
constexpr const char* fullPolicyKey = "homescreen.fullPolicy";
constexpr const char* identitiesKey = "devices.identities";
constexpr const char* launchPageKey = "launch.page";
constexpr const char* startPageKey = "SorrelbyStartPage";
constexpr const char* setupDoneKey = "setup.done";
constexpr const char* tipsKey = "tips.dontShowAgain";
constexpr const char* dashboardKey = "dashboard.layout";
constexpr const char* noTipsArgument = "-SorrelbyNoTips";

std::string text(const DeviceCore::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The remembered devices as stored: an object from UDID to identity, dates as seconds since 2001. All or
// nothing: none when any part does not decode.
std::optional<AppModel::Identities> decodeIdentities(const DeviceCore::Bytes& data)
{
    // With exceptions turned off, unreadable text yields a discarded value, which is not an object
    // and so ends in none below.
    const nlohmann::json json = nlohmann::json::parse(text(data), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    AppModel::Identities identities;
    try {
        for (const auto& [udid, value] : json.items())
            identities.emplace(udid, DeviceCore::DeviceIdentity::fromJSON(value, DeviceCore::JSONDateForm::secondsSince2001));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return identities;
}

} // namespace

// The body dereferences the defaults, the scan store and the history, so these three must not be
// null. Settings are read only after all members are in place, because the setters reach into the
// stores.
AppModel::AppModel(std::shared_ptr<DeviceCore::DeviceManager> manager,
                   std::shared_ptr<const AppStoreMetadata::StoreHTTPClient> storeClient,
                   std::filesystem::path storeCacheDirectory, std::shared_ptr<DeletionHistory> history,
                   std::shared_ptr<UserDefaults> defaults, std::shared_ptr<IconStore> iconStore,
                   std::shared_ptr<HomeScreenSnapshots> snapshots, std::shared_ptr<ScanStore> scanStore,
                   std::shared_ptr<DeviceHealthStore> healthStore, std::shared_ptr<ModelClock> clock)
    : m_updates(std::make_unique<UpdateChecker>(UpdateChecker::feedURLFromBundle(), UpdateChecker::currentAppVersion(),
                                                UpdateChecker::currentSystemVersion(), UpdateChecker::defaultFetch())),
      m_manager(std::move(manager)), m_storeClient(std::move(storeClient)),
      m_storeCacheDirectory(std::move(storeCacheDirectory)), m_history(std::move(history)),
      m_defaults(std::move(defaults)), m_iconStore(std::move(iconStore)), m_snapshots(std::move(snapshots)),
      m_scanStore(std::move(scanStore)), m_healthStore(std::move(healthStore)), m_clock(std::move(clock))
{
    readSettings();
    setDeletionRecords(m_history->load());
}

AppModel::~AppModel()
{
    // The device loops end with the model.
    if (m_eventsTask)
        m_eventsTask->cancel();
    for (const auto& loop : m_loops)
        loop.cancel();
    // So does the device work: the app-change watcher's stream closes its sockets.
    for (const auto* task : {&m_detailsTask, &m_mediaTask, &m_appChangeTask, &m_pendingRescan})
        if (*task)
            (*task)->cancel();
}

// Layout, retention and full-page policy go through setters that save unconditionally, so a
// missing or unknown stored value is replaced in the defaults by its fallback.
void AppModel::readSettings()
{
    const UserDefaults& settings = *m_defaults;

    setAppsLayout(Sorrelby::appsLayout(settings.string(appsLayoutKey).value_or("")).value_or(AppsLayout::list));
    setScanRetentionPreset(ScanRetention::Preset::fromRawValue(settings.string(ScanRetention::Preset::key).value_or(""))
                               .value_or(ScanRetention::Preset::standard));
    // Only the two other policies are matched by name; an absent or unknown text means pushing the
    // last item to the next page.
    const std::string policy = settings.string(fullPolicyKey).value_or("");
    using Policy = DeviceCore::HomeScreenState::PageFullPolicy;
    setHomeScreenFullPolicy(policy == "refuse"             ? Policy::refuse
                            : policy == "nextPageWithRoom" ? Policy::nextPageWithRoom
                                                           : Policy::pushLastToNextPage);

    // Any data under the identities counts as a remembered device, even data that does not decode.
    const std::optional<DeviceCore::Bytes> identities = settings.data(identitiesKey);
    const std::optional<Page> launchPage = Pages::fromRawValue(settings.string(launchPageKey).value_or(""));
    // A saved launch page comes first, then the dashboard if devices are remembered, then the
    // start page. A valid forced page overrides all three.
    setPage(launchPage ? *launchPage : identities ? Page::dashboard : Page::start);
    const std::optional<std::string> forcedPage = settings.string(startPageKey);
    if (forcedPage)
        if (auto page = Pages::fromRawValue(*forcedPage))
            setPage(*page);

    const auto& arguments = settings.arguments();
    // A forced page suppresses the guide and the tips even when its name is not a known page.
    const bool suppressed =
        forcedPage.has_value() || std::find(arguments.begin(), arguments.end(), noTipsArgument) != arguments.end();
    const bool setupDone = settings.boolValue(setupDoneKey);
    const bool tipsOff = settings.boolValue(tipsKey);
    // The guide must be set before the tips, since the next line reads it to keep the two from
    // showing together. On a plain first run setupDone is false, so the guide shows and the tips
    // wait.
    setShowSetupGuide(!suppressed && !setupDone);
    setShowTips(!suppressed && !m_showSetupGuide && !tipsOff);
    setTipsHidden(tipsOff);

    // A layout that does not decode is passed over, and the one the model already has stays.
    if (auto data = settings.data(dashboardKey))
        if (auto layout = DashboardLayout::decode(text(*data)))
            setDashboardLayout(*layout);
    if (identities)
        if (auto decoded = decodeIdentities(*identities))
            setIdentities(std::move(*decoded));
}

// A null store client is replaced by a live one, so a caller passes its own only to change how
// store data is fetched.
std::unique_ptr<AppModel> AppModel::launchModel(std::shared_ptr<const AppStoreMetadata::StoreHTTPClient> storeClient)
{
    const char* socket = std::getenv("SORRELBY_USBMUXD_SOCKET");
    // An environment variable that is set but empty counts as unset and leaves the transport its
    // default socket.
    auto transport = socket && *socket ? std::make_shared<DeviceCore::LiveTransport>(socket)
                                       : std::make_shared<DeviceCore::LiveTransport>();
    auto manager = std::make_shared<DeviceCore::DeviceManager>(transport, DeviceCore::Timeouts::default_());
    if (!storeClient)
        storeClient = std::make_shared<const AppStoreMetadata::URLSessionHTTPClient>(20);
    auto storeCacheDirectory = AppStoreMetadata::StoreCache::defaultDirectory(bundleIdentifier);
    auto history = std::make_shared<DeletionHistory>(DeletionHistory::defaultURL(bundleIdentifier));
    auto defaults = UserDefaults::standard();
    auto iconStore = std::make_shared<IconStore>(IconStore::defaultRoot(bundleIdentifier));
    auto snapshots = std::make_shared<HomeScreenSnapshots>(HomeScreenSnapshots::defaultRoot(bundleIdentifier));
    // The model's construction replaces this rule with the user's preset before anything uses the store.
    auto scanStore = std::make_shared<ScanStore>(ScanStore::defaultRoot(bundleIdentifier), ScanRetention::newest(50));
    auto healthStore = std::make_shared<DeviceHealthStore>(DeviceHealthStore::defaultRoot(bundleIdentifier));
    auto model = std::make_unique<AppModel>(std::move(manager), std::move(storeClient), std::move(storeCacheDirectory),
                                            std::move(history), std::move(defaults), std::move(iconStore),
                                            std::move(snapshots), std::move(scanStore), std::move(healthStore));
    // The multiplexer here may simply not have started yet: a listing that finds no socket then means
    // that no device is attached.
    DeviceEnvironment environment;
    // The socket path is captured by value because the function outlives this scope. PATH is
    // looked up at each call, and an unset PATH is passed as empty text.
    environment.multiplexerStartsOnDemand = [socketPath = transport->usbmuxdPath()] {
        const char* path = std::getenv("PATH");
        return multiplexerStartsOnDemand(socketPath, path ? path : "");
    };
    model->setDeviceEnvironment(std::move(environment));
    return model;
}

// After-set steps.

void AppModel::setApps(std::vector<DeviceCore::InstalledApp> value)
{
    // The row factory and the changed mark are brought up to date before the signal goes out, so a
    // listener that asks for rows at once does not meet the old apps.
    if (assignIfChanged(m_apps, std::move(value))) {
        m_rowFactory.setApps(m_apps);
        m_rowInputsChanged = true;
        emit appsChanged();
    }
    rebuildRows();
}

void AppModel::setStore(AppRow::StoreResults value)
{
    if (*m_store != value) {
        // A new snapshot replaces the old one instead of being edited, so whoever still holds the
        // old one sees it unchanged. The remembered equal snapshot was equal to the old contents
        // and is dropped with them.
        m_store = std::make_shared<const AppRow::StoreResults>(std::move(value));
        m_equalStore.reset();
        emit storeChanged();
    }
    rebuildRows();
}

void AppModel::setStoreSnapshot(std::shared_ptr<const AppRow::StoreResults> value)
{
    // Null stands for no results at all, and turning it into an empty snapshot keeps the
    // dereferences below valid.
    if (!value)
        value = std::make_shared<const AppRow::StoreResults>();
    // The snapshot shown stays when an equal one comes, so that the rows made from it stand; the equal one
    // is remembered (without keeping it alive) so that handing it over again is not compared again.
    const bool known = value == m_store || (!m_equalStore.owner_before(value) && !value.owner_before(m_equalStore) &&
                                            !m_equalStore.expired());
    // When neither pointer's owner comes before the other's, both share one owner, which tells
    // identity without comparing contents. If A is shown and an equal B arrives, the contents are
    // compared once and B is remembered; when B comes again, this test skips the comparison.
    if (!known) {
        if (*value == *m_store) {
            m_equalStore = value;
        } else {
            m_store = std::move(value);
            m_equalStore.reset();
            emit storeChanged();
        }
    }
    rebuildRows();
}

void AppModel::setDocumentSizes(std::map<std::string, std::int64_t> value)
{
    if (assignIfChanged(m_documentSizes, std::move(value)))
        emit documentSizesChanged();
    rebuildRows();
}

void AppModel::setUsageSummary(std::optional<UsageSummary> value)
{
    if (assignIfChanged(m_usageSummary, std::move(value))) {
        m_rowFactory.setUsage(m_usageSummary);
        emit usageSummaryChanged();
    }
    rebuildRows();
}

void AppModel::setStabilityEvents(std::vector<DeviceCore::StabilityEvent> value)
{
    if (assignIfChanged(m_stabilityEvents, std::move(value))) {
        m_rowInputsChanged = true;
        emit stabilityEventsChanged();
    }
    rebuildRows();
}

void AppModel::setDetails(DeviceDetailsSnapshot value)
{
    if (assignIfChanged(m_details, std::move(value)))
        emit detailsChanged();
    // The set is worked out afresh on each call, so details without a built-in list leave it empty
    // instead of keeping the previous identifiers.
    std::set<std::string> builtIn;
    if (m_details.builtInApps)
        for (const auto& app : *m_details.builtInApps)
            builtIn.insert(app.bundleID);
    setBuiltInIDs(std::move(builtIn));
}

void AppModel::setAppsLayout(AppsLayout value)
{
    if (assignIfChanged(m_appsLayout, value))
        emit appsLayoutChanged();
    m_defaults->set(appsLayoutKey, rawValue(m_appsLayout));
}

void AppModel::setScanRetentionPreset(ScanRetention::Preset value)
{
    if (assignIfChanged(m_scanRetentionPreset, value))
        emit scanRetentionPresetChanged();
    m_defaults->set(ScanRetention::Preset::key, m_scanRetentionPreset.rawValue());
    // The store is told even when the preset did not change: launchModel creates it with another
    // rule, and the preset read at start-up may equal the one the model began with.
    m_scanStore->setRetention(m_scanRetentionPreset.retention());
    // The tick goes up on each call, whether or not the preset differs.
    setStoredDataTick(m_storedDataTick + 1);
}

void AppModel::setHomeScreenFullPolicy(DeviceCore::HomeScreenState::PageFullPolicy value)
{
    if (assignIfChanged(m_homeScreenFullPolicy, value))
        emit homeScreenFullPolicyChanged();
    m_defaults->set(fullPolicyKey, DeviceCore::HomeScreenState::rawValue(m_homeScreenFullPolicy));
}

void AppModel::setDashboardLayout(DashboardLayout value)
{
    // Unlike the layout and policy setters above, this one saves only a real change, so reading
    // back an equal layout at start-up writes nothing.
    if (!assignIfChanged(m_dashboardLayout, std::move(value)))
        return;
    emit dashboardLayoutChanged();
    // Saved as the bytes of the JSON text, the form readSettings turns back into text and decodes.
    const std::string encoded = m_dashboardLayout.toJSON().dump();
    m_defaults->set(dashboardKey, DeviceCore::Bytes(encoded.begin(), encoded.end()));
}

void AppModel::setHomeScreenMetrics(std::optional<DeviceCore::HomeScreenMetrics> value)
{
    auto posture = [](const std::optional<DeviceCore::HomeScreenMetrics>& metrics) {
        return metrics ? metrics->foldablePosture() : std::nullopt;
    };
    // Taken before the assignment, which overwrites the old metrics.
    const auto before = posture(m_homeScreenMetrics);
    if (assignIfChanged(m_homeScreenMetrics, std::move(value)))
        emit homeScreenMetricsChanged();
    // The chosen pose is dropped only when the fold posture itself changes; other changes to the
    // metrics leave it alone. Missing metrics count as having no posture.
    if (posture(m_homeScreenMetrics) != before && m_homeScreenPose)
        setHomeScreenPose(std::nullopt);
}

// Scanning.

void AppModel::resetScanState()
{
    // Cancelled before the handle is let go, since afterwards the model could no longer reach the
    // task.
    if (m_scanTask)
        m_scanTask->cancel();
    setScanTask(std::nullopt);
    // A fresh token no longer equals one kept from the earlier scan, which lets late results be
    // told apart from those of the next.
    setScanToken(QUuid::createUuid());
    setScanPhase(ScanPhase::idle);
    setScanProgress(std::nullopt);
    setStoreProgress(std::nullopt);
    setIconProgress(std::nullopt);
}

// Stops the work tied to one device and puts its state back to the beginning. The scan, the events
// task and the device loops are not touched, so a caller that also wants the scan ended must call
// resetScanState.
void AppModel::cancelDeviceWork()
{
    // All four tasks are cancelled before any handle is cleared or any state is reset.
    for (const auto* task : {&m_detailsTask, &m_mediaTask, &m_appChangeTask, &m_pendingRescan})
        if (*task)
            (*task)->cancel();
    setDetailsTask(std::nullopt);
    setMediaTask(std::nullopt);
    setAppChangeTask(std::nullopt);
    setPendingRescan(std::nullopt);
    setDetailsToken(QUuid::createUuid());
    setMediaToken(QUuid::createUuid());
    setIsReadingStorageDetails(false);
    setIsMeasuringMedia(false);
    setMediaError(std::nullopt);
    setLightRefreshFailures(0);
}

// The Home Screen.

std::optional<DeviceCore::HomeScreenState> AppModel::currentHomeScreenState() const
{
    // Unsaved edits take precedence over the state held for the device, so the layout and the list
    // of missing apps follow what the user is editing.
    return m_editedHomeScreen ? m_editedHomeScreen : m_homeScreenState;
}

std::optional<DeviceCore::HomeScreenLayout> AppModel::homeScreen() const
{
    const auto state = currentHomeScreenState();
    if (!state)
        return std::nullopt;
    return state->layout();
}

std::string AppModel::deviceWord() const
{
    // The device's own information comes first, then what is remembered about the selected one,
    // and "iPhone" serves when neither is there.
    if (m_deviceInfo)
        return m_deviceInfo->family();
    if (m_selectedUDID)
        if (auto remembered = m_identities.find(*m_selectedUDID); remembered != m_identities.end())
            return remembered->second.family();
    return "iPhone";
}

AppModel::HomeScreenItemKind AppModel::homeScreenKind(const std::string& bundleID) const
{
    // The order of these tests decides the answer. An installed app counts as installed even if
    // its identifier begins with "com.apple.", and an identifier without a dot is a bookmark only
    // if it is in neither set. "org.example.game", found in neither, is notDownloaded after a
    // finished scan and unknown before one.
    if (m_installedIDs.count(bundleID))
        return HomeScreenItemKind::installed;
    if (bundleID.starts_with("com.apple.") || m_builtInIDs.count(bundleID))
        return HomeScreenItemKind::builtIn;
    if (bundleID.find('.') == std::string::npos)
        return HomeScreenItemKind::bookmark;
    // Only a finished scan of a phone with apps can tell that an app is missing rather than not yet read.
    if (m_lastScan && m_scanPhase == ScanPhase::idle && !m_apps.empty())
        return HomeScreenItemKind::notDownloaded;
    return HomeScreenItemKind::unknown;
}

// Gives an empty list until a scan has finished, because until then homeScreenKind answers unknown
// for such apps.
std::vector<AppModel::NotDownloadedApp> AppModel::notDownloadedApps() const
{
    const auto layout = homeScreen();
    if (!layout)
        return {};
    std::vector<NotDownloadedApp> apps;
    // An app for which the layout has no name is listed under its bundle identifier.
    for (const std::string& bundleID : layout->allBundleIDs())
        if (homeScreenKind(bundleID) == HomeScreenItemKind::notDownloaded)
            apps.push_back({bundleID, layout->name(bundleID).value_or(bundleID)});
    // Names are ordered by the user's locale without regard to case. The stable sort keeps names
    // that compare equal, such as "Notes" and "notes", in their layout order.
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(apps.begin(), apps.end(), [&](const NotDownloadedApp& a, const NotDownloadedApp& b) {
        return collator.compare(QString::fromStdString(a.name), QString::fromStdString(b.name)) < 0;
    });
    return apps;
}

} // namespace Sorrelby
