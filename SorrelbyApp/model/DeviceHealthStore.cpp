/*
 * Holds the root folder of the health data, by default Health inside the app's support folder, and
 * answers each query with an empty, default or absent result. The calls that add, save, record or
 * remove ignore their arguments, so a query gives the same answer before and after them. The usage
 * and stability files become empty JSON objects and read back as defaults.
 */
#include "SorrelbyApp/model/DeviceHealthStore.h"

namespace Sorrelby {

std::filesystem::path DeviceHealthStore::defaultRoot(const std::string& appBundleID) { return StoreFiles::supportFolder(appBundleID) / "Health"; }
DeviceHealthStore::DeviceHealthStore(std::filesystem::path root) : m_root(std::move(root)) {}
std::set<std::string> DeviceHealthStore::processedReports(const std::string&) { return {}; }
std::vector<DeviceCore::AppUsageEvent> DeviceHealthStore::usageEvents(const std::string&) { return {}; }
void DeviceHealthStore::addUsageReports(const std::vector<ReportFile>&, const std::string&) {}
std::set<std::string> DeviceHealthStore::processedStabilityReports(const std::string&) { return {}; }
std::vector<DeviceCore::StabilityEvent> DeviceHealthStore::stabilityEvents(const std::string&) { return {}; }
void DeviceHealthStore::addStabilityReports(const std::vector<ReportFile>&, const std::string&) {}
// Absence is a different answer from a report without entries, so callers must test the optional
// before reading it.
std::optional<PrivacyReport> DeviceHealthStore::privacyReport(const std::string&) { return std::nullopt; }
void DeviceHealthStore::savePrivacyReport(const std::optional<PrivacyReport>&, const std::string&) {}
void DeviceHealthStore::saveLastHomeScreen(const DeviceCore::HomeScreenState&, const std::optional<DeviceCore::HomeScreenMetrics>&, const std::string&) {}
std::optional<DeviceHealthStore::SavedHomeScreen> DeviceHealthStore::lastHomeScreen(const std::string&) { return std::nullopt; }
// The result is empty even for widgets just passed in, so it can't stand in for the argument.
std::vector<DeviceCore::WidgetSpec> DeviceHealthStore::recordWidgets(const std::vector<DeviceCore::WidgetSpec>&) { return {}; }
std::vector<DeviceCore::WidgetSpec> DeviceHealthStore::widgetCatalog() { return {}; }
DeviceDetailsSnapshot DeviceHealthStore::details(const std::string&) { return {}; }
// The function passed in is not called, so nothing it would do to captured variables happens
// either.
void DeviceHealthStore::updateDetails(const std::string&, const std::function<void(DeviceDetailsSnapshot&)>&) {}
std::vector<BatteryReading> DeviceHealthStore::batteryReadings(const std::string&) { return {}; }
void DeviceHealthStore::recordBattery(const DeviceCore::BatteryHealth&, const std::string&, DeviceCore::Date, const Calendar&) {}
void DeviceHealthStore::remove(const std::string&) {}
// No value is not the same as 0 percent, and a caller has to keep the two apart.
std::optional<double> DeviceHealthStore::healthPercent(const DeviceCore::BatteryHealth&) { return std::nullopt; }
std::optional<std::filesystem::path> DeviceHealthStore::file(const std::string&, const char*) const { return std::nullopt; }

void to_json(nlohmann::json& json, const DeviceHealthStore::UsageFile&) { json = nlohmann::json::object(); }
// Assigning a default drops whatever the target held before the read.
void from_json(const nlohmann::json&, DeviceHealthStore::UsageFile& file) { file = {}; }
void to_json(nlohmann::json& json, const DeviceHealthStore::StabilityFile&) { json = nlohmann::json::object(); }
void from_json(const nlohmann::json&, DeviceHealthStore::StabilityFile& file) { file = {}; }

} // namespace Sorrelby
