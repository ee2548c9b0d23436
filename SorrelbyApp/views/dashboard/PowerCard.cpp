/*
 * Describes the device's present power state as card lines, from the model's battery reading.
 * Without a reading, content returns one sentence; otherwise it adds a status row, a flow of
 * wattages, optional notes on the battery, and a footnote with the time of the reading. The fields
 * of the reading are optional, so each part decides for itself what to show when a figure is
 * absent. The helpers in the unnamed namespace format the flow's nodes, and the constructor
 * follows the battery, the refresh time and the device word.
 */
#include "SorrelbyApp/views/dashboard/PowerCard.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/views/widgets/DateLabels.h"
#include "SorrelbyApp/views/widgets/DeviceFactTexts.h"

#include <cmath>

namespace Sorrelby {

namespace {

using C = CardLine::Colour;
using S = CardLine::Style;

// Formats the magnitude only, since the battery node's label tells the direction: -5400 becomes
// "5.4 W". A missing figure becomes a dash, which keeps it distinct from a measured 0, shown as
// "0.0 W".
QString watts(std::optional<int> milliwatts)
{
    if (!milliwatts)
        return QString::fromUtf8("\u2014");
    return QString::asprintf("%.1f W", std::abs(static_cast<double>(*milliwatts)) / 1000.0);
}

CardLine::Node node(std::optional<int> milliwatts, QString label, std::string symbol)
{
    return {watts(milliwatts), std::move(label), std::move(symbol)};
}

// A node with no value or label, just the symbol that stands between two figures.
CardLine::Node connector(std::string symbol)
{
    return {{}, {}, std::move(symbol)};
}

} // namespace

CardContent PowerCard::content(const AppModel& model, DeviceCore::Date)
{
    CardContent card{"Charging and Power", "Details", [](AppModel& m) { m.setPage(Page::overview); }, {}};
    const QString word = QString::fromStdString(model.deviceWord());
    const std::optional<DeviceCore::BatteryHealth>& battery = model.battery();
    if (!battery) {
        card.lines.push_back(CardLine::sentence("Power details appear once the " + word + " is connected."));
        return card;
    }
    // For the symbols and the flow, an unreported flag counts as false. Where the difference
    // matters, in the status text and the time estimate, the optional itself is tested instead.
    const bool external = battery->externalConnected.value_or(false);
    const bool charging = battery->isCharging.value_or(false);

    CardLine status;
    status.kind = CardLine::Kind::row;
    status.style = S::calloutMedium;
    status.symbol = !external ? "battery.75percent"
                    : battery->charger && battery->charger->isWireless.value_or(false) ? "bolt.circle"
                                                                                        : "powerplug";
    status.symbolColour = charging ? C::green : C::secondary;
    status.iconSize = 26;
    // The order goes from least to most known. An unreported connection must be caught first, or
    // external being false would make it read "On battery"; the charger is dereferenced only in
    // the last branch, where it is known to exist.
    if (!battery->externalConnected)
        status.text = "Charger: not reported";
    else if (!external)
        status.text = "On battery";
    else if (!battery->charger)
        status.text = "Charger connected";
    else
        status.text = DeviceFactTexts::chargerText(*battery->charger);
    if (battery->chargePercent)
        status.detail = QString::number(*battery->chargePercent) + "% charged"
                        + (battery->fullyCharged.value_or(false) ? ", full" : "");
    card.lines.push_back(status);

    // One known figure is enough to show the flow; the others then appear as dashes. On a charger
    // giving 10000 mW with 4000 used and 6000 stored, it reads 10.0 W, arrow, 4.0 W, plus, 6.0 W.
    // On battery the charger node is left out and the arrow points left, from the battery to the
    // device.
    if (battery->powerInMilliwatts || battery->deviceLoadMilliwatts || battery->batteryPowerMilliwatts) {
        CardLine flow;
        flow.kind = CardLine::Kind::flow;
        if (external) {
            flow.nodes.push_back(node(battery->powerInMilliwatts, "From charger", "powerplug"));
            flow.nodes.push_back(connector("arrow.right"));
        }
        flow.nodes.push_back(node(battery->deviceLoadMilliwatts, word + " using", word == "iPad" ? "ipad" : "iphone"));
        flow.nodes.push_back(connector(external ? "plus" : "arrow.left"));
        // Only a reported negative figure counts as draining, so a missing or zero one is labelled
        // "Into battery".
        const bool draining = battery->batteryPowerMilliwatts && *battery->batteryPowerMilliwatts < 0;
        flow.nodes.push_back(node(battery->batteryPowerMilliwatts, draining ? "From battery" : "Into battery",
                                  "battery.100percent.bolt"));
        card.lines.push_back(flow);
    }
    if (std::optional<QString> flowText = DeviceFactTexts::batteryFlowText(*battery))
        card.lines.push_back(CardLine::sentence(*flowText, C::secondary, S::caption));
    if (battery->charger)
        if (std::optional<QString> hold = DeviceFactTexts::chargingHoldText(*battery->charger))
            card.lines.push_back(CardLine::labelled(*hold, "thermometer.medium", C::orange, S::caption));
    const std::optional<QString> toFull = DeviceFactTexts::minutesText(battery->timeRemainingMinutes);
    const std::optional<QString> toEmpty = DeviceFactTexts::minutesText(battery->minutesToEmpty);
    // Time to full needs charging to be reported true. Time left needs the connection to be
    // reported false: an empty optional does not equal false, so an unknown connection shows
    // neither estimate.
    if (charging && toFull)
        card.lines.push_back(CardLine::sentence("About " + *toFull + " to full, by the battery's own estimate.",
                                                C::secondary, S::caption));
    else if (battery->externalConnected == false && toEmpty)
        card.lines.push_back(CardLine::sentence(
            "About " + *toEmpty + " left at this draw, by the battery's own estimate.", C::secondary, S::caption));
    const std::optional<DeviceCore::Date>& read = model.lastLightRefresh();
    card.lines.push_back(CardLine::footnote(
        (read ? "Read at " + DateLabels::time(*read) : QString("Read when connected"))
        + ", and every 30 seconds while connected. Battery use per app isn't shared with a computer."));
    return card;
}

PowerCard::PowerCard(AppModel& model, QWidget* parent) : DeviceCardView(model, &PowerCard::content, parent)
{
    follow(&AppModel::batteryChanged);
    follow(&AppModel::lastLightRefreshChanged);
    // The device word appears in the status sentences and the flow label, so a change of device
    // must be followed as well as a new reading.
    followDeviceWord();
    rebuild();
}

} // namespace Sorrelby
