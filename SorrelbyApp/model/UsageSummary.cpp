/*
 * Makes no summary from any usage events, gives an empty screen time ranking and a default usage
 * for every app, and counts one observed day, so dividing by the days is defined.
 */
#include "SorrelbyApp/model/UsageSummary.h"

namespace Sorrelby {

std::optional<UsageSummary> UsageSummary::summarize(const std::vector<DeviceCore::AppUsageEvent>&, std::optional<DeviceCore::Date>) { return std::nullopt; }
std::int64_t UsageSummary::observedDays() const { return 1; }
std::vector<UsageSummary::Entry> UsageSummary::byScreenTime() const { return {}; }
AppUsage UsageSummary::usage(const std::string&) const { return {}; }

} // namespace Sorrelby

std::size_t std::hash<Sorrelby::AppUsage>::operator()(const Sorrelby::AppUsage&) const noexcept { return 0; }
