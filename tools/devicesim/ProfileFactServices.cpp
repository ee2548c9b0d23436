/*
 * Builds the diagnostics, configuration, companion and notification services from a profile's
 * content and registers a connection handler for each under its protocol's service name. The
 * returned struct and the handlers share ownership of the same objects, so a knob turned through
 * the struct changes what the device answers. If an installation proxy is passed, its uninstall
 * callback posts a notification.
 */
#include "tools/devicesim/ProfileFactServices.h"

#include "tools/devicesim/InstallationProxyService.h"

#include "DeviceCore/services/DeviceFactServices.h"

using namespace DeviceCore;

namespace DeviceSim {

FactServices installFactServices(SimulatedDevice& device, const FactServiceContent& content,
                                 InstallationProxyService* proxy)
{
    FactServices services;
    services.diagnostics = std::make_shared<SimulatedDiagnosticsRelay>(content.batteryRegistry);
    services.configuration =
        std::make_shared<SimulatedConfigurationService>(content.profileList, content.cloudConfiguration);
    services.companion = std::make_shared<SimulatedCompanionProxy>(content.pairedWatches);
    services.notifications = std::make_shared<SimulatedNotificationProxy>();

    // Each handler captures its own shared_ptr by value, so the service lives as long as the
    // device keeps the handler, even after the returned FactServices is gone.
    auto diagnostics = services.diagnostics;
    device.services[DiagnosticsRelayProtocol::serviceName] = [diagnostics](ServiceConnection& connection) {
        diagnostics->serve(connection.stream);
    };
    auto configuration = services.configuration;
    device.services[ConfigurationProfileProtocol::serviceName] = [configuration](ServiceConnection& connection) {
        configuration->serve(connection.stream);
    };
    auto companion = services.companion;
    device.services[CompanionProxyProtocol::serviceName] = [companion](ServiceConnection& connection) {
        companion->serve(connection.stream);
    };
    auto notifications = services.notifications;
    device.services[NotificationProxyProtocol::serviceName] = [notifications](ServiceConnection& connection) {
        notifications->serve(connection.stream);
    };
    // These are the same four names registered above; a service added there but not here stays out
    // of the device's secure set.
    device.secureServices.insert({DiagnosticsRelayProtocol::serviceName, ConfigurationProfileProtocol::serviceName,
                                  CompanionProxyProtocol::serviceName, NotificationProxyProtocol::serviceName});
    if (proxy) {
        // The callback ignores the app identifier it is given.
        proxy->addOnUninstall([notifications](const std::string&) {
            notifications->post(NotificationProxyProtocol::applicationUninstalled);
        });
    }
    return services;
}

} // namespace DeviceSim
