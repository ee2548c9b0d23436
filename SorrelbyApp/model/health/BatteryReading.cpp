/*
 * Writes a battery reading to JSON, reads it back, and hashes it over the same three fields its
 * equality compares.
 */
#include "SorrelbyApp/model/health/BatteryReading.h"

#include "DeviceCore/models/JSONCoding.h"

#include <functional>

namespace Sorrelby {

using namespace DeviceCore::JSONCoding;

void to_json(nlohmann::json& json, const BatteryReading& reading)
{
    json = nlohmann::json::object();
    json["date"] = reading.date.iso8601();
    json["healthPercent"] = reading.healthPercent;
    putOptional(json, "cycleCount", reading.cycleCount);
}

void from_json(const nlohmann::json& json, BatteryReading& reading)
{
    reading.date = requireISODate(json, "date");
    reading.healthPercent = requireNumber(json, "healthPercent");
    // Unlike the two fields above, the count may be missing, which leaves it empty.
    reading.cycleCount = optionalInt(json, "cycleCount");
}

} // namespace Sorrelby

std::size_t std::hash<Sorrelby::BatteryReading>::operator()(const Sorrelby::BatteryReading& reading) const noexcept
{
    std::size_t seed = std::hash<double>()(reading.date.secondsSince2001);
    // Mixing shifted copies of the seed into each step makes the order of the fields matter.
    seed ^= std::hash<double>()(reading.healthPercent) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    // An absent count hashes as -1; equality still tells it from a real -1.
    seed ^= std::hash<int>()(reading.cycleCount.value_or(-1)) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}
