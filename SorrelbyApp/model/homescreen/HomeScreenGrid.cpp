/*
 * Packs items of different sizes onto a grid of fixed width and growing height. Items are first
 * turned into spans, then each span is tried cell by cell in reading order until its whole block
 * is free, and that block is marked as taken for the spans after it. The result has one entry per
 * span in input order, from which the number of rows is derived.
 */
#include "SorrelbyApp/model/homescreen/HomeScreenGrid.h"

#include <algorithm>
#include <set>
#include <utility>

namespace Sorrelby::HomeScreenGrid {

namespace {

// The cells taken during one placement, as (row, column).
class Cells {
public:
    bool freeBlock(std::int64_t column, std::int64_t row, std::int64_t width, std::int64_t height) const
    {
        for (std::int64_t r = row; r < row + height; ++r)
            for (std::int64_t c = column; c < column + width; ++c)
                if (m_taken.count({r, c}))
                    return false;
        return true;
    }
    void take(std::int64_t column, std::int64_t row, std::int64_t width, std::int64_t height)
    {
        for (std::int64_t r = row; r < row + height; ++r)
            for (std::int64_t c = column; c < column + width; ++c)
                m_taken.insert({r, c});
    }

private:
    std::set<std::pair<std::int64_t, std::int64_t>> m_taken;
};

} // namespace

Span span(const DeviceCore::HomeScreenLayout::Item& item, const DeviceCore::HomeScreenMetrics& metrics)
{
    if (const auto* stack = item.asWidgetStack()) {
        const auto widget = metrics.widgetSpan(stack->gridSize);
        return {widget.width, widget.height};
    }
    return {1, 1};
}

std::vector<PlacedItem> place(const std::vector<DeviceCore::HomeScreenLayout::Item>& items,
                              const DeviceCore::HomeScreenMetrics& metrics)
{
    std::vector<Span> spans;
    spans.reserve(items.size());
    for (const auto& item : items)
        spans.push_back(span(item, metrics));
    return place(spans, metrics.columns);
}

// On 4 columns, the spans 2x2, 4x1 and 1x1 land at column 0 row 0, column 0 row 2 and column 2 row
// 0: the last one goes back up into the hole beside the first.
std::vector<PlacedItem> place(const std::vector<Span>& spans, std::int64_t columns)
{
    // A negative count would give the clamp below an upper bound under its lower one, which is
    // undefined, and a count of 0 would empty every span.
    columns = std::max<std::int64_t>(columns, 1);
    Cells cells;
    std::vector<PlacedItem> placed;
    placed.reserve(spans.size());
    for (std::size_t i = 0; i < spans.size(); ++i) {
        // A span wider than the grid is cut to it: width 6 on 4 columns becomes 4. Uncut, it would
        // fit at no column and the endless row loop would not finish.
        const std::int64_t width = std::clamp<std::int64_t>(spans[i].width, 0, columns);
        const std::int64_t height = std::max<std::int64_t>(spans[i].height, 0);
        const auto index = static_cast<std::int64_t>(i);
        // An empty span still gets an entry, so that placed[i] belongs to spans[i].
        if (width == 0 || height == 0) {
            placed.push_back({index, 0, 0, width, height});
            continue;
        }
        // Rows are unbounded, so the row below every taken cell is always free at column 0.
        for (std::int64_t row = 0;; ++row) {
            bool done = false;
            for (std::int64_t column = 0; column <= columns - width; ++column) {
                if (cells.freeBlock(column, row, width, height)) {
                    cells.take(column, row, width, height);
                    placed.push_back({index, column, row, width, height});
                    // The break below leaves only the column loop, so this flag ends the row loop.
                    done = true;
                    break;
                }
            }
            if (done)
                break;
        }
    }
    return placed;
}

std::int64_t rows(const std::vector<PlacedItem>& placed)
{
    std::int64_t result = 0;
    // The last item need not be the lowest, as it may have filled a hole higher up, so every item
    // is looked at.
    for (const auto& item : placed)
        result = std::max(result, item.row + item.height);
    return result;
}

} // namespace Sorrelby::HomeScreenGrid
