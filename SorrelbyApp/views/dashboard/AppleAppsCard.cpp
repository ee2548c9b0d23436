/*
 * Builds the card of built-in apps, ordered by app and data size together. The static content
 * function takes the sizes from the model's details and returns plain lines, while the constructor
 * passes it to DeviceCardView and names the signals that make it stale. All sums go through added,
 * so the order, the total and the bars agree even for extreme sizes.
 */
#include "SorrelbyApp/views/dashboard/AppleAppsCard.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/text/ByteText.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <algorithm>
#include <limits>

namespace Sorrelby {

namespace {

using C = CardLine::Colour;
using S = CardLine::Style;

// Sizes come from the device: a sum past the 64-bit range stays at its end.
std::int64_t added(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    // Overflow needs two operands of the same sign, so the sign of a alone tells which end was
    // passed. The largest value plus 1 stays the largest value.
    if (__builtin_add_overflow(a, b, &sum))
        return a < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return sum;
}

std::int64_t total(const DeviceCore::BuiltInAppSize& app)
{
    return added(app.appSize, app.dataSize);
}

QString bytes(std::int64_t count)
{
    return ViewStyle::fromUtf8(ByteText::string(count));
}

} // namespace

CardContent AppleAppsCard::content(const AppModel& model, DeviceCore::Date)
{
    CardContent card{"Apple's Apps", {}, {}, {}};
    const std::optional<std::vector<DeviceCore::BuiltInAppSize>>& builtIn = model.details().builtInApps;
    // An empty list counts as not read yet, which also guarantees that sorted.front() exists
    // further down.
    if (!builtIn || builtIn->empty()) {
        if (model.isReadingStorageDetails()) {
            card.lines.push_back(
                CardLine::labelled(QString::fromUtf8("Measuring Apple's apps\u2026"), "hourglass", C::secondary));
        } else {
            card.lines.push_back(CardLine::sentence(
                "Appears once the " + QString::fromStdString(model.deviceWord()) + " is connected."));
        }
        return card;
    }
    // Sorted as a copy because the model's own list is const here. The stable sort keeps apps of
    // equal size in the order the model gave them.
    std::vector<DeviceCore::BuiltInAppSize> sorted = *builtIn;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return total(a) > total(b); });
    // The sum covers every built-in app, not just the rows shown: with 30 apps the caption counts
    // 30 and the list stops at 7.
    std::int64_t sum = 0;
    for (const DeviceCore::BuiltInAppSize& app : sorted)
        sum = added(sum, total(app));
    // The first app is the largest after sorting and sets the full bar. The floor of 1 keeps the
    // scale above zero when all sizes are 0.
    const double scale = static_cast<double>(std::max<std::int64_t>(total(sorted.front()), 1));
    card.spacing = 6;
    card.lines.push_back(CardLine::sentence(QString::number(sorted.size()) + " built-in apps use " + bytes(sum),
                                            C::secondary, S::caption));
    const QColor colour = QColor::fromRgbF(0.25f, 0.52f, 0.96f, 0.7f);
    for (std::size_t i = 0; i < sorted.size() && i < static_cast<std::size_t>(shownCount); ++i) {
        const DeviceCore::BuiltInAppSize& app = sorted[i];
        CardLine row;
        row.kind = CardLine::Kind::row;
        row.icon = AppIconView::Icon{app.bundleID, std::nullopt};
        row.iconSize = 18;
        row.text = ViewStyle::fromUtf8(app.name);
        row.style = S::callout;
        row.textWidth = 110;
        row.bar = CardLine::Bar{static_cast<double>(total(app)), scale, colour};
        row.value = bytes(total(app));
        row.valueWidth = 64;
        // The row's value is the combined size; the tool tip splits it into the app and its data.
        row.toolTip = ViewStyle::fromUtf8(app.name) + ": app " + bytes(app.appSize) + ", data " + bytes(app.dataSize);
        card.lines.push_back(row);
    }
    card.lines.push_back(CardLine::footnote("These can't be deleted from a computer. Their data (Safari's website "
                                            "data, downloaded podcasts and News) can be cleared in each app or in "
                                            "Settings."));
    return card;
}

AppleAppsCard::AppleAppsCard(AppModel& model, QWidget* parent)
    : DeviceCardView(model, &AppleAppsCard::content, parent)
{
    follow(&AppModel::detailsChanged);
    follow(&AppModel::isReadingStorageDetailsChanged);
    followDeviceWord();
    rebuild();
}

} // namespace Sorrelby
