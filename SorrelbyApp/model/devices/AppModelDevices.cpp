/*
 * Keeps the list of devices current, learns who they are and picks the one to connect to. A
 * refresh reads the multiplexer's listing, merges in the devices reached directly, optionally runs
 * a network discovery, stamps the remembered devices it lists and ends in autoConnect.
 * Identification runs beside it in tasks of its own and feeds rememberIdentity, which updates and
 * saves m_identities. The coroutines are given a QPointer instead of relying on this, since the
 * model can be destroyed while they wait. State is replaced through setters that take a whole new
 * value, hence the many copies.
 */
#include "SorrelbyApp/model/AppModel.h"

#include "SorrelbyApp/model/core/DeviceManagerAwait.h"
#include "SorrelbyApp/model/core/Tasks.h"
#include "SorrelbyApp/model/stores/StoreFiles.h"

#include <algorithm>

namespace Sorrelby {

using DeviceCore::DeviceError;
using DeviceCore::DeviceIdentity;
using DeviceCore::DeviceManager;
using DeviceCore::USBMuxDevice;

namespace {

std::vector<DeviceIdentity> knownIdentities(const AppModel::Identities& identities)
{
    std::vector<DeviceIdentity> known;
    known.reserve(identities.size());
    for (const auto& [udid, identity] : identities)
        known.push_back(identity);
    return known;
}

void append(std::vector<USBMuxDevice>& list, const std::map<std::string, USBMuxDevice>& reached)
{
    for (const auto& [udid, device] : reached)
        list.push_back(device);
}

} // namespace

QCoro::Task<> AppModel::refreshDevices(bool discover)
{
    return refreshDevicesOf(QPointer<AppModel>(this), discover);
}

QCoro::Task<> AppModel::refreshDevicesOf(QPointer<AppModel> model, bool discover)
{
    if (!model)
        co_return;
    const std::shared_ptr<DeviceManager> manager = model->m_manager;
    DeviceCore::Result<std::vector<USBMuxDevice>> listing = co_await DeviceWork::devices(manager, true);
    if (!model)
        co_return;
    // Stays empty when the listing failed for a reason that is tolerated below; the refresh then
    // goes on as if nothing were attached.
    std::vector<USBMuxDevice> fresh;
    if (listing.ok()) {
        fresh = std::move(*listing);
        model->m_multiplexerReached = true;
        model->m_multiplexerLost = false;
    } else {
        const DeviceError error = listing.error();
        // Here the multiplexer often starts only once a device is plugged in: until then its missing
        // socket means that nothing is attached. One whose process ended is started again by the system;
        // meanwhile nothing is attached through it either.
        const bool unavailable = error.kind() == DeviceError::Kind::usbmuxdUnavailable;
        const bool notStartedYet = unavailable && model->m_deviceEnvironment.multiplexerStartsOnDemand &&
                                   model->m_deviceEnvironment.multiplexerStartsOnDemand();
        // A missing multiplexer is no error while it has yet to start on demand, or once
        // multiplexerGone has noted its loss. Any other failure empties the list, is shown as the
        // last error and ends the refresh here, without discovery or autoConnect.
        if (!notStartedYet && !(unavailable && model->m_multiplexerLost)) {
            model->setDevices({});
            model->setLastError(error);
            // A session that is connected keeps its own state: a later listing leaves it alone.
            if (!model->m_session)
                model->setConnectionState(DeviceCore::ConnectionState::failed(error));
            co_return;
        }
    }

    model->setLastError(std::nullopt);
    // Direct devices from the last list and those in m_reached are not part of the multiplexer's
    // listing, so they would vanish from the list without this merge. A device can enter it more
    // than once; preferred gets the whole merge before it is shown.
    std::vector<USBMuxDevice> merged = fresh;
    for (const auto& device : model->m_devices)
        if (device.isDirect())
            merged.push_back(device);
    append(merged, model->m_reached);
    model->setDevices(DeviceManager::preferred(merged));

    model->identifyUnknownDevices();

    // Only one discovery runs at a time. A refresh that finds one running skips this block but
    // still stamps the devices and connects.
    if (discover && !model->m_isLookingForDevices) {
        model->setIsLookingForDevices(true);
        std::vector<DeviceIdentity> known = knownIdentities(model->m_identities);
        const double timeout = model->m_deviceEnvironment.discoveryTimeout;
        // The discovery ends with the model, so that its identifications don't run on for nothing.
        const TaskHandle discovery;
        const QMetaObject::Connection endsWithModel =
            QObject::connect(model.data(), &QObject::destroyed, [discovery] { discovery.cancel(); });
        std::vector<DeviceManager::DiscoveredDevice> found =
            co_await DeviceWork::discoverNetworkDevices(manager, std::move(known), timeout, discovery);
        if (!model)
            co_return;
        // The discovery is over, so the model's later destruction has nothing left to cancel.
        QObject::disconnect(endsWithModel);
        model->setIsLookingForDevices(false);
        for (const auto& pair : found)
            model->rememberIdentity(pair.identity);
        // Built from the listing again and not from m_devices: a direct device that this discovery
        // no longer found drops out, unless m_reached still holds it.
        std::vector<USBMuxDevice> again = fresh;
        for (const auto& pair : found)
            again.push_back(pair.device);
        append(again, model->m_reached);
        model->setDevices(DeviceManager::preferred(again));
    }

    // The remembered devices listed now were seen now.
    bool stamped = false;
    // Copied only after the waits, so that identities learned during the discovery are included
    // and not overwritten.
    Identities identities = model->m_identities;
    const DeviceCore::Date now = model->m_clock->now();
    for (const auto& device : model->m_devices) {
        auto remembered = identities.find(device.udid);
        if (remembered == identities.end())
            continue;
        remembered->second.lastSeen = now;
        stamped = true;
    }
    if (stamped) {
        model->setIdentities(std::move(identities));
        model->saveIdentities();
    }

    // Comes last because it chooses from the m_devices set above.
    co_await model->autoConnect();
}

void AppModel::lookForDevices()
{
    QPointer<AppModel> self(this);
    spawn([self](TaskHandle) { return refreshDevicesOf(self, true); });
}

QCoro::Task<> AppModel::autoConnect()
{
    return autoConnectOf(QPointer<AppModel>(this));
}

// With nothing selected, the first listed device is connected, or the session is cleared if there
// is none. With a selection, only that device is considered: it is connected when there is no
// session, or moved from the network to USB.
QCoro::Task<> AppModel::autoConnectOf(QPointer<AppModel> model)
{
    if (!model)
        co_return;
    if (!model->m_selectedUDID) {
        if (!model->m_devices.empty()) {
            // Copied, since m_devices may be replaced while connect is awaited.
            const std::string first = model->m_devices.front().udid;
            co_await model->connect(first);
        } else {
            model->setSession(nullptr);
            model->setDeviceInfo(std::nullopt);
            model->setConnectionState(DeviceCore::ConnectionState::disconnected());
        }
        co_return;
    }
    const std::string selected = *model->m_selectedUDID;
    const auto entry = std::find_if(model->m_devices.begin(), model->m_devices.end(),
                                    [&](const USBMuxDevice& device) { return device.udid == selected; });
    if (entry == model->m_devices.end())
        co_return; // the reach loop looks for it
    if (!model->m_session) {
        co_await model->connect(selected);
        co_return;
    }
    // The session's own device tells the link in use now; entry tells the link the latest list
    // offers.
    if (model->m_session->device().connectionType == "USB")
        co_return;
    // Connected over the network: move over to USB once the device is plugged in, but not in the middle
    // of a scan or an uninstall.
    if (entry->connectionType == "USB" && model->m_scanPhase == ScanPhase::idle && !model->hasUnfinishedRun())
        co_await model->connect(selected);
}

// Starts one task for each listed device without a remembered identity. The refresh does not wait
// for them, so a slow device holds up neither the list nor the connection.
void AppModel::identifyUnknownDevices()
{
    QPointer<AppModel> self(this);
    for (const auto& device : m_devices) {
        if (m_identities.count(device.udid))
            continue;
        USBMuxDevice entry = device;
        spawn([self, entry](TaskHandle handle) { return identifyDevice(self, entry, handle); });
    }
}

QCoro::Task<> AppModel::identifyDevice(QPointer<AppModel> model, USBMuxDevice device, TaskHandle handle)
{
    if (!model)
        co_return;
    const std::shared_ptr<DeviceManager> manager = model->m_manager;
    DeviceCore::Result<DeviceIdentity> identity = co_await DeviceWork::identify(manager, device, handle);
    if (!model || handle.isCancelled() || !identity.ok())
        co_return; // the next listing tries again
    model->rememberIdentity(*identity);
}

void AppModel::rememberIdentity(DeviceIdentity identity)
{
    // The UDID names the device's folders in every store: one that may not be a file name is refused.
    if (!StoreFiles::isSafeUDID(identity.udid))
        return;
    // An identity read without addresses or a host name must not wipe those learned earlier,
    // because reachPass needs the addresses to find the device again. Values that the new identity
    // does carry win.
    if (auto remembered = m_identities.find(identity.udid); remembered != m_identities.end()) {
        if (!identity.addresses)
            identity.addresses = remembered->second.addresses;
        if (!identity.hostName)
            identity.hostName = remembered->second.hostName;
    }
    identity.lastSeen = m_clock->now();
    Identities identities = m_identities;
    const std::string udid = identity.udid;
    identities[udid] = std::move(identity);
    setIdentities(std::move(identities));
    saveIdentities();
}

} // namespace Sorrelby
