/*
 * Turns the rows the owner picked into a request that says, app by app, whether removal is allowed
 * and what must be confirmed first. The constructor asks the policy once for each item and stores
 * the refusal; the other methods only filter or add up the items by that stored answer. They
 * return copies and change nothing, so they can be called in whatever order.
 */
#include "SorrelbyApp/model/uninstall/UninstallRequest.h"

#include "SorrelbyApp/model/uninstall/UninstallRun.h"

#include "DeviceCore/models/PlistReading.h"

#include <set>

namespace Sorrelby {

bool UninstallRequest::Item::cannotReinstall() const
{
    // Both must hold: the row has store data and the lookup's answer was not listed.
    return row.store() && row.listingStatus() == AppRow::ListingStatus::notListed;
}

bool UninstallRequest::Item::needsAcknowledgement() const
{
    if (refusal)
        return false;
    // Comes before the sensitive kinds, so a finance app that is no longer listed still needs a
    // tick.
    if (cannotReinstall())
        return true;
    return sensitive() && sensitive()->kind != SensitiveKind::finance;
}

UninstallRequest::UninstallRequest(const std::vector<AppRow>& rows, const DeviceCore::UninstallPolicy& policy,
                                   Origin origin)
    : id(QUuid::createUuid()), origin(origin)
{
    items.reserve(rows.size());
    // A device may list one app twice; it is removed, counted and shown once, at its first place.
    std::set<std::string> taken;
    // The insert reports whether the identifier is new, so a later duplicate is dropped while the
    // order of the rows stays.
    for (const AppRow& row : rows)
        if (taken.insert(row.id()).second)
            items.push_back(Item{row, policy.refusal(row.app().bundleID, row.app().applicationType)});
}

std::vector<UninstallRequest::Item> UninstallRequest::allowed() const
{
    std::vector<Item> result;
    for (const Item& item : items)
        if (!item.refusal)
            result.push_back(item);
    return result;
}

std::vector<UninstallRequest::Item> UninstallRequest::refused() const
{
    std::vector<Item> result;
    for (const Item& item : items)
        if (item.refusal)
            result.push_back(item);
    return result;
}

std::vector<UninstallRequest::Item> UninstallRequest::itemsNeedingAcknowledgement() const
{
    std::vector<Item> result;
    for (const Item& item : items)
        if (!item.refusal && item.needsAcknowledgement())
            result.push_back(item);
    return result;
}

std::optional<std::int64_t> UninstallRequest::freedBytes() const
{
    std::optional<std::int64_t> sum;
    for (const Item& item : items) {
        if (item.refusal)
            continue;
        // The sum stays none until an allowed app has a size: none, 5 and 7 give 12, while apps
        // without sizes give none rather than 0.
        if (const std::optional<std::int64_t> bytes = removedBytes(item.row.app()))
            sum = DeviceCore::PlistReading::addSizes(sum.value_or(0), *bytes);
    }
    return sum;
}

bool UninstallRequest::requiresFinalConfirmation() const
{
    if (origin == Origin::tray)
        return true;
    int allowedCount = 0;
    for (const Item& item : items)
        if (!item.refusal)
            ++allowedCount;
    // Refused apps don't count: a direct request with one allowed and two refused apps needs no
    // second question.
    return allowedCount > 1;
}

} // namespace Sorrelby
