#pragma once
#include "SorrelbyApp/model/apps/AppRow.h"

#include <optional>
#include <string>
#include <vector>

namespace Sorrelby::AppAccounts {

// One Apple Account's key and the number of rows downloaded with it.
struct Group {
    std::string key;
    int count = 0;
    bool operator==(const Group&) const = default;
};

// The account keys of the rows with their counts, largest first. Keys with equal counts come in the order
// the rows first name them, so the main account (the first group) is always the same for the same rows.
// Empty when no row has a key.
std::vector<Group> groups(const std::vector<AppRow>& rows);
std::vector<Group> groups(const std::vector<const AppRow*>& rows);

// The one-line summary of the accounts ("All 40 apps from one Apple Account"); none when no row has a
// key. Never names a key.
std::optional<std::string> summary(const std::vector<AppRow>& rows);

} // namespace Sorrelby::AppAccounts
