/*
 * Turns one battery reading into a row with the charge, a symbol and a charging state. The static
 * describe() makes the decisions without touching a widget and returns a Description; the
 * constructor stores that and lays out labels from it. The row is built once, so a new reading
 * needs a new label.
 */
#include "SorrelbyApp/views/widgets/BatteryLabel.h"

#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QHBoxLayout>
#include <QLabel>

namespace Sorrelby {

namespace {

std::string levelSymbol(int percent)
{
    // A negative reading draws as full, as any value outside the steps does.
    if (percent >= 0 && percent <= 12)
        return "battery.0percent";
    // The bounds meet without gaps: 37 still gives the 25 symbol and 38 the 50 one.
    if (percent >= 13 && percent <= 37)
        return "battery.25percent";
    if (percent >= 38 && percent <= 62)
        return "battery.50percent";
    if (percent >= 63 && percent <= 87)
        return "battery.75percent";
    return "battery.100percent";
}

} // namespace

BatteryLabel::Description BatteryLabel::describe(const DeviceCore::BatteryHealth& battery)
{
    Description description;
    // Without a charge the other battery fields are not looked at, and the default-constructed
    // Description keeps reported false and symbol empty.
    if (!battery.chargePercent) {
        description.percentText = "Not reported";
        description.accessibleName = description.percentText;
        return description;
    }
    const int percent = *battery.chargePercent;
    // An unknown charging state counts as not charging.
    const bool charging = battery.isCharging.value_or(false);
    description.reported = true;
    description.percentText = QString::number(percent) + "%";
    // Charging replaces the level: 20 percent gives battery.25percent when idle, but the bolt
    // symbol while charging.
    description.symbol = charging ? std::string("battery.100percent.bolt") : levelSymbol(percent);
    description.symbolGreen = charging;
    // Charging wins over a connected supply; with neither known to be true the state stays empty
    // and gets no label.
    if (charging)
        description.state = "Charging";
    else if (battery.externalConnected.value_or(false))
        description.state = "Plugged in";
    description.accessibleName = "Battery " + QString::number(percent) + " percent" + (charging ? ", charging" : "");
    return description;
}

BatteryLabel::BatteryLabel(const DeviceCore::BatteryHealth& battery, QWidget* parent)
    : QWidget(parent), description_(describe(battery))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const QColor secondary = ViewStyle::secondaryText(palette());
    auto* percent = new QLabel(description_.percentText, this);
    ViewStyle::makePlain(*percent);
    percent->setObjectName("batteryPercent");
    layout->addWidget(percent, 0, Qt::AlignVCenter);
    if (!description_.reported) {
        ViewStyle::setTextColor(*percent, secondary);
    } else {
        auto* symbol = new QLabel(this);
        symbol->setObjectName("batterySymbol");
        const int side = fontMetrics().height();
        const QColor tint = description_.symbolGreen ? ViewStyle::color(ViewStyle::Tint::green) : secondary;
        // The dereference relies on describe() setting symbol whenever it sets reported.
        symbol->setPixmap(Symbols::pixmap(*description_.symbol, tint, side, devicePixelRatioF()));
        layout->addWidget(symbol, 0, Qt::AlignVCenter);
        if (!description_.state.isEmpty()) {
            auto* state = new QLabel(description_.state, this);
            ViewStyle::makePlain(*state);
            state->setObjectName("batteryState");
            ViewStyle::setTextColor(*state, secondary);
            layout->addWidget(state, 0, Qt::AlignVCenter);
        }
    }
    // The stretch takes the spare width, so the parts stay together at the leading edge.
    layout->addStretch(1);
    setAccessibleName(description_.accessibleName);
}

} // namespace Sorrelby
