#include "SorrelbyApp/model/AppModel.h"

#include <algorithm>

namespace Sorrelby {

void AppModel::saveScan()
{
    if (!m_deviceInfo)
        return;
    const std::optional<ScanRecord> previous =
        m_scanRecords.empty() ? std::nullopt : std::optional<ScanRecord>(m_scanRecords.front());
    DeviceCore::AppInventory inventory;
    inventory.device = *m_deviceInfo;
    inventory.scannedAt = m_lastScan ? *m_lastScan : m_clock->now();
    inventory.apps = m_apps;
    try {
        m_scanStore->save(inventory);
        setScanRecords(m_scanStore->list(m_deviceInfo->udid));
    } catch (const std::exception&) {
        return;
    }
    // The scan just saved is compared with the one that was newest before it.
    loadComparisonInventory(previous);
}

std::vector<ScanRecord> AppModel::earlierScans() const
{
    if (!m_lastScan)
        return m_scanRecords;
    // The last scan is known by its file, named after its time as the store names it: a scan saved while
    // the clock ran ahead may be dated later and still be an earlier one.
    const std::string lastFile = ScanStore::fileNameStamp(*m_lastScan) + ".json";
    std::vector<ScanRecord> earlier;
    for (const ScanRecord& record : m_scanRecords)
        if (record.url.filename() != lastFile)
            earlier.push_back(record);
    return earlier;
}

std::optional<ScanDiff> AppModel::scanDiff() const
{
    if (!m_lastScan || !m_comparisonInventory)
        return std::nullopt;
    return ScanDiff::compute(*m_comparisonInventory, m_apps, ScanDiff::defaultSizeThreshold);
}

InsightsData AppModel::insights() const
{
    return InsightsData::compute(m_allRows, m_clock->now());
}

std::vector<AppModel::DeviceWithScans> AppModel::otherDevicesWithScans() const
{
    std::vector<DeviceWithScans> result;
    for (const auto& [udid, identity] : m_identities) {
        if (m_selectedUDID == udid)
            continue;
        std::vector<ScanRecord> records;
        try {
            records = m_scanStore->list(udid);
        } catch (const std::exception&) {
            continue;
        }
        if (!records.empty())
            result.push_back(DeviceWithScans{identity, records.front().date});
    }
    std::stable_sort(result.begin(), result.end(), [](const DeviceWithScans& a, const DeviceWithScans& b) {
        return a.scanned.secondsSince2001 > b.scanned.secondsSince2001;
    });
    return result;
}

} // namespace Sorrelby
