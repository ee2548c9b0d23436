/*
 * Draws storage usage as one horizontal bar of coloured bands with rounded ends. The static
 * layout() does the geometry: it walks the shown segments from left to right and yields the bands,
 * their labels and the outline. Painting and the accessible name both start from currentLayout(),
 * so a segment that gets no band is missing from both.
 */
#include "SorrelbyApp/views/overview/UsageBar.h"

#include "SorrelbyApp/views/widgets/StorageSegmentColor.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/text/ByteText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace Sorrelby {

namespace {

constexpr double labelInset = 6;

QFont labelFont(const QFont& base)
{
    QFont font = ViewStyle::calloutFont(base);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

// A segment absent from the map is passed on as nullopt instead of 0, which keeps "not measured"
// apart from "empty".
QString UsageBar::sizeText(const StorageUsage& usage, StorageUsage::Segment segment)
{
    const auto found = usage.bytes.find(segment);
    return QString::fromStdString(
        ByteText::string(found == usage.bytes.end() ? std::nullopt : std::optional<std::int64_t>(found->second)));
}

QString UsageBar::labelText(const StorageUsage& usage, StorageUsage::Segment segment)
{
    if (segment == StorageUsage::Segment::available)
        return sizeText(usage, segment) + " Free";
    return QString::fromStdString(StorageSegments::title(segment));
}

UsageBar::Layout UsageBar::layout(const StorageUsage& usage, QSizeF size, bool labelled)
{
    Layout layout;
    // Left edge of the next band, the sum of the widths so far. On a bar 400 wide, fractions 0.5,
    // 0.4 and 0.3 give bands of 200, 160 and 40, because only 40 is left for the last.
    double x = 0;
    for (StorageUsage::Segment segment : usage.shownSegments()) {
        double width = size.width() * usage.fraction(segment);
        // A NaN reaching x would spoil the position of every later band, and a negative width
        // would move x back over earlier ones.
        if (std::isnan(width) || width < 0)
            width = 0;
        // Figures that add up to more than the capacity still fill no more than the bar.
        width = std::min(width, size.width() - x);
        if (!(width > 0))
            continue;
        Band band;
        band.segment = segment;
        band.rect = QRectF(x, 0, width, size.height());
        if (labelled && width > labelMinimumWidth) {
            band.label = labelText(usage, segment);
            band.labelInPrimary = segment == StorageUsage::Segment::available;
        }
        band.accessibleText = QString::fromStdString(StorageSegments::title(segment)) + ": " + sizeText(usage, segment);
        layout.bands.push_back(band);
        x += width;
    }
    // Ends with the last band, not at the full width: fractions adding up to 0.9 on a width of 400
    // give an outline 360 wide.
    layout.outline = QRectF(0, 0, x, size.height());
    return layout;
}

UsageBar::UsageBar(StorageUsage usage, bool labelled, QWidget* parent)
    : QWidget(parent), m_usage(std::move(usage)), m_labelled(labelled)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Runs after the member initialisers because the layout is worked out from the stored usage.
    refreshAccessibleText();
}

void UsageBar::refreshAccessibleText()
{
    QStringList parts;
    for (const Band& band : currentLayout().bands)
        parts << band.accessibleText;
    setAccessibleName(parts.join(", "));
}

// A new size can change which bands have any width, so the accessible name is rebuilt with it.
void UsageBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refreshAccessibleText();
}

void UsageBar::paintEvent(QPaintEvent*)
{
    const Layout drawn = currentLayout();
    if (drawn.bands.empty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(drawn.outline, cornerRadius, cornerRadius);
    painter.save();
    // Rounds the outer corners of the whole bar while the edges between bands stay straight.
    painter.setClipPath(shape);
    const QFont font = labelFont(this->font());
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    for (const Band& band : drawn.bands) {
        painter.fillRect(band.rect, storageSegmentColor(band.segment, palette()));
        if (!band.label)
            continue;
        // The inset comes off both sides: a band 100 wide leaves 88 for the text, and a longer
        // label is elided.
        const QRectF room = band.rect.adjusted(labelInset, 0, -labelInset, 0);
        painter.setPen(band.labelInPrimary ? palette().color(QPalette::WindowText) : QColor(Qt::white));
        painter.drawText(room, Qt::AlignCenter, metrics.elidedText(*band.label, Qt::ElideRight, room.width()));
    }
    // Drops the clip so it doesn't cut into the antialiased outline drawn next.
    painter.restore();
    QPen outline(palette().color(QPalette::Mid));
    outline.setWidthF(1);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    // The stroke stays inside the drawn row.
    painter.drawRoundedRect(drawn.outline.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}

} // namespace Sorrelby
