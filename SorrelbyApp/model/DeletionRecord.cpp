/*
 * Builds the record of one deletion, with a fresh identifier for each record made from its
 * details. As JSON a record becomes an empty object, and reading one resets the record to its
 * default.
 */
#include "SorrelbyApp/model/DeletionRecord.h"

namespace Sorrelby {

// The texts are taken by value and moved into the members. Inside the initialisers the plain names
// mean the parameters, so nothing may read one after its move.
DeletionRecord::DeletionRecord(DeviceCore::Date date, std::string deviceUDID, std::string deviceName, std::string bundleID,
                               std::string name, std::optional<std::int64_t> appSize, std::optional<std::int64_t> dataSize,
                               std::optional<std::string> genre, std::optional<std::string> storeURL, bool wasListed)
    : id(QUuid::createUuid()), date(date), deviceUDID(std::move(deviceUDID)), deviceName(std::move(deviceName)),
      bundleID(std::move(bundleID)), name(std::move(name)), appSize(appSize), dataSize(dataSize), genre(std::move(genre)),
      storeURL(std::move(storeURL)), wasListed(wasListed)
{
}
std::optional<std::int64_t> DeletionRecord::totalSize() const { return std::nullopt; }
std::string DeletionRecord::idText() const { return {}; }
void to_json(nlohmann::json& json, const DeletionRecord&) { json = nlohmann::json::object(); }
void from_json(const nlohmann::json&, DeletionRecord& record) { record = {}; }

} // namespace Sorrelby
