/*
 * Turns a profile into a simulated device by copying the profile's device and adding services to
 * the copy. The installation proxy is made first because the fact services and the springboard are
 * handed a raw pointer to it.
 */
#include "tools/devicesim/ProfileServices.h"

#include "tools/devicesim/DeviceSimulator.h"

namespace DeviceSim {

SimulatedDevice simulatedDevice(const DeviceProfile& profile, ProfileServices& services)
{
    SimulatedDevice device = profile.device;
    services.proxy = std::make_shared<InstallationProxyService>(profile.apps);
    // The gate is looked up on each connection, so it is the one the simulator's snapshot holds at
    // that moment.
    device.services[InstallationProxyService::serviceName] = [proxy = services.proxy](ServiceConnection& connection) {
        proxy->serve(connection.stream, connection.simulator.snapshot(connection.muxID).lockdown.gate);
    };
    device.secureServices.insert(InstallationProxyService::serviceName);
    services.facts = installFactServices(device,
                                         FactServiceContent{profile.batteryRegistry, profile.profileList,
                                                            profile.cloudConfiguration, profile.pairedWatches},
                                         services.proxy.get());
    services.springboard = installSpringboard(device, profile.springboard, services.proxy.get());
    services.files = FileServices::install(device, profile);
    return device;
}

} // namespace DeviceSim
