/*
 * Lays the tour's tips over the host window: a speech bubble with buttons beside a rocking mascot.
 * Buttons write to the model; its tipIndexChanged then takes a picture of the old tip, refreshes
 * the contents and plays the entrance. refresh fills the labels and calls place, which sets the
 * geometry and the click mask that the drawing in paintEvent has to fit. Animations write the
 * appearance and bounce values, which the effect and the paint code use. close only tells the
 * model, while dismiss fades the overlay out and deletes it.
 */
#include "SorrelbyApp/views/tips/TipsOverlay.h"

#include "SorrelbyApp/views/tips/BubbleShape.h"
#include "SorrelbyApp/views/tips/TipsLayout.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRegion>
#include <QSequentialAnimationGroup>
#include <QToolButton>
#include <QVBoxLayout>

namespace Sorrelby {

namespace {

constexpr int bubbleInset = 16;
constexpr int rockMilliseconds = 1100;
constexpr int entranceMilliseconds = 400;
constexpr int exitMilliseconds = 200;
// The bubble's shadow: drawn this far down, reaching this far around the dropped outline.
constexpr int bubbleShadowDrop = 6;
// Read by the paint code and by place for the mask, so that the two agree.
constexpr int bubbleShadowReach = 12;
// The mascot's shadow and its bob.
constexpr int mascotShadowDrop = 3;
constexpr int mascotShadowReach = 6;
constexpr int mascotBob = 3;

QColor accent(const QPalette& palette)
{
    return palette.color(QPalette::Highlight);
}

// Draws the overlay faded and scaled about its bottom trailing corner while a tip comes or goes.
class FadeScaleEffect final : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    void setProgress(qreal progress, bool scales)
    {
        m_progress = progress;
        m_scales = scales;
        update();
    }

protected:
    void draw(QPainter* painter) override
    {
        QPoint offset;
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        // The pixmap counts device pixels; dividing by the ratio gives points, so a ratio of 2
        // doesn't double the distance to the anchor.
        const QSizeF size = QSizeF(picture.size()) / picture.devicePixelRatio();
        // The corner of the row, not of the widget: the 20 points of shadow room are taken off.
        const QPointF anchor = QPointF(offset) + QPointF(size.width(), size.height()) -
                               QPointF(TipsLayout::shadowMargin, TipsLayout::shadowMargin);
        // From 0.85 at progress 0 through 0.925 at 0.5 to full size; an exit only fades.
        const qreal scale = m_scales ? 0.85 + 0.15 * m_progress : 1;
        painter->save();
        painter->setOpacity(painter->opacity() * m_progress);
        painter->translate(anchor);
        painter->scale(scale, scale);
        painter->translate(-anchor);
        painter->drawPixmap(offset, picture);
        painter->restore();
    }

private:
    qreal m_progress = 1;
    bool m_scales = true;
};

// One capsule per tip, the shown one long and in the accent colour. Reads as one element.
class TipDots final : public QWidget {
public:
    explicit TipDots(QWidget* parent) : QWidget(parent) { setFixedHeight(6); }

    // Sets the numbers and the width; unlike the QWidget member it hides, it doesn't make the
    // widget visible. The width comes from the same function that paintEvent draws from: 7 dots
    // end at 82, giving 83. The test for 0 protects back, which is undefined on an empty vector.
    void show(int count, int shown)
    {
        m_count = count;
        m_shown = shown;
        setFixedWidth(count <= 0 ? 0 : static_cast<int>(TipsLayout::dots(count, shown).back().right()) + 1);
        setAccessibleName(QString("Tip %1 of %2").arg(shown + 1).arg(count));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor faint = ViewStyle::secondaryText(palette());
        faint.setAlphaF(0.3f);
        const auto capsules = TipsLayout::dots(m_count, m_shown);
        for (std::size_t index = 0; index < capsules.size(); ++index) {
            painter.setBrush(static_cast<int>(index) == m_shown ? accent(palette()) : faint);
            painter.drawRoundedRect(capsules[index], 3, 3);
        }
    }

private:
    int m_count = 0;
    int m_shown = 0;
};

QPixmap tipSymbol(const std::string& symbol, const QPalette& palette, qreal ratio)
{
    // Allocated in device pixels, then given the ratio, so the painting below works in a square of
    // 34 points at any scale.
    QPixmap picture(QSize(34, 34) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor disc = accent(palette);
    disc.setAlphaF(0.14f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(disc);
    painter.drawEllipse(QRectF(0, 0, 34, 34));
    const QPixmap icon = Symbols::icon(symbol, accent(palette)).pixmap(QSize(20, 20), ratio);
    painter.drawPixmap(QPointF(7, 7), icon);
    return picture;
}

// A leaf, pointing up, in a box `side` high centred on the origin.
QPainterPath leaf(double side)
{
    // For side 24, h is 12: the tip is at -12 and the base at 9.6. The second curve mirrors the
    // first.
    const double h = side / 2;
    QPainterPath path;
    path.moveTo(0, -h);
    path.cubicTo(h * 0.95, -h * 0.6, h * 0.8, h * 0.55, 0, h * 0.8);
    path.cubicTo(-h * 0.8, h * 0.55, -h * 0.95, -h * 0.6, 0, -h);
    path.closeSubpath();
    return path;
}

} // namespace

TipsOverlay::TipsOverlay(AppModel& model, QWidget* host)
    : QWidget(host), m_model(model), m_host(host), m_bubble(new QWidget(this)), m_symbol(new QLabel(m_bubble)),
      m_title(new QLabel(m_bubble)), m_text(new QLabel(m_bubble)), m_close(new QToolButton(m_bubble)),
      m_dots(new TipDots(m_bubble)), m_dontShowAgain(new QCheckBox("Don't show this again", m_bubble)),
      m_back(new QPushButton("Back", m_bubble)), m_forward(new QPushButton(m_bubble)),
      m_rocking(new QSequentialAnimationGroup(this)), m_entrance(new QPropertyAnimation(this, "appearance", this))
{
    setObjectName("TipsOverlay");
    m_bubble->setFixedWidth(TipsLayout::bubbleWidth);

    m_symbol->setFixedSize(34, 34);
    for (QLabel* label : {m_title, m_text}) {
        ViewStyle::makePlain(*label);
        label->setWordWrap(true);
    }
    m_title->setFont(ViewStyle::headlineFont(font()));
    m_text->setFont(ViewStyle::calloutFont(font()));
    ViewStyle::setTextColor(*m_text, ViewStyle::secondaryText(palette()));
    m_close->setAutoRaise(true);
    m_close->setIcon(Symbols::icon("xmark"));
    m_close->setIconSize(QSize(12, 12));
    m_close->setToolTip("Close the tips");
    m_close->setAccessibleName("Close the tips");
    m_dontShowAgain->setFont(ViewStyle::calloutFont(font()));
    ViewStyle::keepTickBoxVisible(*m_dontShowAgain);
    for (QPushButton* button : {m_back, m_forward})
        button->setAutoDefault(false);

    auto* words = new QVBoxLayout;
    words->setSpacing(4);
    words->addWidget(m_title);
    words->addWidget(m_text);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(m_symbol, 0, Qt::AlignTop);
    header->addLayout(words, 1);
    header->addWidget(m_close, 0, Qt::AlignTop);
    auto* controls = new QHBoxLayout;
    controls->addWidget(m_dontShowAgain);
    controls->addStretch(1);
    controls->addWidget(m_back);
    controls->addWidget(m_forward);
    auto* column = new QVBoxLayout(m_bubble);
    // The widget spans the tail's strip too, so the right margin gets 7 more: 23 from the widget's
    // edge, 9 from the body's.
    column->setContentsMargins(bubbleInset, bubbleInset, bubbleInset + TipsLayout::tailWidth / 2, bubbleInset);
    column->setSpacing(10);
    column->addLayout(header);
    column->addWidget(m_dots, 0, Qt::AlignLeft);
    column->addLayout(controls);

    connect(m_close, &QToolButton::clicked, this, &TipsOverlay::close);
    connect(m_back, &QPushButton::clicked, this, [this] { goTo(shownIndex() - 1); });
    // On the last tip the button ends the tour instead of going on; with 7 tips that is index 6.
    connect(m_forward, &QPushButton::clicked, this, [this] {
        const int shown = shownIndex();
        if (shown >= static_cast<int>(Tip::list(m_model.deviceWord()).size()) - 1)
            close();
        else
            goTo(shown + 1);
    });
    // The forward button is the window's default action. Not a shortcut: the window's other Return
    // shortcuts (the offline view's) would make it ambiguous, and then neither would fire.
    qApp->installEventFilter(this);

    connect(&model, &AppModel::tipIndexChanged, this, [this] {
        // Must run first, because it pictures the tip still shown; refresh then replaces it.
        leaveBehind();
        refresh();
        enter();
    });
    for (auto signal : {&AppModel::deviceInfoChanged, &AppModel::selectedUDIDChanged, &AppModel::identitiesChanged})
        connect(&model, signal, this, &TipsOverlay::refresh);

    // The leaf rocks between its two angles for as long as the overlay shows.
    for (const auto& [from, to] : {std::pair{0.0, 1.0}, std::pair{1.0, 0.0}}) {
        // Each half takes 1100 milliseconds, there and back in 2200; the second starts where the
        // first ends, so the endless loop has no jump.
        auto* swing = new QPropertyAnimation(this, "bounce", m_rocking);
        swing->setDuration(rockMilliseconds);
        swing->setStartValue(from);
        swing->setEndValue(to);
        swing->setEasingCurve(QEasingCurve::InOutSine);
        m_rocking->addAnimation(swing);
    }
    m_rocking->setLoopCount(-1);
    m_entrance->setDuration(entranceMilliseconds);
    m_entrance->setStartValue(0.0);
    m_entrance->setEndValue(1.0);
    m_entrance->setEasingCurve(QEasingCurve::OutBack);
    // Qt deletes the effect here, so later repaints of the rocking mascot go without the detour
    // through a pixmap.
    connect(m_entrance, &QAbstractAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });

    host->installEventFilter(this);
    refresh();
    show();
    raise();
    enter();
    m_rocking->start();
    if (const auto page = shownTip().page)
        openPage(*page);
}

TipsOverlay::~TipsOverlay() = default;

int TipsOverlay::shownIndex() const
{
    return Tip::shownIndex(m_model.tipIndex(), static_cast<int>(Tip::list(m_model.deviceWord()).size()));
}

Tip TipsOverlay::shownTip() const
{
    return Tip::list(m_model.deviceWord()).at(static_cast<std::size_t>(shownIndex()));
}

// The index is stored as given and clamped only for the page lookup. The buttons keep it in range:
// Back is hidden on the first tip and the forward button closes on the last. A tip without a page
// leaves the current one open.
void TipsOverlay::goTo(int index)
{
    m_model.setTipIndex(index);
    const std::vector<Tip> tips = Tip::list(m_model.deviceWord());
    const int shown = Tip::shownIndex(index, static_cast<int>(tips.size()));
    if (const auto page = tips[static_cast<std::size_t>(shown)].page)
        openPage(*page);
}

void TipsOverlay::openPage(Page page)
{
    // Written before the page changes, so the choice is in place when the page opens.
    if (page == Page::insights)
        m_model.defaults()->set("insights.tab", std::string("Privacy"));
    m_model.setPage(page);
}

void TipsOverlay::close()
{
    if (m_dontShowAgain->isChecked())
        m_model.setTipsDontShowAgain(true);
    m_model.setShowTips(false);
}

// Plays the exit once and then deletes the overlay, so a holder of a pointer must expect it to
// vanish; later calls return at once.
void TipsOverlay::dismiss()
{
    if (m_dismissed)
        return;
    // From here enter does nothing, Return isn't taken and the effect stops scaling.
    m_dismissed = true;
    disconnect(&m_model, nullptr, this, nullptr);
    m_entrance->stop();
    setEnabled(false);
    auto* effect = new FadeScaleEffect(this);
    setGraphicsEffect(effect);
    m_exit = new QPropertyAnimation(this, "appearance", this);
    m_exit->setDuration(exitMilliseconds);
    // Begins at the present value, so a dismissal during the entrance doesn't flash to full
    // strength.
    m_exit->setStartValue(m_appearance);
    m_exit->setEndValue(0.0);
    m_exit->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_exit, &QAbstractAnimation::finished, this, &QObject::deleteLater);
    m_exit->start();
}

void TipsOverlay::leaveBehind()
{
    if (!m_host || !isVisible())
        return;
    // The tip that goes fades out behind the one that comes.
    const qreal ratio = devicePixelRatioF();
    QPixmap picture(size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    auto* ghost = new QLabel(m_host);
    ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
    ghost->setAttribute(Qt::WA_TranslucentBackground);
    ghost->setPixmap(picture);
    ghost->setGeometry(geometry());
    auto* fade = new QGraphicsOpacityEffect(ghost);
    ghost->setGraphicsEffect(fade);
    ghost->show();
    ghost->stackUnder(this);
    // Owned by the picture's label, like the fade effect, so deleting the label frees all three
    // and doesn't depend on the overlay.
    auto* out = new QPropertyAnimation(fade, "opacity", ghost);
    out->setDuration(exitMilliseconds);
    out->setStartValue(1.0);
    out->setEndValue(0.0);
    connect(out, &QAbstractAnimation::finished, ghost, &QObject::deleteLater);
    out->start();
}

void TipsOverlay::enter()
{
    if (m_dismissed)
        return;
    m_entrance->stop();
    // A fresh effect each time: the finish handler removed the last one, and setting a new one
    // deletes any still there.
    setGraphicsEffect(new FadeScaleEffect(this));
    m_entrance->start();
}

// Keeps the raw value for dismiss to start from but hands the effect one between 0 and 1, as the
// entrance curve overshoots: 1.05 counts as 1. With no effect installed only the value is stored.
void TipsOverlay::setAppearance(qreal value)
{
    m_appearance = value;
    if (auto* effect = dynamic_cast<FadeScaleEffect*>(graphicsEffect()))
        effect->setProgress(std::clamp(value, 0.0, 1.0), !m_dismissed);
}

void TipsOverlay::setBounce(qreal value)
{
    m_bounce = value;
    // Limits the repaint to the mascot and 8 points around it, as this runs on each step of the
    // endless rocking.
    update(mascotRect().adjusted(-8, -8, 8, 8));
}

void TipsOverlay::refresh()
{
    const Tip tip = shownTip();
    const int count = static_cast<int>(Tip::list(m_model.deviceWord()).size());
    const int shown = shownIndex();
    m_shownID = tip.id;
    m_symbol->setPixmap(tipSymbol(tip.symbol, palette(), devicePixelRatioF()));
    m_title->setText(tip.title);
    m_text->setText(tip.text);
    static_cast<TipDots*>(m_dots)->show(count, shown);
    m_back->setVisible(shown >= 1);
    m_forward->setText(shown == count - 1 ? "Let's Go!" : "Next");
    m_bubble->setAccessibleName("Tip: " + tip.title);
    place();
}

QRect TipsOverlay::mascotRect() const
{
    const int margin = TipsLayout::shadowMargin;
    // In the overlay's own coordinates: with a row of 448 by 200 the overlay is 488 by 240 and the
    // mascot sits at (420, 172), where TipsLayout puts it.
    return QRect(width() - margin - TipsLayout::mascotSide, height() - margin - TipsLayout::mascotSide,
                 TipsLayout::mascotSide, TipsLayout::mascotSide);
}

void TipsOverlay::place()
{
    if (!m_host)
        return;
    // Brings the layout up to date before it is asked for a height, which depends on how the texts
    // wrap.
    m_bubble->layout()->activate();
    const int bubbleHeight = m_bubble->layout()->totalHeightForWidth(TipsLayout::bubbleWidth);
    const TipsLayout::Placement placement = TipsLayout::place(m_host->size(), bubbleHeight);
    const int margin = TipsLayout::shadowMargin;
    setGeometry(placement.row.adjusted(-margin, -margin, margin, margin));
    m_bubble->setGeometry(placement.bubble.translated(-placement.row.topLeft() + QPoint(margin, margin)));
    // The room left for the shadows stays clear of clicks: only what is drawn takes them, and the window
    // beneath gets the rest.
    const int reach = bubbleShadowReach + 1;
    const int bob = mascotShadowReach + mascotBob + 1;
    // 13 at the sides, 7 above and 19 below, because the shadow drops by 6; all within the margin
    // of 20.
    QRegion drawn(m_bubble->geometry().adjusted(-reach, -reach + bubbleShadowDrop, reach, reach + bubbleShadowDrop));
    drawn += mascotRect().adjusted(-bob, -bob, bob, bob + mascotShadowDrop);
    setMask(drawn);
    update();
}

bool TipsOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host && event->type() == QEvent::Resize)
        place();
    if (takesReturn(watched, event)) {
        // Claimed before any shortcut, pressed when the key arrives.
        event->accept();
        // A key arrives first as a ShortcutOverride and then as a KeyPress; only the second
        // clicks, so one Return moves one tip.
        if (event->type() == QEvent::KeyPress)
            m_forward->click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// True for a plain Return or Enter, also from the keypad, sent to a widget of this window while no
// text field has the focus. Events for other windows, such as dialogs, pass through.
bool TipsOverlay::takesReturn(QObject* watched, QEvent* event) const
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // The application filter also sees keys delivered to the QWindow, which is no widget; the null
    // cast leaves those out.
    const auto* receiver = qobject_cast<QWidget*>(watched);
    // A field being typed in keeps its Return, as a rename does, also where it lets the key on to its parent.
    const QWidget* focus = QApplication::focusWidget();
    const bool typing = focus && (focus->inherits("QLineEdit") || focus->inherits("QTextEdit") ||
                                  focus->inherits("QPlainTextEdit"));
    return receiver && !typing && !m_dismissed && isVisible() && isEnabled() && receiver->window() == window();
}

void TipsOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    // The bubble: a soft shadow 6 points down, the translucent body and a faint accent outline.
    const BubbleShape shape{static_cast<double>(TipsLayout::tailWidth)};
    const QRectF bubble = m_bubble->geometry();
    const QPainterPath dropped = shape.path(bubble.translated(0, bubbleShadowDrop));
    // Six layers, 12 down to 2 out, overlap near the outline, so the shadow darkens inwards.
    for (int layer = bubbleShadowReach; layer >= 1; layer -= 2) {
        QPainterPathStroker grow;
        // A stroke lies half on either side of the path, so width 24 reaches 12 out; uniting it
        // with the shape fills the middle.
        grow.setWidth(layer * 2);
        grow.setJoinStyle(Qt::RoundJoin);
        const QPainterPath halo = grow.createStroke(dropped).united(dropped);
        painter.setBrush(QColor(0, 0, 0, 7));
        painter.drawPath(halo);
    }
    const QPainterPath outline = shape.path(bubble);
    QColor material = palette().color(QPalette::Base);
    material.setAlphaF(0.96f);
    painter.setBrush(material);
    painter.drawPath(outline);
    QColor stroke = accent(palette());
    stroke.setAlphaF(0.35f);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(stroke, 1));
    // Merging body and tail first keeps the line from crossing the bubble where they overlap.
    painter.drawPath(outline.simplified());

    // The mascot: a green disc with a white leaf, rocking and bobbing with `bounce`.
    const QRectF mascot = QRectF(mascotRect()).translated(0, -mascotBob * m_bounce);
    painter.setPen(Qt::NoPen);
    for (int layer = mascotShadowReach; layer >= 1; layer -= 1) {
        painter.setBrush(QColor(0, 0, 0, 8));
        painter.drawEllipse(mascot.translated(0, mascotShadowDrop).adjusted(-layer, -layer, layer, layer));
    }
    QLinearGradient green(mascot.topLeft(), mascot.bottomLeft());
    green.setColorAt(0, QColor::fromRgbF(0.36f, 0.78f, 0.42f));
    green.setColorAt(1, QColor::fromRgbF(0.16f, 0.60f, 0.32f));
    painter.setBrush(green);
    painter.drawEllipse(mascot);
    painter.save();
    painter.translate(mascot.center());
    // 38 degrees at bounce 0, 30 halfway and 22 at 1, around the disc's centre.
    painter.rotate(8 - 16 * m_bounce + 30);
    painter.setBrush(Qt::white);
    painter.drawPath(leaf(24));
    painter.setPen(QPen(QColor::fromRgbF(0.26f, 0.69f, 0.37f), 1.4, Qt::SolidLine, Qt::RoundCap));
    // The leaf's base is at 9.6, so the vein runs on 1.4 as a stalk.
    painter.drawLine(QPointF(0, -8), QPointF(0, 11));
    painter.restore();
}

} // namespace Sorrelby
