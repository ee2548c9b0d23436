/*
 * Checks the sort keys of the app list and the row sorting they drive. The first test holds a
 * table of raw value, title, row field and default direction for the keys, and follows each key to
 * a comparator and back. The second builds small sets of rows, sorts them with sortRows and
 * compares the resulting identifiers, so that ties, missing values and direction show up as
 * positions.
 */
#include "RowTestSupport.h"

#include "SorrelbyApp/model/AppSortKey.h"

#include <gtest/gtest.h>

namespace Sorrelby {
namespace {

using namespace RowTest;
using Field = AppRow::Field;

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
    // Has to be an ASSERT: the loop indexes allCases() by table position, so a shorter list would
    // be read past its end. The table must also keep the order of allCases().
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
    // Raw values are case-sensitive, and a title is not accepted in place of one: "name" is a key,
    // "Name" is not.
    EXPECT_EQ(AppSortKeys::fromRawValue("Name"), std::nullopt);
    EXPECT_EQ(AppSortKeys::matching(AppRowComparator{Field::totalSizeSort, false}), AppSortKey::total);
    // Rows can be sorted by fields that no key stands for, and matching then gives nothing.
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
    // Case is ignored: "Beta" ties with both "beta" rows, so z, x, w keep their input order. A
    // case-sensitive order would put w ahead of z.
    sortRows(byName, {AppRowComparator{Field::nameKey, true}});
    EXPECT_EQ(ids(byName), (std::vector<std::string>{"y", "z", "x", "w", "v"})) << "code point order, stable";
    // The second comparator decides only among equal names: x with 9 goes before z and w with 5
    // each. Those two tie on both fields and keep their earlier order, even though both directions
    // are descending.
    sortRows(byName, {AppRowComparator{Field::nameKey, false}, AppRowComparator{Field::totalSizeSort, false}});
    EXPECT_EQ(ids(byName), (std::vector<std::string>{"v", "x", "z", "w", "y"}));
    std::vector<AppRow> unsorted = rows;
    // With no comparators the input order stays.
    sortRows(unsorted, {});
    EXPECT_EQ(ids(unsorted), ids(rows));

    // Unknown prices and sizes gather after every known value when sorting from the largest.
    std::vector<AppRow> prices{row(app("pending")), row(app("gone"), StoreLookupResult::notListed()),
                               row(app("free"), listed("F", [](StoreListing& l) { l.price = 0; })),
                               row(app("noPrice"), listed("N"))};
    // A price of 0 is known and still beats the unknown ones. These do not tie with each other: a
    // listing without a price comes before an app not listed, and one without a lookup result
    // comes last, although it was first in the input.
    sortRows(prices, {AppSortKeys::comparator(AppSortKey::price, false)});
    EXPECT_EQ(ids(prices), (std::vector<std::string>{"free", "noPrice", "gone", "pending"}));

    // The warnings' default order puts rows without warnings first; ascending puts the heaviest first.
    std::vector<AppRow> flags{row(app("com.viber")), row(app("plain")), row(app("com.authy"))};
    sortRows(flags, {AppSortKeys::comparator(AppSortKey::flags, AppSortKeys::defaultAscending(AppSortKey::flags))});
    EXPECT_EQ(ids(flags), (std::vector<std::string>{"plain", "com.viber", "com.authy"}));
    // The exact reversal shows that the three rows have different warning values, since a stable
    // sort would have left equal ones in place.
    sortRows(flags, {AppSortKeys::comparator(AppSortKey::flags, true)});
    EXPECT_EQ(ids(flags), (std::vector<std::string>{"com.authy", "com.viber", "plain"}));

    // Apps without a genre come after every genre in ascending category order.
    std::vector<AppRow> genres{row(app("none")), row(app("g"), listed("G", [](StoreListing& l) { l.primaryGenre = "Games"; })),
                               row(app("u"), listed("U", [](StoreListing& l) { l.primaryGenre = "Utilities"; }))};
    // The row without a genre starts first, so it reaches the end only if the sort moves it there.
    sortRows(genres, {AppSortKeys::comparator(AppSortKey::category, true)});
    EXPECT_EQ(ids(genres), (std::vector<std::string>{"g", "u", "none"}));
}

} // namespace
} // namespace Sorrelby
