/*
 * Creates the three file services and registers a handler for each under its service name on the
 * device. The handlers and the returned struct share the same service objects, so what a test does
 * to a returned service reaches connections made through the device.
 */
#include "tools/devicesim/FileServices.h"

#include "tools/devicesim/DeviceSimulator.h"

namespace DeviceSim {

FileServices FileServices::install(SimulatedDevice& device, const DeviceProfile& profile)
{
    // The services must exist first, because refused listings are set on the finished media
    // service, not on the tree.
    FileServices services = install(device, profile.mediaFiles, crashReportTree(profile), profile.containers);
    for (const auto& path : profile.refusedMediaListings)
        services.media->failListing(path);
    return services;
}

FileServices FileServices::install(SimulatedDevice& device, SimulatedFile media, SimulatedFile crashReports,
                                   const std::map<std::string, SimulatedContainer>& containers)
{
    FileServices services;
    services.media = std::make_shared<SimulatedFileService>(std::move(media));
    services.crashReports = std::make_shared<SimulatedFileService>(std::move(crashReports));
    services.houseArrest = std::make_shared<SimulatedHouseArrest>(containers);

    // Each connection passes the device's own gate, as it stands when the connection is made.
    const auto gateOf = [](ServiceConnection& connection) {
        // Looked up per connection, so a gate set through update() after install takes effect on
        // the next connection. The snapshot is a copy, and it throws std::out_of_range once the
        // device is gone.
        return connection.simulator.snapshot(connection.muxID).lockdown.gate;
    };
    // The closure owns a share of the service, which therefore outlives the returned struct.
    auto mediaFiles = services.media;
    device.services[mediaService] = [mediaFiles, gateOf](ServiceConnection& connection) {
        mediaFiles->serve(connection.stream, std::nullopt, gateOf(connection));
    };
    auto reports = services.crashReports;
    device.services[crashReportService] = [reports, gateOf](ServiceConnection& connection) {
        reports->serve(connection.stream, std::nullopt, gateOf(connection));
    };
    auto houseArrest = services.houseArrest;
    device.services[SimulatedHouseArrest::serviceName] = [houseArrest, gateOf](ServiceConnection& connection) {
        houseArrest->serve(connection.stream, gateOf(connection));
    };
    device.secureServices.insert({mediaService, crashReportService, SimulatedHouseArrest::serviceName});
    return services;
}

SimulatedFile FileServices::crashReportTree(const DeviceProfile& profile)
{
    SimulatedFile root = SimulatedFile::folder();
    // Report names go in as they are, as direct children of the root; the folder entries below go
    // through add(), which takes a path.
    for (const auto& [name, contents] : profile.crashReportFiles)
        root.children.emplace_back(name, SimulatedFile::file(contents));
    for (const auto& entry : profile.crashReportFolders.children)
        root.add(entry.first, entry.second);
    return root;
}

} // namespace DeviceSim
