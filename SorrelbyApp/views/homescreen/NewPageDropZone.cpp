/*
 * Draws a dashed, page-shaped placeholder and turns a drop on it into a move to the page one past
 * the last. The layout is read from the model at each drop and whenever the label is asked for, so
 * no page count is kept here; the widget's own state is its width and whether a drag hovers over
 * it. Drawing and sizing both start from shape(), which follows the width and the active metrics,
 * with the label in a strip below.
 */
#include "SorrelbyApp/views/homescreen/NewPageDropZone.h"

#include "SorrelbyApp/views/homescreen/HomeScreenDropTarget.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Sorrelby {

namespace {

constexpr double labelGap = 6;

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

} // namespace

// Both sizes must be present and at least 1, which also keeps the divisor from being zero.
// Otherwise the ratio is 956 / 440, about 2.17, so a zone 220 wide becomes 478 high.
double NewPageDropZone::aspect(const DeviceCore::HomeScreenMetrics& metrics)
{
    const auto& w = metrics.widthPoints;
    const auto& h = metrics.heightPoints;
    if (w && h && *w >= 1 && *h >= 1)
        return static_cast<double>(*h) / static_cast<double>(*w);
    return 956.0 / 440.0;
}

// Grows with the zone but stops shrinking at 20: a width of 200 gives 24, a width of 100 gives 20
// instead of 12.
double NewPageDropZone::symbolSize(double width) { return std::max(width * 0.12, 20.0); }

NewPageDropZone::NewPageDropZone(AppModel& model, double width, QWidget* parent)
    : QWidget(parent), m_model(model), m_width(width)
{
    setAccessibleName("New page: drop an app here to start one");
    // The drop's position is ignored, since the whole zone stands for a single destination.
    m_drops = new HomeScreenDropTarget(*this, [this] { return m_model.homeScreen().has_value(); },
                                       [this](const QStringList& strings, QPointF) { return takeDrop(strings); });
    m_drops->hovering = [this](bool on, QPointF) {
        // A repeated report of the same state costs no repaint.
        if (on == m_targeted)
            return;
        m_targeted = on;
        update();
    };
    // Label and height are read from the model, not stored, so a change there needs a new size as
    // well as a repaint. With this widget as context, the connections end when it is destroyed.
    for (auto signal : {&AppModel::homeScreenStateChanged, &AppModel::editedHomeScreenChanged,
                        &AppModel::homeScreenMetricsChanged, &AppModel::homeScreenPoseChanged})
        connect(&model, signal, this, [this] {
            updateGeometry();
            update();
        });
}

void NewPageDropZone::setZoneWidth(double width)
{
    if (width == m_width)
        return;
    m_width = width;
    updateGeometry();
    update();
}

QString NewPageDropZone::label() const
{
    const auto layout = m_model.homeScreen();
    return "Page " + QString::number(layout ? layout->pages.size() + 1 : 1);
}

QRectF NewPageDropZone::shape() const { return QRectF(0, 0, m_width, m_width * aspect(m_model.activeMetrics())); }

bool NewPageDropZone::takeDrop(const QStringList& strings)
{
    const auto layout = m_model.homeScreen();
    if (strings.isEmpty() || !layout)
        return false;
    // Only the first string moves; a drag of several items carries one each.
    const auto pages = static_cast<std::int64_t>(layout->pages.size());
    // Pages count from 0, so the number of pages is the index just past the last: three pages are
    // 0 to 2 and the drop names page 3. The true below says that the drop was handed to the model,
    // not that something moved.
    m_model.dropOnHomeScreen(strings.front().toStdString(), DeviceCore::HomeScreenState::Destination::page(pages));
    return true;
}

QSize NewPageDropZone::sizeHint() const
{
    // Rounded up so that a fraction of a point does not cut the label. paintEvent() places the
    // label with the same gap and font, so both have to change together.
    const QRectF zone = shape();
    const QFontMetrics metrics(ViewStyle::calloutFont(font()));
    return QSize(static_cast<int>(std::ceil(zone.width())),
                 static_cast<int>(std::ceil(zone.height() + labelGap + metrics.height())));
}

void NewPageDropZone::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    const QColor secondary = ViewStyle::secondaryText(palette());
    const QRectF zone = shape();
    const double line = m_targeted ? 3 : 1.5;
    const double radius = m_width * 0.1;

    QPainterPath outline;
    outline.addRoundedRect(zone, radius, radius);
    painter.fillPath(outline, m_targeted ? withAlpha(accent, 0.12) : withAlpha(secondary, 0.05));
    // Flat caps keep the dashes at their set length, where square or round ones would reach into
    // the gaps. With a line of 3 the pattern is 2.67 on and 2 off, which times 3 is 8 and 6 again.
    QPen pen(m_targeted ? accent : withAlpha(secondary, 0.5), line, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // The pattern is in points, Qt's in line widths.
    pen.setDashPattern({8 / line, 6 / line});
    pen.setMiterLimit(10);
    painter.setPen(pen);
    // A pen is centred on its path, so the outline moves in by half a line to stay within the
    // filled shape, and the radius shrinks with it to keep the corners parallel.
    const double inset = line / 2;
    painter.drawRoundedRect(zone.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);

    // The plus, the title and the hint, centred on the shape.
    const QColor ink = m_targeted ? accent : secondary;
    const int side = static_cast<int>(std::round(symbolSize(m_width)));
    const QFont headline = ViewStyle::headlineFont(font());
    const QFont caption = ViewStyle::captionFont(font());
    const QString hint = "Drop an app, folder or widget here to start a new page";
    // The height of 1000 is only room to wrap in; the measured height of the hint is what enters
    // the total.
    const QRectF hintBox(zone.left() + 12, 0, zone.width() - 24, 1000);
    const QRectF hintSize = QFontMetricsF(caption).boundingRect(hintBox, Qt::AlignHCenter | Qt::TextWordWrap, hint);
    const double titleHeight = QFontMetricsF(headline).height();
    // The two gaps of 8 are added again as y moves down, so a change in one place but not the
    // other would put the block off centre.
    const double total = side + 8 + titleHeight + 8 + hintSize.height();
    double y = zone.center().y() - total / 2;
    const QPixmap plus = Symbols::icon("plus.circle").pixmap(QSize(side, side), devicePixelRatioF());
    QPixmap tinted(plus.size());
    tinted.setDevicePixelRatio(plus.devicePixelRatio());
    tinted.fill(Qt::transparent);
    {
        QPainter tint(&tinted);
        tint.drawPixmap(0, 0, plus);
        // SourceIn keeps the symbol's transparency and replaces its colour with the ink, so one
        // symbol serves both states.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(tinted.rect(), ink);
    }
    painter.drawPixmap(QPointF(zone.center().x() - side / 2.0, y), tinted);
    y += side + 8;
    painter.setPen(ink);
    painter.setFont(headline);
    painter.drawText(QRectF(zone.left(), y, zone.width(), titleHeight), Qt::AlignHCenter, "New Page");
    y += titleHeight + 8;
    painter.setFont(caption);
    painter.drawText(QRectF(hintBox.left(), y, hintBox.width(), hintSize.height()), Qt::AlignHCenter | Qt::TextWordWrap,
                     hint);

    painter.setFont(ViewStyle::calloutFont(font()));
    painter.setPen(secondary);
    painter.drawText(QRectF(0, zone.bottom() + labelGap, zone.width(), height() - zone.bottom() - labelGap),
                     Qt::AlignHCenter | Qt::AlignTop, label());
}

} // namespace Sorrelby
