/*
 * Works out what each chip of the dashboard's numbers row shows and opens, and holds the
 * arithmetic of the row's columns. of() starts from a number's standard title and symbol, then
 * fills in the value and, where needed, replaces the label, symbol or tint. Values that the model
 * cannot give yet become a dash, so that they are not mistaken for a real zero. payload() and
 * dropped() are the two ends of a chip's drag and must agree on the prefix. columnCount() and
 * columnWidth() depend on nothing but the width they are given.
 */
#include "SorrelbyApp/views/dashboard/NumberFigure.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/apps/AppFilter.h"
#include "SorrelbyApp/model/dashboard/DashboardData.h"
#include "SorrelbyApp/model/text/ByteText.h"
#include "SorrelbyApp/views/dashboard/DashboardDataScope.h"

#include "DeviceCore/models/PlistReading.h"

#include <algorithm>
#include <cmath>

namespace Sorrelby {

namespace {

const QString dash = QString::fromUtf8("\u2014");

QString bytes(std::int64_t count)
{
    return QString::fromStdString(ByteText::string(count));
}

// A segment's byte text, "n/a" when the segment was not measured.
QString segmentBytes(const StorageUsage& usage, StorageUsage::Segment segment)
{
    const auto found = usage.bytes.find(segment);
    return found == usage.bytes.end() ? QString("n/a") : bytes(found->second);
}

// One row with recorded purposes is enough. Without any, a filter on permissions would count 0 and
// look like a finding, so callers show the dash instead.
bool permissionsKnown(const std::vector<AppRow>& rows)
{
    return std::any_of(rows.begin(), rows.end(), [](const AppRow& row) { return row.app().permissionPurposes.has_value(); });
}

// Counts with the same filter that the chip's action hands to showApps(), over all rows of the
// model.
QString filteredCount(const AppModel& model, AppFilter filter)
{
    return QString::number(AppFilters::apply(filter, model.allRows()).size());
}

// The filter is captured by value, because the action is kept in the figure and runs long after
// this call has returned.
std::function<void(AppModel&)> showing(AppFilter filter)
{
    return [filter](AppModel& model) { model.showApps(filter); };
}

void openOverview(AppModel& model)
{
    model.setPage(Page::overview);
}

} // namespace

NumberFigure NumberFigure::of(const AppModel& model, DashboardNumber number)
{
    using N = DashboardNumber;
    NumberFigure figure;
    figure.label = QString::fromStdString(DashboardNumbers::title(number));
    figure.symbol = DashboardNumbers::symbol(number);
    // A lambda, so that the dashboard data is asked for only by the cases that use it.
    const auto data = [&model] { return DashboardDataScope::of(model); };
    switch (number) {
    case N::appCount:
        figure.value = QString::number(data().appCount);
        figure.action = showing(AppFilter::all);
        break;
    case N::appBytes: {
        const DashboardData computed = data();
        // The sizes come from the device: the sum stops at the largest figure rather than overflowing.
        figure.value = bytes(DeviceCore::PlistReading::addSizes(computed.appBytes, computed.dataBytes));
        figure.action = showing(AppFilter::largest);
        break;
    }
    case N::free: {
        const std::optional<StorageUsage> usage = model.storageUsage();
        figure.value = usage ? segmentBytes(*usage, StorageUsage::Segment::available) : dash;
        // Stays 0 both without a usage reading and when the reading lacks this segment, so the
        // label below promises purgeable room only when some was measured.
        const std::int64_t purgeable = usage && usage->bytes.count(StorageUsage::Segment::purgeable)
                                           ? usage->bytes.at(StorageUsage::Segment::purgeable)
                                           : 0;
        if (purgeable > 0)
            figure.label = "Free now, +" + bytes(purgeable) + " purgeable";
        else
            figure.label = "Free on the " + QString::fromStdString(model.deviceWord());
        figure.action = openOverview;
        break;
    }
    case N::purgeable: {
        const std::optional<StorageUsage> usage = model.storageUsage();
        figure.value = usage ? segmentBytes(*usage, StorageUsage::Segment::purgeable) : dash;
        figure.label = "Purgeable: iOS clears it when it needs room";
        figure.action = openOverview;
        break;
    }
    case N::thinkTwice: {
        const DashboardData computed = data();
        // The total covers two lists, and the tint below follows the same two: any entry in either
        // turns the chip orange.
        figure.value = QString::number(computed.flagged.size() + computed.cannotReinstall.size());
        if (!computed.flagged.empty() || !computed.cannotReinstall.empty())
            figure.tint = ViewStyle::Tint::orange;
        figure.action = showing(AppFilter::flagged);
        break;
    }
    case N::notListed: {
        const std::int64_t count = data().notListedCount;
        figure.value = QString::number(count);
        if (count > 0)
            figure.tint = ViewStyle::Tint::red;
        figure.action = showing(AppFilter::noStoreListing);
        break;
    }
    case N::recycleBin:
        figure.value = QString::number(model.tray().size());
        figure.symbol = "trash.fill";
        figure.action = [](AppModel& shown) { shown.setShowTray(true); };
        break;
    case N::batteryHealth: {
        const std::optional<DeviceCore::BatteryHealth>& battery = model.battery();
        std::optional<double> health;
        // Both capacities must be present and at least 1, which also keeps the division away from
        // zero. A full charge of 2700 against a design capacity of 3000 gives 90; 3100 against
        // 3000 would give 103.3 and is held at 100.
        if (battery && battery->designCapacity && battery->fullChargeCapacity && *battery->designCapacity >= 1
            && *battery->fullChargeCapacity >= 1)
            health = std::min(*battery->fullChargeCapacity * 100.0 / *battery->designCapacity, 100.0);
        else if (!model.batteryReadings().empty() && !std::isnan(model.batteryReadings().back().healthPercent))
            // Readings are shares of the design capacity; a stored one outside that range is kept inside it.
            health = std::clamp(model.batteryReadings().back().healthPercent, 0.0, 100.0);
        if (health) {
            figure.value = QString::number(std::lround(*health)) + "%";
            // Tests the unrounded share, so 79.6 is tinted although it is shown as 80%.
            if (*health < 80)
                figure.tint = ViewStyle::Tint::orange;
        } else {
            figure.value = dash;
        }
        figure.label = "Battery health";
        // The cycle count is added on its own terms: it can appear beside a dash, or beside a
        // health figure taken from a stored reading.
        if (battery && battery->cycleCount)
            figure.label += ", " + QString::number(*battery->cycleCount) + " cycles";
        figure.action = openOverview;
        break;
    }
    case N::notOpened:
        // Without a usage summary there is nothing to tell opened apps from unopened ones, hence
        // the dash.
        figure.value = model.usageSummary() ? filteredCount(model, AppFilter::notOpened) : dash;
        figure.action = showing(AppFilter::notOpened);
        break;
    case N::backgroundLocation:
        figure.value = permissionsKnown(model.allRows()) ? filteredCount(model, AppFilter::backgroundLocation) : dash;
        figure.label = "Can use location in the background";
        figure.action = showing(AppFilter::backgroundLocation);
        break;
    case N::tracking:
        figure.value = permissionsKnown(model.allRows()) ? filteredCount(model, AppFilter::tracking) : dash;
        figure.label = "Can ask to track you";
        figure.action = showing(AppFilter::tracking);
        break;
    case N::offloaded:
        // Waits for recorded permission purposes just as the two cases above do, and shows the
        // dash until some row has them.
        figure.value = permissionsKnown(model.allRows()) ? filteredCount(model, AppFilter::offloaded) : dash;
        figure.action = showing(AppFilter::offloaded);
        break;
    case N::photos: {
        const auto& categories = model.details().storageCategories;
        // Two levels may be missing: the categories as a whole, or only the photos figure in them.
        // Both give the dash.
        figure.value = categories && categories->photos ? bytes(*categories->photos) : dash;
        figure.action = openOverview;
        break;
    }
    }
    return figure;
}

// The raw value follows the prefix directly, which lets dropped() get it back by cutting off the
// prefix's length.
QString NumberFigure::payload(DashboardNumber number)
{
    return QString(dragPrefix) + QString::fromStdString(DashboardNumbers::rawValue(number));
}

// The prefix tells a chip's drag from any other text dragged over the row. What follows it is left
// to fromRawValue(), whose result is returned as it is.
std::optional<DashboardNumber> NumberFigure::dropped(const QStringList& texts, bool customizing)
{
    if (!customizing || texts.isEmpty() || !texts.first().startsWith(dragPrefix))
        return std::nullopt;
    return DashboardNumbers::fromRawValue(texts.first().mid(QString(dragPrefix).size()).toStdString());
}

// n columns need 150n + 12(n - 1) points, so adding one gap to the width lets each column count as
// 162. A width of 312 gives 324 / 162 = 2 columns, and 311 gives 1. The result is at least 1, even
// for a zero or negative width, so callers can divide by it; the upper bound keeps the cast within
// the range of int.
int NumberFigure::columnCount(double width)
{
    const double count = std::floor((width + 12) / (150 + 12));
    return count >= 1 ? static_cast<int>(std::min(count, 1e6)) : 1;
}

// Shares what the gaps leave: at 600 there are 3 columns of (600 - 24) / 3 = 192. A single column
// at 311 is capped at 260, and place() in the row centres it in the space left over.
double NumberFigure::columnWidth(double width)
{
    const int columns = columnCount(width);
    return std::clamp((width - 12.0 * (columns - 1)) / columns, 0.0, 260.0);
}

} // namespace Sorrelby
