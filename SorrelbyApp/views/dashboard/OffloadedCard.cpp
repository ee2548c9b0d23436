/*
 * Lists offloaded apps with the size of the data each one keeps, or a single sentence saying why
 * there is no list. The static content function filters the model's rows and builds the card, and
 * the constructor hands it to DeviceCardView. It follows both the apps and the rows, since content
 * reads both.
 */
#include "SorrelbyApp/views/dashboard/OffloadedCard.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/apps/AppFilter.h"
#include "SorrelbyApp/model/text/ByteText.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

namespace Sorrelby {

using C = CardLine::Colour;
using S = CardLine::Style;

CardContent OffloadedCard::content(const AppModel& model, DeviceCore::Date)
{
    // The action starts empty and is set only when the filter found something, so "See all" never
    // opens an empty list.
    CardContent card{"Offloaded Apps", "See all", {}, {}};
    const std::vector<AppRow> offloaded = AppFilters::apply(AppFilter::offloaded, model.allRows());
    if (!offloaded.empty())
        card.action = [](AppModel& m) { m.showApps(AppFilter::offloaded); };
    // The order of these three checks matters: "No offloaded apps" may be claimed only once there
    // are apps and their rows carry the recorded declarations. Before that, an empty filter result
    // proves nothing.
    if (model.apps().empty()) {
        card.lines.push_back(CardLine::sentence("Appears after the first scan."));
        return card;
    }
    if (!CardRows::recordedDeclarations(model.allRows())) {
        card.lines.push_back(CardLine::sentence("Scan again to see which apps are offloaded."));
        return card;
    }
    if (offloaded.empty()) {
        card.lines.push_back(CardLine::sentence(
            "No offloaded apps. iOS offloads apps you don't use when Settings \u203A Apps \u203A App Store \u203A "
            "Offload Unused Apps is on; it keeps their data and icon."));
        return card;
    }
    card.spacing = 6;
    // Rows appear in the order the filter returned them, up to the limit: of 11 offloaded apps,
    // the first 8 are listed.
    for (std::size_t i = 0; i < offloaded.size() && i < static_cast<std::size_t>(shownCount); ++i) {
        const AppRow& app = offloaded[i];
        CardLine row;
        row.kind = CardLine::Kind::row;
        row.icon = CardRows::icon(app.bundleID(), &app);
        row.text = ViewStyle::fromUtf8(app.name());
        row.style = S::callout;
        row.value = ViewStyle::fromUtf8(ByteText::string(app.app().dataSize)) + " kept";
        // The bundle ID is copied into the lambda because app refers into the local vector, which
        // is gone by the time a click runs the action.
        row.action = [id = app.bundleID()](AppModel& m) { m.showInApps(id); };
        row.dragText = ViewStyle::fromUtf8(app.bundleID());
        card.lines.push_back(row);
    }
    card.lines.push_back(CardLine::footnote(
        "The app is gone; its icon and data stay, and tapping the icon downloads it again."));
    return card;
}

OffloadedCard::OffloadedCard(AppModel& model, QWidget* parent)
    : DeviceCardView(model, &OffloadedCard::content, parent)
{
    follow(&AppModel::appsChanged);
    follow(&AppModel::allRowsChanged);
    rebuild();
}

} // namespace Sorrelby
