/*
 * Draws a connection state as a coloured dot and a label inside a capsule. A new state is first
 * reduced to a look, and the widget is measured and painted again when that look differs. The size
 * hint and the painting go through the same layout calculation, so the room asked for matches what
 * is drawn.
 */
#include "SorrelbyApp/views/shell/ConnectionBadge.h"

#include <cmath>
#include <variant>

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace Sorrelby {

namespace {

constexpr double paddingX = 8;
constexpr double paddingY = 3;
constexpr double dotSize = 9;
constexpr double spacing = 6;

} // namespace

ConnectionBadge::Look ConnectionBadge::look(const DeviceCore::ConnectionState& state,
                                            const std::optional<std::string>& link)
{
    using State = DeviceCore::ConnectionState;
    using ViewStyle::Tint;
    // The branch is chosen at compile time for each type the state can hold. The link matters for
    // a ready state alone, and any name other than exactly "Wi-Fi" reads as plain "Connected". The
    // last branch takes whatever type is not named above, so a state added later shows as "Locked"
    // until it has a branch of its own.
    return std::visit(
        [&](const auto& value) -> Look {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, State::Untrusted>)
                return {"Not trusted", Tint::orange};
            else if constexpr (std::is_same_v<T, State::Ready>)
                return {link && *link == "Wi-Fi" ? "Connected over Wi-Fi" : "Connected", Tint::green};
            else if constexpr (std::is_same_v<T, State::Failed>)
                return {"Problem", Tint::red};
            else if constexpr (std::is_same_v<T, State::Disconnected>)
                return {"Not connected", Tint::gray};
            else if constexpr (std::is_same_v<T, State::Connecting>)
                return {"Connecting…", Tint::blue};
            else
                return {"Locked", Tint::orange};
        },
        state.value());
}

ConnectionBadge::Layout ConnectionBadge::layout(QSizeF textSize)
{
    // The taller of dot and label sets the height, and both are centred in it. A label of 80 by 16
    // gives a capsule of 111 by 22, with the dot at (8, 6.5) and the text at (23, 3).
    const double inner = std::max(dotSize, textSize.height());
    const QRectF capsule(0, 0, paddingX + dotSize + spacing + textSize.width() + paddingX, paddingY + inner + paddingY);
    const QRectF dot(paddingX, paddingY + (inner - dotSize) / 2, dotSize, dotSize);
    const QRectF text(paddingX + dotSize + spacing, paddingY + (inner - textSize.height()) / 2, textSize.width(),
                      textSize.height());
    return {capsule, dot, text};
}

ConnectionBadge::ConnectionBadge(QWidget* parent) : QWidget(parent)
{
    // The look starts with an empty label, so this first call differs from it and also sets the
    // accessible name and the tooltip.
    setState(DeviceCore::ConnectionState::disconnected(), std::nullopt);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ConnectionBadge::setState(const DeviceCore::ConnectionState& state, const std::optional<std::string>& link)
{
    Look next = look(state, link);
    if (next == m_look)
        return;
    m_look = std::move(next);
    setAccessibleName("Connection status: " + m_look.label);
    setToolTip("Connection status: " + m_look.label);
    // The width depends on the label and the size policy is fixed, so the surrounding layout has
    // to ask for the hint again; a repaint alone would keep the old width.
    updateGeometry();
    update();
}

QFont ConnectionBadge::labelFont() const
{
    return ViewStyle::calloutFont(font());
}

ConnectionBadge::Layout ConnectionBadge::currentLayout() const
{
    const QFontMetricsF metrics(labelFont());
    // Rounded up so that a fraction of a pixel doesn't cut the label.
    return layout(QSizeF(std::ceil(metrics.horizontalAdvance(m_look.label)), std::ceil(metrics.height())));
}

QSize ConnectionBadge::sizeHint() const
{
    const QRectF capsule = currentLayout().capsule;
    return QSize(static_cast<int>(std::ceil(capsule.width())), static_cast<int>(std::ceil(capsule.height())));
}

void ConnectionBadge::paintEvent(QPaintEvent*)
{
    const Layout parts = currentLayout();
    // Centres the capsule when the widget is given more height than it asked for.
    const QPointF origin(0, (height() - parts.capsule.height()) / 2);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(origin);
    const double radius = parts.capsule.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(ViewStyle::quaternaryFill(palette()));
    painter.drawRoundedRect(parts.capsule, radius, radius);
    painter.setBrush(ViewStyle::color(m_look.dot));
    painter.drawEllipse(parts.dot);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(labelFont());
    painter.drawText(parts.text, Qt::AlignLeft | Qt::AlignVCenter, m_look.label);
}

void ConnectionBadge::changeEvent(QEvent* event)
{
    // Another font changes the label's measure and with it the size hint.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

} // namespace Sorrelby
