#pragma once
#include "tools/devicesim/DeviceProfile.h"
#include "tools/devicesim/FileServices.h"
#include "tools/devicesim/InstallationProxyService.h"
#include "tools/devicesim/ProfileFactServices.h"
#include "tools/devicesim/SimulatedSpringboard.h"

#include <memory>

namespace DeviceSim {

// The services a profile's device serves, held for a test that turns their knobs while the device runs.
struct ProfileServices {
    std::shared_ptr<InstallationProxyService> proxy;
    FactServices facts;
    FileServices files;
    std::shared_ptr<SimulatedSpringboard> springboard;
};

// The profile's device as simulatedDevice() makes it, its services kept in `services`.
SimulatedDevice simulatedDevice(const DeviceProfile& profile, ProfileServices& services);

} // namespace DeviceSim
