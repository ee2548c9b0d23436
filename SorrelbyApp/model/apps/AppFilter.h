#pragma once
#include "SorrelbyApp/model/apps/AppRow.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Sorrelby {

// The app list's filters, in the order the list offers them; `all` narrows nothing.
enum class AppFilter {
    all,
    largest,
    free,
    paid,
    noStoreListing,
    sharesFiles,
    flagged,
    notOpened,
    backgroundLocation,
    tracking,
    offloaded,
    inAppPurchases,
    mature,
    social,
    crashed,
    otherAccount,
};

namespace AppFilters {

// How many rows `largest` keeps.
constexpr int largestCount = 25;

const std::vector<AppFilter>& allCases();
// The case name, which is also the filter's identity and its stored form.
std::string rawValue(AppFilter filter);
inline std::string id(AppFilter filter) { return rawValue(filter); }
// Exactly the sixteen case names, letter case included; none for anything else.
std::optional<AppFilter> fromRawValue(std::string_view rawValue);
std::string title(AppFilter filter);

// The rows that pass the filter: in their order, or, for the filters with an order of their own
// (largest, sharesFiles, flagged, notOpened, crashed), sorted stably by it.
std::vector<AppRow> apply(AppFilter filter, const std::vector<AppRow>& rows);
// The same over pointers to rows, so that a list can be narrowed before its rows are copied.
std::vector<const AppRow*> apply(AppFilter filter, const std::vector<const AppRow*>& rows);

} // namespace AppFilters
} // namespace Sorrelby
