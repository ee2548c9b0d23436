/*
 * Builds the values that app list tests feed to filters and groupings. An app and an optional
 * store result go into a row, and ids turns rows back into bundle IDs so that a test can compare
 * both content and order.
 */
#pragma once
#include "SorrelbyApp/model/apps/AppRow.h"

#include "AppStoreMetadata/StoreListing.h"
#include "AppStoreMetadata/StoreLookupResult.h"
#include "DeviceCore/models/InstalledApp.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Small makers of apps, listings and rows for the tests of the app list.
namespace RowTest {

using AppStoreMetadata::StoreListing;
using AppStoreMetadata::StoreLookupError;
using AppStoreMetadata::StoreLookupResult;
using DeviceCore::InstalledApp;

// The change runs after the bundle ID is set, so it may override that too. An empty function tests
// false and is skipped.
inline InstalledApp app(const std::string& bundleID, const std::function<void(InstalledApp&)>& change = {})
{
    InstalledApp made;
    made.bundleID = bundleID;
    if (change)
        change(made);
    return made;
}

// Only the name and storefront are filled in; a test that needs a price, genre or rating sets it
// through change.
inline StoreListing listing(const std::string& name, const std::function<void(StoreListing&)>& change = {})
{
    StoreListing made;
    made.name = name;
    made.storefront = "US";
    if (change)
        change(made);
    return made;
}

inline StoreLookupResult listed(const std::string& name, const std::function<void(StoreListing&)>& change = {})
{
    return StoreLookupResult::listed(listing(name, change));
}

inline StoreLookupResult unavailable() { return StoreLookupResult::unavailable(StoreLookupError::rateLimited()); }

inline Sorrelby::AppRow row(InstalledApp app, std::optional<StoreLookupResult> store = std::nullopt,
                            std::optional<Sorrelby::AppUsage> usage = std::nullopt,
                            std::optional<Sorrelby::AppStability> stability = std::nullopt)
{
    return Sorrelby::AppRow(std::move(app), std::move(store), usage, stability);
}

// Keeps the order of the rows, so comparing the result also checks sorting.
inline std::vector<std::string> ids(const std::vector<Sorrelby::AppRow>& rows)
{
    std::vector<std::string> names;
    for (const auto& r : rows)
        names.push_back(r.bundleID());
    return names;
}

} // namespace RowTest
