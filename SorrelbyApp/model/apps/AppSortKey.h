#pragma once
#include "SorrelbyApp/model/apps/AppRowComparator.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Sorrelby {

// The orders the app list offers by name, in the order it offers them.
enum class AppSortKey { name, total, appAndData, documents, category, price, flags, usage };

namespace AppSortKeys {

const std::vector<AppSortKey>& allCases();
// The case name, which is also the key's identity and its stored form.
std::string rawValue(AppSortKey key);
inline std::string id(AppSortKey key) { return rawValue(key); }
// Exactly the eight case names, letter case included; none for anything else.
std::optional<AppSortKey> fromRawValue(std::string_view rawValue);
std::string title(AppSortKey key);
// The row field the key sorts by.
AppRow::Field field(AppSortKey key);
// True for name and category, which read A to Z; the others start with the largest.
bool defaultAscending(AppSortKey key);
// A comparator on the key's field, forward when `ascending`, else reverse.
AppRowComparator comparator(AppSortKey key, bool ascending);
// The key whose field the comparator compares, in either order; none for none or another field.
std::optional<AppSortKey> matching(const std::optional<AppRowComparator>& comparator);

} // namespace AppSortKeys
} // namespace Sorrelby
