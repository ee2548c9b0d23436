/*
 * Shows, for each listed permission, how many apps declare it, as rows with a bar and a count. The
 * static content function reads the counts and rows from the model, returning early with one
 * sentence when there is nothing to count. Choosing a row opens the apps for that permission,
 * while the card's own action opens the background location filter. The constructor passes content
 * to DeviceCardView and follows the apps, the rows and the device word.
 */
#include "SorrelbyApp/views/dashboard/PrivacyCard.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/apps/AppFilter.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QGuiApplication>

#include <algorithm>

namespace Sorrelby {

using C = CardLine::Colour;
using S = CardLine::Style;

CardContent PrivacyCard::content(const AppModel& model, DeviceCore::Date)
{
    CardContent card{"What Apps Can Ask For", "Background location", {}, {}};
    const std::vector<AppModel::PermissionCount> counts = model.permissionCounts();
    // Without counts the action stays empty, so the header offers no filter to open.
    if (!counts.empty())
        card.action = [](AppModel& m) { m.showApps(AppFilter::backgroundLocation); };
    const std::vector<AppRow>& rows = model.allRows();
    if (model.apps().empty()) {
        card.lines.push_back(CardLine::sentence("Appears after the first scan."));
        return card;
    }
    // Checked before the empty counts below: rows without recorded declarations also yield no
    // counts, and that must not be reported as apps asking for nothing.
    if (!CardRows::recordedDeclarations(rows)) {
        card.lines.push_back(CardLine::sentence("Scan again to read what each app can ask for."));
        return card;
    }
    if (counts.empty()) {
        card.lines.push_back(CardLine::sentence("None of these apps ask for protected data."));
        return card;
    }
    card.spacing = 5;
    // Bars are measured against the number of rows, not the largest count, so their lengths can be
    // compared as shares of the apps: 30 of 120 is a quarter. The floor of 1 keeps the total from
    // being zero.
    const double total = std::max<double>(static_cast<double>(rows.size()), 1);
    const QColor accent = QGuiApplication::palette().color(QPalette::Highlight);
    // Takes the counts in the order the model gives them; those past the limit are left out
    // without a note.
    for (std::size_t i = 0; i < counts.size() && i < static_cast<std::size_t>(shownCount); ++i) {
        const auto [permission, count] = counts[i];
        const bool sensitive = DeviceCore::AppPermissions::isSensitive(permission);
        const QString title = ViewStyle::fromUtf8(std::string(DeviceCore::AppPermissions::title(permission)));
        CardLine row;
        row.kind = CardLine::Kind::row;
        row.symbol = std::string(DeviceCore::AppPermissions::symbol(permission));
        row.symbolColour = sensitive ? C::orange : C::secondary;
        row.iconSize = 16;
        row.text = title;
        row.style = S::callout;
        row.textWidth = 150;
        // Sensitive permissions get orange in both symbol and bar; the others use the palette's
        // highlight, read anew each time the content is made.
        QColor colour = sensitive ? ViewStyle::color(ViewStyle::Tint::orange) : accent;
        colour.setAlphaF(0.6f);
        row.bar = CardLine::Bar{static_cast<double>(count), total, colour};
        row.value = QString::number(count);
        row.valueWidth = 28;
        row.toolTip = "Show the " + QString::number(count) + " apps that can ask for " + title.toLower();
        // The init-capture makes a copy for the later click. Before C++20 a structured binding
        // could not be captured by its plain name.
        row.action = [permission = permission](AppModel& m) { m.showApps(permission); };
        card.lines.push_back(row);
    }
    card.lines.push_back(CardLine::footnote(
        "Out of " + QString::number(rows.size())
        + " apps. This is what each app declares it may ask for; what you allowed is in Settings \u203A Privacy & "
          "Security on the "
        + QString::fromStdString(model.deviceWord()) + "."));
    return card;
}

PrivacyCard::PrivacyCard(AppModel& model, QWidget* parent)
    : DeviceCardView(model, &PrivacyCard::content, parent)
{
    follow(&AppModel::appsChanged);
    follow(&AppModel::allRowsChanged);
    followDeviceWord();
    rebuild();
}

} // namespace Sorrelby
