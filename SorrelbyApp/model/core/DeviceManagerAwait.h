#pragma once
#include "SorrelbyApp/model/core/TaskHandle.h"

#include "DeviceCore/models/BatteryHealth.h"
#include "DeviceCore/models/BuiltInAppSize.h"
#include "DeviceCore/models/CameraRollItem.h"
#include "DeviceCore/models/ConnectionState.h"
#include "DeviceCore/models/DeviceIdentity.h"
#include "DeviceCore/models/DeviceOverview.h"
#include "DeviceCore/models/ManagementInfo.h"
#include "DeviceCore/models/MediaFolderSize.h"
#include "DeviceCore/models/SetupInfo.h"
#include "DeviceCore/models/StorageCategories.h"
#include "DeviceCore/session/DeviceManager.h"
#include "DeviceCore/session/DeviceSession.h"
#include "DeviceCore/session/Result.h"
#include "DeviceCore/usbmux/USBMuxDevice.h"

#include <QCoroTask>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The device manager's and a session's operations that the model's device work awaits, each resuming
// on the main thread. A cancelled handle ends the wait at once (with `cancelled`, or with nothing).
namespace Sorrelby::DeviceWork {

QCoro::Task<DeviceCore::Result<std::vector<DeviceCore::USBMuxDevice>>>
devices(std::shared_ptr<DeviceCore::DeviceManager> manager, bool includeNetwork, TaskHandle handle = {});

// Cancelling the handle also cancels the short-lived session of the identification.
QCoro::Task<DeviceCore::Result<DeviceCore::DeviceIdentity>>
identify(std::shared_ptr<DeviceCore::DeviceManager> manager, DeviceCore::USBMuxDevice device, TaskHandle handle = {});

// The handle's stop token stops the identifications of the discovery.
QCoro::Task<std::vector<DeviceCore::DeviceManager::DiscoveredDevice>>
discoverNetworkDevices(std::shared_ptr<DeviceCore::DeviceManager> manager, std::vector<DeviceCore::DeviceIdentity> known,
                       double timeout, TaskHandle handle = {});

QCoro::Task<std::optional<DeviceCore::DeviceManager::ReachedDevice>>
reach(std::shared_ptr<DeviceCore::DeviceManager> manager, DeviceCore::DeviceIdentity target,
      std::vector<DeviceCore::DeviceIdentity> known, std::vector<std::string> extra, TaskHandle handle = {});

QCoro::Task<DeviceCore::ConnectionState> connect(std::shared_ptr<DeviceCore::DeviceSession> session);
QCoro::Task<DeviceCore::Result<DeviceCore::DeviceOverview>> overview(std::shared_ptr<DeviceCore::DeviceSession> session);
QCoro::Task<DeviceCore::Result<std::optional<DeviceCore::BatteryHealth>>>
batteryHealth(std::shared_ptr<DeviceCore::DeviceSession> session);


// The crash-report store.
QCoro::Task<DeviceCore::Result<std::vector<std::string>>> crashReportNames(std::shared_ptr<DeviceCore::DeviceSession> session);
QCoro::Task<DeviceCore::Result<std::vector<DeviceCore::DeviceSession::ReportFile>>>
newUsageReports(std::shared_ptr<DeviceCore::DeviceSession> session, std::set<std::string> known);
QCoro::Task<DeviceCore::Result<std::vector<DeviceCore::DeviceSession::ReportFile>>>
newStabilityReports(std::shared_ptr<DeviceCore::DeviceSession> session, std::set<std::string> known);

// Reads on side connections: cancelling the handle ends the wait and shuts that side connection's streams,
// never the session's own connection.
QCoro::Task<DeviceCore::Result<DeviceCore::StorageCategories>>
storageCategories(std::shared_ptr<DeviceCore::DeviceSession> session, TaskHandle handle = {});
QCoro::Task<DeviceCore::Result<std::vector<DeviceCore::BuiltInAppSize>>>
builtInAppSizes(std::shared_ptr<DeviceCore::DeviceSession> session, TaskHandle handle = {});
QCoro::Task<DeviceCore::Result<DeviceCore::ManagementInfo>>
managementInfo(std::shared_ptr<DeviceCore::DeviceSession> session, TaskHandle handle = {});
QCoro::Task<DeviceCore::Result<DeviceCore::SetupInfo>> setupInfo(std::shared_ptr<DeviceCore::DeviceSession> session,
                                                                 TaskHandle handle = {});
QCoro::Task<DeviceCore::Result<std::optional<int>>> pairedWatchCount(std::shared_ptr<DeviceCore::DeviceSession> session,
                                                                     TaskHandle handle = {});
QCoro::Task<DeviceCore::Result<std::map<std::string, DeviceCore::MediaFolderSize>>>
mediaFolderSizes(std::shared_ptr<DeviceCore::DeviceSession> session, int limit, TaskHandle handle = {});
QCoro::Task<DeviceCore::Result<std::vector<DeviceCore::CameraRollItem>>>
cameraRollItems(std::shared_ptr<DeviceCore::DeviceSession> session, int limit, TaskHandle handle = {});
QCoro::Task<DeviceCore::Result<std::vector<std::optional<std::int64_t>>>>
copyCameraRollItems(std::shared_ptr<DeviceCore::DeviceSession> session,
                    std::vector<DeviceCore::DeviceSession::CameraRollCopy> copies, TaskHandle handle = {});
// Never fails; none when the device does not say.
QCoro::Task<DeviceCore::Result<std::optional<bool>>> wifiConnectionsEnabled(std::shared_ptr<DeviceCore::DeviceSession> session);

} // namespace Sorrelby::DeviceWork
