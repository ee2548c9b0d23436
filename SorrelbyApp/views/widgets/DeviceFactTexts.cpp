/*
 * Turns optional charger, battery and SIM readings into short phrases. The functions share no
 * state and don't call each other. A missing reading adds nothing to its phrase, and a phrase left
 * empty becomes no text, except for the charger, which falls back to a fixed word.
 */
#include "SorrelbyApp/views/widgets/DeviceFactTexts.h"

#include <QLocale>
#include <QStringList>

#include <cstdlib>

namespace Sorrelby::DeviceFactTexts {

QString chargerText(const DeviceCore::BatteryHealth::Charger& charger)
{
    QStringList parts;
    if (charger.watts && *charger.watts >= 1)
        parts << QString::number(*charger.watts) + " W";
    if (charger.isWireless.value_or(false))
        parts << "wireless";
    if (charger.description)
        parts << QString::fromStdString(*charger.description);
    // Voltage and current appear only as a pair, and only when both are at least 1: 9000 mV with
    // 2220 mA gives "9 V, 2.2 A".
    if (charger.voltageMillivolts && charger.currentMilliamps && *charger.voltageMillivolts >= 1
        && *charger.currentMilliamps >= 1)
        parts << QString::asprintf("%.0f V, %.1f A", *charger.voltageMillivolts / 1000.0,
                                   *charger.currentMilliamps / 1000.0);
    return parts.isEmpty() ? QString("Connected") : parts.join(QString::fromUtf8(" \u00B7 "));
}

std::optional<QString> batteryFlowText(const DeviceCore::BatteryHealth& health)
{
    const std::optional<int> amps = health.amperageMilliamps;
    const std::optional<int> power = health.batteryPowerMilliwatts;
    if (!amps && !power)
        return std::nullopt;
    const bool ampsFlow = amps && *amps != 0;
    const bool powerFlows = power && *power != 0;
    if (!ampsFlow && !powerFlows)
        return QString("Idle (no current in or out)");
    // A non-zero current decides the direction; the sign of the power counts only when the current
    // is missing or zero. A current of 0 with a power of -3200 mW gives "Draining at 3.2 W (0
    // mA)".
    const bool charging = ampsFlow ? *amps > 0 : *power > 0;
    QString text = charging ? "Charging" : "Draining";
    if (power && (ampsFlow || powerFlows))
        text += QString::asprintf(" at %.1f W", std::abs(static_cast<double>(*power)) / 1000.0);
    // The sign is dropped because the word before already tells the direction. Widening first
    // keeps the lowest int from overflowing when negated.
    if (amps)
        text += " (" + QLocale().toString(std::llabs(static_cast<long long>(*amps))) + " mA)";
    return text;
}

std::optional<QString> chargingHoldText(const DeviceCore::BatteryHealth::Charger& charger)
{
    // A hold wins over slow charging when both codes are set; a code of 0 counts as no reason.
    if (charger.notChargingReason && *charger.notChargingReason != 0)
        return "iOS is holding charging (reason code " + QString::number(*charger.notChargingReason) + ")";
    if (charger.slowChargingReason && *charger.slowChargingReason != 0)
        return "iOS is charging slowly (reason code " + QString::number(*charger.slowChargingReason) + ")";
    return std::nullopt;
}

std::optional<QString> minutesText(std::optional<int> minutes)
{
    if (!minutes || *minutes < 1)
        return std::nullopt;
    if (*minutes < 60)
        return QString::number(*minutes) + " min";
    // Whole hours keep their minutes: 120 gives "2 h 0 min".
    return QString::number(*minutes / 60) + " h " + QString::number(*minutes % 60) + " min";
}

std::optional<QString> simText(const std::optional<std::string>& simStatus, std::optional<bool> physicalSIMInserted,
                               std::optional<bool> firstLineIsESIM)
{
    QStringList parts;
    // An eSIM first line hides the state of the physical slot. Otherwise the slot is named
    // whenever it is known, so false gives "No physical SIM" and unset gives nothing.
    if (firstLineIsESIM.value_or(false))
        parts << "eSIM";
    else if (physicalSIMInserted)
        parts << (*physicalSIMInserted ? "Physical SIM" : "No physical SIM");
    if (simStatus)
        parts << QString::fromStdString(*simStatus);
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(", ");
}

} // namespace Sorrelby::DeviceFactTexts
