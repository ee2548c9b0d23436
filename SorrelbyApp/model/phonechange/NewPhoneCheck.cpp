/*
 * Compares the apps now on a phone with an earlier scan and sorts the missing ones by what the App
 * Store lookup says of them. make fills three lists of missing apps, picks the apps present in
 * both whose accounts need checking, and counts those found only here; page then renders the
 * missing ones as a linked page. The ID sets come first, since the later steps depend on them. An
 * item's name comes from its store listing when there is one, and both sorting and rendering use
 * it.
 */
#include "SorrelbyApp/model/phonechange/NewPhoneCheck.h"

#include "SorrelbyApp/model/scan/ScanDiff.h"
#include "SorrelbyApp/model/sharing/PhonePage.h"

#include <algorithm>
#include <set>

namespace Sorrelby {

using Kind = AppStoreMetadata::StoreLookupResult::Kind;

namespace {

bool isKind(const std::optional<AppStoreMetadata::StoreLookupResult>& store, Kind kind)
{
    // Without a lookup result this is false for either kind, which is how such an app ends up in
    // unknown.
    return store && store->kind() == kind;
}

// The account-move weight of a row: its kind's, plus 5 when the store no longer lists it.
int accountScore(const AppRow& row)
{
    if (!row.sensitive())
        return 0;
    int score = 0;
    switch (row.sensitive()->kind.value()) {
    case SensitiveKind::authenticator:
    case SensitiveKind::passwordManager:
    case SensitiveKind::wallet: score = 30; break;
    case SensitiveKind::carrier:
    case SensitiveKind::messaging: score = 20; break;
    case SensitiveKind::finance: score = 10; break;
    }
    // Five is less than the step of ten between kinds, so an unlisted app only moves ahead within
    // its own weight: a finance app reaches 15, still behind messaging at 20.
    if (row.store() && row.store()->kind() == Kind::notListed)
        score += 5;
    return score;
}

// The sort is stable, so apps of equal weight keep the order of the current rows.
void sortCheckAccounts(std::vector<AppRow>& rows)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [](const AppRow& a, const AppRow& b) { return accountScore(a) > accountScore(b); });
}

} // namespace

std::string NewPhoneCheck::Item::name() const
{
    if (const auto* listing = store ? store->listingIfListed() : nullptr)
        return listing->name;
    return app.name();
}

std::optional<std::string> NewPhoneCheck::Item::storeURL() const
{
    if (const auto* listing = store ? store->listingIfListed() : nullptr)
        return listing->storeURL;
    return std::nullopt;
}

std::optional<std::int64_t> NewPhoneCheck::Item::bytes() const { return app.totalSize(); }

NewPhoneCheck NewPhoneCheck::make(const std::vector<AppRow>& current, const DeviceCore::AppInventory& previous,
                                  const std::string& previousName,
                                  const std::map<std::string, AppStoreMetadata::StoreLookupResult>& lookups,
                                  const std::string& localeName)
{
    NewPhoneCheck check;
    check.previousName = previousName;
    check.previousScanned = previous.scannedAt;

    std::set<std::string> currentIDs;
    for (const AppRow& row : current)
        currentIDs.insert(row.bundleID());
    std::set<std::string> earlierIDs;
    for (const DeviceCore::InstalledApp& app : previous.apps) {
        // Skipping before the insertion also keeps such an ID out of earlierIDs, so a current app
        // with that ID counts towards onlyHere.
        if (app.applicationType != "User")
            continue;
        // Recorded even when the app is in both sets: checkAccounts and onlyHere below rely on the
        // full set.
        earlierIDs.insert(app.bundleID);
        if (currentIDs.count(app.bundleID))
            continue;
        Item item{app, std::nullopt, std::nullopt};
        if (auto found = lookups.find(app.bundleID); found != lookups.end())
            item.store = found->second;
        std::optional<std::string> genre;
        if (const auto* listing = item.store ? item.store->listingIfListed() : nullptr)
            genre = listing->primaryGenre;
        // The genre noted by the earlier scan is the fallback, so classify can still get one for
        // an app without a current listing.
        if (!genre && app.store)
            genre = app.store->genre;
        item.sensitive = SensitiveApps::classify(app.bundleID, app.name(), genre);
        if (isKind(item.store, Kind::listed))
            check.reinstallable.push_back(std::move(item));
        else if (isKind(item.store, Kind::notListed))
            check.gone.push_back(std::move(item));
        else
            check.unknown.push_back(std::move(item));
    }

    // Sorting waits until the lists are complete and compares the names that page shows, which can
    // differ from the scanned ones.
    const NameCollation collation(localeName);
    for (auto* list : {&check.reinstallable, &check.gone, &check.unknown})
        std::stable_sort(list->begin(), list->end(),
                         [&](const Item& a, const Item& b) { return collation.before(a.name(), b.name()); });

    for (const AppRow& row : current)
        if (earlierIDs.count(row.bundleID()) && row.sensitive() &&
            row.sensitive()->kind.severity() > SensitiveKind::Severity::note)
            check.checkAccounts.push_back(row);
    sortCheckAccounts(check.checkAccounts);

    // Going over the set rather than the rows counts an ID once even if two rows share it.
    for (const std::string& id : currentIDs)
        if (!earlierIDs.count(id))
            ++check.onlyHere;
    return check;
}

std::string NewPhoneCheck::page(const std::string& deviceWord) const
{
    std::vector<PhonePage::LinkedSection> sections;
    // Appends a section only when it has items; three reinstallable apps give the heading
    // "Download again (3)".
    const auto section = [&](const std::string& heading, const std::vector<Item>& items, auto itemOf) {
        if (items.empty())
            return;
        PhonePage::LinkedSection& added =
            sections.emplace_back(PhonePage::LinkedSection{heading + " (" + std::to_string(items.size()) + ")", {}});
        for (const Item& item : items)
            added.items.push_back(itemOf(item));
    };
    // Only this section passes on a store link, and a sensitive app adds its kind's reminder.
    section("Download again", reinstallable, [](const Item& item) {
        std::vector<std::string> lines;
        if (item.sensitive)
            lines.push_back(item.sensitive->kind.reminder());
        return PhonePage::LinkedItem{item.name(), lines, item.storeURL()};
    });
    section("Search the App Store for these", unknown,
            [](const Item& item) { return PhonePage::LinkedItem{item.name(), {}, std::nullopt}; });
    section("Not in the App Store anymore", gone, [](const Item& item) {
        return PhonePage::LinkedItem{item.name(), {"Can't be downloaded again."}, std::nullopt};
    });
    return PhonePage::page("Apps from " + previousName,
                           "On " + previousName + " when it was last scanned, not on this " + deviceWord + " yet.",
                           sections);
}

} // namespace Sorrelby
