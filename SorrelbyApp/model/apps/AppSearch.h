#pragma once
#include "SorrelbyApp/model/apps/AppRow.h"

#include <string>
#include <string_view>
#include <vector>

namespace Sorrelby::AppSearch {

// The free-text match of the app list. The query is trimmed of spaces and tabs (not of line breaks); an
// empty query matches every row; otherwise a row matches when its name, bundle identifier, listing
// seller or genre contains the query, ignoring case and diacritics, in any locale.
bool matches(const AppRow& row, std::string_view query);
// The matching rows, in their order.
std::vector<AppRow> apply(const std::vector<AppRow>& rows, std::string_view query);
std::vector<const AppRow*> apply(const std::vector<const AppRow*>& rows, std::string_view query);

// The query as the rows compare it: trimmed and folded.
std::string prepared(std::string_view query);

} // namespace Sorrelby::AppSearch
