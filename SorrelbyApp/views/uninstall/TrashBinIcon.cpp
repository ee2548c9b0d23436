/*
 * Paints the recycle bin with app tiles sticking out, a mark, a lid and a count badge. layout()
 * works out the settled look for a count and state, and draw() paints it, taking the values in
 * between from animated shares that run from 0 to 1. The setters store the new state and start
 * those animations, whose steps ask for a repaint. Drawing uses the coordinates of the frame,
 * which sits inside the widget with a margin around it.
 */
#include "SorrelbyApp/views/uninstall/TrashBinIcon.h"

#include "SorrelbyApp/views/widgets/AnimatedValue.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Sorrelby {

namespace {

QColor grey(double g)
{
    return QColor::fromRgbF(static_cast<float>(g), static_cast<float>(g), static_cast<float>(g), 1.0f);
}

QColor black(double opacity)
{
    return QColor::fromRgbF(0, 0, 0, static_cast<float>(opacity));
}

QColor rgb(double r, double g, double b)
{
    return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), 1.0f);
}

// The point at `radius` and `degrees` (clockwise on screen) about `centre`.
QPointF polar(QPointF centre, double radius, double degrees)
{
    const double radians = degrees * std::numbers::pi / 180;
    return {centre.x() + radius * std::cos(radians), centre.y() + radius * std::sin(radians)};
}

QRectF centred(QPointF centre, double width, double height)
{
    return {centre.x() - width / 2, centre.y() - height / 2, width, height};
}

QPainterPath capsule(const QRectF& rect)
{
    QPainterPath path;
    // Half the shorter side rounds the ends fully.
    const double radius = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QColor mixed(const QColor& from, const QColor& to, double share)
{
    const double s = std::clamp(share, 0.0, 1.0);
    return QColor::fromRgbF(static_cast<float>(from.redF() + (to.redF() - from.redF()) * s),
                            static_cast<float>(from.greenF() + (to.greenF() - from.greenF()) * s),
                            static_cast<float>(from.blueF() + (to.blueF() - from.blueF()) * s),
                            static_cast<float>(from.alphaF() + (to.alphaF() - from.alphaF()) * s));
}

QFont badgeFont(double points, const QFont& base)
{
    QFont font = base;
    font.setPointSizeF(points);
    font.setWeight(QFont::DemiBold);
    return font;
}

constexpr int liftMs = 150;
constexpr Spring countSpring{0.3, 0.65};

} // namespace

const RecycleBinColors& RecycleBinColors::of(bool dark)
{
    static const RecycleBinColors light{rgb(0.25, 0.71, 0.96), rgb(0.46, 0.31, 0.89), rgb(0.29, 0.53, 0.93),
                                        rgb(0.29, 0.19, 0.66), black(0.14),           grey(0.97),
                                        grey(0.80),            black(0.22),           grey(0.90)};
    // Built from the light set, which therefore has to come first. The four hues are taken over,
    // and only the blacks and greys differ.
    static const RecycleBinColors darker{light.blue,  light.purple, light.midBlue, light.deepViolet, black(0.35),
                                         grey(0.56),  grey(0.36),   black(0.45),   grey(0.64)};
    return dark ? darker : light;
}

QColor recycleBinPurple()
{
    // The hues are the same in both sets, so the light one serves for either.
    return RecycleBinColors::of(false).purple;
}

QColor recycleBinBlue()
{
    return RecycleBinColors::of(false).blue;
}

// A bucket that narrows downwards. In a square of 100 the rim runs from 11 to 89 at height 26, and
// the right side slants to (81.2, 88), a little outside the corner at (80, 96), so that the curve
// to (72, 96) leaves the slanted side without a sharp kink. The left side mirrors it.
QPainterPath BinBody::path(const QRectF& rect)
{
    const double x0 = rect.left();
    const double y0 = rect.top();
    const double w = rect.width();
    const double h = rect.height();
    const double top = y0 + 0.26 * h;
    const double bottom = y0 + 0.96 * h;
    const double radius = 0.08 * w;
    const double left = x0 + 0.2 * w;
    const double right = x0 + 0.8 * w;
    QPainterPath path;
    path.moveTo(x0 + 0.11 * w, top);
    path.lineTo(x0 + 0.89 * w, top);
    path.lineTo(right + 0.15 * radius, bottom - radius);
    path.quadTo(QPointF(right, bottom), QPointF(right - radius, bottom));
    path.lineTo(left + radius, bottom);
    path.quadTo(QPointF(left, bottom), QPointF(left - 0.15 * radius, bottom - radius));
    path.closeSubpath();
    return path;
}

QPainterPath RecycleArrows::path(const QRectF& rect)
{
    const QPointF centre = rect.center();
    const double radius = std::min(rect.width(), rect.height()) / 2;
    const QRectF circle = centred(centre, 2 * radius, 2 * radius);
    QPainterPath path;
    // Qt counts angles counter-clockwise with y up: a clockwise angle is its negative there.
    path.arcMoveTo(circle, 80);
    for (const double start : {-80.0, 40.0, 160.0})
        path.arcTo(circle, -start, -78);
    return path;
}

QPainterPath RecycleArrowHeads::path(const QRectF& rect)
{
    const QPointF centre = rect.center();
    const double radius = std::min(rect.width(), rect.height()) / 2;
    QPainterPath path;
    // The angles at which the arrows' 78 degree sweeps end, such as -80 + 78 = -2. With a radius
    // of 10, a head's base reaches from 5.8 to 14.2 out from the centre at that angle, and its tip
    // lies on the circle 24 degrees further on.
    for (const double end : {-2.0, 118.0, 238.0}) {
        path.moveTo(polar(centre, radius, end + 24));
        path.lineTo(polar(centre, 1.42 * radius, end));
        path.lineTo(polar(centre, 0.58 * radius, end));
        path.closeSubpath();
    }
    return path;
}

QString TrashBinIcon::badgeText(std::int64_t count)
{
    // 99 is still written out and 100 becomes "99+", which keeps the badge to three characters.
    return count < 100 ? QString::number(count) : QStringLiteral("99+");
}

TrashBinIcon::Tile TrashBinIcon::tile(std::size_t index, QSizeF size)
{
    const RecycleBinColors& colors = RecycleBinColors::of(false);
    struct Entry {
        double x, y, rotation;
        QColor top, bottom;
    };
    const Entry table[] = {{0.42, 0.20, -14, colors.blue, colors.midBlue},
                           {0.60, 0.17, 12, colors.midBlue, colors.purple},
                           {0.30, 0.23, -28, colors.purple, colors.deepViolet}};
    // An index past the table takes the last entry.
    const Entry& entry = table[std::min<std::size_t>(index, 2)];
    const double w = size.width();
    const double h = size.height();
    // Everything but the outline's width and the opacity scales with the frame: at 40 by 46 the
    // first tile is centred at (16.8, 9.2), with a side of 8.8 and corners of 2.4.
    return Tile{QPointF(entry.x * w, entry.y * h), 0.22 * w, 0.06 * w, entry.rotation, entry.top, entry.bottom,
                black(0.15), 0.5, 0.92};
}

TrashBinIcon::Layout TrashBinIcon::layout(std::int64_t count, bool targeted, bool dark, QSizeF size)
{
    const RecycleBinColors& colors = RecycleBinColors::of(dark);
    const double w = size.width();
    const double h = size.height();
    Layout layout;
    layout.groundShadow = centred(QPointF(0.5 * w, 0.975 * h), 0.66 * w, 0.06 * h);
    layout.groundShadowColor = colors.groundShadow;
    // A negative count gives no tile, and from 3 apps on the number of tiles stays the same.
    for (std::size_t i = 0; i < static_cast<std::size_t>(std::clamp<std::int64_t>(count, 0, 3)); ++i)
        layout.tiles.push_back(tile(i, size));
    layout.body = QRectF(0, 0, w, h);
    layout.bodyTop = colors.bodyTop;
    layout.bodyBottom = colors.bodyBottom;
    layout.bodyOutline = colors.outline;
    layout.bodyOutlineWidth = 0.8;
    // Square whatever the rectangle: the mark keeps its shape while the body stretches.
    layout.mark = centred(QPointF(0.5 * w, 0.62 * h), 0.27 * w, 0.27 * w);
    // The floor keeps the mark visible in small icons: a width of 40 gives 1.68, while below about
    // 26 the 1.1 takes over.
    layout.markStroke = std::max(0.042 * w, 1.1);
    layout.markStart = colors.blue;
    layout.markEnd = colors.purple;
    layout.markOpacity = 0.9;
    layout.lid = centred(QPointF(0.5 * w, 0.255 * h), 0.86 * w, 0.075 * h);
    layout.lidFill = colors.lid;
    layout.lidOutline = colors.outline;
    layout.lidAccent = targeted;
    layout.lidOutlineWidth = targeted ? 1.6 : 0.8;
    layout.hasBadge = count >= 1;
    // Filled in for an empty bin as well; hasBadge says whether its text is meant to be shown.
    layout.badge = Badge{badgeText(count), std::max(0.19 * h, 8.0), 0.06 * h, 0.01 * h, QPointF(0.86 * w, 0.12 * h),
                         colors.purple, Qt::white};
    // These are end states. paintEvent() and the glow's callback scale the same 0.04 and 0.45 by
    // the animated share, so the figures have to be changed in both places.
    layout.lift = targeted ? 0.04 * h : 0;
    layout.glowOpacity = targeted ? 0.45 : 0;
    layout.glowRadius = targeted ? 6 : 0;
    return layout;
}

// The first callback uses m_glow, which is created after it in this list, so it can run only once
// the initialisers are through. It switches the effect off at a share of 0, which spares the
// resting icon the blur.
TrashBinIcon::TrashBinIcon(QSizeF frame, QWidget* parent)
    : QWidget(parent), m_frame(frame), m_targetedShare(new AnimatedValue(0, [this] {
          const double share = m_targetedShare->value();
          QColor glow = palette().color(QPalette::Highlight);
          glow.setAlphaF(static_cast<float>(0.45 * std::clamp(share, 0.0, 1.0)));
          m_glow->setColor(glow);
          m_glow->setEnabled(share > 0);
          update();
      }, this)),
      m_badgeShare(new AnimatedValue(0, [this] { update(); }, this)), m_glow(new QGraphicsDropShadowEffect(this))
{
    for (AnimatedValue*& share : m_tileShares)
        share = new AnimatedValue(0, [this] { update(); }, this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName({});
    setFocusPolicy(Qt::NoFocus);
    // The accent glow: a blur of radius 6 reads as Qt's blur radius of about twice that.
    m_glow->setOffset(0, 0);
    m_glow->setBlurRadius(12);
    m_glow->setEnabled(false);
    setGraphicsEffect(m_glow);
    setFixedSize(sizeHint());
}

QSize TrashBinIcon::sizeHint() const
{
    // Fractions are rounded up so the frame is never cut, and the margin counts twice, once for
    // each side.
    return QSize(static_cast<int>(std::ceil(m_frame.width())) + 2 * margin,
                 static_cast<int>(std::ceil(m_frame.height())) + 2 * margin);
}

QRectF TrashBinIcon::frameRect() const
{
    return QRectF(QPointF(margin, margin), m_frame);
}

void TrashBinIcon::setCount(std::int64_t count, bool animated)
{
    count = std::max<std::int64_t>(count, 0);
    // Stored before the early return and left alone at 0, because draw() needs the old text while
    // the badge fades out.
    if (count >= 1)
        m_lastBadge = badgeText(count);
    if (count == m_count)
        return;
    m_count = count;
    for (std::size_t i = 0; i < m_tileShares.size(); ++i) {
        // A count of 2 sends the first two shares to 1 and the others to 0, so tiles come and go
        // at the end of the row while the earlier ones stay put.
        const double target = static_cast<std::int64_t>(i) < count ? 1 : 0;
        if (animated)
            m_tileShares[i]->springTo(target, countSpring);
        else
            m_tileShares[i]->setValue(target);
    }
    if (animated)
        m_badgeShare->springTo(count >= 1 ? 1 : 0, countSpring);
    else
        m_badgeShare->setValue(count >= 1 ? 1 : 0);
    update();
}

void TrashBinIcon::setTargeted(bool targeted)
{
    if (targeted == m_targeted)
        return;
    m_targeted = targeted;
    m_targetedShare->easeTo(targeted ? 1 : 0, liftMs, QEasingCurve::OutCubic);
}

void TrashBinIcon::setScale(double scale)
{
    if (scale == m_scale)
        return;
    // Only the drawing grows; the widget keeps its size, so the growth has to fit into the margin.
    m_scale = scale;
    update();
}

bool TrashBinIcon::isDark() const
{
    // Lightness runs from 0 to 255, so a window colour in the darker half counts as dark.
    return palette().color(QPalette::Window).lightness() < 128;
}

void TrashBinIcon::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The colours are looked up at each painting, so a repaint is enough to follow a change of
    // theme.
    if (event->type() == QEvent::PaletteChange)
        update();
}

void TrashBinIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = frameRect();
    const double share = std::clamp(m_targetedShare->value(), 0.0, 1.0);
    // About the frame's bottom centre; the lift moves it up with the targeted look.
    painter.translate(frame.center().x(), frame.bottom());
    painter.scale(m_scale, m_scale);
    // The translation nearest the drawing applies first: it puts the frame's bottom centre at the
    // origin, the scale then grows the bin from there, and the first translation moves it back. A
    // frame 46 high is lifted by 1.84 at a full share, times the scale.
    painter.translate(-frame.width() / 2, -frame.height() - 0.04 * frame.height() * share);
    draw(painter, layout(m_count, m_targeted, isDark(), m_frame), share);
}

void TrashBinIcon::draw(QPainter& painter, const Layout& layout, double targetedShare) const
{
    // Painted from back to front: the shadow, the tiles, the body that hides their lower parts,
    // the mark on it, the lid over the rim and the badge on top.
    painter.setPen(Qt::NoPen);
    painter.setBrush(layout.groundShadowColor);
    painter.drawEllipse(layout.groundShadow);

    // Tiles come in from the top edge and leave towards it, fading; each is known by its index.
    for (std::size_t i = 0; i < m_tileShares.size(); ++i) {
        const double share = m_tileShares[i]->value();
        if (share <= 0.001)
            continue;
        const Tile shown = tile(i, m_frame);
        // The distance that takes a tile wholly above the frame's top. With a centre at 9.2 and a
        // side of 8.8 it is 18: a share of 0 puts the centre at -8.8, one half puts it at 0.2, and
        // 1 puts it in place. The share is not clamped for the position, so a spring that
        // overshoots carries the tile a little past its place.
        const double away = shown.centre.y() + shown.side;
        painter.save();
        painter.setOpacity(shown.opacity * std::clamp(share, 0.0, 1.0));
        painter.translate(shown.centre.x(), shown.centre.y() - (1 - share) * away);
        painter.rotate(shown.rotation);
        const QRectF square = centred(QPointF(0, 0), shown.side, shown.side);
        QLinearGradient fill(square.topLeft(), square.bottomLeft());
        fill.setColorAt(0, shown.top);
        fill.setColorAt(1, shown.bottom);
        painter.setBrush(fill);
        painter.setPen(QPen(shown.outline, shown.outlineWidth));
        painter.drawRoundedRect(square, shown.cornerRadius, shown.cornerRadius);
        painter.restore();
    }

    const QPainterPath body = BinBody::path(layout.body);
    QLinearGradient bodyFill(layout.body.topLeft(), layout.body.bottomLeft());
    bodyFill.setColorAt(0, layout.bodyTop);
    bodyFill.setColorAt(1, layout.bodyBottom);
    painter.fillPath(body, bodyFill);
    painter.strokePath(body, QPen(layout.bodyOutline, layout.bodyOutlineWidth));

    {
        painter.save();
        painter.setOpacity(layout.markOpacity);
        QLinearGradient markFill(layout.mark.topLeft(), layout.mark.bottomRight());
        markFill.setColorAt(0, layout.markStart);
        markFill.setColorAt(1, layout.markEnd);
        QPen stroke(QBrush(markFill), layout.markStroke, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        stroke.setMiterLimit(10);
        // One layer, so that where the arrows and their heads overlap the mark is not drawn twice.
        QPainterPath mark = QPainterPathStroker(stroke).createStroke(RecycleArrows::path(layout.mark));
        // The stroker has turned the line into a filled area, which is what lets the heads be
        // united with it. Filled separately at an opacity of 0.9, the overlaps would come out
        // darker.
        mark = mark.united(RecycleArrowHeads::path(layout.mark));
        painter.fillPath(mark, markFill);
        painter.restore();
    }

    const QPainterPath lid = capsule(layout.lid);
    painter.fillPath(lid, layout.lidFill);
    const QColor accent = palette().color(QPalette::Highlight);
    // Goes from the plain width to the targeted one along with the colour: at a share of one half
    // the outline is 1.2 wide and halfway to the accent. The figures match those in layout().
    const double outlineWidth = 0.8 + (1.6 - 0.8) * targetedShare;
    painter.strokePath(lid, QPen(mixed(layout.lidOutline, accent, targetedShare), outlineWidth));

    // A spring may run past 1 or below 0, which an opacity cannot.
    const double badgeShare = std::clamp(m_badgeShare->value(), 0.0, 1.0);
    if (badgeShare > 0.001) {
        // A badge on its way out keeps the last count it showed.
        const Badge& badge = layout.badge;
        const QString text = layout.hasBadge ? badge.text : m_lastBadge;
        // The layout gives the size in pixels while the font wants points: for a frame 46 high,
        // 8.74 pixels at 96 dpi become about 6.6 points. The lower bound of 1 keeps the division
        // defined.
        const QFont font = badgeFont(badge.fontSize * 72.0 / std::max(1, logicalDpiY()), this->font());
        const QFontMetricsF metrics(font, this);
        // Measured from the text, so "99+" widens the capsule evenly to both sides of its fixed
        // centre.
        const QRectF area = centred(badge.centre, metrics.horizontalAdvance(text) + 2 * badge.horizontalPadding,
                                    metrics.height() + 2 * badge.verticalPadding);
        painter.save();
        painter.setOpacity(badgeShare);
        painter.fillPath(capsule(area), badge.fill);
        painter.setFont(font);
        painter.setPen(badge.textColor);
        painter.drawText(area, Qt::AlignCenter, text);
        painter.restore();
    }
}

} // namespace Sorrelby
