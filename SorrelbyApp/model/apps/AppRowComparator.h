#pragma once
#include "SorrelbyApp/model/apps/AppRow.h"

#include <vector>

namespace Sorrelby {

// A sort comparator of rows: one field of the row and an order, forward (ascending) or reverse. Text
// keys compare by code point, numbers numerically.
struct AppRowComparator {
    AppRow::Field field = AppRow::Field::totalSizeSort;
    bool ascending = true;

    // Negative when `a` comes before `b`, 0 when the field does not tell them apart, positive otherwise.
    int compare(const AppRow& a, const AppRow& b) const;

    bool operator==(const AppRowComparator&) const = default;
};

// Orders the rows stably by the comparators: the first decides, the next ones break its ties; rows equal
// under all of them (and all rows when there is none) keep their order.
void sortRows(std::vector<AppRow>& rows, const std::vector<AppRowComparator>& order);
// The same for pointers to rows, which is how a list is ordered before its rows are copied.
void sortRows(std::vector<const AppRow*>& rows, const std::vector<AppRowComparator>& order);

} // namespace Sorrelby
