#include "SorrelbyApp/model/uninstall/UninstallRequest.h"

#include "DeviceCore/models/PlistReading.h"

namespace Sorrelby {

bool UninstallRequest::Item::cannotReinstall() const
{
    return row.store() && row.listingStatus() == AppRow::ListingStatus::notListed;
}

bool UninstallRequest::Item::needsAcknowledgement() const
{
    if (refusal)
        return false;
    if (cannotReinstall())
        return true;
    return sensitive() && sensitive()->kind != SensitiveKind::finance;
}

UninstallRequest::UninstallRequest(const std::vector<AppRow>& rows, const DeviceCore::UninstallPolicy& policy,
                                   Origin origin)
    : id(QUuid::createUuid()), origin(origin)
{
    items.reserve(rows.size());
    for (const AppRow& row : rows)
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
        const DeviceCore::InstalledApp& app = item.row.app();
        if (item.refusal || (!app.appSize && !app.dataSize))
            continue;
        const std::int64_t bytes = DeviceCore::PlistReading::addSizes(app.appSize.value_or(0), app.dataSize.value_or(0));
        sum = DeviceCore::PlistReading::addSizes(sum.value_or(0), bytes);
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
    return allowedCount > 1;
}

} // namespace Sorrelby
