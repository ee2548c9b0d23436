/*
 * Measures, lists and clears what the app keeps on disk, and tells the user how much each clearing
 * freed. The clearing methods take sizes before removing anything and look again afterwards, so
 * the figure reflects what is gone rather than what was asked for. They report through
 * storedDataChanged, which signals the change, reads the selected device's scans again and shows
 * the message. It must therefore run after the removal, never before it.
 */
#include "SorrelbyApp/model/AppModel.h"

#include "SorrelbyApp/model/core/AppFolders.h"
#include "SorrelbyApp/model/stores/StoredData.h"
#include "SorrelbyApp/model/text/ByteText.h"

#include <QLocale>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace Sorrelby {

namespace {

// Seven days of 86400 seconds; recentScansPerDay divides by the same seven days, so the two must
// change together.
constexpr double week = 604800;

// A difference of two measurements is negative if something was written between them; the message
// then shows zero.
std::string freed(std::int64_t bytes)
{
    return ByteText::string(std::max<std::int64_t>(bytes, 0));
}

std::string scansWord(int count)
{
    return std::to_string(count) + (count == 1 ? " saved scan" : " saved scans");
}

std::int64_t bytesOf(const std::vector<ScanInfo>& scans)
{
    std::int64_t sum = 0;
    for (const auto& scan : scans)
        sum += scan.bytes;
    return sum;
}

// Looks at the entry itself without following a symbolic link, so a link whose target is missing
// still counts as there.
bool stillThere(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found && !error;
}

// The word of a kind that can be cleared, as the message names it.
std::optional<std::string> clearedWord(StoredDataItem::Kind kind)
{
    switch (kind) {
    case StoredDataItem::Kind::layouts:
        return "Home Screen layout copies";
    case StoredDataItem::Kind::exports:
        return "Exported lists";
    case StoredDataItem::Kind::iconCache:
        return "Icons and wallpapers";
    case StoredDataItem::Kind::storeCache:
        return "App Store details";
    // A kind without a word can't be cleared: clearStoredData returns before it measures or
    // removes anything. A kind that becomes clearable needs a case here and one there.
    default:
        return std::nullopt;
    }
}

} // namespace

std::filesystem::path AppModel::supportRoot()
{
    return applicationFolder(UserFolder::applicationSupport, "");
}

std::filesystem::path AppModel::cachesRoot()
{
    return applicationFolder(UserFolder::caches, "");
}

std::vector<StoredDataItem> AppModel::measureStoredData() const
{
    return StoredData::measure(m_storedDataFolders.support, m_storedDataFolders.caches);
}

// The fallback is the caller's choice: the list of devices falls back to the identifier itself,
// while messages say "that device".
std::string AppModel::rememberedName(const std::string& udid, const std::string& otherwise) const
{
    const auto found = m_identities.find(udid);
    return found == m_identities.end() ? otherwise : found->second.name;
}

std::vector<AppModel::DeviceScans> AppModel::devicesWithScans() const
{
    std::vector<DeviceScans> result;
    for (const auto& udid : m_scanStore->udids())
        result.push_back(DeviceScans{udid, rememberedName(udid, udid)});
    return result;
}

std::vector<ScanInfo> AppModel::scanInventory(const std::string& udid) const
{
    return m_scanStore->inventory(udid);
}

// Takes the device with the most scans in the past week, not the sum over devices, and never gives
// less than 1. With 21 and 7 recent scans on two devices the result is 21 / 7 = 3; with 3 scans at
// most, 3 / 7 is raised to 1.
double AppModel::recentScansPerDay() const
{
    const DeviceCore::Date cutOff = m_clock->now().adding(-week);
    std::size_t most = 0;
    for (const auto& udid : m_scanStore->udids()) {
        const std::vector<ScanRecord> records = m_scanStore->list(udid);
        const auto recent = std::count_if(records.begin(), records.end(), [&](const ScanRecord& record) {
            return record.date.secondsSince2001 > cutOff.secondsSince2001;
        });
        most = std::max(most, static_cast<std::size_t>(recent));
    }
    return std::max(1.0, static_cast<double>(most) / 7.0);
}

void AppModel::deleteScans(const std::vector<ScanInfo>& scans)
{
    if (scans.empty())
        return;
    std::vector<ScanRecord> records;
    records.reserve(scans.size());
    for (const auto& scan : scans)
        records.push_back(scan.record);
    // The count in the message is the store's own, while the bytes come from checking each file
    // below, so a file that could not be deleted adds nothing to the freed size.
    const int removed = m_scanStore->delete_(records);
    // Only what is really gone counts as freed.
    std::int64_t bytes = 0;
    for (const auto& scan : scans)
        if (!stillThere(scan.record.url))
            bytes += scan.bytes;
    storedDataChanged("Deleted " + scansWord(removed) + ", freeing " + freed(bytes) + ".");
}

void AppModel::deleteScans(const std::string& udid, int olderThanDays)
{
    // A day is a flat 86400 seconds counted back from this moment, not from midnight: 30 days put
    // the limit 2,592,000 seconds ago.
    const DeviceCore::Date cutOff = m_clock->now().adding(olderThanDays * -86400.0);
    const std::vector<ScanInfo> scans = m_scanStore->inventory(udid);
    std::vector<ScanInfo> older;
    // The newest scan is kept whatever its date.
    for (std::size_t index = 1; index < scans.size(); ++index)
        if (scans[index].date().secondsSince2001 < cutOff.secondsSince2001)
            older.push_back(scans[index]);
    if (!older.empty()) {
        // The other overload refreshes the model and shows its own message, so nothing more is
        // said here.
        deleteScans(older);
        return;
    }
    showToast("There are no saved scans older than that.", Toast::Style::success, std::nullopt, std::nullopt,
              storedDataMessageSeconds);
}

void AppModel::thinScansNow()
{
    // Sums the scans of all devices. It runs once before and once after the pruning, as prune
    // reports only how many scans went, not their size.
    const auto storedBytes = [this] {
        std::int64_t sum = 0;
        for (const auto& udid : m_scanStore->udids())
            sum += bytesOf(m_scanStore->inventory(udid));
        return sum;
    };
    const std::int64_t before = storedBytes();
    int removed = 0;
    for (const auto& udid : m_scanStore->udids())
        removed += m_scanStore->prune(udid, m_clock->now());
    const std::int64_t after = storedBytes();
    // The count decides the message, not the sizes. Even with nothing removed the change is
    // announced, so the user gets an answer.
    if (removed == 0)
        storedDataChanged("Nothing to thin out: every saved scan is one the setting keeps.");
    else
        storedDataChanged("Thinned out " + scansWord(removed) + ", freeing " + freed(before - after) + ".");
}

void AppModel::deleteAllScans(const std::string& udid)
{
    const std::int64_t before = bytesOf(m_scanStore->inventory(udid));
    m_scanStore->remove(udid);
    // Success is judged by reading the inventory again: any scan still listed means the deletion
    // was incomplete.
    const std::vector<ScanInfo> left = m_scanStore->inventory(udid);
    const std::int64_t after = bytesOf(left);
    if (!left.empty()) {
        // Saying the history is gone when some of it is not would be wrong.
        storedDataChanged({});
        showToast("Couldn't delete every saved scan of " + rememberedName(udid, "that device") + ".",
                  Toast::Style::problem, std::nullopt, std::nullopt, storedDataMessageSeconds);
        return;
    }
    storedDataChanged("Deleted every saved scan of " + rememberedName(udid, "that device") + ", freeing " +
                      freed(before - after) + ". The next scan starts the history again.");
}

void AppModel::clearStoredData(StoredDataItem::Kind kind)
{
    const std::optional<std::string> word = clearedWord(kind);
    if (!word)
        return;
    // A kind that the measurement doesn't list counts as zero bytes.
    const auto measured = [this, kind] {
        for (const auto& item : measureStoredData())
            if (item.kind == kind)
                return item.bytes;
        return std::int64_t{0};
    };
    const std::int64_t before = measured();
    switch (kind) {
    case StoredDataItem::Kind::layouts:
        m_snapshots->removeAll();
        // The model's own list is emptied along with the store, so it doesn't go on offering
        // copies that were removed.
        setHomeScreenSnapshots({});
        break;
    case StoredDataItem::Kind::exports:
        StoredData::clearContents(m_storedDataFolders.support / "Exports");
        break;
    case StoredDataItem::Kind::iconCache:
        m_iconStore->clearAll();
        break;
    case StoredDataItem::Kind::storeCache:
        StoredData::clearContents(m_storeCacheDirectory);
        break;
    default:
        return;
    }
    const std::int64_t after = measured();
    // The C locale gives the same lower case whatever the user's language; Turkish rules would
    // turn the first letter of "Icons" into a dotless i.
    storedDataChanged("Cleared " + QLocale::c().toLower(QString::fromStdString(*word)).toStdString() + ", freeing " +
                      freed(before - after) + ".");
}

// The common end of every clearing. An empty message means the refresh is wanted without a toast.
void AppModel::storedDataChanged(const std::string& message)
{
    m_storedDataTick += 1;
    Q_EMIT storedDataTickChanged();
    if (m_selectedUDID)
        setScanRecords(m_scanStore->list(*m_selectedUDID));
    // Comes after the records are read again, because it looks for the compared scan among them; a
    // comparison whose scan is no longer listed is dropped.
    if (m_comparisonScan &&
        std::find(m_scanRecords.begin(), m_scanRecords.end(), *m_comparisonScan) == m_scanRecords.end())
        loadComparisonInventory(std::nullopt);
    if (!message.empty())
        showToast(message, Toast::Style::success, std::nullopt, std::nullopt, storedDataMessageSeconds);
}

} // namespace Sorrelby
