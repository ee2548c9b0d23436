/*
 * Lists how the device is reached, its Wi-Fi sync and its paired watches, each worked out on its
 * own from a different part of the model. The link row and the closing footnote are there in every
 * case; the other two rows drop out when their value is unknown. The constructor follows one
 * signal for each of the three sources before the first build.
 */
#include "SorrelbyApp/views/dashboard/ConnectionsCard.h"

#include "SorrelbyApp/model/AppModel.h"

namespace Sorrelby {

namespace {

using C = CardLine::Colour;
using S = CardLine::Style;

} // namespace

CardContent ConnectionsCard::content(const AppModel& model, DeviceCore::Date)
{
    CardContent card{"Connections", {}, {}, {}};
    card.spacing = 6;
    const std::optional<DeviceCore::DeviceInfo>& info = model.deviceInfo();
    // Only the exact text "Wi-Fi" counts as wireless; a device with any other link text is shown
    // as connected by USB.
    if (!info)
        card.lines.push_back(
            CardLine::labelled("Not connected", "bolt.horizontal.circle", C::secondary, S::callout));
    else if (info->link == "Wi-Fi")
        card.lines.push_back(CardLine::labelled("Connected over Wi-Fi", "wifi", C::primary, S::callout));
    else
        card.lines.push_back(CardLine::labelled("Connected by USB", "cable.connector", C::primary, S::callout));
    // The condition tests whether the setting is known, not whether it is on: an unknown setting
    // gives no row, a known false gives the orange one.
    if (const std::optional<bool> sync = model.wifiSyncEnabled()) {
        // There is no Finder to turn it on in here.
        card.lines.push_back(*sync ? CardLine::labelled("Wi-Fi sync is on: Sorrelby can find it on this network",
                                                        "checkmark.circle", C::primary, S::callout)
                                   : CardLine::labelled("Wi-Fi sync is off: connect by USB", "xmark.circle",
                                                        C::orange, S::callout));
    }
    const std::optional<int> watches = model.details().pairedWatches;
    // A count below zero, as only a hand-edited details file holds, is no count.
    if (info && info->deviceClass == "iPhone" && watches && *watches >= 0) {
        // 0 gives "No Apple Watch paired", 1 gives "1 Apple Watch paired" and 2 gives "2 Apple
        // Watches paired", the last two with the note on deleting.
        const QString text = *watches == 0 ? QString("No Apple Watch paired")
                                           : QString::number(*watches) + " Apple Watch" + (*watches == 1 ? "" : "es")
                                                 + " paired: deleting an app also removes its watch app";
        card.lines.push_back(CardLine::labelled(text, "applewatch", C::primary, S::callout));
    }
    card.lines.push_back(CardLine::footnote("iOS hides the Wi-Fi network name and doesn't share Bluetooth devices "
                                            "with a computer, so they aren't shown."));
    return card;
}

ConnectionsCard::ConnectionsCard(AppModel& model, QWidget* parent)
    : DeviceCardView(model, &ConnectionsCard::content, parent)
{
    follow(&AppModel::deviceInfoChanged);
    follow(&AppModel::wifiSyncEnabledChanged);
    follow(&AppModel::detailsChanged);
    rebuild();
}

} // namespace Sorrelby
