/*
 * Turns the model's operating system update status into the lines of a card, and asks the model
 * for fresh update data when the card is shown. The static content function does the wording from
 * a const model, and the constructor passes it to DeviceCardView as the builder. The signals
 * followed there match what content reads: the update feed, the overview's free space and the
 * device word.
 */
#include "SorrelbyApp/views/dashboard/OSUpdateCard.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/text/ByteText.h"
#include "SorrelbyApp/views/widgets/DateLabels.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QShowEvent>

namespace Sorrelby {

namespace {

using C = CardLine::Colour;
using S = CardLine::Style;

} // namespace

// The status picks one of three branches, and the footnote is added after whichever ran, so the
// card is never without lines. The date is unnamed because nothing here depends on the current
// time.
CardContent OSUpdateCard::content(const AppModel& model, DeviceCore::Date)
{
    CardContent card{"Software Update", "Free Up Space", [](AppModel& m) { m.setPage(Page::freeUpSpace); }, {}};
    card.spacing = 6;
    const QString word = QString::fromStdString(model.deviceWord());
    const QString os = QString::fromStdString(model.osName());
    // Kept in a named local because the branches below hold pointers obtained from it, which must
    // not come from a temporary.
    const OSUpdateStatus status = model.osUpdateStatus();
    if (const OSUpdateStatus::UpToDate* current = status.upToDateValue()) {
        card.lines.push_back(CardLine::labelled("Up to date: " + os + " " + ViewStyle::fromUtf8(current->version)
                                       + " is the newest Apple lists for this " + word + ".",
                                   "checkmark.circle.fill", C::green));
    } else if (const OSUpdateStatus::Available* update = status.availableValue()) {
        // Built in pieces so that a missing posting date drops out cleanly: with latest 18.1 and
        // current 18.0 on an iPhone, it reads "iOS 18.1 is out; this iPhone is on 18.0."
        QString text = os + " " + ViewStyle::fromUtf8(update->latest) + " is out";
        if (update->posted)
            text += " (" + DateLabels::abbreviatedDate(*update->posted) + ")";
        text += "; this " + word + " is on " + ViewStyle::fromUtf8(update->current) + ".";
        card.lines.push_back(CardLine::labelled(text, "arrow.down.circle.fill", C::accent));
        // Needs both an overview and a known free figure, otherwise the sentence is left out. The
        // inner test is for presence, not value, so a reported 0 bytes still gets its line.
        if (model.overview())
            if (const std::optional<std::int64_t> free = model.overview()->storage.freeNow())
                card.lines.push_back(CardLine::sentence(
                    ViewStyle::fromUtf8(ByteText::string(*free))
                        + " free now. Apple doesn't publish how much space an update needs; if Software Update "
                          "says there isn't enough, Free Up Space can help.",
                    C::secondary, S::callout));
        card.lines.push_back(CardLine::sentence(
            "On the " + word + ": Settings \u203A General \u203A Software Update.", C::tertiary, S::caption));
    } else {
        // Reached when the status holds neither value. Having a feed tells the two reasons apart:
        // with one, the model is not listed; without one, the answer is still awaited.
        card.lines.push_back(CardLine::sentence(model.osFeed()
                                                    ? QString("Apple's update list doesn't include this model.")
                                                    : QString::fromUtf8("Checking Apple's public update list\u2026")));
    }
    card.lines.push_back(
        CardLine::footnote("From Apple's public update list; nothing about the " + word + " is sent."));
    return card;
}

OSUpdateCard::OSUpdateCard(AppModel& model, QWidget* parent)
    : DeviceCardView(model, &OSUpdateCard::content, parent)
{
    follow(&AppModel::osFeedChanged);
    follow(&AppModel::overviewChanged);
    followDeviceWord();
    rebuild();
}

void OSUpdateCard::showEvent(QShowEvent* event)
{
    // The base class gets every show event, spontaneous ones included; only the refresh is
    // conditional.
    DeviceCardView::showEvent(event);
    // Coming into view, not a window returning from being minimised.
    if (!event->spontaneous())
        model().refreshOSFeed();
}

} // namespace Sorrelby
