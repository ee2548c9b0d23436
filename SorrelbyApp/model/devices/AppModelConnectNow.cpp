/*
 * Tries to reach one remembered device on request, searching wider at each step: a full device
 * refresh, then a direct reach without neighbour addresses, then one with them. connectNow marks
 * the UDID in m_connectingNow and starts connectNowRun, which removes the mark at its end; until
 * then a second request for that UDID is ignored. Progress and failure are told through the
 * model's reach messages, one line per UDID. The model may be destroyed during a wait, so its
 * QPointer is tested after each co_await.
 */
#include "SorrelbyApp/model/AppModel.h"

#include "SorrelbyApp/model/core/DeviceManagerAwait.h"
#include "SorrelbyApp/model/core/Tasks.h"

#include <algorithm>

namespace Sorrelby {

using DeviceCore::DeviceIdentity;
using DeviceCore::DeviceManager;
using DeviceCore::USBMuxDevice;

namespace {

void setLine(AppModel& model, const std::string& udid, std::optional<std::string> line)
{
    auto messages = model.reachMessage();
    if (line)
        messages[udid] = std::move(*line);
    else
        messages.erase(udid);
    model.setReachMessage(std::move(messages));
}

std::vector<DeviceIdentity> remembered(const AppModel& model)
{
    std::vector<DeviceIdentity> known;
    for (const auto& [udid, identity] : model.identities())
        known.push_back(identity);
    return known;
}

} // namespace

void AppModel::connectNow(const std::string& udid)
{
    if (m_connectingNow.count(udid))
        return;
    const auto identity = m_identities.find(udid);
    if (identity == m_identities.end())
        return;
    auto running = m_connectingNow;
    running.insert(udid);
    setConnectingNow(std::move(running));
    setLine(*this, udid, "Looking over USB and Wi-Fi…");
    QPointer<AppModel> self(this);
    // The selection and the identity are copied now: the user may select another device, and
    // m_identities may be replaced, while the run waits.
    const std::optional<std::string> startSelection = m_selectedUDID;
    const DeviceIdentity copy = identity->second;
    spawn([self, udid, startSelection, copy](TaskHandle) { return connectNowRun(self, udid, startSelection, copy); });
}

// If B was asked for while A was selected, B may still be connected as long as A or B is selected;
// once the user has moved on to C, it may not.
bool AppModel::stillWanted(const std::string& udid, const std::optional<std::string>& startSelection) const
{
    return m_selectedUDID == startSelection || m_selectedUDID == udid;
}

QCoro::Task<> AppModel::connectNowRun(QPointer<AppModel> model, std::string udid, std::optional<std::string> startSelection,
                                      DeviceIdentity identity)
{
    if (!model)
        co_return;
    const std::shared_ptr<DeviceManager> manager = model->m_manager;
    std::optional<DeviceManager::ReachedDevice> found;
    bool listed = false;

    co_await model->refreshDevices(true);
    if (!model)
        co_return;
    listed = std::any_of(model->m_devices.begin(), model->m_devices.end(),
                         [&](const USBMuxDevice& device) { return device.udid == udid; });
    if (!listed) {
        setLine(*model, udid, "Trying where it was last seen…");
        std::vector<DeviceIdentity> known = remembered(*model);
        found = co_await DeviceWork::reach(manager, identity, std::move(known), {});
        if (!model)
            co_return;
    }
    // An environment without a neighbour function counts as 0 devices, and the reach is still
    // tried.
    if (!listed && !found) {
        const std::vector<std::string> neighbours = model->m_deviceEnvironment.neighborAddresses
                                                        ? model->m_deviceEnvironment.neighborAddresses()
                                                        : std::vector<std::string>{};
        const std::size_t count = neighbours.size();
        setLine(*model, udid,
                "Checking " + std::to_string(count) + " device" + (count == 1 ? "" : "s") + " on this network…");
        std::vector<DeviceIdentity> known = remembered(*model);
        found = co_await DeviceWork::reach(manager, identity, std::move(known), neighbours);
        if (!model)
            co_return;
    }

    if (listed) {
        setLine(*model, udid, std::nullopt);
        // The refresh above ends in autoConnect, which may have connected this very device
        // already.
        const bool readyAlready = model->m_connectionState.isReady() && model->m_selectedUDID == udid;
        if (model->stillWanted(udid, startSelection) && !readyAlready) {
            co_await model->connect(udid);
            if (!model)
                co_return;
        }
    } else if (found) {
        // Cleared before connecting, because connectReached writes its own line for this UDID when
        // connecting fails.
        setLine(*model, udid, std::nullopt);
        if (model->stillWanted(udid, startSelection)) {
            model->adoptReachedDevice(found->device);
            co_await model->connectReached(udid);
            if (!model)
                co_return;
        }
    } else {
        setLine(*model, udid,
                "Couldn't reach " + identity.name +
                    ". Wake and unlock it, check it's on the same Wi-Fi as this computer, or plug it in.");
    }

    // Read afresh: runs for other devices may have begun or ended during the waits, and writing
    // back an older copy would undo their marks.
    auto running = model->m_connectingNow;
    running.erase(udid);
    model->setConnectingNow(std::move(running));
}

} // namespace Sorrelby
