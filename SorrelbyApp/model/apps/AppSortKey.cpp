/*
 * Describes the named sort orders of the app list in one table and answers every question about a
 * key from it. Lookups by key index the table directly, while lookups by stored name or by row
 * field search it from the top.
 */
#include "SorrelbyApp/model/apps/AppSortKey.h"

#include "AppStoreMetadata/StoreListing.h"

#include <array>

namespace Sorrelby::AppSortKeys {

namespace {

struct Entry {
    AppSortKey key;
    const char* rawValue;
    const char* title;
    AppRow::Field field;
    bool defaultAscending;
};

// The entries must stand in the order of the AppSortKey enumerators, because entry uses the key's
// value as the index: category is 4 and so finds the fifth line. This is also the order allCases
// returns.
const std::array<Entry, 8> entries{{
    {AppSortKey::name, "name", "Name", AppRow::Field::nameKey, true},
    {AppSortKey::total, "total", "Total Size", AppRow::Field::totalSizeSort, false},
    {AppSortKey::appAndData, "appAndData", "App & Data", AppRow::Field::appAndDataSort, false},
    {AppSortKey::documents, "documents", "Documents", AppRow::Field::documentsSort, false},
    {AppSortKey::category, "category", "Category", AppRow::Field::genreKey, true},
    {AppSortKey::price, "price", AppStoreMetadata::StoreListing::priceLabel, AppRow::Field::priceSort, false},
    {AppSortKey::flags, "flags", "Warnings", AppRow::Field::warningSort, false},
    {AppSortKey::usage, "usage", "Screen Time", AppRow::Field::usageSort, false},
}};

const Entry& entry(AppSortKey key) { return entries[static_cast<std::size_t>(key)]; }

} // namespace

const std::vector<AppSortKey>& allCases()
{
    static const std::vector<AppSortKey> keys = [] {
        std::vector<AppSortKey> all;
        for (const Entry& e : entries)
            all.push_back(e.key);
        return all;
    }();
    return keys;
}

std::string rawValue(AppSortKey key) { return entry(key).rawValue; }

std::optional<AppSortKey> fromRawValue(std::string_view rawValue)
{
    for (const Entry& e : entries)
        if (rawValue == e.rawValue)
            return e.key;
    return std::nullopt;
}

std::string title(AppSortKey key) { return entry(key).title; }
AppRow::Field field(AppSortKey key) { return entry(key).field; }
bool defaultAscending(AppSortKey key) { return entry(key).defaultAscending; }
AppRowComparator comparator(AppSortKey key, bool ascending) { return {field(key), ascending}; }

std::optional<AppSortKey> matching(const std::optional<AppRowComparator>& comparator)
{
    if (!comparator)
        return std::nullopt;
    // Only the field is compared, so a descending comparator finds its key too. A field that no
    // entry uses, such as appSizeSort, gives none.
    for (const Entry& e : entries)
        if (AppSortKeys::comparator(e.key, true).field == comparator->field)
            return e.key;
    return std::nullopt;
}

} // namespace Sorrelby::AppSortKeys
