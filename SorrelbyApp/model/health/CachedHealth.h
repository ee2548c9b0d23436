#pragma once
#include "SorrelbyApp/model/apps/UsageSummary.h"
#include "SorrelbyApp/model/health/BatteryReading.h"
#include "SorrelbyApp/model/health/DeviceDetailsSnapshot.h"
#include "SorrelbyApp/model/privacy/PrivacyReport.h"
#include "SorrelbyApp/model/stores/DeviceHealthStore.h"

#include "DeviceCore/models/StabilityReport.h"

#include <optional>
#include <string>
#include <vector>

namespace Sorrelby {

// What the health store keeps of one device, as the model shows it.
struct CachedHealth {
    std::vector<BatteryReading> batteryReadings;
    std::optional<UsageSummary> usageSummary; // all usage events summarized; none without any
    DeviceDetailsSnapshot details;
    std::vector<DeviceCore::StabilityEvent> stabilityEvents;
    std::optional<PrivacyReport> privacyReport;
};

// Reads the device's files; unreadable ones count as empty. Any thread: it touches only the store, whose
// lock it takes for each file.
CachedHealth readCachedHealth(DeviceHealthStore& store, const std::string& udid);

// Whether a management or setup record holds anything: a side read that could read nothing still answers
// a record, and such a record must not replace a stored one.
bool holdsFacts(const DeviceCore::ManagementInfo& management);
bool holdsFacts(const DeviceCore::SetupInfo& setup);

} // namespace Sorrelby
