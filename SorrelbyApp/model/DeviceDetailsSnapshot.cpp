/*
 * Writes any details snapshot as an empty JSON object and reads any JSON as a default snapshot.
 */
#include "SorrelbyApp/model/DeviceDetailsSnapshot.h"

namespace Sorrelby {

void to_json(nlohmann::json& json, const DeviceDetailsSnapshot&) { json = nlohmann::json::object(); }
void from_json(const nlohmann::json&, DeviceDetailsSnapshot& snapshot) { snapshot = {}; }

} // namespace Sorrelby
