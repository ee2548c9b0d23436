/*
 * Filters app rows by a free-text query. The query is trimmed and folded once, and each row is
 * then asked whether it contains the folded form, so a search over many rows doesn't fold the
 * query again.
 */
#include "SorrelbyApp/model/apps/AppSearch.h"

#include "SorrelbyApp/model/text/TextFolding.h"

namespace Sorrelby::AppSearch {

std::string prepared(std::string_view query) { return TextFolding::folded(TextFolding::trimmedSpacesAndTabs(query)); }

bool matches(const AppRow& row, std::string_view query)
{
    const std::string folded = prepared(query);
    return folded.empty() || row.containsFolded(folded);
}

std::vector<const AppRow*> apply(const std::vector<const AppRow*>& rows, std::string_view query)
{
    const std::string folded = prepared(query);
    // A query of only spaces and tabs is empty once prepared, and the list comes back whole.
    if (folded.empty())
        return rows;
    return AppRow::containingFolded(rows, folded);
}

std::vector<AppRow> apply(const std::vector<AppRow>& rows, std::string_view query)
{
    const std::string folded = prepared(query);
    std::vector<AppRow> kept;
    for (const AppRow& row : rows)
        if (folded.empty() || row.containsFolded(folded))
            kept.push_back(row);
    return kept;
}

} // namespace Sorrelby::AppSearch
