/*
 * Draws a two-part switch and keeps it in step with a posture reached through a pair of functions.
 * The binding is the source of truth: a click writes to it, then the checked segment and the
 * highlight are set from what it returns. The parent widget paints the pill and the sliding
 * highlight, and the segments paint only a glyph and a title over them. An animated number from 0
 * to 1 places the highlight and repaints the switch as it changes.
 */
#include "SorrelbyApp/views/homescreen/FoldPoseSwitch.h"

#include "SorrelbyApp/views/homescreen/PhoneScreenView.h"
#include "SorrelbyApp/views/widgets/AnimatedValue.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"

#include <QHBoxLayout>
#include <QPainter>

namespace Sorrelby {

namespace FoldGlyph {

std::vector<QRectF> panels(bool open)
{
    const double height = 15;
    const double width = open ? 21 : 9;
    const QPointF origin((frame.width() - width) / 2, (frame.height() - height) / 2);
    if (!open)
        return {QRectF(origin, QSizeF(9, height))};
    return {QRectF(origin, QSizeF(10, height)), QRectF(origin + QPointF(11, 0), QSizeF(10, height))};
}

// With a line of 1.4 each panel shrinks by 0.7 a side and its radius drops from 2.5 to 1.8, so the
// stroke's outer edge keeps the full radius.
QPainterPath path(bool open)
{
    QPainterPath outline;
    const double half = lineWidth / 2;
    for (const QRectF& panel : panels(open))
        outline.addRoundedRect(panel.adjusted(half, half, -half, -half), cornerRadius - half, cornerRadius - half);
    return outline;
}

void paint(QPainter& painter, const QPointF& topLeft, bool open, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(topLeft);
    painter.setPen(QPen(color, lineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path(open));
    painter.restore();
}

} // namespace FoldGlyph

namespace {

using Posture = FoldPoseSwitch::Posture;

// One segment: the glyph and the title; the pill behind paints the selected one's capsule.
class Segment final : public QAbstractButton {
public:
    Segment(const QString& title, bool open, QWidget* parent) : QAbstractButton(parent), m_open(open)
    {
        setText(title);
        setAccessibleName(title);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

    // Measured in the bold weight whether or not the segment is checked, so selecting it never
    // changes its width or shifts its neighbour.
    QSize sizeHint() const override
    {
        QFont bold = ViewStyle::calloutFont(font());
        bold.setWeight(QFont::DemiBold);
        const QFontMetrics metrics(bold);
        // Margin, glyph, gap, title, margin. paintEvent uses the same 12 and 6, so the numbers
        // must change together or the title no longer fits its area.
        const int width = 12 + static_cast<int>(FoldGlyph::frame.width()) + 6 + metrics.horizontalAdvance(text()) + 12;
        const int height = 5 + std::max(static_cast<int>(FoldGlyph::frame.height()), metrics.height()) + 5;
        return {width, height};
    }

protected:
    // No background is filled, so the parent's pill and highlight show through. White ink is for
    // the checked segment, which the highlight lies under.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = isChecked() ? QColor(Qt::white) : palette().color(QPalette::WindowText);
        const double glyphTop = (height() - FoldGlyph::frame.height()) / 2;
        FoldGlyph::paint(painter, QPointF(12, glyphTop), m_open, ink);
        QFont font = ViewStyle::calloutFont(this->font());
        font.setWeight(isChecked() ? QFont::DemiBold : QFont::Normal);
        painter.setFont(font);
        painter.setPen(ink);
        const QRectF textArea(12 + FoldGlyph::frame.width() + 6, 0, width() - 12 - FoldGlyph::frame.width() - 6 - 12, height());
        painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    bool m_open;
};

// This index is shared by the segment array, the highlight's position and the button order; all
// three must agree.
int indexOf(Posture posture) { return posture == Posture::open ? 1 : 0; }

} // namespace

// Both functions hold a reference to `model`, which must therefore outlive the binding. Reading
// tries the model's chosen posture, then the device's, then closed. Writing stores nothing when
// the choice equals the device's posture: on a closed device, choosing Open stores open and
// choosing Closed clears it. An empty device posture equals no choice, so without one the choice
// is always stored. The setter is called only when the stored value would change.
FoldPoseSwitch::Binding FoldPoseSwitch::modelBinding(AppModel& model)
{
    const auto device = [&model]() -> std::optional<Posture> {
        const auto& metrics = model.homeScreenMetrics();
        return metrics ? metrics->foldablePosture() : std::nullopt;
    };
    return {
        [&model, device] { return model.homeScreenPose().value_or(device().value_or(Posture::closed)); },
        [&model, device](Posture chosen) {
            std::optional<Posture> stored;
            if (chosen != device())
                stored = chosen;
            if (stored != model.homeScreenPose())
                model.setHomeScreenPose(stored);
        },
    };
}

FoldPoseSwitch::FoldPoseSwitch(Binding binding, QWidget* parent)
    : QWidget(parent), m_binding(std::move(binding)), m_highlight(nullptr)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(inset, inset, inset, inset);
    row->setSpacing(static_cast<int>(spacing));
    m_segments = {new Segment("Closed", false, this), new Segment("Open", true, this)};
    for (int i = 0; i < 2; ++i) {
        row->addWidget(m_segments[static_cast<std::size_t>(i)], 0, Qt::AlignVCenter);
        const Posture posture = i == 0 ? Posture::closed : Posture::open;
        // `clicked` comes from the user, not from setChecked, so refresh can set the checked
        // states without calling choose again.
        connect(m_segments[static_cast<std::size_t>(i)], &QAbstractButton::clicked, this, [this, posture] { choose(posture); });
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName("Fold");
    // Made before refresh, which dereferences it.
    m_highlight = new AnimatedValue(indexOf(selection()), [this] { update(); }, this);
    refresh();
}

QAbstractButton* FoldPoseSwitch::segment(Posture posture) const { return m_segments[static_cast<std::size_t>(indexOf(posture))]; }

double FoldPoseSwitch::highlight() const { return m_highlight->value(); }

void FoldPoseSwitch::refresh()
{
    // A click toggles a checkable button by itself, so clicking the selected segment would uncheck
    // it. Setting both from the binding puts that right. A slide already heading for the selected
    // segment is left to finish.
    const int selected = indexOf(selection());
    for (int i = 0; i < 2; ++i) {
        // The checked state is what screen readers announce as the selected one.
        m_segments[static_cast<std::size_t>(i)]->setChecked(i == selected);
    }
    // A change from the model moves the highlight at once; a click slides it.
    if (!m_highlight->isMoving() || m_highlight->target() != selected)
        m_highlight->setValue(selected);
    update();
}

// The order matters. The binding is written first, so refresh reads the new posture, finds the
// slide running towards it and leaves it alone. With animations off no slide starts, and refresh
// places the highlight at once. If the binding keeps another posture, refresh moves the highlight
// back to that one.
void FoldPoseSwitch::choose(Posture posture)
{
    const int target = indexOf(posture);
    m_binding.set(posture);
    if (PhoneScreenView::animationsEnabled() && m_highlight->value() != target)
        m_highlight->easeTo(target, 150, QEasingCurve::OutCubic);
    refresh();
}

QRectF FoldPoseSwitch::segmentRect(int index) const
{
    return QRectF(m_segments[static_cast<std::size_t>(index)]->geometry());
}

void FoldPoseSwitch::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}

// A parent paints before its children, so the glyphs and titles land on top of the highlight.
void FoldPoseSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    // The highlight slides between the two segments' capsules.
    const double share = std::clamp(m_highlight->value(), 0.0, 1.0);
    const QRectF from = segmentRect(0);
    const QRectF to = segmentRect(1);
    // Left edge and width are interpolated together, since the titles differ in length. Between a
    // segment at 3, 80 wide, and one at 87, 70 wide, a share of 0.5 gives a capsule at 45, 75
    // wide.
    const QRectF capsule(from.left() + (to.left() - from.left()) * share, from.top(),
                         from.width() + (to.width() - from.width()) * share, from.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Highlight));
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
}

} // namespace Sorrelby
