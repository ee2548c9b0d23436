/*
 * Places items in equal-width columns in two steps: measure() reads the height and pin of the
 * items that are not empty, and columnPass() turns those into offsets by arithmetic alone, without
 * touching a widget. The size hint, the height for a width and setGeometry() go through the same
 * measure(), so the height a parent reserves is the one the placing needs. Pins travel as a
 * dynamic property on the widget, so they are read afresh on each pass.
 */
#include "SorrelbyApp/views/widgets/MasonryLayout.h"

#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace Sorrelby {

int MasonryLayout::columnCount(const Metrics& metrics, double width)
{
    // N columns have only N - 1 gaps, so one extra spacing is added to the width before dividing.
    // With the default metrics a width of 1000 gives 1016 / 316 = 3.2, hence 3 columns.
    const double count = std::floor((width + metrics.spacing) / (metrics.minColumnWidth + metrics.spacing));
    // A width too small for one column still gets one, which columnPass() needs, since it takes
    // the maximum over the columns.
    return count >= 1 ? static_cast<int>(count) : 1;
}

double MasonryLayout::columnWidth(const Metrics& metrics, double width)
{
    const int columns = columnCount(metrics, width);
    // At 1000 the 3 columns are (1000 - 32) / 3 = 322.67 wide. At 600 only one fits, and the
    // maximum holds it at 520 instead of 600.
    return std::min((width - metrics.spacing * (columns - 1)) / columns, metrics.maxColumnWidth);
}

MasonryLayout::Pass MasonryLayout::columnPass(const Metrics& metrics, double width, const std::vector<Item>& items)
{
    Pass pass;
    pass.columns = columnCount(metrics, width);
    pass.columnWidth = columnWidth(metrics, width);
    std::vector<double> running(static_cast<std::size_t>(pass.columns), 0.0);
    for (const Item& item : items) {
        int column = 0;
        // A pin beyond the current column count is passed over for this pass but stays on the
        // widget, so it counts again once the layout is wide enough.
        if (item.pin && *item.pin >= 0 && *item.pin < pass.columns) {
            column = static_cast<int>(*item.pin);
        } else {
            // The leftmost column wins unless a later one is more than half a point shorter.
            for (int i = 1; i < pass.columns; ++i)
                if (running[i] < running[column] - 0.5)
                    column = i;
        }
        pass.offsets.emplace_back(column * (pass.columnWidth + metrics.spacing), running[column]);
        pass.itemColumns.push_back(column);
        // The spacing is added below each item, the last one included; the total height takes that
        // one off again.
        running[column] += item.height + metrics.spacing;
    }
    // Without items the tallest column is 0, and taking off the spacing would give -16, hence the
    // floor at 0.
    pass.height = std::max(*std::max_element(running.begin(), running.end()) - metrics.spacing, 0.0);
    pass.measuredWidth = std::min(pass.columns * pass.columnWidth + (pass.columns - 1) * metrics.spacing, width);
    return pass;
}

void MasonryLayout::setColumnPin(QWidget& widget, std::optional<std::int64_t> column)
{
    // An invalid variant removes the dynamic property. Nothing here invalidates the layout, so a
    // new pin shows at the next pass.
    widget.setProperty(pinProperty, column ? QVariant::fromValue<qlonglong>(*column) : QVariant());
}

std::optional<std::int64_t> MasonryLayout::columnPin(const QWidget& widget)
{
    const QVariant value = widget.property(pinProperty);
    bool ok = false;
    const qlonglong column = value.toLongLong(&ok);
    if (!value.isValid() || !ok || column < 0)
        return std::nullopt;
    return column;
}

MasonryLayout::MasonryLayout(Metrics metrics, QWidget* parent) : QLayout(parent), metrics_(metrics)
{
    // measure() and setGeometry() use the full rectangle and never subtract margins, so they have
    // to stay 0.
    setContentsMargins(0, 0, 0, 0);
}

MasonryLayout::~MasonryLayout()
{
    // The layout owns its items; deleting a widget's item leaves the widget to its parent.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void MasonryLayout::addItem(QLayoutItem* item)
{
    items_.append(item);
}

int MasonryLayout::count() const
{
    return static_cast<int>(items_.size());
}

QLayoutItem* MasonryLayout::itemAt(int index) const
{
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* MasonryLayout::takeAt(int index)
{
    // Null past the end is what ends loops that take item 0 until none is left, as the destructor
    // does.
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

MasonryLayout::Pass MasonryLayout::measure(double width, std::vector<int>* heights) const
{
    // Rounded down just as setGeometry() does, so that a text is measured at the very width it is
    // given: 322 for a column of 322.67.
    const int column = static_cast<int>(std::floor(columnWidth(metrics_, width)));
    std::vector<Item> measured;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        // A wrapped sentence needs the height it takes at the column's width, not at its widest.
        const int height = item->hasHeightForWidth() ? item->heightForWidth(column) : item->sizeHint().height();
        const QWidget* widget = item->widget();
        measured.push_back({static_cast<double>(height), widget ? columnPin(*widget) : std::nullopt});
        if (heights)
            heights->push_back(height);
    }
    return columnPass(metrics_, width, measured);
}

QSize MasonryLayout::sizeHint() const
{
    // A nominal width, as a hint has none to go by; the real height comes from heightForWidth().
    const Pass pass = measure(1000);
    return {static_cast<int>(std::ceil(pass.measuredWidth)), static_cast<int>(std::ceil(pass.height))};
}

QSize MasonryLayout::minimumSize() const
{
    return {0, 0};
}

bool MasonryLayout::hasHeightForWidth() const
{
    return true;
}

int MasonryLayout::heightForWidth(int width) const
{
    return static_cast<int>(std::ceil(measure(width).height));
}

Qt::Orientations MasonryLayout::expandingDirections() const
{
    return Qt::Horizontal;
}

void MasonryLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    std::vector<int> heights;
    const Pass pass = measure(rect.width(), &heights);
    const int column = static_cast<int>(std::floor(pass.columnWidth));
    placed_.clear();
    // Counts only the items that are not empty, so the test below must match the one in measure(),
    // or offsets and heights would go to the wrong items. Empty items leave no frame in placed_
    // either.
    std::size_t index = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        const QPointF offset = pass.offsets[index];
        const QRect frame(rect.x() + static_cast<int>(std::round(offset.x())),
                          rect.y() + static_cast<int>(std::round(offset.y())), column, heights[index]);
        ++index;
        item->setGeometry(frame);
        placed_.push_back(frame);
    }
}

} // namespace Sorrelby
