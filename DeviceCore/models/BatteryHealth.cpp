/*
 * Builds a battery record from a registry dictionary and converts that record to and from JSON.
 * Reading is tolerant: each figure is looked up separately, and one that can't be used leaves its
 * field empty without affecting the rest. Small helpers deal with the gauge's special encodings
 * before values are stored, so the record and its JSON hold plain numbers. Charger details are
 * gathered from two nested dictionaries into one optional part, which has its own pair of
 * converters.
 */
#include "DeviceCore/models/BatteryHealth.h"

#include "DeviceCore/models/DeviceKeys.h"
#include "DeviceCore/models/JSONCoding.h"
#include "DeviceCore/models/PlistReading.h"

#include <cmath>
#include <limits>

namespace DeviceCore {

namespace {

namespace Key = DeviceKeys::BatteryHealth;

// A value outside the int range becomes empty instead of wrapping: 3000000000 gives nothing, not a
// negative number.
std::optional<int> narrow(std::optional<std::int64_t> value)
{
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*value);
}

// A signed reading: the registry writes negative values as unsigned 64-bit two's complement.
std::optional<int> signedValue(const PlistDictionary& d, std::string_view key)
{
    // In that encoding 18446744073709551116, which is 2^64 - 500, stands for -500. The value has
    // to be read as 64-bit first and narrowed after, since the raw form never fits an int.
    return narrow(PlistReading::signedInt64(d, key));
}

// The gauge writes 65535 for "no estimate".
std::optional<int> minutes(const PlistDictionary& d, std::string_view key)
{
    auto value = PlistReading::integer(d, key);
    // Zero is a real reading and is kept; only the marker and negative values are turned into an
    // absent field.
    if (value && (*value == 65535 || *value < 0))
        return std::nullopt;
    return value;
}

} // namespace

BatteryHealth BatteryHealth::fromIORegistry(const PlistDictionary& registry)
{
    using PlistReading::boolean;
    using PlistReading::integer;
    BatteryHealth health;
    health.cycleCount = integer(registry, Key::cycleCount);
    health.designCapacity = integer(registry, Key::designCapacity);
    health.fullChargeCapacity = integer(registry, Key::fullChargeCapacity);
    // The raw key is consulted only when the first one yields nothing. A reading of 0 under the
    // first key counts as present and is not replaced.
    if (!health.fullChargeCapacity)
        health.fullChargeCapacity = integer(registry, Key::fullChargeCapacityRaw);
    health.remainingCapacity = integer(registry, Key::remainingCapacity);
    health.chargePercent = integer(registry, Key::chargePercent);
    health.isCharging = boolean(registry, Key::isCharging);
    health.externalConnected = boolean(registry, Key::externalConnected);
    health.fullyCharged = boolean(registry, Key::fullyCharged);
    // Both time fields go through the helper that removes the "no estimate" marker. A plain
    // integer read would show 65535 minutes, about 45 days.
    health.minutesToEmpty = minutes(registry, Key::minutesToEmpty);
    health.timeRemainingMinutes = minutes(registry, Key::timeRemainingMinutes);
    // Current changes sign with its direction, so it needs the signed reader; the voltage below is
    // read as an ordinary integer.
    health.amperageMilliamps = signedValue(registry, Key::amperage);
    health.voltageMillivolts = integer(registry, Key::voltage);
    // The registry value is in hundredths of a degree, so 2950 becomes 29.5. Dividing by 100.0
    // keeps the fraction. A non-finite value leaves the field empty; the JSON library would
    // otherwise write it as null.
    if (auto hundredths = PlistReading::real(registry.find(Key::temperature)); hundredths && std::isfinite(*hundredths))
        health.temperatureCelsius = *hundredths / 100.0;

    // These three figures sit one level down. Without that dictionary they all stay empty, which
    // is different from a measured 0 mW. They use the signed reader because battery power is
    // negative while the battery drains.
    if (const auto* power = PlistReading::dictionary(registry, Key::powerTelemetry)) {
        health.powerInMilliwatts = signedValue(*power, Key::powerIn);
        health.deviceLoadMilliwatts = signedValue(*power, Key::deviceLoad);
        health.batteryPowerMilliwatts = signedValue(*power, Key::batteryPower);
    }

    const auto* adapter = PlistReading::dictionary(registry, Key::adapter);
    const auto* chargerData = PlistReading::dictionary(registry, Key::chargerData);
    // Filled from whichever of the two dictionaries exists. They are independent, so one may be
    // missing while the other still supplies its fields.
    Charger charger;
    if (adapter) {
        charger.watts = integer(*adapter, Key::adapterWatts);
        charger.description = PlistReading::string(*adapter, Key::adapterDescription);
        charger.isWireless = boolean(*adapter, Key::adapterIsWireless);
        charger.voltageMillivolts = integer(*adapter, Key::adapterVoltage);
        charger.currentMilliamps = integer(*adapter, Key::adapterCurrent);
    }
    if (chargerData) {
        charger.notChargingReason = integer(*chargerData, Key::notChargingReason);
        charger.slowChargingReason = integer(*chargerData, Key::slowChargingReason);
        charger.thermallyLimited = boolean(*chargerData, Key::thermallyLimited);
    }
    // Comparing with a default charger tests whether at least one field was filled. An empty
    // adapter dictionary therefore gives no charger, while a lone reason code of 0 or a wireless
    // flag of false does give one. A present charger means that something was reported, not that
    // power is flowing.
    if (charger != Charger{})
        health.charger = charger;
    return health;
}


void to_json(nlohmann::json& json, const BatteryHealth::Charger& charger)
{
    using JSONCoding::putOptional;
    // Set to an object first because a fresh json value is null, and would remain so if no member
    // were put into it.
    json = nlohmann::json::object();
    putOptional(json, "watts", charger.watts);
    putOptional(json, "description", charger.description);
    putOptional(json, "isWireless", charger.isWireless);
    putOptional(json, "voltageMillivolts", charger.voltageMillivolts);
    putOptional(json, "currentMilliamps", charger.currentMilliamps);
    putOptional(json, "notChargingReason", charger.notChargingReason);
    putOptional(json, "slowChargingReason", charger.slowChargingReason);
    putOptional(json, "thermallyLimited", charger.thermallyLimited);
}

// Each field is assigned, so values the charger held before the call don't survive a successful
// read. The member names must stay the same as in to_json above.
void from_json(const nlohmann::json& json, BatteryHealth::Charger& charger)
{
    using JSONCoding::optionalBoolean;
    charger.watts = JSONCoding::optionalInt(json, "watts");
    charger.description = JSONCoding::optionalString(json, "description");
    charger.isWireless = optionalBoolean(json, "isWireless");
    charger.voltageMillivolts = JSONCoding::optionalInt(json, "voltageMillivolts");
    charger.currentMilliamps = JSONCoding::optionalInt(json, "currentMilliamps");
    charger.notChargingReason = JSONCoding::optionalInt(json, "notChargingReason");
    charger.slowChargingReason = JSONCoding::optionalInt(json, "slowChargingReason");
    charger.thermallyLimited = optionalBoolean(json, "thermallyLimited");
}

// Writes the values as stored, with the temperature already in degrees Celsius. Renaming a member
// here without doing the same in from_json would lose that figure on a round trip.
void to_json(nlohmann::json& json, const BatteryHealth& health)
{
    using JSONCoding::putOptional;
    json = nlohmann::json::object();
    putOptional(json, "cycleCount", health.cycleCount);
    putOptional(json, "designCapacity", health.designCapacity);
    putOptional(json, "fullChargeCapacity", health.fullChargeCapacity);
    putOptional(json, "remainingCapacity", health.remainingCapacity);
    putOptional(json, "chargePercent", health.chargePercent);
    putOptional(json, "isCharging", health.isCharging);
    putOptional(json, "externalConnected", health.externalConnected);
    putOptional(json, "fullyCharged", health.fullyCharged);
    putOptional(json, "minutesToEmpty", health.minutesToEmpty);
    putOptional(json, "timeRemainingMinutes", health.timeRemainingMinutes);
    putOptional(json, "amperageMilliamps", health.amperageMilliamps);
    putOptional(json, "voltageMillivolts", health.voltageMillivolts);
    putOptional(json, "powerInMilliwatts", health.powerInMilliwatts);
    putOptional(json, "deviceLoadMilliwatts", health.deviceLoadMilliwatts);
    putOptional(json, "batteryPowerMilliwatts", health.batteryPowerMilliwatts);
    putOptional(json, "temperatureCelsius", health.temperatureCelsius);
    putOptional(json, "charger", health.charger);
}

// Reads the converted form, not registry data: there is no second key for the full charge
// capacity, no test for the 65535 marker and no division of the temperature. Registry input has to
// go through fromIORegistry.
void from_json(const nlohmann::json& json, BatteryHealth& health)
{
    using JSONCoding::optionalBoolean;
    health.cycleCount = JSONCoding::optionalInt(json, "cycleCount");
    health.designCapacity = JSONCoding::optionalInt(json, "designCapacity");
    health.fullChargeCapacity = JSONCoding::optionalInt(json, "fullChargeCapacity");
    health.remainingCapacity = JSONCoding::optionalInt(json, "remainingCapacity");
    health.chargePercent = JSONCoding::optionalInt(json, "chargePercent");
    health.isCharging = optionalBoolean(json, "isCharging");
    health.externalConnected = optionalBoolean(json, "externalConnected");
    health.fullyCharged = optionalBoolean(json, "fullyCharged");
    health.minutesToEmpty = JSONCoding::optionalInt(json, "minutesToEmpty");
    health.timeRemainingMinutes = JSONCoding::optionalInt(json, "timeRemainingMinutes");
    health.amperageMilliamps = JSONCoding::optionalInt(json, "amperageMilliamps");
    health.voltageMillivolts = JSONCoding::optionalInt(json, "voltageMillivolts");
    health.powerInMilliwatts = JSONCoding::optionalInt(json, "powerInMilliwatts");
    health.deviceLoadMilliwatts = JSONCoding::optionalInt(json, "deviceLoadMilliwatts");
    health.batteryPowerMilliwatts = JSONCoding::optionalInt(json, "batteryPowerMilliwatts");
    health.temperatureCelsius = JSONCoding::optionalNumber(json, "temperatureCelsius");
    // The charger is a nested record of its own, kept optional so that "no charger reported"
    // survives the round trip.
    health.charger = JSONCoding::optionalRecord<BatteryHealth::Charger>(json, "charger");
}

} // namespace DeviceCore
