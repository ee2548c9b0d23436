/*
 * Collects a device's cellular state and its lines from a property list dictionary, and converts
 * the result to and from JSON. Missing or wrongly typed values leave single fields empty, and
 * array elements that aren't dictionaries are passed over.
 */
#include "DeviceCore/models/CellularInfo.h"

#include "DeviceCore/models/DeviceKeys.h"
#include "DeviceCore/models/JSONCoding.h"
#include "DeviceCore/models/PlistReading.h"

namespace DeviceCore {

namespace {

// Codes such as the MCC come as texts or numbers; keep them as the device's decimal text.
std::optional<std::string> code(const Plist* value)
{
    // Text is tried first and kept as it is, so "01" keeps its leading zero; the number 1 becomes
    // "1". Reals and other types give nothing.
    if (auto text = PlistReading::string(value))
        return text;
    if (value && value->isInteger()) {
        if (auto number = value->integer())
            return std::to_string(*number);
    }
    return std::nullopt;
}

} // namespace

CellularInfo CellularInfo::fromGlobalDomain(const PlistDictionary& root)
{
    namespace Key = DeviceKeys::Cellular;
    using namespace PlistReading;
    CellularInfo info;
    info.hasCellular = boolean(root, Key::hasCellular);
    info.simStatus = string(root, Key::simStatus);
    info.physicalSIMInserted = boolean(root, Key::physicalSIMInserted);
    const Plist* lines = root.find(Key::lines);
    // A missing or wrongly typed list leaves the lines empty, while the fields read above are
    // kept.
    if (lines && lines->isArray()) {
        for (const Plist& element : *lines->array()) {
            const auto* entry = element.dictionary();
            if (!entry)
                continue;
            Line line;
            line.carrier = string(*entry, Key::carrier);
            line.settingsVersion = code(entry->find(Key::settingsVersion));
            line.mcc = code(entry->find(Key::mcc));
            line.mnc = code(entry->find(Key::mnc));
            line.slot = code(entry->find(Key::slot));
            // This must run before the push below, since an empty list is what marks the first
            // line. Skipped elements don't count: if element 0 isn't a dictionary, element 1
            // supplies the flag. If the first line lacks the flag it stays empty, and later lines
            // aren't asked.
            if (info.lines.empty())
                info.firstLineIsESIM = boolean(*entry, Key::isESIM);
            // A dictionary with none of the known keys is still added as an empty line, so the
            // list's length equals the number of dictionaries in the array.
            info.lines.push_back(std::move(line));
        }
    }
    return info;
}

void to_json(nlohmann::json& json, const CellularInfo::Line& line)
{
    using namespace JSONCoding;
    json = nlohmann::json::object();
    putOptional(json, "carrier", line.carrier);
    putOptional(json, "settingsVersion", line.settingsVersion);
    putOptional(json, "mcc", line.mcc);
    putOptional(json, "mnc", line.mnc);
    putOptional(json, "slot", line.slot);
}

void from_json(const nlohmann::json& json, CellularInfo::Line& line)
{
    using namespace JSONCoding;
    line.carrier = optionalString(json, "carrier");
    line.settingsVersion = optionalString(json, "settingsVersion");
    line.mcc = optionalString(json, "mcc");
    line.mnc = optionalString(json, "mnc");
    line.slot = optionalString(json, "slot");
}

void to_json(nlohmann::json& json, const CellularInfo& info)
{
    using namespace JSONCoding;
    json = nlohmann::json::object();
    // The list is written even when empty, because from_json requires the member.
    json["lines"] = info.lines;
    putOptional(json, "simStatus", info.simStatus);
    putOptional(json, "physicalSIMInserted", info.physicalSIMInserted);
    putOptional(json, "firstLineIsESIM", info.firstLineIsESIM);
    putOptional(json, "hasCellular", info.hasCellular);
}

void from_json(const nlohmann::json& json, CellularInfo& info)
{
    using namespace JSONCoding;
    info.lines = records<CellularInfo::Line>(requireArray(json, "lines"), "lines");
    info.simStatus = optionalString(json, "simStatus");
    info.physicalSIMInserted = optionalBoolean(json, "physicalSIMInserted");
    info.firstLineIsESIM = optionalBoolean(json, "firstLineIsESIM");
    info.hasCellular = optionalBoolean(json, "hasCellular");
}

} // namespace DeviceCore
