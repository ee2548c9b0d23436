#pragma once
#include "SorrelbyApp/model/apps/AppRow.h"
#include "SorrelbyApp/model/scan/InsightSignal.h"

#include "DeviceCore/plist/Date.h"

#include <cstdint>
#include <string>
#include <vector>

// The members named `signals` would meet Qt's keyword macro where Qt's headers came first.
#pragma push_macro("signals")
#undef signals

namespace Sorrelby {

// An app with the signals of one list about it.
struct AppInsight {
    AppRow row;
    std::vector<InsightSignal> signals;

    const std::string& id() const { return row.app().bundleID; }
    bool operator==(const AppInsight&) const = default;
};

// The apps that deserve a look, in four lists; an app with several kinds of signal stands in each of
// their lists with that list's signal only.
struct InsightsData {
    std::vector<AppInsight> updates;      // by name
    std::vector<AppInsight> unmaintained; // oldest release first
    std::vector<AppInsight> dataHeavy;    // most data first
    std::vector<AppInsight> notListed;    // by name

    // About 18 months.
    static constexpr int unmaintainedAfterDays = 548;
    // 1 GB, decimal.
    static constexpr std::int64_t dataHeavyBytes = 1'000'000'000;

    bool isEmpty() const;

    // The row's signals, in the order of the cases.
    static std::vector<InsightSignal> signals(const AppRow& row, DeviceCore::Date now);
    static InsightsData compute(const std::vector<AppRow>& rows, DeviceCore::Date now);

    bool operator==(const InsightsData&) const = default;
};

} // namespace Sorrelby

#pragma pop_macro("signals")
