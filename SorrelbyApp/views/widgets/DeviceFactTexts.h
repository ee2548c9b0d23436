#pragma once
#include "DeviceCore/models/BatteryHealth.h"

#include <QString>

#include <optional>
#include <string>

namespace Sorrelby {

// Short texts about the device's power and SIM. No text means there is nothing to say; the caller shows its
// own absent text. Decimals always use a point, grouping follows the user's locale.
namespace DeviceFactTexts {

// "20 W · wireless · <description> · 9 V, 2.2 A", or "Connected" when nothing is known.
QString chargerText(const DeviceCore::BatteryHealth::Charger& charger);
// "Charging at 4.8 W (1,250 mA)", "Draining (420 mA)", "Idle (no current in or out)".
std::optional<QString> batteryFlowText(const DeviceCore::BatteryHealth& health);
// Why iOS holds or slows charging, by its reason code.
std::optional<QString> chargingHoldText(const DeviceCore::BatteryHealth::Charger& charger);
// "45 min", "2 h 15 min"; nothing below one minute.
std::optional<QString> minutesText(std::optional<int> minutes);
// "eSIM, <status>", "Physical SIM", "No physical SIM".
std::optional<QString> simText(const std::optional<std::string>& simStatus, std::optional<bool> physicalSIMInserted,
                               std::optional<bool> firstLineIsESIM);

} // namespace DeviceFactTexts
} // namespace Sorrelby
