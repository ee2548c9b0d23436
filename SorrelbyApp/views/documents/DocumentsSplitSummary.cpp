/*
 * Works out and paints the split bar with its legend. layout() is pure arithmetic on two sizes and
 * a width; current() feeds it the row's data size, the model's listing and the widget's width.
 * follow() uses the result for visibility and the accessible name, paintEvent() for drawing. No
 * layout is stored, so a resize needs no extra handling.
 */
#include "SorrelbyApp/views/documents/DocumentsSplitSummary.h"

#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/text/ByteText.h"

#include "DeviceCore/models/PlistReading.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>

namespace Sorrelby {

namespace {

using ViewStyle::fromUtf8;

constexpr double legendSpacing = 6;
constexpr double dotSize = 8;
constexpr double dotGap = 5;

QColor keptBarColor(const QPalette& palette)
{
    QColor color = ViewStyle::secondaryText(palette);
    color.setAlphaF(0.35f);
    return color;
}

QColor keptDotColor(const QPalette& palette)
{
    QColor color = ViewStyle::secondaryText(palette);
    color.setAlphaF(0.5f);
    return color;
}

QFont sizeFont(const QFont& base)
{
    QFont font = ViewStyle::calloutFont(base);
    return font;
}

} // namespace

// Negative sizes count as 0, so entries of 100 and -5 bytes add up to 100.
std::int64_t documentsTotal(const std::vector<DeviceCore::DeviceSession::DocumentEntry>& entries)
{
    std::int64_t total = 0;
    for (const auto& entry : entries)
        total = DeviceCore::PlistReading::addSizes(total, std::max<std::int64_t>(entry.bytes, 0));
    return total;
}

// An unread folder gives none and hides the widget; a read but empty one gives 0 and is drawn as
// all kept.
std::optional<std::int64_t> documentsTotal(const AppModel& model, const std::string& bundleID)
{
    const auto found = model.documents().find(bundleID);
    if (found == model.documents().end())
        return std::nullopt;
    return documentsTotal(found->second);
}

std::optional<DocumentsSplitSummary::Layout> DocumentsSplitSummary::layout(std::optional<std::int64_t> dataSize,
                                                                           std::optional<std::int64_t> documentsTotal,
                                                                           double width)
{
    if (!dataSize || *dataSize < 1 || !documentsTotal)
        return std::nullopt;
    const std::int64_t total = *dataSize;
    // The two sizes come from different places and may disagree. With 100 bytes of data and 130 of
    // documents, shown becomes 100 and kept 0, never negative.
    const std::int64_t shown = std::clamp<std::int64_t>(*documentsTotal, 0, total);
    const std::int64_t kept = total - shown;
    width = std::max(0.0, width);
    double shownWidth = 0;
    // A small share is widened so that it stays visible: 5 of 1000 bytes at width 200 would be 1
    // wide and becomes 4, so the kept capsule starts at 6 and is 194 wide. The outer min keeps a
    // very narrow widget from being overrun.
    if (shown > 0)
        shownWidth = std::min(width, std::max(minimumShownWidth, width * static_cast<double>(shown) / static_cast<double>(total)));
    // The gap exists only beside a shown capsule; with nothing shared the kept one spans the full
    // width. With everything shared the start lies past the end, and the max below makes its width
    // 0.
    const double keptStart = shownWidth > 0 ? shownWidth + capsuleSpacing : 0;
    Layout result;
    result.shown = QRectF(0, 0, shownWidth, barHeight);
    result.kept = QRectF(keptStart, 0, std::max(0.0, width - keptStart), barHeight);
    result.documentsText = fromUtf8(ByteText::string(shown));
    if (kept >= 1)
        result.keptText = fromUtf8(ByteText::string(kept));
    return result;
}

DocumentsSplitSummary::DocumentsSplitSummary(AppRow row, AppModel& model, QWidget* parent)
    : QWidget(parent), m_row(std::move(row)), m_model(model)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Only the listing is followed, as the data size is fixed with the copied row.
    connect(&model, &AppModel::documentsChanged, this, &DocumentsSplitSummary::follow);
    follow();
}

std::optional<DocumentsSplitSummary::Layout> DocumentsSplitSummary::current() const
{
    return layout(m_row.dataSize(), documentsTotal(m_model, m_row.bundleID()), width());
}

// Visibility depends on the sizes, not on the width. The explicit update() is needed because
// setVisible() does nothing when the state stays the same, though the numbers may have changed.
void DocumentsSplitSummary::follow()
{
    const auto drawn = current();
    setVisible(drawn.has_value());
    if (drawn)
        setAccessibleName("Documents " + drawn->documentsText +
                          (drawn->keptText ? ", Kept by the app " + *drawn->keptText : QString()));
    update();
}

QSize DocumentsSplitSummary::sizeHint() const
{
    const QFontMetricsF metrics(ViewStyle::calloutFont(font()));
    // Rounded up so that the legend is not cut: a text height of 15.2 gives 29.2 and so 30.
    return {200, qCeil(barHeight + legendSpacing + metrics.height())};
}

QSize DocumentsSplitSummary::minimumSizeHint() const
{
    return {40, sizeHint().height()};
}

void DocumentsSplitSummary::paintEvent(QPaintEvent*)
{
    const auto drawn = current();
    if (!drawn)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const auto capsule = [&](const QRectF& rect, const QColor& color) {
        if (rect.width() <= 0)
            return;
        painter.setBrush(color);
        // Half the shorter side, so a capsule 4 wide and 8 high gets a radius of 2.
        const double radius = std::min(rect.height(), rect.width()) / 2;
        painter.drawRoundedRect(rect, radius, radius);
    };
    capsule(drawn->shown, palette().color(QPalette::Highlight));
    capsule(drawn->kept, keptBarColor(palette()));

    const QFont label = ViewStyle::calloutFont(font());
    const QFont size = sizeFont(font());
    const QFontMetricsF labels(label);
    const QFontMetricsF sizes(size);
    const double top = barHeight + legendSpacing;
    const double lineHeight = std::max(labels.height(), sizes.height());
    // One legend item from `x`: the dot, the label, the size; its width.
    const auto item = [&](double x, const QColor& dot, const QString& name, const QString& bytes, bool measureOnly) {
        const double nameWidth = labels.horizontalAdvance(name);
        const double bytesWidth = sizes.horizontalAdvance(bytes);
        const double width = dotSize + dotGap + nameWidth + dotGap + bytesWidth;
        if (measureOnly)
            return width;
        // The text below sets a pen, so it is cleared again here; otherwise the second item's dot
        // would get an outline.
        painter.setPen(Qt::NoPen);
        painter.setBrush(dot);
        painter.drawEllipse(QRectF(x, top + (lineHeight - dotSize) / 2, dotSize, dotSize));
        painter.setFont(label);
        painter.setPen(ViewStyle::secondaryText(palette()));
        const double nameX = x + dotSize + dotGap;
        // One unit wider than measured, as drawText clips to its rectangle and the advance may be
        // fractional.
        painter.drawText(QRectF(nameX, top, nameWidth + 1, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, name);
        painter.setFont(size);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRectF(nameX + nameWidth + dotGap, top, bytesWidth + 1, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         bytes);
        return width;
    };
    item(0, palette().color(QPalette::Highlight), "Documents", drawn->documentsText, false);
    if (drawn->keptText) {
        // Measured first so that the item can end at the right edge. The empty colour is not used,
        // since measuring returns before painting. In a widget narrower than the item, the text
        // starts at 0 instead of left of it.
        const double keptWidth = item(0, {}, "Kept by the app", *drawn->keptText, true);
        item(std::max(0.0, width() - keptWidth), keptDotColor(palette()), "Kept by the app", *drawn->keptText, false);
    }
}

} // namespace Sorrelby
