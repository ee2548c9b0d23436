/*
 * Gives each filter of the app list its stored name, its title and the rows that pass it. Names
 * and titles come from one constant table. The pointer form of apply does the filtering, through
 * small helpers that keep or sort rows; the form over whole rows wraps it and copies what passed.
 * The incoming rows are never changed.
 */
#include "SorrelbyApp/model/apps/AppFilter.h"

#include "SorrelbyApp/model/apps/AppAccounts.h"

#include <algorithm>
#include <array>
#include <functional>

namespace Sorrelby::AppFilters {

namespace {

struct Entry {
    AppFilter filter;
    const char* rawValue;
    const char* title;
};

// The order must match the enum, because rawValue() and title() index by the case's number: `paid`
// is 3 and reads entries[3]. A case put in the middle of one needs its line at the same place in
// the other.
const std::array<Entry, 16> entries{{
    {AppFilter::all, "all", "All Apps"},
    {AppFilter::largest, "largest", nullptr},
    {AppFilter::free, "free", "Free"},
    {AppFilter::paid, "paid", "Paid"},
    {AppFilter::noStoreListing, "noStoreListing", "No Store Listing"},
    {AppFilter::sharesFiles, "sharesFiles", "Shares Files"},
    {AppFilter::flagged, "flagged", "Think Twice"},
    {AppFilter::notOpened, "notOpened", "Not Opened Lately"},
    {AppFilter::backgroundLocation, "backgroundLocation", "Location in Background"},
    {AppFilter::tracking, "tracking", "Asks to Track"},
    {AppFilter::offloaded, "offloaded", "Offloaded"},
    {AppFilter::inAppPurchases, "inAppPurchases", "Offers In-App Purchases"},
    {AppFilter::mature, "mature", "Rated 17+ or Higher"},
    {AppFilter::social, "social", "Social & Chat"},
    {AppFilter::crashed, "crashed", "Crashed While Watched"},
    {AppFilter::otherAccount, "otherAccount", "From Another Apple Account"},
}};

using Rows = std::vector<const AppRow*>;

Rows keep(const Rows& rows, const std::function<bool(const AppRow&)>& passes)
{
    Rows kept;
    for (const AppRow* row : rows)
        if (passes(*row))
            kept.push_back(row);
    return kept;
}

// Stable, largest first.
template <typename Key> void largestFirst(Rows& rows, Key key)
{
    // The comparison is strict, so rows with equal keys stay in their incoming order.
    std::stable_sort(rows.begin(), rows.end(), [&key](const AppRow* a, const AppRow* b) { return key(*a) > key(*b); });
}

// A row without a listing, or whose listing has no price, is neither free nor paid: both calls
// give false. A price of 1.99 makes the inner test false, which equals `zero` = false, so that row
// is paid.
bool hasPrice(const AppRow& row, bool zero)
{
    const auto* listing = row.listing();
    return listing && listing->price && ((*listing->price == 0) == zero);
}

int crashes(const AppRow& row) { return row.stability() ? row.stability()->crashes : 0; }

} // namespace

const std::vector<AppFilter>& allCases()
{
    static const std::vector<AppFilter> filters = [] {
        std::vector<AppFilter> all;
        for (const Entry& e : entries)
            all.push_back(e.filter);
        return all;
    }();
    return filters;
}

std::string rawValue(AppFilter filter) { return entries[static_cast<std::size_t>(filter)].rawValue; }

std::optional<AppFilter> fromRawValue(std::string_view rawValue)
{
    for (const Entry& e : entries)
        if (rawValue == e.rawValue)
            return e.filter;
    return std::nullopt;
}

std::string title(AppFilter filter)
{
    // Must come before the table lookup, since this entry's title is null and no string can be
    // built from it. With largestCount at 25 the title reads "Largest 25".
    if (filter == AppFilter::largest)
        return "Largest " + std::to_string(largestCount);
    return entries[static_cast<std::size_t>(filter)].title;
}

std::vector<const AppRow*> apply(AppFilter filter, const std::vector<const AppRow*>& rows)
{
    using Status = AppRow::ListingStatus;
    switch (filter) {
    case AppFilter::all: return rows;
    case AppFilter::largest: {
        Rows sorted = rows;
        largestFirst(sorted, [](const AppRow& row) { return row.totalSizeSort(); });
        // A longer list is cut, 40 rows to 25, while 10 rows stay 10. Without the test, resize
        // would pad a short list with null pointers.
        if (sorted.size() > static_cast<std::size_t>(largestCount))
            sorted.resize(largestCount);
        return sorted;
    }
    case AppFilter::free: return keep(rows, [](const AppRow& row) { return hasPrice(row, true); });
    case AppFilter::paid: return keep(rows, [](const AppRow& row) { return hasPrice(row, false); });
    case AppFilter::noStoreListing:
        return keep(rows, [](const AppRow& row) { return row.listingStatus() == Status::notListed; });
    case AppFilter::sharesFiles: {
        Rows kept = keep(rows, [](const AppRow& row) { return row.supportsFileSharing(); });
        std::stable_sort(kept.begin(), kept.end(), [](const AppRow* a, const AppRow* b) {
            // Documents decide first; equal ones, such as two unknown sizes at -1, fall back to
            // the data size.
            if (a->documentsSort() != b->documentsSort())
                return a->documentsSort() > b->documentsSort();
            return a->dataSizeSort() > b->dataSizeSort();
        });
        return kept;
    }
    case AppFilter::flagged: {
        Rows kept = keep(rows, [](const AppRow& row) {
            return row.sensitive().has_value() || row.listingStatus() == Status::notListed;
        });
        largestFirst(kept, [](const AppRow& row) { return row.warningWeight(); });
        return kept;
    }
    case AppFilter::notOpened: {
        // Rows without usage are left out, since it is not known whether they were opened.
        Rows kept = keep(rows, [](const AppRow& row) {
            return row.usage() && row.usage()->launches == 0 && row.usage()->foregroundSeconds == 0;
        });
        largestFirst(kept, [](const AppRow& row) { return row.totalSizeSort(); });
        return kept;
    }
    case AppFilter::backgroundLocation:
        return keep(rows, [](const AppRow& row) { return row.canUseLocationInBackground(); });
    case AppFilter::tracking:
        return keep(rows, [](const AppRow& row) { return row.hasPermission(DeviceCore::AppPermission::tracking); });
    case AppFilter::offloaded: return keep(rows, [](const AppRow& row) { return row.isOffloaded(); });
    case AppFilter::inAppPurchases:
        return keep(rows, [](const AppRow& row) { return row.hasInAppPurchases().value_or(false); });
    case AppFilter::mature:
        return keep(rows, [](const AppRow& row) { return row.ageRating().value_or(0) >= 17; });
    case AppFilter::social: return keep(rows, [](const AppRow& row) { return row.isSocial(); });
    case AppFilter::crashed: {
        Rows kept = keep(rows, [](const AppRow& row) { return crashes(row) >= 1; });
        largestFirst(kept, crashes);
        return kept;
    }
    case AppFilter::otherAccount: {
        const auto accounts = AppAccounts::groups(rows);
        if (accounts.empty())
            return {};
        // The first group's key stands for the main account; the reference stays valid because
        // `accounts` outlives the call to keep. Rows without an account key are left out. The
        // groups come from the rows passed in, so a different set of rows can yield a different
        // main account.
        const std::string& main = accounts.front().key;
        return keep(rows, [&main](const AppRow& row) {
            return row.app().accountKey && *row.app().accountKey != main;
        });
    }
    }
    return rows;
}

std::vector<AppRow> apply(AppFilter filter, const std::vector<AppRow>& rows)
{
    // These point into the caller's `rows`, so the rows that pass are copied out before returning,
    // in the order the filter gave them.
    std::vector<const AppRow*> pointers;
    pointers.reserve(rows.size());
    for (const AppRow& row : rows)
        pointers.push_back(&row);
    std::vector<AppRow> passed;
    for (const AppRow* row : AppFilters::apply(filter, pointers))
        passed.push_back(*row);
    return passed;
}

} // namespace Sorrelby::AppFilters
