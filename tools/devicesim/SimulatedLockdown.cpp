#include "tools/devicesim/SimulatedLockdown.h"

#include "tools/devicesim/DeviceSimulator.h"

namespace DeviceSim {

using namespace DeviceCore;

SimulatedLockdown::SimulatedLockdown(DeviceSimulator& simulator) : m_simulator(simulator) {}

SimulatedLockdown::~SimulatedLockdown() = default;

void SimulatedLockdown::start() {}

void SimulatedLockdown::stop() {}

void SimulatedLockdown::deviceAdded(std::int64_t) {}

void SimulatedLockdown::deviceRemoved(std::int64_t) {}

std::optional<PlistDictionary> SimulatedLockdown::pairRecordFor(const std::string& udid)
{
    std::lock_guard lock(m_simulator.m_mutex);
    for (const auto& [id, entry] : m_simulator.m_devices) {
        if (entry->device.udid == udid)
            return entry->device.pairRecord;
    }
    return std::nullopt;
}

bool SimulatedLockdown::hasPort(std::int64_t muxID, std::uint16_t port)
{
    std::lock_guard lock(m_simulator.m_mutex);
    auto it = m_simulator.m_devices.find(muxID);
    return it != m_simulator.m_devices.end() && it->second->device.ports.count(port);
}

void SimulatedLockdown::servePort(std::int64_t muxID, std::uint16_t port, std::shared_ptr<ByteStream> stream)
{
    PortHandler handler;
    {
        std::lock_guard lock(m_simulator.m_mutex);
        auto it = m_simulator.m_devices.find(muxID);
        if (it == m_simulator.m_devices.end())
            return;
        auto found = it->second->device.ports.find(port);
        if (found == it->second->device.ports.end())
            return;
        handler = found->second;
    }
    handler(std::move(stream));
}

} // namespace DeviceSim
