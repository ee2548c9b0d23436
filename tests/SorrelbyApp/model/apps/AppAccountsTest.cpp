/*
 * Checks how rows are grouped by the account key of their apps and how the groups are put into a
 * sentence. Each case runs the same rows through both functions, so the counts in the summary can
 * be read against the groups.
 */
#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/model/apps/AppAccounts.h"

#include <gtest/gtest.h>

namespace Sorrelby {
namespace {

using namespace RowTest;

// Numbering runs on across the entries, keeping bundle IDs distinct: {{"A", 40}, {nullopt, 3}}
// gives app0 to app39 with key A and app40 to app42 without one.
std::vector<AppRow> accounts(std::vector<std::pair<std::optional<std::string>, int>> spec)
{
    std::vector<AppRow> rows;
    int n = 0;
    for (const auto& [key, count] : spec)
        for (int i = 0; i < count; ++i)
            rows.push_back(row(app("app" + std::to_string(n++), [&key](InstalledApp& a) { a.accountKey = key; })));
    return rows;
}

TEST(AppAccountsTest, GroupsAndSummaries)
{
    using Groups = std::vector<AppAccounts::Group>;
    const struct {
        std::vector<AppRow> rows;
        Groups groups;
        std::optional<std::string> summary;
    } cases[] = {
        {{}, {}, std::nullopt},
        {accounts({{std::nullopt, 12}}), {}, std::nullopt},
        {accounts({{"A", 40}, {std::nullopt, 3}}),
         {{"A", 40}},
         "All 40 apps from one Apple Account (3 without one: TestFlight, developer or company apps)"},
        {accounts({{"C", 2}, {"A", 30}, {std::nullopt, 2}, {"B", 6}}),
         {{"A", 30}, {"B", 6}, {"C", 2}},
         "Apps from 3 Apple Accounts: 30, 6, 2 (2 without one: TestFlight, developer or company apps)"},
        {accounts({{"A", 1250}}), {{"A", 1250}}, "All 1250 apps from one Apple Account"},
        // Equal counts: the key met first leads.
        {accounts({{"Q", 2}, {"P", 2}}), {{"Q", 2}, {"P", 2}}, "Apps from 2 Apple Accounts: 2, 2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppAccounts::groups(c.rows), c.groups);
        EXPECT_EQ(AppAccounts::summary(c.rows), c.summary);
        if (c.summary) {
            // The summary gives counts only; the account key must not show up quoted in it.
            EXPECT_EQ(c.summary->find("\"A\""), std::string::npos);
        }
    }
}

} // namespace
} // namespace Sorrelby
