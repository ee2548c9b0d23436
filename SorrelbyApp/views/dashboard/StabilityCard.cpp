/*
 * Ranks the apps that have stability figures and lists the heaviest, with the span of the reports
 * they come from. The model's rows go through ranked, which orders them by weight, and content
 * turns the top of that list into card rows. The constructor follows the rows, the stability
 * events and the device word, since content draws on all three.
 */
#include "SorrelbyApp/views/dashboard/StabilityCard.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/apps/AppFilter.h"
#include "SorrelbyApp/views/widgets/DateLabels.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <algorithm>

namespace Sorrelby {

using C = CardLine::Colour;
using S = CardLine::Style;

// With 2 crashes, 1 closing for memory and 4 times largest, the weight is 20 + 3 + 4 = 27. Counts
// add up across kinds, so four closings (12) outrank a single crash (10).
int StabilityCard::weight(const AppStability& stability)
{
    return 10 * stability.crashes + 3 * stability.closedForMemory + stability.largestInLowMemory;
}

// The result points into rows rather than copying, so it is valid only while that vector lives and
// is not changed. Pass a vector that outlives the list.
std::vector<const AppRow*> StabilityCard::ranked(const std::vector<AppRow>& rows)
{
    std::vector<const AppRow*> kept;
    // Dropping rows without figures here is what lets the comparator, and later content,
    // dereference stability() without a check.
    for (const AppRow& row : rows)
        if (row.stability())
            kept.push_back(&row);
    std::stable_sort(kept.begin(), kept.end(), [](const AppRow* a, const AppRow* b) {
        return weight(*a->stability()) > weight(*b->stability());
    });
    return kept;
}

CardContent StabilityCard::content(const AppModel& model, DeviceCore::Date)
{
    CardContent card{"Crashes and Memory", "Crashed", {}, {}};
    card.spacing = 6;
    const QString word = QString::fromStdString(model.deviceWord());
    const std::vector<const AppRow*> list = ranked(model.allRows());
    // A listed app may have only memory events, so the list being non-empty is not enough: the
    // "Crashed" filter is offered only when some app has a crash.
    if (std::any_of(list.begin(), list.end(), [](const AppRow* row) { return row->stability()->crashes > 0; }))
        card.action = [](AppModel& m) { m.showApps(AppFilter::crashed); };
    if (const std::optional<AppModel::WatchedSpan> span = model.stabilityWatched())
        card.lines.push_back(CardLine::sentence("From the " + word + "'s reports, "
                                                    + DateLabels::abbreviatedDate(span->from) + " to "
                                                    + DateLabels::abbreviatedDate(span->to) + ".",
                                                C::secondary, S::caption));
    // Two different reasons for an empty list: no events collected at all, or events that gave no
    // row any figures. The loop below then adds nothing, and the footnote still follows.
    if (list.empty())
        card.lines.push_back(CardLine::sentence(
            model.stabilityEvents().empty()
                ? "No crash or memory reports collected yet. The " + word
                      + " writes them when something goes wrong; Sorrelby reads them each time it connects."
                : QString("No installed app crashed or was closed for memory in the reports collected.")));
    // The list is already sorted, so cutting it at the limit drops the lightest apps.
    for (std::size_t i = 0; i < list.size() && i < static_cast<std::size_t>(shownCount); ++i) {
        const AppRow& app = *list[i];
        CardLine row;
        row.kind = CardLine::Kind::row;
        row.icon = CardRows::icon(app.bundleID(), &app);
        row.text = ViewStyle::fromUtf8(app.name());
        row.detail = ViewStyle::fromUtf8(app.stability()->text().value_or(""));
        row.dragText = ViewStyle::fromUtf8(app.bundleID());
        card.lines.push_back(row);
    }
    card.lines.push_back(CardLine::footnote("An app that keeps crashing may need an update, or may be worth "
                                            "removing. iOS keeps these reports only for a while; history starts "
                                            "when Sorrelby first connected."));
    return card;
}

StabilityCard::StabilityCard(AppModel& model, QWidget* parent)
    : DeviceCardView(model, &StabilityCard::content, parent)
{
    follow(&AppModel::allRowsChanged);
    follow(&AppModel::stabilityEventsChanged);
    followDeviceWord();
    rebuild();
}

} // namespace Sorrelby
