/*
 * Builds the card that counts apps per declared background mode and links to those that can use
 * the location in the background. The static content function checks for a missing scan first,
 * then for missing declarations, and only then lists the modes. The constructor gives that
 * function to DeviceCardView and follows the app list and its rows.
 */
#include "SorrelbyApp/views/dashboard/BackgroundCard.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/apps/AppFilter.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

namespace Sorrelby {

namespace {

using C = CardLine::Colour;
using S = CardLine::Style;

QString apps(std::size_t count)
{
    return QString::number(count) + (count == 1 ? " app" : " apps");
}

} // namespace

CardContent BackgroundCard::content(const AppModel& model, DeviceCore::Date)
{
    CardContent card{"Background Activity", {}, {}, {}};
    if (model.apps().empty()) {
        card.lines.push_back(CardLine::sentence("Appears after the first scan."));
        return card;
    }
    const std::vector<AppModel::BackgroundModeCount> counts = model.backgroundModeCounts();
    // No counts can mean that no app declares a mode or that the rows hold no recorded
    // declarations; the second case adds the hint to scan again.
    if (counts.empty()) {
        card.lines.push_back(CardLine::sentence(
            QString("No app declares background activity")
            + (CardRows::recordedDeclarations(model.allRows()) ? "" : " (scan again to read it)") + "."));
        return card;
    }
    card.spacing = 6;
    // One row per mode, in the order the model returns them. There is no limit on the number of
    // rows here.
    for (const auto& [mode, count] : counts) {
        CardLine row;
        row.kind = CardLine::Kind::row;
        row.symbol = std::string(DeviceCore::BackgroundModes::symbol(mode));
        row.iconSize = 16;
        row.text = ViewStyle::fromUtf8(std::string(DeviceCore::BackgroundModes::title(mode)));
        row.style = S::callout;
        row.value = apps(static_cast<std::size_t>(count));
        card.lines.push_back(row);
    }
    // The count uses the same filter that the link opens, so the number matches what that filter
    // finds in these rows. At zero the link is left out.
    const std::size_t located = AppFilters::apply(AppFilter::backgroundLocation, model.allRows()).size();
    if (located > 0) {
        CardLine link = CardLine::sentence(apps(located) + " can use your location in the background", C::accent,
                                           S::callout);
        link.kind = CardLine::Kind::link;
        link.symbol = "location.fill";
        // The lambda captures nothing and gets the model as its argument, so the line holds no
        // reference to the model.
        link.action = [](AppModel& m) { m.showApps(AppFilter::backgroundLocation); };
        card.lines.push_back(link);
    }
    card.lines.push_back(CardLine::footnote("What apps declare they may do after you leave them. iOS still decides "
                                            "when, and Settings \u203A General \u203A Background App Refresh can "
                                            "turn it off."));
    return card;
}

BackgroundCard::BackgroundCard(AppModel& model, QWidget* parent)
    : DeviceCardView(model, &BackgroundCard::content, parent)
{
    follow(&AppModel::appsChanged);
    follow(&AppModel::allRowsChanged);
    rebuild();
}

} // namespace Sorrelby
