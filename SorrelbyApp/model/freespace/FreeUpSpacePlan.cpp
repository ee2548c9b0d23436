/*
 * Sorts a list of apps into suggestions for removal and groups left out, then tells how many
 * suggestions a free space target needs. make() fills the plan by running decide() on each row and
 * ordering the results. shortfall(), picked() and the byte totals are worked out from the fields
 * on each call, so they follow a later change to `target` or `suggestions`. Sizes are the device's
 * figures and may be missing or negative, so they pass through reported() before they are summed.
 */
#include "SorrelbyApp/model/freespace/FreeUpSpacePlan.h"

#include "DeviceCore/models/PlistReading.h"

#include <algorithm>
#include <limits>
#include <map>
#include <variant>

namespace Sorrelby {

using Kind = AppStoreMetadata::StoreLookupResult::Kind;

const std::vector<FreeUpSpacePlan::Reason>& FreeUpSpacePlan::allReasons()
{
    // reason() searches this list, so a new enumerator has to be added here as well to be found by
    // its raw value.
    static const std::vector<Reason> cases{Reason::notOpened, Reason::rarelyOpened, Reason::noUsageYet};
    return cases;
}

const std::vector<FreeUpSpacePlan::Skip>& FreeUpSpacePlan::allSkips()
{
    // The order here is also the order of the groups in `skipped`; a reason missing from this list
    // would drop its apps from the plan.
    static const std::vector<Skip> cases{Skip::flagged,   Skip::cannotReinstall, Skip::storeUnknown, Skip::usedOften,
                                         Skip::offloaded, Skip::unmeasured,      Skip::inBin};
    return cases;
}

std::string FreeUpSpacePlan::rawValue(Reason reason)
{
    // Without a default case the compiler can warn when an enumerator is not handled; the return
    // below is reached only by a value outside the enumeration.
    switch (reason) {
    case Reason::notOpened: return "notOpened";
    case Reason::rarelyOpened: return "rarelyOpened";
    case Reason::noUsageYet: return "noUsageYet";
    }
    return {};
}

std::string FreeUpSpacePlan::rawValue(Skip skip)
{
    switch (skip) {
    case Skip::flagged: return "flagged";
    case Skip::cannotReinstall: return "cannotReinstall";
    case Skip::storeUnknown: return "storeUnknown";
    case Skip::usedOften: return "usedOften";
    case Skip::offloaded: return "offloaded";
    case Skip::unmeasured: return "unmeasured";
    case Skip::inBin: return "inBin";
    }
    return {};
}

std::optional<FreeUpSpacePlan::Reason> FreeUpSpacePlan::reason(std::string_view raw)
{
    // Searching through rawValue() keeps the two directions in step; the match is exact, including
    // case.
    for (const Reason value : allReasons())
        if (rawValue(value) == raw)
            return value;
    return std::nullopt;
}

std::optional<FreeUpSpacePlan::Skip> FreeUpSpacePlan::skip(std::string_view raw)
{
    for (const Skip value : allSkips())
        if (rawValue(value) == raw)
            return value;
    return std::nullopt;
}

std::string FreeUpSpacePlan::title(Reason reason)
{
    switch (reason) {
    case Reason::notOpened: return "Not opened while watched";
    case Reason::rarelyOpened: return "Opened briefly while watched";
    case Reason::noUsageYet: return "No usage reports yet";
    }
    return {};
}

std::string FreeUpSpacePlan::title(Skip skip)
{
    switch (skip) {
    case Skip::flagged: return "Think twice (authenticators, wallets, banking and similar)";
    case Skip::cannotReinstall: return "Not in the App Store anymore, so it couldn't come back";
    case Skip::storeUnknown:
        return "App Store not checked yet (offline or still looking), so it's not certain it could come back";
    case Skip::usedOften: return "Used regularly while watched";
    case Skip::offloaded: return "Already offloaded (its space is mostly freed)";
    case Skip::unmeasured: return "Size not measured yet";
    case Skip::inBin: return "Already in the Recycle Bin";
    }
    return {};
}

namespace {

using DeviceCore::PlistReading::addSizes;

// The device's figures are its word: a negative one is no size at all.
std::optional<std::int64_t> reported(const std::optional<std::int64_t>& figure)
{
    if (figure && *figure < 0)
        return std::nullopt;
    return figure;
}

// The first rule that applies to a row: a skip, or the reason it is suggested.
std::variant<FreeUpSpacePlan::Skip, FreeUpSpacePlan::Reason> decide(const AppRow& row,
                                                                    const std::set<std::string>& tray)
{
    using Skip = FreeUpSpacePlan::Skip;
    using Reason = FreeUpSpacePlan::Reason;
    const DeviceCore::InstalledApp& app = row.app();
    // The order of the tests decides which group an app lands in when several apply. One that is
    // in the tray and also sensitive is listed as in the bin.
    if (tray.count(app.bundleID))
        return Skip::inBin;
    // One known size is enough to go on; the missing one counts 0 in bytes().
    if (!app.appSize && !app.dataSize)
        return Skip::unmeasured;
    if (row.sensitive())
        return Skip::flagged;
    // Has to come before the tests of kind(), which read through this value.
    if (!row.store())
        return Skip::storeUnknown;
    if (row.store()->kind() == Kind::notListed)
        return Skip::cannotReinstall;
    // A lookup that gave no answer is treated like one not made yet, not like an app that is gone
    // from the store.
    if (row.store()->kind() == Kind::unavailable)
        return Skip::storeUnknown;
    if (app.isOffloaded.value_or(false))
        return Skip::offloaded;
    // Missing usage does not rule an app out, but its reason sorts behind the other two.
    if (!row.usage())
        return Reason::noUsageYet;
    // Only the time on screen counts, not the launches: 40 launches adding up to 299 seconds still
    // make a rarely opened app, while a single one of 300 seconds makes it used often.
    if (row.usage()->foregroundSeconds >= FreeUpSpacePlan::briefUseSeconds)
        return Skip::usedOften;
    if (row.usage()->launches != 0 || row.usage()->foregroundSeconds != 0)
        return Reason::rarelyOpened;
    return Reason::notOpened;
}

} // namespace

std::int64_t FreeUpSpacePlan::Suggestion::bytes() const
{
    return addSizes(reported(row.app().appSize).value_or(0), reported(row.app().dataSize).value_or(0));
}

FreeUpSpacePlan FreeUpSpacePlan::make(std::int64_t target,
                                      const std::optional<DeviceCore::DeviceOverview::Storage>& storage,
                                      const std::vector<AppRow>& rows, const std::set<std::string>& tray)
{
    FreeUpSpacePlan plan;
    plan.target = target;
    if (storage) {
        const auto available = reported(storage->amountDataAvailable);
        const auto total = reported(storage->totalDataAvailable);
        // Without a usable available figure the total stands in as the free space, and `purgeable`
        // stays 0 because there is nothing to subtract.
        if (!available) {
            plan.freeNow = total.value_or(0);
        } else {
            // With 10 GB available and a total of 15 GB, `freeNow` is 10 GB and `purgeable` 5 GB.
            // A total below the available figure leaves `purgeable` at 0.
            plan.freeNow = *available;
            // Both are 0 or more here, so the difference can't overflow.
            if (total && *total > *available)
                plan.purgeable = *total - *available;
        }
    }
    // A single row with usage is enough, even one that ends up skipped.
    plan.usageKnown = std::any_of(rows.begin(), rows.end(), [](const AppRow& row) { return row.usage().has_value(); });

    std::map<Skip, std::vector<AppRow>> groups;
    for (const AppRow& row : rows) {
        const auto decision = decide(row, tray);
        if (const auto* skip = std::get_if<Skip>(&decision))
            groups[*skip].push_back(row);
        else
            plan.suggestions.push_back({row, std::get<Reason>(decision)});
    }
    // Reasons compare in their declared order, so an unopened app of 1 GB comes before a briefly
    // opened one of 5 GB; size decides only within a reason. Equal entries keep the order of
    // `rows`. picked() relies on this order.
    std::stable_sort(plan.suggestions.begin(), plan.suggestions.end(), [](const Suggestion& a, const Suggestion& b) {
        if (a.reason != b.reason)
            return a.reason < b.reason;
        return a.bytes() > b.bytes();
    });
    // Goes through the fixed list so that groups come out in a steady order, and leaves out those
    // without apps.
    for (const Skip skip : allSkips()) {
        auto found = groups.find(skip);
        if (found == groups.end())
            continue;
        std::stable_sort(found->second.begin(), found->second.end(), [](const AppRow& a, const AppRow& b) {
            return a.totalSizeSort() > b.totalSizeSort();
        });
        // The rows can be moved out because each group is visited once.
        plan.skipped.push_back({skip, std::move(found->second)});
    }
    return plan;
}

std::int64_t FreeUpSpacePlan::shortfall() const
{
    // The fields may hold any figure; a difference beyond the range saturates.
    std::int64_t need = 0;
    // The subtraction overflows only when the signs differ. A negative `freeNow` means the need is
    // too large to hold, so it becomes the maximum; otherwise the target lies far below the free
    // space and nothing is needed.
    if (__builtin_sub_overflow(target, freeNow, &need))
        return freeNow < 0 ? std::numeric_limits<std::int64_t>::max() : 0;
    return std::max<std::int64_t>(need, 0);
}

std::vector<FreeUpSpacePlan::Suggestion> FreeUpSpacePlan::picked() const
{
    const std::int64_t need = shortfall();
    std::vector<Suggestion> picked;
    std::int64_t total = 0;
    for (const Suggestion& suggestion : suggestions) {
        // Tested before adding, so a need of 0 picks nothing. For a need of 5 GB and suggestions
        // of 3, 4 and 2 GB, the first two are taken, 7 GB in all.
        if (total >= need)
            break;
        picked.push_back(suggestion);
        total = addSizes(total, suggestion.bytes());
    }
    return picked;
}

std::int64_t FreeUpSpacePlan::pickedBytes() const
{
    std::int64_t total = 0;
    for (const Suggestion& suggestion : picked())
        total = addSizes(total, suggestion.bytes());
    return total;
}

std::int64_t FreeUpSpacePlan::suggestedBytes() const
{
    std::int64_t total = 0;
    for (const Suggestion& suggestion : suggestions)
        total = addSizes(total, suggestion.bytes());
    return total;
}

// Suggestions that add up to exactly the shortfall still reach the target.
bool FreeUpSpacePlan::cannotReachWithApps() const { return shortfall() > 0 && suggestedBytes() < shortfall(); }

} // namespace Sorrelby
