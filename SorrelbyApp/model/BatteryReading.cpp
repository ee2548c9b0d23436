/*
 * Writes every battery reading as an empty JSON object, reads any JSON as a default reading and
 * hashes all readings to 0.
 */
#include "SorrelbyApp/model/BatteryReading.h"

namespace Sorrelby {

void to_json(nlohmann::json& json, const BatteryReading&) { json = nlohmann::json::object(); }
void from_json(const nlohmann::json&, BatteryReading& reading) { reading = {}; }

} // namespace Sorrelby

std::size_t std::hash<Sorrelby::BatteryReading>::operator()(const Sorrelby::BatteryReading&) const noexcept { return 0; }
