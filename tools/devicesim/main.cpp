/*
 * Serves one simulated device on a usbmuxd socket until SIGINT or SIGTERM arrives. The arguments
 * name the socket and, optionally, a profile to load; without a profile a sample phone is put
 * together here. The simulator is started first and the device added to it afterwards, and an
 * exception from either step ends the program with status 1.
 */
#include "tools/devicesim/DeviceProfile.h"
#include "tools/devicesim/DeviceSimulator.h"
#include "tools/devicesim/InstallationProxyService.h"
#include "tools/devicesim/SimulatedSpringboard.h"

#include <csignal>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

// Written by the signal handler and read by the main loop; volatile sig_atomic_t is a type that a
// handler may set.
volatile std::sig_atomic_t g_stop = 0;

void onSignal(int)
{
    g_stop = 1;
}

int usage()
{
    std::cerr << "usage: sorrelby-devicesim --socket PATH [--profile FILE]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string socketPath;
    std::string profilePath;
    // An option in last place has no value after it, so it falls through to the usage text just as
    // an unknown word does. A repeated option keeps its last value.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--socket" && i + 1 < argc)
            socketPath = argv[++i];
        else if (argument == "--profile" && i + 1 < argc)
            profilePath = argv[++i];
        else
            return usage();
    }
    if (socketPath.empty())
        return usage();

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // A client that hangs up in the middle of a reply then makes the write fail with EPIPE instead
    // of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    DeviceSim::DeviceSimulator simulator;
    try {
        simulator.start(socketPath);
        if (!profilePath.empty()) {
            simulator.addDevice(DeviceSim::DeviceProfile::load(profilePath).simulatedDevice());
        } else {
            DeviceSim::SimulatedDevice device;
            device.udid = "00008110-000A1B2C3D4E5F60";
            device.name = "Simulated iPhone";
            device.productID = 0x12a8;
            device.domains[""] = DeviceCore::PlistDictionary{
                {"DeviceName", DeviceCore::Plist(device.name)},
                {"ProductType", DeviceCore::Plist("iPhone15,2")},
                {"ProductVersion", DeviceCore::Plist("17.5.1")},
                {"DeviceClass", DeviceCore::Plist("iPhone")},
                {"UniqueDeviceID", DeviceCore::Plist(device.udid)},
                {"PasswordProtected", DeviceCore::Plist(false)},
            };
            // Shared because the service must outlive this block: the copy captured by the lambda
            // below keeps it alive, and the Springboard is handed a plain pointer to the same
            // object.
            auto apps = std::make_shared<DeviceSim::InstallationProxyService>(
                DeviceSim::InstallationProxyService::sampleApps(24));
            device.services[DeviceSim::InstallationProxyService::serviceName] =
                [apps](DeviceSim::ServiceConnection& connection) { apps->serve(connection.stream); };
            DeviceSim::installSpringboard(
                device, DeviceSim::SpringboardContent::sample(apps->apps(), DeviceSim::MetricsPreset::phone), apps.get());
            simulator.addDevice(std::move(device));
        }
    } catch (const std::exception& error) {
        std::cerr << "sorrelby-devicesim: " << error.what() << "\n";
        return 1;
    }
    std::cout << "sorrelby-devicesim: serving usbmuxd at " << socketPath << std::endl;
    while (!g_stop)
        ::pause();
    simulator.stop();
    return 0;
}
