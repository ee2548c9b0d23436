/*
 * Holds the state of one batch of removals and works out the counts, sizes and step texts shown
 * for it. The items start as waiting, and the totals are read from their current statuses at each
 * call, so there is no separate counter to keep in step.
 */
#include "SorrelbyApp/model/uninstall/UninstallRun.h"

#include "DeviceCore/models/PlistReading.h"

#include <algorithm>

namespace Sorrelby {

UninstallRun::UninstallRun(const std::vector<AppRow>& rows) : id(QUuid::createUuid())
{
    items.reserve(rows.size());
    for (const AppRow& row : rows)
        items.push_back(Item{row, Waiting{}});
}

int UninstallRun::completed() const
{
    int count = 0;
    for (const Item& item : items)
        count += std::holds_alternative<Done>(item.status) ? 1 : 0;
    return count;
}

// Waiting and running items count neither here nor in completed(), so the two add up to the number
// of items only once the whole batch is settled.
int UninstallRun::failed() const
{
    int count = 0;
    for (const Item& item : items)
        count += std::holds_alternative<Failed>(item.status) ? 1 : 0;
    return count;
}

std::int64_t UninstallRun::freedBytes() const
{
    std::int64_t sum = 0;
    // Only the size stored in the done status counts, so a failed or skipped app adds nothing.
    for (const Item& item : items)
        if (const auto* done = std::get_if<Done>(&item.status))
            sum = DeviceCore::PlistReading::addSizes(sum, DeviceCore::PlistReading::countedSize(done->freedBytes));
    return sum;
}

std::string uninstallProgressText(const DeviceCore::UninstallProgress& progress)
{
    if (progress.isVerifying())
        return "Verifying\u2026";
    const auto* status = progress.asStatus();
    // Neither verifying nor a status report leaves completion as the remaining case.
    if (!status)
        return "Done"; // completed
    std::string text;
    if (status->text == "RemovingApplication")
        text = "Removing app\u2026";
    else if (status->text == "GeneratingApplicationMap")
        text = "Updating Home Screen\u2026";
    else if (status->text == "Complete")
        text = "Done";
    else
        text = status->text;
    // The percentage follows known and unknown texts alike, as in "Removing app… 40%"; an unknown
    // text is shown as the device sent it.
    if (status->percent)
        text += " " + std::to_string(*status->percent) + "%";
    return text;
}

std::optional<std::int64_t> removedBytes(const DeviceCore::InstalledApp& app)
{
    if (!app.appSize && !app.dataSize)
        return std::nullopt;
    // A device may report a size below zero; it frees nothing.
    using DeviceCore::PlistReading::addSizes;
    using DeviceCore::PlistReading::countedSize;
    return addSizes(countedSize(app.appSize), countedSize(app.dataSize));
}

} // namespace Sorrelby
