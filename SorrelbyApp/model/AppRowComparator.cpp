/*
 * Sorts app rows by a list of keys, where the first key that tells two rows apart decides. Each
 * comparator takes a three-way result for its one field and flips the sign for a descending order.
 * The two sortRows overloads hand the whole list to a stable sort, one moving the rows and the
 * other only pointers to them.
 */
#include "SorrelbyApp/model/AppRowComparator.h"

#include <algorithm>

namespace Sorrelby {

namespace {

// Needs only operator<: 3 against 5 gives -1, 5 against 3 gives 1, and values neither below nor
// above each other tie.
template <typename T> int threeWay(const T& a, const T& b) { return a < b ? -1 : b < a ? 1 : 0; }
int sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

int forward(AppRow::Field field, const AppRow& a, const AppRow& b)
{
    using Field = AppRow::Field;
    switch (field) {
    case Field::nameKey: return sign(a.nameKey().compare(b.nameKey()));
    case Field::genreKey: return sign(a.genreKey().compare(b.genreKey()));
    case Field::priceSort: return threeWay(a.priceSort(), b.priceSort());
    case Field::appSizeSort: return threeWay(a.appSizeSort(), b.appSizeSort());
    case Field::dataSizeSort: return threeWay(a.dataSizeSort(), b.dataSizeSort());
    case Field::totalSizeSort: return threeWay(a.totalSizeSort(), b.totalSizeSort());
    case Field::appAndDataSort: return threeWay(a.appAndDataSort(), b.appAndDataSort());
    case Field::documentsSort: return threeWay(a.documentsSort(), b.documentsSort());
    case Field::warningSort: return threeWay(a.warningSort(), b.warningSort());
    case Field::usageSort: return threeWay(a.usageSort(), b.usageSort());
    }
    // Reached only by a value outside the listed fields, which then ties every pair.
    return 0;
}

bool before(const AppRow& a, const AppRow& b, const std::vector<AppRowComparator>& order)
{
    for (const AppRowComparator& comparator : order)
        if (const int result = comparator.compare(a, b); result != 0)
            return result < 0;
    // Rows that tie on every key are not before one another, as std::stable_sort requires, and so
    // keep their earlier order.
    return false;
}

} // namespace

int AppRowComparator::compare(const AppRow& a, const AppRow& b) const
{
    const int result = forward(field, a, b);
    return ascending ? result : -result;
}

void sortRows(std::vector<AppRow>& rows, const std::vector<AppRowComparator>& order)
{
    if (order.empty())
        return;
    std::stable_sort(rows.begin(), rows.end(), [&order](const AppRow& a, const AppRow& b) { return before(a, b, order); });
}

void sortRows(std::vector<const AppRow*>& rows, const std::vector<AppRowComparator>& order)
{
    if (order.empty())
        return;
    // The pointers are dereferenced in each comparison, so none may be null.
    std::stable_sort(rows.begin(), rows.end(),
                     [&order](const AppRow* a, const AppRow* b) { return before(*a, *b, order); });
}

} // namespace Sorrelby
