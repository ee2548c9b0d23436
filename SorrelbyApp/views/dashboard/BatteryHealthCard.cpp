/*
 * Turns the current battery values and the saved readings into the finished texts and numbers of
 * the battery tile, without touching any widget. The function of tries the current capacities
 * first, then the newest saved reading, then a placeholder, and returns at the first that can be
 * used.
 */
#include "SorrelbyApp/views/dashboard/BatteryHealthCard.h"

#include "SorrelbyApp/views/widgets/DateLabels.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace Sorrelby {

namespace {

QString whole(double value)
{
    return QString::number(std::lround(value));
}

} // namespace

std::pair<double, double> BatteryHealthCard::chartRangeOf(const std::vector<BatteryReading>& readings)
{
    // Starting at 100 covers an empty list and readings that are not finite: both give 95 to 100.
    // A lowest reading of 82 gives 77 to 100, and one of 3 gives 0 to 100.
    double lowest = 100;
    for (const BatteryReading& reading : readings)
        if (std::isfinite(reading.healthPercent))
            lowest = std::min(lowest, reading.healthPercent);
    const double bottom = std::max(lowest - 5, 0.0);
    return {std::min(bottom, 95.0), 100.0};
}

BatteryHealthCard BatteryHealthCard::of(const std::optional<DeviceCore::BatteryHealth>& battery,
                                        const std::vector<BatteryReading>& readings, const std::string& deviceWord)
{
    BatteryHealthCard card;
    // Both capacities must be present and positive; a design capacity of 0 would otherwise be a
    // divisor.
    if (battery && battery->designCapacity && battery->fullChargeCapacity && *battery->designCapacity > 0
        && *battery->fullChargeCapacity > 0) {
        card.kind = Kind::health;
        // 1590 of 2000 mAh gives 79.5, which counts as worn although the label rounds it to "80%".
        // A new battery holding more than its design capacity is capped at 100.
        card.health = std::min(*battery->fullChargeCapacity * 100.0 / *battery->designCapacity, 100.0);
        card.worn = card.health < 80;
        card.gaugeLabel = whole(card.health) + "%";
        card.headline = card.worn ? QString("Worn: Apple suggests a battery service below 80%")
                                  : "Health " + whole(card.health) + "% of new";
        if (battery->cycleCount)
            card.cycles = QString::number(*battery->cycleCount) + " charge cycles";
        card.capacities = "Holds " + QString::number(*battery->fullChargeCapacity) + " of "
                          + QString::number(*battery->designCapacity) + " mAh";
        QStringList parts;
        if (battery->chargePercent)
            parts << QString::number(*battery->chargePercent) + "% charged";
        // Charging wins over plugged in, so only one of them appears. An unknown flag counts as
        // false.
        if (battery->isCharging.value_or(false))
            parts << "charging";
        else if (battery->externalConnected.value_or(false))
            parts << "plugged in";
        if (battery->temperatureCelsius && std::isfinite(*battery->temperatureCelsius))
            parts << QString::asprintf("%.0f \u00B0C", *battery->temperatureCelsius);
        card.chargeLine = parts.join(QString::fromUtf8(" \u00B7 "));
        if (readings.size() >= 2)
            card.chartRange = chartRangeOf(readings);
        return card;
    }
    // Readings are taken as oldest first, so the last is the newest. NaN has to be turned away
    // here because clamp would pass it on to lround, which has no defined result for it. Older
    // readings are not tried instead.
    if (!readings.empty() && !std::isnan(readings.back().healthPercent)) {
        const BatteryReading& newest = readings.back();
        card.kind = Kind::lastReading;
        // Readings are shares of the design capacity; a stored one outside that range is kept inside it.
        card.sentence = whole(std::clamp(newest.healthPercent, 0.0, 100.0)) + "% health when last connected ("
                        + DateLabels::abbreviatedDate(newest.date) + ")";
        if (newest.cycleCount)
            card.sentence += ", " + QString::number(*newest.cycleCount) + " cycles";
        card.sentence += ".";
        return card;
    }
    card.sentence = "Battery health appears once the " + QString::fromStdString(deviceWord) + " is connected.";
    return card;
}

} // namespace Sorrelby
