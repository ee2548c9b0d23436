/*
 * Reads the Home Screen part of a scan from the device: icon state, screen metrics, wallpaper and
 * missing icons, in that order, and keeps them in the model and its stores. The icon state is the
 * base for the rest, so without it nothing else is read. After each successful wait the coroutine
 * checks that its run is still current before writing. It returns an error only when the whole
 * scan must end; an empty result means either that the phase is over or that the run was stopped,
 * and scanRunOf tells these apart with its own checkpoint.
 */
#include "SorrelbyApp/model/AppModel.h"

#include "SorrelbyApp/model/core/DeviceAwait.h"
#include "SorrelbyApp/model/homescreen/ScreenGeometry.h"

#include <QCoroFuture>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <set>

namespace Sorrelby {

using DeviceCore::Bytes;
using DeviceCore::DeviceError;
using DeviceCore::DeviceSession;
using DeviceCore::HomeScreenMetrics;
using DeviceCore::HomeScreenState;
using DeviceCore::InstalledApp;
using DeviceCore::Result;

namespace {

// Picture work of the scans, kept off the interface's threads' priority.
QThreadPool& compositionPool()
{
    // Created on first use and never deleted, so no destructor waits for a running composition
    // when the program exits. One thread means that compositions run one after another.
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(1);
        made->setThreadPriority(QThread::LowPriority);
        return made;
    }();
    return *pool;
}

// Other kinds, a time-out among them, cost only the Home Screen part, and the scan goes on to
// measure sizes.
bool endsTheScan(const DeviceError& error)
{
    return error.kind() == DeviceError::Kind::cancelled || error.kind() == DeviceError::Kind::disconnected;
}

std::string screenChangeNotice(const std::string& deviceWord, const HomeScreenMetrics& now, const HomeScreenMetrics& before)
{
    // Point sizes the device did not give are shown as 0.
    const auto number = [](std::int64_t value) { return std::to_string(value); };
    return "The " + deviceWord + " now reports a Home Screen of " + number(now.columns) + " \u00D7 " + number(now.rows) +
           " icons on a " + number(now.widthPoints.value_or(0)) + " \u00D7 " + number(now.heightPoints.value_or(0)) +
           " point screen; last time it was " + number(before.columns) + " \u00D7 " + number(before.rows) + " on " +
           number(before.widthPoints.value_or(0)) + " \u00D7 " + number(before.heightPoints.value_or(0)) +
           ". If it's a foldable, it may be folded the other way. The picture was redrawn for what it reports now.";
}

} // namespace

QCoro::Task<std::optional<DeviceError>> AppModel::readHomeScreenForScan(QPointer<AppModel> model,
                                                                        std::shared_ptr<ScanRun> run,
                                                                        std::vector<InstalledApp> listing,
                                                                        TaskHandle handle)
{
    const std::shared_ptr<DeviceSession> session = run->session;
    // The phase writes only while its scan is the model's and has not been stopped.
    const auto ours = [&model, &run] { return model && !run->cancelled && model->runIsCurrent(*run); };

    // 1-2. The icon state.
    // A Stop ends the springboardservices request under way, so that the session is free for the next scan.
    const std::stop_token stop = handle.stopToken();
    auto readState = [session, stop](auto done) { session->homeScreenState(std::move(done), stop); };
    Result<HomeScreenState> state = co_await awaitCompletion<HomeScreenState>(readState, handle);
    if (!state.ok()) {
        // Any failure ends this phase, as the later steps need the state; the kind of error only
        // decides whether the scan ends with it.
        if (endsTheScan(state.error()))
            co_return state.error();
        co_return std::nullopt;
    }
    if (!ours())
        co_return std::nullopt;
    model->setHomeScreenState(*state);

    // 3-6. The metrics, and a notice when the device reports another screen than last time.
    auto readMetrics = [session, stop](auto done) { session->homeScreenMetrics(std::move(done), stop); };
    Result<std::optional<HomeScreenMetrics>> readMetricsResult =
        co_await awaitCompletion<std::optional<HomeScreenMetrics>>(readMetrics, handle);
    if (!ours())
        co_return std::nullopt;
    // Only a cancelled request ends the scan here. After any other failure the metrics stay empty
    // and the phase goes on.
    if (!readMetricsResult.ok() && readMetricsResult.error().kind() == DeviceError::Kind::cancelled)
        co_return readMetricsResult.error();
    const std::optional<HomeScreenMetrics> metrics =
        readMetricsResult.ok() ? *readMetricsResult : std::optional<HomeScreenMetrics>();
    // Must be read before saveLastHomeScreen below replaces the record, or the new metrics would
    // be compared with themselves.
    std::optional<HomeScreenMetrics> previous;
    if (model->m_deviceInfo)
        if (const auto saved = model->m_healthStore->lastHomeScreen(model->m_deviceInfo->udid))
            previous = saved->metrics;
    if (metrics) {
        model->setHomeScreenMetrics(*metrics);
        // A first reading has nothing to compare with, so it gives no notice; neither does a
        // record saved without metrics.
        if (previous && !metrics->sameScreen(*previous))
            model->showToast(screenChangeNotice(model->deviceWord(), *metrics, *previous), Toast::Style::success,
                             std::nullopt, std::nullopt, screenChangeNoticeSeconds);
    }

    // 7-11. What is kept of the Home Screen: the last one read, the widgets seen, the identity, the saved layouts.
    if (model->m_deviceInfo)
        model->m_healthStore->saveLastHomeScreen(*state, metrics, model->m_deviceInfo->udid);
    std::vector<DeviceCore::WidgetSpec> specs;
    for (const auto& widget : state->widgets())
        for (auto& spec : widget.specs())
            specs.push_back(std::move(spec));
    model->setWidgetCatalog(model->m_healthStore->recordWidgets(specs));
    if (model->m_deviceInfo) {
        DeviceCore::DeviceIdentity identity;
        identity.udid = model->m_deviceInfo->udid;
        identity.name = model->m_deviceInfo->name;
        identity.productType = model->m_deviceInfo->productType;
        identity.deviceClass = model->m_deviceInfo->deviceClass;
        model->rememberIdentity(std::move(identity));
    }
    if (model->m_editedHomeScreen)
        model->setHomeScreenApplyMessage("The " + model->deviceWord() +
                                         "'s layout was read again; your unapplied moves were kept on top of it.");
    model->setHomeScreenSnapshots(model->m_snapshots->list(session->device().udid));
    // Taken once from the state read above and used for both the wallpaper and the icons, so the
    // two agree on one arrangement.
    const DeviceCore::HomeScreenLayout layout = state->layout();

    // 13-16. The wallpaper, composed on a low-priority worker.
    auto readWallpapers = [session, stop](auto done) { session->wallpaperSet(std::move(done), stop); };
    Result<DeviceSession::WallpaperSet> wallpapers =
        co_await awaitCompletion<DeviceSession::WallpaperSet>(readWallpapers, handle);
    if (!ours())
        co_return std::nullopt;
    if (wallpapers.ok()) {
        // Uses the model's active metrics, because the device may have given none in this scan.
        const HomeScreenMetrics active = model->activeMetrics();
        const ScreenGeometry geometry =
            ScreenGeometry::geometry(model->deviceWord(), active, model->m_homeScreenLargeIcons);
        // Only the first page and the dock count as covering the wallpaper. A layout without pages
        // gives an empty list, which leaves the dock.
        const std::vector<DeviceCore::HomeScreenLayout::Item> firstPage =
            layout.pages.empty() ? std::vector<DeviceCore::HomeScreenLayout::Item>() : layout.pages.front();
        const std::vector<QRectF> covered =
            geometry.coveredRects(firstPage, static_cast<int>(layout.dock.size()), active);
        // The composer, the pictures and the rectangles are copied into the closure, so the worker
        // does not reach into the model, which may be destroyed meanwhile.
        auto compose = [composer = model->m_composer, set = *wallpapers, covered] { return composer(set, covered); };
        QFuture<std::optional<WallpaperComposer::Result>> composing = QtConcurrent::run(&compositionPool(), compose);
        const std::optional<WallpaperComposer::Result> composed = co_await composing;
        if (!ours())
            co_return std::nullopt;
        // When the composer returns nothing, neither the stored wallpaper nor the choice is
        // touched.
        if (composed) {
            model->m_iconStore->storeWallpaper(composed->png);
            model->setWallpaperChoice(composed->choice);
        }
    } else if (wallpapers.error().kind() == DeviceError::Kind::cancelled) {
        // Any other failure to read the wallpaper only skips it, and the icons are still fetched.
        co_return wallpapers.error();
    }

    // 17-19. The icons the store lacks or holds in an older version, in one request.
    std::set<std::string> wanted;
    // The set joins the listed apps with the layout's own identifiers, so an app found in both is
    // asked for once.
    for (const auto& app : listing)
        wanted.insert(app.bundleID);
    for (auto& bundleID : layout.allBundleIDs())
        wanted.insert(std::move(bundleID));
    const std::map<std::string, DeviceCore::Date> dates = layout.iconModificationDates();
    // The same modification dates are passed here and to store() below, so the next scan can
    // compare what was stored with the layout it reads then.
    const std::vector<std::string> missing =
        model->m_iconStore->missing(std::vector<std::string>(wanted.begin(), wanted.end()), dates);
    // With every icon up to date, no request is made and no icon progress is reported.
    if (missing.empty())
        co_return std::nullopt;
    std::function<void(const std::pair<int, int>&)> onIconProgress = model->deliverIconProgress(run->token);
    auto readIcons = [session, missing, stop](std::function<void(const std::pair<int, int>&)> progress, auto done) {
        // Packs the session's two numbers into the pair the progress callback takes: 3 done of 40
        // becomes {3, 40}, which statusLine shows as "3/40".
        session->appIcons(
            missing, [progress](int done, int total) { progress({done, total}); }, std::move(done), stop);
    };
    Result<std::map<std::string, Bytes>> icons =
        co_await awaitCompletion<std::map<std::string, Bytes>, std::pair<int, int>>(readIcons, onIconProgress, handle);
    // A failed request stores nothing, so these icons count as missing again in the next scan.
    if (!icons.ok()) {
        if (endsTheScan(icons.error()))
            co_return icons.error();
        co_return std::nullopt;
    }
    if (!ours())
        co_return std::nullopt;
    model->m_iconStore->store(*icons, dates);
    co_return std::nullopt;
}

} // namespace Sorrelby
