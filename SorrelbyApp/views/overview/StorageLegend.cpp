/*
 * Turns storage usage into a grid of legend items, each a painted colour swatch followed by a
 * title and a size. The constructor first fixes the entry list through the static entries(), then
 * builds the child widgets from that list once, so new figures need a new widget. Size text comes
 * from UsageBar, so the legend and the bar word the same figure alike.
 */
#include "SorrelbyApp/views/overview/StorageLegend.h"

#include "SorrelbyApp/views/overview/UsageBar.h"
#include "SorrelbyApp/views/widgets/StorageSegmentColor.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace Sorrelby {

namespace {

class Swatch final : public QWidget {
public:
    Swatch(QColor color, QWidget* parent) : QWidget(parent), m_color(std::move(color)) { setFixedSize(10, 10); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawRoundedRect(QRectF(rect()), 2, 2);
    }

private:
    QColor m_color;
};

} // namespace

// Keeps the order of shownSegments(), which becomes the reading order of the grid.
std::vector<StorageLegend::Entry> StorageLegend::entries(const StorageUsage& usage)
{
    std::vector<Entry> entries;
    for (StorageUsage::Segment segment : usage.shownSegments())
        entries.push_back({segment, QString::fromStdString(StorageSegments::title(segment)),
                           UsageBar::sizeText(usage, segment), QString::fromStdString(StorageSegments::detail(segment))});
    return entries;
}

StorageLegend::StorageLegend(const StorageUsage& usage, int columns, QWidget* parent)
    : QWidget(parent), m_entries(entries(usage))
{
    // Raises zero or a negative count to 1, because the column count divides the index below.
    columns = std::max(columns, 1);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(6);
    // Columns that get no entry are set up too, so two entries in a three-column grid don't spread
    // over the full width.
    for (int column = 0; column < columns; ++column) {
        grid->setColumnMinimumWidth(column, columnMinimumWidth);
        grid->setColumnStretch(column, 1);
    }
    const QFont callout = ViewStyle::calloutFont(font());
    for (std::size_t index = 0; index < m_entries.size(); ++index) {
        const Entry& entry = m_entries[index];
        auto* item = new QWidget(this);
        item->setObjectName("legend." + entry.title);
        auto* line = new QHBoxLayout(item);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(5);
        line->addWidget(new Swatch(storageSegmentColor(entry.segment, palette()), item), 0, Qt::AlignVCenter);
        auto* title = new QLabel(entry.title, item);
        ViewStyle::makePlain(*title);
        title->setFont(callout);
        auto* size = new QLabel(entry.size, item);
        ViewStyle::makePlain(*size);
        size->setFont(callout);
        ViewStyle::setTextColor(*size, ViewStyle::secondaryText(size->palette()));
        line->addWidget(title, 0, Qt::AlignVCenter);
        line->addWidget(size, 0, Qt::AlignVCenter);
        // Takes up the spare width, so swatch, title and size stay packed at the left.
        line->addStretch(1);
        item->setToolTip(ViewStyle::plainToolTip(entry.toolTip));
        item->setAccessibleName(entry.title + ", " + entry.size);
        const int at = static_cast<int>(index);
        // With 3 columns, index 4 lands in row 4 / 3 = 1 and column 4 % 3 = 1, the middle of the
        // second row.
        grid->addWidget(item, at / columns, at % columns, Qt::AlignLeft | Qt::AlignVCenter);
    }
}

} // namespace Sorrelby
