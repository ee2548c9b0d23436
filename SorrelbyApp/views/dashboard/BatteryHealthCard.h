#pragma once
#include "DeviceCore/models/BatteryHealth.h"
#include "SorrelbyApp/model/health/BatteryReading.h"

#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Sorrelby {

// What the battery tile shows: the health against the design capacity with its gauge and chart, else the
// newest saved reading, else a placeholder.
struct BatteryHealthCard {
    enum class Kind { health, lastReading, placeholder };

    Kind kind = Kind::placeholder;
    double health = 0;                  // capped at 100
    bool worn = false;                  // below 80, judged before rounding
    QString gaugeLabel;                 // "80%"
    QString headline;
    std::optional<QString> cycles;      // "412 charge cycles"
    std::optional<QString> capacities;  // "Holds 1590 of 2000 mAh"
    QString chargeLine;                 // may be empty, and still takes its line
    QString sentence;                   // of the last reading or the placeholder
    // The chart's value range, with two readings or more.
    std::optional<std::pair<double, double>> chartRange;

    static BatteryHealthCard of(const std::optional<DeviceCore::BatteryHealth>& battery,
                                const std::vector<BatteryReading>& readings, const std::string& deviceWord);

    // From the lowest reading less 5, not below 0, to 100; a bound at or above 100 (from a health file not
    // written here) stays below the top so the range is never empty.
    static std::pair<double, double> chartRangeOf(const std::vector<BatteryReading>& readings);
};

} // namespace Sorrelby
