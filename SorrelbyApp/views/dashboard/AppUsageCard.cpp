/*
 * Builds the card of most-used apps from the model's usage summary, and states how many installed
 * apps were not opened while watched. The static content function reads the model and returns a
 * plain description of lines; the constructor hands that function to DeviceCardView and names the
 * model signals it depends on. Without a summary the card is a single explaining sentence.
 * Otherwise it holds the watched period, up to shownCount rows with bars on a common scale, an
 * optional link to the unopened apps, and a footnote.
 */
#include "SorrelbyApp/views/dashboard/AppUsageCard.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/apps/AppFilter.h"
#include "SorrelbyApp/model/text/ByteText.h"
#include "SorrelbyApp/views/widgets/DateLabels.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <unordered_map>

namespace Sorrelby {

namespace {

using C = CardLine::Colour;
using S = CardLine::Style;
using Availability = DeviceCore::AppUsageReport::Availability;

} // namespace

CardContent AppUsageCard::content(const AppModel& model, DeviceCore::Date)
{
    // The action stays empty until a summary is known, so the early return below hands back a card
    // with no action behind its "Not opened" title.
    CardContent card{"App use", "Not opened", {}, {}};
    const QString word = QString::fromStdString(model.deviceWord());
    const std::optional<UsageSummary>& summary = model.usageSummary();
    if (!summary) {
        // Only notProduced gets the first text, which says the Analytics setting looks to be on.
        // Every other availability gets the second, which names the setting to turn on.
        card.lines.push_back(CardLine::sentence(
            model.usageReportAvailability() == Availability::notProduced
                ? "This " + word + " hasn't written a usage report yet. Its other analytics logs are there, so the "
                                   "Analytics setting looks to be on; the usage report is written on the "
                      + word + "'s own schedule, which can be a day or more. Sorrelby collects it the next time it "
                               "connects."
                : "No usage reports yet. The " + word + " writes one a day; Sorrelby collects them whenever it "
                                                        "connects, so this fills in from today. If it stays empty "
                                                        "after a couple of days, turn on Settings \u203A Privacy & "
                                                        "Security \u203A Analytics & Improvements \u203A Share "
                      + word + " Analytics.",
            C::secondary, S::callout));
        return card;
    }
    card.action = [](AppModel& m) { m.showApps(AppFilter::notOpened); };
    card.spacing = 6;
    const std::vector<AppRow>& rows = model.allRows();
    // The map points into rows instead of copying them, so it is good only while that vector stays
    // unchanged. For a repeated bundle ID, emplace keeps the first row.
    std::unordered_map<std::string, const AppRow*> byID;
    for (const AppRow& row : rows)
        byID.emplace(row.bundleID(), &row);
    std::vector<UsageSummary::Entry> top = summary->byScreenTime();
    // The list is only ever cut, since resize on a shorter one would pad it with blank entries: 30
    // entries become 7, while 4 stay 4.
    if (top.size() > static_cast<std::size_t>(shownCount))
        top.resize(static_cast<std::size_t>(shownCount));
    // This relies on byScreenTime putting the longest time first. With 7200 seconds in front, an
    // app of 1800 gets a bar of 1800 out of 7200. The 1.0 avoids calling front on an empty list.
    const double longest = top.empty() ? 1.0 : static_cast<double>(top.front().usage.foregroundSeconds);
    const std::int64_t days = summary->observedDays();
    card.lines.push_back(CardLine::sentence("Watched " + DateLabels::abbreviatedDate(summary->observedFrom)
                                                + QString::fromUtf8(" \u2013 ")
                                                + DateLabels::abbreviatedDate(summary->observedTo)
                                                + QString::fromUtf8(" \u00B7 ") + QString::number(days)
                                                + (days >= 2 ? " days" : " day"),
                                            C::secondary, S::caption));
    const std::optional<DeviceCore::HomeScreenLayout> homeScreen = model.homeScreen();
    const QColor purple = QColor::fromRgbF(0.46f, 0.31f, 0.89f, 0.7f);
    for (const UsageSummary::Entry& entry : top) {
        const auto found = byID.find(entry.bundleID);
        // The report can name an app that has no row in the model. Its name then comes from the
        // home screen layout, and failing that the bundle ID is shown as it is.
        const AppRow* row = found == byID.end() ? nullptr : found->second;
        CardLine line;
        line.kind = CardLine::Kind::row;
        line.icon = CardRows::icon(entry.bundleID, row);
        line.iconSize = 18;
        std::string name = entry.bundleID;
        if (row)
            name = row->name();
        else if (homeScreen)
            name = homeScreen->name(entry.bundleID).value_or(entry.bundleID);
        line.text = ViewStyle::fromUtf8(name);
        line.style = S::callout;
        line.textWidth = 110;
        line.bar = CardLine::Bar{static_cast<double>(entry.usage.foregroundSeconds), longest, purple};
        line.value = ViewStyle::fromUtf8(UsageText::duration(entry.usage.foregroundSeconds));
        line.valueWidth = 52;
        line.dragText = ViewStyle::fromUtf8(entry.bundleID);
        card.lines.push_back(line);
    }
    // Counted over all rows with the same filter that the link opens, not over the few apps listed
    // above. At zero the link is left out.
    const std::size_t notOpened = AppFilters::apply(AppFilter::notOpened, rows).size();
    if (notOpened > 0) {
        CardLine link = CardLine::sentence(QString::number(notOpened)
                                               + (notOpened == 1 ? " installed app" : " installed apps")
                                               + " not opened while watched",
                                           C::accent, S::callout);
        link.kind = CardLine::Kind::link;
        link.symbol = "moon.zzz";
        link.action = card.action;
        card.lines.push_back(link);
    }
    card.lines.push_back(CardLine::footnote("From the " + word + "'s own daily usage reports, collected each time it "
                                                                 "connects. It grows more useful the longer Sorrelby "
                                                                 "watches; it can't see further back than the first "
                                                                 "report."));
    return card;
}

AppUsageCard::AppUsageCard(AppModel& model, QWidget* parent)
    : DeviceCardView(model, &AppUsageCard::content, parent)
{
    // These signals cover the model values that content reads; another value read there needs its
    // signal here too. The home screen ones matter for the fallback names.
    follow(&AppModel::usageSummaryChanged);
    follow(&AppModel::usageReportAvailabilityChanged);
    follow(&AppModel::allRowsChanged);
    follow(&AppModel::homeScreenStateChanged);
    follow(&AppModel::editedHomeScreenChanged);
    followDeviceWord();
    rebuild();
}

} // namespace Sorrelby
