/*
 * Checks the sort keys offered for app rows, their link to row fields, and the sorting itself. An
 * AppSortKey leads to a field and a default direction, which together make an AppRowComparator;
 * sortRows applies a list of these, later ones deciding ties left by earlier ones. The expected
 * orders rest on the rows' sort values, where unknowns have fixed places.
 */
#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/model/apps/AppSortKey.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace Sorrelby {
namespace {

using namespace RowTest;
using Field = AppRow::Field;

// The table follows the order of allCases, and the size is asserted first because the loop indexes
// both. Matching looks at the field alone: the name key ascends by default, yet its descending
// comparator still leads back to it.
TEST(AppSortKeyTest, KeysNameTheirFields)
{
    const struct {
        AppSortKey key;
        const char* raw;
        const char* title;
        Field field;
        bool ascending;
    } cases[] = {
        {AppSortKey::name, "name", "Name", Field::nameKey, true},
        {AppSortKey::total, "total", "Total Size", Field::totalSizeSort, false},
        {AppSortKey::appAndData, "appAndData", "App & Data", Field::appAndDataSort, false},
        {AppSortKey::documents, "documents", "Documents", Field::documentsSort, false},
        {AppSortKey::category, "category", "Category", Field::genreKey, true},
        {AppSortKey::price, "price", "Current App Store price", Field::priceSort, false},
        {AppSortKey::flags, "flags", "Warnings", Field::warningSort, false},
        {AppSortKey::usage, "usage", "Screen Time", Field::usageSort, false},
    };
    ASSERT_EQ(AppSortKeys::allCases().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(AppSortKeys::allCases()[i], c.key);
        EXPECT_EQ(AppSortKeys::rawValue(c.key), c.raw);
        EXPECT_EQ(AppSortKeys::fromRawValue(c.raw), c.key);
        EXPECT_EQ(AppSortKeys::title(c.key), c.title);
        EXPECT_EQ(AppSortKeys::field(c.key), c.field);
        EXPECT_EQ(AppSortKeys::defaultAscending(c.key), c.ascending);
        EXPECT_EQ(AppSortKeys::comparator(c.key, false), (AppRowComparator{c.field, false}));
        EXPECT_EQ(AppSortKeys::matching(AppSortKeys::comparator(c.key, false)), c.key);
    }
    // Raw values are compared with case. The app size and data size fields can be sorted by but
    // belong to no key, so matching finds none for them.
    EXPECT_EQ(AppSortKeys::fromRawValue("Name"), std::nullopt);
    EXPECT_EQ(AppSortKeys::matching(AppRowComparator{Field::totalSizeSort, false}), AppSortKey::total);
    EXPECT_EQ(AppSortKeys::matching(AppRowComparator{Field::appSizeSort, true}), std::nullopt);
    EXPECT_EQ(AppSortKeys::matching(AppRowComparator{Field::dataSizeSort, false}), std::nullopt);
    EXPECT_EQ(AppSortKeys::matching(std::nullopt), std::nullopt);
}

TEST(AppSortKeyTest, ComparatorsSortStablyAndBreakTies)
{
    std::vector<AppRow> rows{
        row(app("z", [](InstalledApp& a) { a.displayName = "beta"; a.appSize = 5; })),
        row(app("y", [](InstalledApp& a) { a.displayName = "Alpha"; a.appSize = 1; })),
        row(app("x", [](InstalledApp& a) { a.displayName = "beta"; a.appSize = 9; })),
        row(app("w", [](InstalledApp& a) { a.displayName = "Beta"; a.appSize = 5; })),
        row(app("v", [](InstalledApp& a) { a.displayName = "\u00E9clair"; })),
    };
    std::vector<AppRow> byName = rows;
    sortRows(byName, {AppRowComparator{Field::nameKey, true}});
    // "Beta" and "beta" have the same key, so z, x and w keep their given order. The accented é is
    // kept in the key and sorts after every ASCII letter, which puts v last.
    EXPECT_EQ(ids(byName), (std::vector<std::string>{"y", "z", "x", "w", "v"})) << "code point order, stable";
    // Starts from the order just made. Among the three betas, x with 9 goes first; z and w tie at
    // 5 in both comparators and stay as they were. Descending must not turn such ties round.
    sortRows(byName, {AppRowComparator{Field::nameKey, false}, AppRowComparator{Field::totalSizeSort, false}});
    EXPECT_EQ(ids(byName), (std::vector<std::string>{"v", "x", "z", "w", "y"}));
    std::vector<AppRow> unsorted = rows;
    // With no comparators, all rows are equal and nothing moves.
    sortRows(unsorted, {});
    EXPECT_EQ(ids(unsorted), ids(rows));

    // Unknown prices and sizes gather after every known value when sorting from the largest.
    std::vector<AppRow> prices{row(app("pending")), row(app("gone"), StoreLookupResult::notListed()),
                               row(app("free"), listed("F", [](StoreListing& l) { l.price = 0; })),
                               row(app("noPrice"), listed("N"))};
    // The sort values are 0 for free, -1 for no price, -2 for no listing and -3 for pending.
    sortRows(prices, {AppSortKeys::comparator(AppSortKey::price, false)});
    EXPECT_EQ(ids(prices), (std::vector<std::string>{"free", "noPrice", "gone", "pending"}));

    // The warnings' default order puts rows without warnings first; ascending puts the heaviest first.
    std::vector<AppRow> flags{row(app("com.viber")), row(app("plain")), row(app("com.authy"))};
    // Warning values are negated weights: plain has 0 and com.viber -20, so sorting from the
    // largest starts with plain.
    sortRows(flags, {AppSortKeys::comparator(AppSortKey::flags, AppSortKeys::defaultAscending(AppSortKey::flags))});
    EXPECT_EQ(ids(flags), (std::vector<std::string>{"plain", "com.viber", "com.authy"}));
    sortRows(flags, {AppSortKeys::comparator(AppSortKey::flags, true)});
    EXPECT_EQ(ids(flags), (std::vector<std::string>{"com.authy", "com.viber", "plain"}));

    // Apps without a genre come after every genre in ascending category order.
    std::vector<AppRow> genres{row(app("none")), row(app("g"), listed("G", [](StoreListing& l) { l.primaryGenre = "Games"; })),
                               row(app("u"), listed("U", [](StoreListing& l) { l.primaryGenre = "Utilities"; }))};
    sortRows(genres, {AppSortKeys::comparator(AppSortKey::category, true)});
    EXPECT_EQ(ids(genres), (std::vector<std::string>{"g", "u", "none"}));
}

// Compares sortRows with a plain stable sort on whole strings. Many names agree in their first 8
// or 16 bytes, or end there, so an order decided from a beginning alone would show up as wrong.
// The names with a zero byte are given with their length, because a literal would otherwise end at
// that byte.
TEST(AppSortKeyTest, TextKeysOrderByCodePointWhereverTheyDiffer)
{
    // Long shared beginnings, prefixes, a zero byte, letters beyond ASCII and equal texts.
    const std::vector<std::string> names{"abcdefghijklmnopq",       "abcdefghijklmnop",
                                         "abcdefghijklmnoq",        "abcdefgh",
                                         std::string("abcdefgh\0", 9), std::string("abcdefghijklmnop\0x", 18),
                                         "a",                       "\u00E9t\u00E9",
                                         "\u00E9",                  "abcdefghijklmnopqrstuvwxyz",
                                         "abcdefghijklmnopqrstuvwxyy", "ABC",
                                         "abc",                     "abcdefghijklmnopq"};
    std::vector<AppRow> rows;
    for (std::size_t i = 0; i < names.size(); ++i)
        rows.push_back(row(app("id" + std::to_string(i), [&](InstalledApp& a) {
            a.displayName = names[i];
            // Sizes run 0, 1, 2 and repeat, which separates equal names. The repeated 17-letter
            // name has 0 at index 0 and 1 at index 13; "ABC" has 2 and "abc" has 0, so their given
            // order is reversed.
            a.appSize = static_cast<std::int64_t>(i % 3);
        })));
    for (const bool ascending : {true, false}) {
        const std::vector<AppRowComparator> order{AppRowComparator{Field::nameKey, ascending},
                                                  AppRowComparator{Field::appSizeSort, true}};
        std::vector<AppRow> expected = rows;
        // Has to mirror the comparators in order. Only the name changes direction; size ascends
        // both times. Descending swaps the operands, so equal rows still compare as equal and stay
        // in place.
        std::stable_sort(expected.begin(), expected.end(), [ascending](const AppRow& a, const AppRow& b) {
            if (a.nameKey() != b.nameKey())
                return ascending ? a.nameKey() < b.nameKey() : b.nameKey() < a.nameKey();
            return a.appSizeSort() < b.appSizeSort();
        });
        std::vector<const AppRow*> pointers;
        for (const AppRow& r : rows)
            pointers.push_back(&r);
        // The pointer form moves only the pointers, leaving rows untouched for the sort by value
        // below. Both forms must give the same order.
        sortRows(pointers, order);
        std::vector<AppRow> sorted;
        for (const AppRow* r : pointers)
            sorted.push_back(*r);
        EXPECT_EQ(ids(sorted), ids(expected)) << (ascending ? "ascending" : "descending");
        std::vector<AppRow> byValue = rows;
        sortRows(byValue, order);
        EXPECT_EQ(ids(byValue), ids(expected)) << (ascending ? "ascending" : "descending");
    }
}

} // namespace
} // namespace Sorrelby
