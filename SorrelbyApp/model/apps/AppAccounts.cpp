/*
 * Counts app rows by account key and words the counts as one line. groups tallies the rows in a
 * single pass and then sorts by count; summary builds on it and counts the rows without a key
 * itself, since groups skips them.
 */
#include "SorrelbyApp/model/apps/AppAccounts.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace Sorrelby::AppAccounts {

std::vector<Group> groups(const std::vector<const AppRow*>& rows)
{
    std::vector<Group> result;
    // Maps a key to its group's position and not to a pointer, as result may move its groups when
    // it grows.
    std::unordered_map<std::string_view, std::size_t> index;
    for (const AppRow* row : rows) {
        const auto& key = row->app().accountKey;
        if (!key)
            continue;
        // emplace leaves a known key as it is. For the keys A, B, A it stores A at 0 and B at 1,
        // then finds 0 again, so A ends with a count of 2.
        auto [found, added] = index.emplace(*key, result.size());
        if (added)
            result.push_back({*key, 0});
        ++result[found->second].count;
    }
    // A plain sort could shuffle groups with equal counts.
    std::stable_sort(result.begin(), result.end(), [](const Group& a, const Group& b) { return a.count > b.count; });
    return result;
}

std::vector<Group> groups(const std::vector<AppRow>& rows)
{
    // The pointers refer to the caller's rows and are used only during this call.
    std::vector<const AppRow*> pointers;
    pointers.reserve(rows.size());
    for (const AppRow& row : rows)
        pointers.push_back(&row);
    return groups(pointers);
}

std::optional<std::string> summary(const std::vector<AppRow>& rows)
{
    const std::vector<Group> accounts = groups(rows);
    if (accounts.empty())
        return std::nullopt;
    std::string text;
    if (accounts.size() == 1) {
        text = "All " + std::to_string(accounts.front().count) + " apps from one Apple Account";
    } else {
        // Counts of 12 and 3 with two keyless rows give "Apps from 2 Apple Accounts: 12, 3",
        // followed by the bracketed note about the 2.
        text = "Apps from " + std::to_string(accounts.size()) + " Apple Accounts: ";
        for (std::size_t i = 0; i < accounts.size(); ++i)
            text += (i ? ", " : "") + std::to_string(accounts[i].count);
    }
    const auto withoutKey =
        std::count_if(rows.begin(), rows.end(), [](const AppRow& row) { return !row.app().accountKey; });
    if (withoutKey > 0)
        text += " (" + std::to_string(withoutKey) + " without one: TestFlight, developer or company apps)";
    return text;
}

} // namespace Sorrelby::AppAccounts
