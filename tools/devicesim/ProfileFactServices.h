#pragma once
#include "tools/devicesim/SimulatedCompanionProxy.h"
#include "tools/devicesim/SimulatedConfigurationService.h"
#include "tools/devicesim/SimulatedDevice.h"
#include "tools/devicesim/SimulatedDiagnosticsRelay.h"
#include "tools/devicesim/SimulatedNotificationProxy.h"

#include "DeviceCore/plist/Plist.h"

#include <memory>
#include <optional>

namespace DeviceSim {

class InstallationProxyService;

// The services that serve a device's facts beside its apps, each with its knobs.
struct FactServices {
    std::shared_ptr<SimulatedDiagnosticsRelay> diagnostics;
    std::shared_ptr<SimulatedConfigurationService> configuration;
    std::shared_ptr<SimulatedCompanionProxy> companion;
    std::shared_ptr<SimulatedNotificationProxy> notifications;
};

// What a profile gives these services.
struct FactServiceContent {
    std::optional<DeviceCore::PlistDictionary> batteryRegistry;
    std::optional<DeviceCore::PlistDictionary> profileList;
    std::optional<DeviceCore::PlistDictionary> cloudConfiguration;
    int pairedWatches = 0;
};

// Installs diagnostics_relay, MCInstall, companion_proxy and notification_proxy on `device`. When
// `proxy` is given, every app it uninstalls is relayed as "com.apple.mobile.application_uninstalled".
FactServices installFactServices(SimulatedDevice& device, const FactServiceContent& content,
                                 InstallationProxyService* proxy = nullptr);

} // namespace DeviceSim
