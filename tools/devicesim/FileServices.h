#pragma once
#include "tools/devicesim/DeviceProfile.h"
#include "tools/devicesim/SimulatedAFC.h"
#include "tools/devicesim/SimulatedHouseArrest.h"
#include "tools/devicesim/SimulatedDevice.h"

#include <memory>

namespace DeviceSim {

// The file services of a simulated device: "com.apple.afc" over the media tree, the crash-report store
// "com.apple.crashreportcopymobile" over the report files, and house_arrest over the app containers,
// each started with TLS as a device starts them.
struct FileServices {
    static constexpr const char* mediaService = "com.apple.afc";
    static constexpr const char* crashReportService = "com.apple.crashreportcopymobile";

    std::shared_ptr<SimulatedFileService> media;
    std::shared_ptr<SimulatedFileService> crashReports;
    std::shared_ptr<SimulatedHouseArrest> houseArrest;

    // Makes the services over the profile's trees and puts them on `device` (replacing earlier ones),
    // so that a test can hold on to them.
    static FileServices install(SimulatedDevice& device, const DeviceProfile& profile);
    // The same over trees given directly.
    static FileServices install(SimulatedDevice& device, SimulatedFile media, SimulatedFile crashReports,
                                const std::map<std::string, SimulatedContainer>& containers);

    // The crash-report store's tree: the report files at its root, then the profile's extra entries.
    static SimulatedFile crashReportTree(const DeviceProfile& profile);
};

} // namespace DeviceSim
