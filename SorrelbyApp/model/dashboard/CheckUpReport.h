#pragma once
#include "SorrelbyApp/model/apps/AppRow.h"
#include "SorrelbyApp/model/apps/UsageSummary.h"
#include "SorrelbyApp/model/health/BatteryReading.h"
#include "SorrelbyApp/model/health/DeviceDetailsSnapshot.h"
#include "SorrelbyApp/model/health/StorageUsage.h"
#include "SorrelbyApp/model/text/DateText.h"

#include "DeviceCore/models/BatteryHealth.h"
#include "DeviceCore/models/DeviceOverview.h"
#include "DeviceCore/plist/Date.h"

#include <QLocale>

#include <optional>
#include <string>
#include <vector>

namespace Sorrelby {

// A one-page summary of one device as the model holds it; made afresh whenever it is shown.
struct CheckUpReport {
    enum class Status { good, attention, info };
    struct Line {
        std::string label;
        std::string value;
        Status status = Status::info;
        const std::string& id() const { return label; }
        bool operator==(const Line&) const = default;
    };
    struct Section {
        std::string title;
        std::vector<Line> lines;
        const std::string& id() const { return title; }
        bool operator==(const Section&) const = default;
    };

    std::string title;
    DeviceCore::Date made;
    std::vector<Section> sections;

    // The backup ages are measured against the system clock, not `now`. Dates are worded by `dates`,
    // the rated cycles grouped by `locale`.
    static CheckUpReport make(const std::string& name, const std::optional<DeviceCore::DeviceOverview>& overview,
                              const std::optional<DeviceCore::BatteryHealth>& battery,
                              const std::vector<BatteryReading>& readings, const DeviceDetailsSnapshot& details,
                              const std::vector<AppRow>& rows, const std::optional<UsageSummary>& usage,
                              const std::optional<StorageUsage>& storage, const std::string& osName,
                              bool includeIdentifiers, DeviceCore::Date now,
                              const DateText& dates = DateText::current(), const QLocale& locale = QLocale());
    // The charge cycles after which the model's battery is designed to keep 80 %; none but for iPhones.
    static std::optional<int> ratedCycles(const std::optional<std::string>& productType);

    // The report as one self-contained HTML page, ending without a line feed.
    std::string html(const DateText& dates = DateText::current()) const;

    bool operator==(const CheckUpReport&) const = default;
};

} // namespace Sorrelby
