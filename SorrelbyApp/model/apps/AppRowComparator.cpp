/*
 * Compares app rows by one field and sorts lists of them by a chain of comparators. Rows held by
 * value are compared straight through their accessors, by way of forward and before. For lists of
 * pointers, the keys are first copied into a flat table and positions into that table are sorted
 * instead. Both paths must give the same order, so a new field needs a case in forward and in
 * keyOf, and a branch in compareKeys unless its key is an integer.
 */
#include "SorrelbyApp/model/apps/AppRowComparator.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace Sorrelby {

namespace {

template <typename T> int threeWay(const T& a, const T& b) { return a < b ? -1 : b < a ? 1 : 0; }
// A string's compare promises only the sign of its result, so this brings it to -1, 0 or 1, as
// threeWay gives.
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
    return 0;
}

bool before(const AppRow& a, const AppRow& b, const std::vector<AppRowComparator>& order)
{
    // The first comparator that tells the rows apart decides. Rows equal under all of them give
    // false both ways round, which is how the stable sort knows to keep their order.
    for (const AppRowComparator& comparator : order)
        if (const int result = comparator.compare(a, b); result != 0)
            return result < 0;
    return false;
}

} // namespace

int AppRowComparator::compare(const AppRow& a, const AppRow& b) const
{
    const int result = forward(field, a, b);
    // Negating can't overflow, as forward returns only -1, 0 or 1.
    return ascending ? result : -result;
}

void sortRows(std::vector<AppRow>& rows, const std::vector<AppRowComparator>& order)
{
    if (order.empty())
        return;
    std::stable_sort(rows.begin(), rows.end(), [&order](const AppRow& a, const AppRow& b) { return before(a, b, order); });
}

namespace {

bool isText(AppRow::Field field) { return field == AppRow::Field::nameKey || field == AppRow::Field::genreKey; }

// One row's key under one comparator, taken out once so that the sort compares flat values.
struct Key {
    // Borrowed from the row, not copied, so the row must stay alive and unchanged while the key is
    // in use.
    std::string_view text;    // the text keys
    double number = 0;        // the price
    std::int64_t integer = 0; // sizes, usage and warnings
    // The text's first sixteen bytes, big-endian and padded with zeros, which order as the texts do
    // wherever they differ: most text comparisons are settled without reading the texts.
    std::uint64_t head = 0;
    std::uint64_t next = 0;
};

std::uint64_t bytesAt(std::string_view text, std::size_t from)
{
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        // Shifting on every turn, even past the end, pads short texts on the right: "Ab" from 0
        // gives 0x4162000000000000, and from 8 gives 0.
        bytes <<= 8;
        if (from + i < text.size())
            bytes |= static_cast<unsigned char>(text[from + i]);
    }
    return bytes;
}

Key textKey(std::string_view text) { return {text, 0, 0, bytesAt(text, 0), bytesAt(text, 8)}; }

// "Maps" and "Mars" differ in their third byte, 0x70 against 0x72, so the heads alone put "Maps"
// first.
int compareTexts(const Key& a, const Key& b)
{
    if (a.head != b.head)
        return a.head < b.head ? -1 : 1;
    if (a.next != b.next)
        return a.next < b.next ? -1 : 1;
    // Equal in their first sixteen bytes, so a text that short is a prefix of the other (zeros aside).
    if (a.text.size() <= 16 && b.text.size() <= 16)
        return threeWay(a.text.size(), b.text.size());
    return sign(a.text.compare(b.text));
}

// Fills only the member that compareKeys reads for the same field, so the two must agree on which
// one that is.
Key keyOf(const AppRow& row, AppRow::Field field)
{
    using Field = AppRow::Field;
    switch (field) {
    case Field::nameKey: return textKey(row.nameKey());
    case Field::genreKey: return textKey(row.genreKey());
    case Field::priceSort: return {{}, row.priceSort()};
    case Field::appSizeSort: return {{}, 0, row.appSizeSort()};
    case Field::dataSizeSort: return {{}, 0, row.dataSizeSort()};
    case Field::totalSizeSort: return {{}, 0, row.totalSizeSort()};
    case Field::appAndDataSort: return {{}, 0, row.appAndDataSort()};
    case Field::documentsSort: return {{}, 0, row.documentsSort()};
    case Field::warningSort: return {{}, 0, row.warningSort()};
    case Field::usageSort: return {{}, 0, row.usageSort()};
    }
    return {};
}

int compareKeys(const Key& a, const Key& b, AppRow::Field field)
{
    if (isText(field))
        return compareTexts(a, b);
    if (field == AppRow::Field::priceSort)
        return threeWay(a.number, b.number);
    return threeWay(a.integer, b.integer);
}

} // namespace

void sortRows(std::vector<const AppRow*>& rows, const std::vector<AppRowComparator>& order)
{
    if (order.empty() || rows.size() < 2)
        return;
    // The keys of every row are read once; the sort then moves positions over the flat table of keys.
    const std::size_t width = order.size();
    std::vector<Key> keys(rows.size() * width);
    // Row i has its keys side by side from i * width, in comparator order: with two comparators,
    // row 3 uses slots 6 and 7.
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t k = 0; k < width; ++k)
            keys[i * width + k] = keyOf(*rows[i], order[k].field);
    std::vector<std::size_t> positions(rows.size());
    for (std::size_t i = 0; i < positions.size(); ++i)
        positions[i] = i;
    // The positions start in ascending order and rows itself isn't touched during the sort, so
    // each position keeps naming the same row and ties keep the order given.
    std::stable_sort(positions.begin(), positions.end(), [&](std::size_t a, std::size_t b) {
        for (std::size_t k = 0; k < width; ++k) {
            int result = compareKeys(keys[a * width + k], keys[b * width + k], order[k].field);
            // Only this comparator's result is reversed, so rows that tie still keep their order
            // in a descending sort.
            if (!order[k].ascending)
                result = -result;
            if (result != 0)
                return result < 0;
        }
        return false;
    });
    // Built apart because rows is still being read: positions 2, 0, 1 yield the old third, first
    // and second pointers.
    std::vector<const AppRow*> sorted;
    sorted.reserve(rows.size());
    for (const std::size_t position : positions)
        sorted.push_back(rows[position]);
    rows = std::move(sorted);
}

} // namespace Sorrelby
