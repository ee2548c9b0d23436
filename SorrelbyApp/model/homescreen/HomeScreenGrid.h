#pragma once
#include "DeviceCore/homescreen/HomeScreenLayout.h"
#include "DeviceCore/homescreen/HomeScreenMetrics.h"

#include <cstdint>
#include <vector>

namespace Sorrelby {

// Where one item of a page lands on the drawn grid, in cells counted from 0 at the top left.
struct PlacedItem {
    std::int64_t index = 0;  // the item's position in the list placed
    std::int64_t column = 0; // left-most column covered
    std::int64_t row = 0;    // top-most row covered
    std::int64_t width = 0;  // the requested width, at most the grid's column count
    std::int64_t height = 0; // the requested height, never reduced

    bool operator==(const PlacedItem&) const = default;
};

// The packing rule of every drawn Home Screen grid: each item, in order, takes the first free block
// (lowest row, then lowest column), searched afresh from the top left, so a later small item fills a hole
// an earlier wide one left. The grid grows downwards without limit.
namespace HomeScreenGrid {

// Columns by rows.
struct Span {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool operator==(const Span&) const = default;
};

// A widget stack covers the metrics' span of its size class; every other item one cell.
Span span(const DeviceCore::HomeScreenLayout::Item& item, const DeviceCore::HomeScreenMetrics& metrics);
// The items packed on a grid of the metrics' page columns.
std::vector<PlacedItem> place(const std::vector<DeviceCore::HomeScreenLayout::Item>& items,
                              const DeviceCore::HomeScreenMetrics& metrics);
// The spans packed on a grid of `columns` (at least 1); a span of no width or height lands at the top
// left and covers nothing.
std::vector<PlacedItem> place(const std::vector<Span>& spans, std::int64_t columns);
// The rows a placement uses: the largest row + height, 0 for none.
std::int64_t rows(const std::vector<PlacedItem>& placed);

} // namespace HomeScreenGrid
} // namespace Sorrelby
