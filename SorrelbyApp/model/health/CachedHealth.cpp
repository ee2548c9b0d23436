/*
 * Gathers what the store holds of one device into one value, and tells a filled record from a
 * blank one.
 */
#include "SorrelbyApp/model/health/CachedHealth.h"

namespace Sorrelby {

CachedHealth readCachedHealth(DeviceHealthStore& store, const std::string& udid)
{
    CachedHealth health;
    health.batteryReadings = store.batteryReadings(udid);
    health.usageSummary = UsageSummary::summarize(store.usageEvents(udid), std::nullopt);
    health.details = store.details(udid);
    health.stabilityEvents = store.stabilityEvents(udid);
    health.privacyReport = store.privacyReport(udid);
    return health;
}

bool holdsFacts(const DeviceCore::ManagementInfo& management)
{
    // Presence counts, not the value: an appDeletionBlocked known to be false is a fact too.
    return management.appDeletionBlocked || management.appInstallBlocked || management.profiles ||
           management.isSupervised;
}

bool holdsFacts(const DeviceCore::SetupInfo& setup)
{
    return setup.restoreState || setup.setupFinished;
}

} // namespace Sorrelby
