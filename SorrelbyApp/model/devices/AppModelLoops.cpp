/*
 * Holds the model's long-running work: following the multiplexer's events, looking for a selected
 * device that is not connected, and rereading the overview of one that is. start launches these
 * loops once; each runs until its handle is cancelled or the model is gone. Events and loops
 * mostly lead to a device refresh, whose autoConnect opens the session. A device found directly
 * goes through adoptReachedDevice and then connectReached, in that order, and is taken back out if
 * no session opens. Since state can change during any wait, conditions are tested again
 * afterwards.
 */
#include "SorrelbyApp/model/AppModel.h"

#include "SorrelbyApp/model/core/DeviceManagerAwait.h"
#include "SorrelbyApp/model/core/Tasks.h"
#include "SorrelbyApp/model/devices/DeviceEventFeed.h"

#include <algorithm>

namespace Sorrelby {

using DeviceCore::ConnectionState;
using DeviceCore::DeviceError;
using DeviceCore::DeviceIdentity;
using DeviceCore::DeviceManager;
using DeviceCore::DeviceSession;
using DeviceCore::USBMuxDevice;
using DeviceCore::USBMuxEvent;

void AppModel::start()
{
    // The events task doubles as the mark that the model has started, so a second call does
    // nothing.
    if (m_eventsTask)
        return;
    QPointer<AppModel> self(this);
    setEventsTask(spawn([self](TaskHandle handle) { return followDeviceEvents(self, handle); }));
    spawn([self](TaskHandle) { return refreshDevicesOf(self, true); });
    m_loops.push_back(spawn([self](TaskHandle handle) { return reachLoop(self, handle); }));
    m_loops.push_back(spawn([self](TaskHandle handle) { return lightRefreshLoop(self, handle); }));
    loadWidgetCatalog();
}

QCoro::Task<> AppModel::followDeviceEvents(QPointer<AppModel> model, TaskHandle handle)
{
    for (;;) {
        if (!model || handle.isCancelled())
            co_return;
        // Held by the coroutine itself, so that both outlive the model if it is destroyed during
        // one of the waits below.
        const std::shared_ptr<ModelClock> clock = model->m_clock;
        const std::shared_ptr<DeviceManager> manager = model->m_manager;
        {
            // The inner block closes this feed before the pause below; the next round opens a new
            // one.
            DeviceEventFeed feed(manager->events());
            if (model->m_multiplexerLost) {
                // It may be back: a new one announces nothing of what was attached meanwhile, so the list
                // is read (after listening began, so that no attach in between is missed).
                co_await model->refreshDevices(false);
                if (!model || handle.isCancelled())
                    co_return;
            }
            for (;;) {
                std::optional<USBMuxEvent> event = co_await feed.next(handle);
                if (!model || handle.isCancelled())
                    co_return;
                // No event means that the stream has ended, not that it is idle.
                if (!event)
                    break;
                // One event at a time: the next is taken once this one has been handled.
                co_await handleDeviceEvent(model, std::move(*event));
            }
        }
        // The stream ends also when the multiplexer's process ends (the system starts it again): what it
        // listed is then gone as if unplugged, until it lists it again.
        if (model->m_multiplexerReached) {
            // The end of the stream alone does not prove that the multiplexer is gone. A listing
            // settles it: only the unavailable error counts, while a success or another error
            // leaves the devices as they are.
            DeviceCore::Result<std::vector<USBMuxDevice>> listed = co_await DeviceWork::devices(manager, true, handle);
            if (!model || handle.isCancelled())
                co_return;
            if (!listed.ok() && listed.error().kind() == DeviceError::Kind::usbmuxdUnavailable)
                model->multiplexerGone();
        }
        // The multiplexer here is often started only when a device is plugged in, and stops again:
        // its events are listened to again a little later, for as long as the model lives.
        co_await clock->sleep(eventsReopenDelay, handle);
    }
}

// Turns the loss into the same state as unplugging. m_multiplexerLost makes the next refreshes
// accept a missing multiplexer as an empty listing, until a listing succeeds and clears it.
void AppModel::multiplexerGone()
{
    m_multiplexerReached = false;
    m_multiplexerLost = true;
    // A direct session does not depend on the multiplexer and stays open.
    if (m_session && !m_session->device().isDirect())
        resetConnection();
    // Devices reached directly do not go through it.
    std::vector<USBMuxDevice> kept;
    for (const auto& device : m_devices)
        if (device.isDirect())
            kept.push_back(device);
    setDevices(std::move(kept));
}

// Drops the session and what was read through it, but does not itself change m_selectedUDID, so
// that a later refresh can connect the same device again.
void AppModel::resetConnection()
{
    // Work that uses the session is cancelled before the session is let go.
    cancelDeviceWork();
    setSession(nullptr);
    setDeviceInfo(std::nullopt);
    setOverview(std::nullopt);
    setHomeScreenState(std::nullopt);
    setHomeScreenMetrics(std::nullopt);
    setEditedHomeScreen(std::nullopt);
    setHomeScreenMoveCount(0);
    setIsWritingHomeScreen(false);
    setConnectionState(ConnectionState::disconnected());
    resetScanState();
}

QCoro::Task<> AppModel::handleDeviceEvent(QPointer<AppModel> model, USBMuxEvent event)
{
    if (!model)
        co_return;
    if (const auto* attached = event.asAttached()) {
        // An attachment over any other kind of link is ignored.
        const std::string& type = attached->device.connectionType;
        if (type == "USB" || type == "Network")
            co_await model->refreshDevices(true);
    } else if (const auto* detached = event.asDetached()) {
        // The session is matched by mux ID, so losing one link does not end a session on another.
        // The reset comes before the refresh: autoConnect then finds no session and can reconnect
        // the device over a link that is still listed.
        if (model->m_session && model->m_session->device().muxID == detached->muxID)
            model->resetConnection();
        co_await model->refreshDevices(true);
    } else if (event.asPaired()) {
        // Pairing matters only to a connection that was refused for want of trust; it is then
        // tried again.
        if (model->m_connectionState.untrustedReason()) {
            const std::optional<std::string> selected = model->m_selectedUDID;
            co_await model->connect(selected);
        }
    }
}

QCoro::Task<> AppModel::reachLoop(QPointer<AppModel> model, TaskHandle handle)
{
    for (;;) {
        if (!model || handle.isCancelled())
            co_return;
        const std::shared_ptr<ModelClock> clock = model->m_clock;
        // Sleeps before the first pass, because start has already begun a refresh of its own.
        co_await clock->sleep(reachInterval, handle);
        if (!model || handle.isCancelled())
            co_return;
        co_await reachPass(model);
    }
}

// One attempt to get the selected device back. The refresh comes first, as it may list and connect
// the device by itself; only if that fails are its remembered addresses tried.
QCoro::Task<> AppModel::reachPass(QPointer<AppModel> model)
{
    if (!model || model->m_connectionState.isReady() || model->m_isLookingForDevices)
        co_return;
    co_await model->refreshDevices(true);
    if (!model || !model->m_selectedUDID || model->m_connectionState.isReady())
        co_return;
    const std::string udid = *model->m_selectedUDID;
    // Connect Now is already searching for this device and does the connecting itself.
    if (model->m_connectingNow.count(udid))
        co_return;
    // A listed device was already offered to autoConnect during the refresh.
    if (std::any_of(model->m_devices.begin(), model->m_devices.end(),
                    [&](const USBMuxDevice& device) { return device.udid == udid; }))
        co_return;
    const auto remembered = model->m_identities.find(udid);
    if (remembered == model->m_identities.end() || !remembered->second.addresses ||
        remembered->second.addresses->empty())
        co_return;
    // Copied, because m_identities may be replaced while the reach is awaited.
    const DeviceIdentity identity = remembered->second;
    std::vector<DeviceIdentity> known;
    for (const auto& [id, each] : model->m_identities)
        known.push_back(each);
    const std::shared_ptr<DeviceManager> manager = model->m_manager;
    std::optional<DeviceManager::ReachedDevice> found =
        co_await DeviceWork::reach(manager, identity, std::move(known), {});
    if (!model || !found)
        co_return;
    // During the reach the user may have selected another device, a connection may have become
    // ready or Connect Now may have started; in each case the found device is dropped.
    if (model->m_selectedUDID != udid || model->m_connectionState.isReady() || model->m_connectingNow.count(udid))
        co_return;
    model->adoptReachedDevice(found->device);
    co_await model->connectReached(udid);
}

// The device goes into m_reached as well as the shown list: the next refresh rebuilds the list and
// would lose it otherwise.
void AppModel::adoptReachedDevice(const USBMuxDevice& device)
{
    auto reached = m_reached;
    reached[device.udid] = device;
    setReached(std::move(reached));
    std::vector<USBMuxDevice> devices = m_devices;
    devices.push_back(device);
    setDevices(DeviceManager::preferred(devices));
}

QCoro::Task<> AppModel::connectReached(std::string udid)
{
    return connectReachedOf(QPointer<AppModel>(this), std::move(udid));
}

// Expects the device to have been adopted. On failure it undoes the adoption, returns to the
// offline view and leaves the reason as a reach message.
QCoro::Task<> AppModel::connectReachedOf(QPointer<AppModel> model, std::string udid)
{
    if (!model)
        co_return;
    co_await model->connect(udid);
    // If the user has moved on meanwhile, the connection state belongs to another device and says
    // nothing about this one.
    if (!model || model->m_selectedUDID != udid)
        co_return;
    std::string reason;
    if (const DeviceError* failure = model->m_connectionState.failure())
        reason = failure->guidance();
    else if (model->m_connectionState.isDisconnected())
        reason = "No session opened.";
    else
        co_return; // ready, locked or untrusted: as connecting left it
    {
        // Must happen before selectOffline, which starts a refresh: that would merge the device
        // back in from m_reached and autoConnect would try it again. Entries for the same UDID
        // that are not direct stay listed.
        auto reached = model->m_reached;
        reached.erase(udid);
        model->setReached(std::move(reached));
        std::vector<USBMuxDevice> devices;
        for (const auto& device : model->m_devices)
            if (!(device.isDirect() && device.udid == udid))
                devices.push_back(device);
        model->setDevices(std::move(devices));
    }
    model->selectOffline(udid);
    const auto remembered = model->m_identities.find(udid);
    const std::string name = remembered == model->m_identities.end() ? "it" : remembered->second.name;
    auto messages = model->m_reachMessage;
    messages[udid] = "Found " + name + " but couldn't connect: " + reason;
    model->setReachMessage(std::move(messages));
}

QCoro::Task<> AppModel::lightRefreshLoop(QPointer<AppModel> model, TaskHandle handle)
{
    for (;;) {
        if (!model || handle.isCancelled())
            co_return;
        const std::shared_ptr<ModelClock> clock = model->m_clock;
        co_await clock->sleep(lightRefreshInterval, handle);
        if (!model || handle.isCancelled())
            co_return;
        co_await model->lightRefresh();
    }
}

QCoro::Task<> AppModel::lightRefresh()
{
    return lightRefreshOf(QPointer<AppModel>(this));
}

QCoro::Task<> AppModel::lightRefreshOf(QPointer<AppModel> model)
{
    // Runs only when the device is otherwise idle. A scan, an unfinished run, an edited home
    // screen or a Connect Now for it makes this round a no-op, and the loop tries again after its
    // interval.
    if (!model || !model->m_connectionState.isReady() || !model->m_session || !model->m_deviceInfo ||
        model->m_scanPhase != ScanPhase::idle || model->hasUnfinishedRun() || model->m_editedHomeScreen ||
        model->m_connectingNow.count(model->m_deviceInfo->udid))
        co_return;
    // Kept to compare with m_session after each read: a result from a session that was replaced
    // meanwhile must not be shown for the new one.
    const std::shared_ptr<DeviceSession> session = model->m_session;
    const std::string udid = model->m_deviceInfo->udid;

    DeviceCore::Result<DeviceCore::DeviceOverview> overview = co_await DeviceWork::overview(session);
    if (!model)
        co_return;
    if (overview.ok()) {
        if (model->m_session != session)
            co_return;
        model->setOverview(*overview);
        model->setOverviewError(std::nullopt);
        model->setLightRefreshFailures(0);
        DeviceCore::Result<std::optional<DeviceCore::BatteryHealth>> battery = co_await DeviceWork::batteryHealth(session);
        if (!model)
            co_return;
        // The battery is optional: a failed or empty read keeps the value shown, and the refresh
        // still counts as done.
        if (battery.ok() && *battery && model->m_session == session)
            model->setBattery(**battery);
        model->setLastLightRefresh(model->m_clock->now());
        co_return;
    }

    // A read that lost the device drops the session's connection, so the read after it finds none:
    // that counts as a loss too.
    const DeviceError::Kind kind = overview.error().kind();
    const bool lost = kind == DeviceError::Kind::disconnected || kind == DeviceError::Kind::timedOut ||
                      kind == DeviceError::Kind::notConnected;
    if (!lost || model->m_session != session)
        co_return;
    // One lost read is forgiven. The first raises the count from 0 to 1 and returns; the second
    // makes it 2 and the device goes offline. A successful overview sets it back to 0, while an
    // error of another kind leaves it unchanged.
    model->setLightRefreshFailures(model->m_lightRefreshFailures + 1);
    if (model->m_lightRefreshFailures <= 1)
        co_return;
    model->selectOffline(udid);
    auto messages = model->m_reachMessage;
    messages[udid] = "Lost touch with the " + model->deviceWord() + ". Sorrelby keeps trying; Connect Now tries harder.";
    model->setReachMessage(std::move(messages));
}

// Gathers the widgets from the last saved home screen of each remembered device, passing over
// devices without one, and shows the catalogue that the health store returns after recording them.
void AppModel::loadWidgetCatalog()
{
    std::vector<DeviceCore::WidgetSpec> specs;
    for (const auto& [udid, identity] : m_identities) {
        const std::optional<DeviceHealthStore::SavedHomeScreen> saved = m_healthStore->lastHomeScreen(udid);
        if (!saved)
            continue;
        for (const auto& widget : saved->state.widgets())
            for (auto& spec : widget.specs())
                specs.push_back(std::move(spec));
    }
    setWidgetCatalog(m_healthStore->recordWidgets(specs));
}

} // namespace Sorrelby
