/*
 * Draws a floating message panel over the bottom of a host widget and animates it to match the
 * model's current toast. The model's toastChanged leads to refresh, which fills the child widgets
 * and fits the size; place then works out the spot, and animateTo slides and fades there. Clicks
 * go only to the model, so the panel changes when the model signals back. The flag m_showing tells
 * a panel that is in or coming in from one that is leaving, and so decides between entrance, move
 * and hide.
 */
#include "SorrelbyApp/views/shell/ToastView.h"

#include "SorrelbyApp/views/widgets/Spinner.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"

#include <algorithm>

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QToolButton>

namespace Sorrelby {

namespace {

constexpr int bottomInset = 44;
constexpr int sideInset = 20;
constexpr int maximumMessageWidth = 520;
constexpr double cornerRadius = 12;

} // namespace

// In a host of 800 by 600, a panel of 300 by 64 keeps its width, as 784 are free, and lands at x
// 250 and y 504. Less the 12 of shadow it ends at 556, which is 44 above the edge. A host narrower
// than the side insets gives width 0, not a negative one.
QRect ToastView::placement(QSize hostSize, QSize panelSize)
{
    // The insets are measured from the drawn panel, inside the shadow's margin.
    const int widest = std::max(0, hostSize.width() - 2 * (sideInset - shadowMargin));
    const int width = std::min(panelSize.width(), widest);
    const int x = (hostSize.width() - width) / 2;
    const int y = hostSize.height() - (bottomInset - shadowMargin) - panelSize.height();
    return QRect(x, y, width, panelSize.height());
}

ToastView::ToastView(AppModel& model, QWidget* host)
    : QWidget(host), m_model(model), m_host(host), m_spinner(new Spinner(Spinner::Size::small, this)),
      m_icon(new QLabel(this)), m_message(new QLabel(this)), m_action(new QPushButton(this)),
      m_close(new QToolButton(this)), m_opacity(new QGraphicsOpacityEffect(this)),
      m_animation(new QParallelAnimationGroup(this)), m_slide(new QPropertyAnimation(this, "pos", this)),
      m_fade(new QPropertyAnimation(m_opacity, "opacity", this))
{
    auto* row = new QHBoxLayout(this);
    // Adds the shadow's margin so that the contents stay inside the drawn panel: 12 + 14 = 26 at
    // the sides, 22 above and below.
    row->setContentsMargins(shadowMargin + 14, shadowMargin + 10, shadowMargin + 14, shadowMargin + 10);
    row->setSpacing(10);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_message, 1, Qt::AlignVCenter);
    row->addWidget(m_action, 0, Qt::AlignVCenter);
    row->addWidget(m_close, 0, Qt::AlignVCenter);
    // Ties the widget's size to the layout's hint, so children hidden by refresh leave no gap.
    row->setSizeConstraint(QLayout::SetFixedSize);

    ViewStyle::makePlain(*m_message);
    m_message->setFont(ViewStyle::calloutFont(font()));
    m_message->setWordWrap(true);
    m_close->setAutoRaise(true);
    m_close->setIcon(Symbols::icon("xmark"));
    m_close->setToolTip("Dismiss");
    m_close->setAccessibleName("Dismiss");
    m_action->setAutoDefault(false);

    m_opacity->setOpacity(0);
    setGraphicsEffect(m_opacity);
    for (QPropertyAnimation* animation : {m_slide, m_fade}) {
        animation->setDuration(animationMilliseconds);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        m_animation->addAnimation(animation);
    }
    hide();

    // The model is the context object, so the connection ends with the model and the handler can't
    // reach a dead one; the button, a child of the view, ends it from the other side.
    connect(m_close, &QToolButton::clicked, &model, [this] { m_model.dismissToast(); });
    connect(m_action, &QPushButton::clicked, &model, [this] {
        const auto& toast = m_model.toast();
        if (toast && toast->actionTitle && toast->action) {
            // Copied first, because the reference points into the model's toast, which may change
            // while the action is performed.
            const Toast::Action action = *toast->action;
            m_model.perform(action);
        }
    });
    connect(&model, &AppModel::toastChanged, this, &ToastView::refresh);
    host->installEventFilter(this);
    refresh();
}

QString ToastView::message() const
{
    return m_message->text();
}

// Asks for the widget's own hidden flag instead of isVisible, which would be false whenever a
// parent isn't shown.
bool ToastView::showsSpinner() const
{
    return !m_spinner->isHidden();
}

bool ToastView::showsCheck() const
{
    return !m_icon->isHidden() && m_styleSymbol == "checkmark.circle.fill";
}

bool ToastView::showsWarning() const
{
    return !m_icon->isHidden() && m_styleSymbol == "exclamationmark.triangle.fill";
}

void ToastView::refresh()
{
    const std::optional<Toast>& toast = m_model.toast();
    if (!toast) {
        if (m_showing) {
            // Cleared before the animation starts, since its finish handler hides the panel only
            // while this is false. Text and icons stay as they were, so the panel slides out with
            // its last message.
            m_showing = false;
            const QRect target = placement(m_host->size(), size());
            animateTo(QPoint(target.x(), m_host->height()), 0, true);
        }
        return;
    }
    m_spinner->setVisible(toast->style == Toast::Style::working);
    m_styleSymbol = toast->style == Toast::Style::success   ? "checkmark.circle.fill"
                    : toast->style == Toast::Style::problem ? "exclamationmark.triangle.fill"
                                                            : "";
    m_icon->setVisible(!m_styleSymbol.empty());
    if (!m_styleSymbol.empty()) {
        const int side = m_message->fontMetrics().height() + 2;
        m_icon->setPixmap(Symbols::icon(m_styleSymbol).pixmap(QSize(side, side), devicePixelRatioF()));
    }
    m_message->setText(ViewStyle::fromUtf8(toast->message));
    // As wide as the message needs, wrapping only past the widest panel.
    const int natural = m_message->fontMetrics().horizontalAdvance(m_message->text()) + 2;
    // A text 300 wide gives 302 and one line; a text 700 wide gives 520 and wraps.
    m_message->setFixedWidth(std::min(maximumMessageWidth, natural));
    const bool hasAction = toast->actionTitle && toast->action;
    m_action->setVisible(hasAction);
    if (hasAction)
        m_action->setText(ViewStyle::escapedForButton(ViewStyle::fromUtf8(*toast->actionTitle)));
    m_close->setVisible(toast->style != Toast::Style::working);
    setAccessibleName(m_message->text());
    // Must come before place, which reads the new size.
    adjustSize();
    raise();
    place(true);
}

void ToastView::place(bool animated)
{
    if (!m_host || !m_model.toast())
        return;
    const QRect target = placement(m_host->size(), size());
    if (!m_showing) {
        m_showing = true;
        // In from the bottom edge, fading in.
        move(target.x(), m_host->height());
        show();
        animateTo(target.topLeft(), 1, false);
        return;
    }
    if (animated)
        animateTo(target.topLeft(), 1, false);
    else if (m_animation->state() != QAbstractAnimation::Running)
        move(target.topLeft());
}

void ToastView::animateTo(QPoint position, double opacity, bool hideAtEnd)
{
    // Starts from wherever the panel is now, so that a change in mid-motion turns without a jump.
    // The old finish handler must go first, or a hide left from an earlier exit would stay
    // connected.
    m_animation->stop();
    disconnect(m_animation, &QAbstractAnimation::finished, this, nullptr);
    m_slide->setStartValue(pos());
    m_slide->setEndValue(position);
    m_fade->setStartValue(m_opacity->opacity());
    m_fade->setEndValue(opacity);
    if (hideAtEnd)
        connect(m_animation, &QAbstractAnimation::finished, this, [this] {
            if (!m_showing)
                hide();
        });
    m_animation->start();
}

bool ToastView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host && event->type() == QEvent::Resize && m_showing)
        place(false);
    return QWidget::eventFilter(watched, event);
}

void ToastView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
    // A soft shadow, 3 points down: layers of black that add up to about 18 %.
    painter.setPen(Qt::NoPen);
    // The widest ring reaches 10 points out and all ten overlap at the panel, so the shadow fades
    // outwards; radii grow with the ring to keep the corners parallel.
    for (int layer = 10; layer >= 1; --layer) {
        const double grow = layer;
        painter.setBrush(QColor(0, 0, 0, 5));
        painter.drawRoundedRect(panel.adjusted(-grow, -grow + 3, grow, grow + 3), cornerRadius + grow, cornerRadius + grow);
    }
    QColor material = palette().color(QPalette::Window);
    material.setAlphaF(0.97f);
    painter.setBrush(material);
    QColor border = palette().color(QPalette::WindowText);
    border.setAlphaF(0.12f);
    painter.setPen(QPen(border, 1));
    painter.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}

} // namespace Sorrelby
