/*
 * Shows and maintains what is stored about devices, so that a device can be browsed without a
 * connection. selectOffline switches the whole model to one device's saved data and then starts
 * looking for the device itself, while showCachedScan only fills in an app list that is still
 * empty. Identities live in m_identities and are written out as a whole by saveIdentities after a
 * change. Settings kept per device use a prefix followed by the UDID as their key. forget removes
 * a device from the model and the stores.
 */
#include "SorrelbyApp/model/AppModel.h"

#include "SorrelbyApp/model/core/Tasks.h"

#include <nlohmann/json.hpp>

#include <map>

namespace Sorrelby {

using DeviceCore::InstalledApp;

namespace {

// These keys name data already stored, so changing one makes the existing values unreachable. The
// three prefixes are completed with a UDID.
constexpr const char* identitiesKey = "devices.identities";
constexpr const char* trayPrefix = "tray.";
constexpr const char* reinstallTickedPrefix = "reinstall.ticked.";
constexpr const char* documentSizesPrefix = "documents.sizes.";

} // namespace

std::optional<std::string> AppModel::selectedDeviceName() const
{
    if (!m_selectedUDID)
        return std::nullopt;
    const auto remembered = m_identities.find(*m_selectedUDID);
    return remembered == m_identities.end() ? std::nullopt : std::optional<std::string>(remembered->second.name);
}

std::optional<std::string> AppModel::identityClass() const
{
    if (!m_selectedUDID)
        return std::nullopt;
    const auto remembered = m_identities.find(*m_selectedUDID);
    return remembered == m_identities.end() ? std::nullopt : remembered->second.deviceClass;
}

// All or nothing: a single value that is not a string makes the result empty, just as a missing
// setting does.
std::vector<std::string> AppModel::stringArraySetting(const std::string& key) const
{
    std::vector<std::string> strings;
    const auto array = m_defaults->array(key);
    if (!array)
        return strings;
    for (const auto& value : *array) {
        if (!value.string())
            return {};
        strings.push_back(*value.string());
    }
    return strings;
}

// Writes one JSON object keyed by UDID, stored as bytes. It replaces the whole stored value, so
// m_identities must be up to date before the call.
void AppModel::saveIdentities()
{
    nlohmann::json encoded = nlohmann::json::object();
    try {
        for (const auto& [udid, identity] : m_identities)
            encoded[udid] = identity.toJSON(DeviceCore::JSONDateForm::secondsSince2001);
    } catch (const std::exception&) {
        return; // the stored value stays as it was
    }
    const std::string text = encoded.dump();
    m_defaults->set(identitiesKey, DeviceCore::Bytes(text.begin(), text.end()));
}

void AppModel::rememberAddresses(const std::vector<std::string>& addresses, const std::string& udid,
                                 const std::optional<std::string>& hostName)
{
    const auto remembered = m_identities.find(udid);
    if (remembered == m_identities.end())
        return;
    Identities identities = m_identities;
    // The check above guarantees that the entry exists; otherwise the subscript would create an
    // empty identity. The limit bounds the addresses kept.
    identities[udid].noteAddresses(addresses, hostName, rememberedAddressLimit);
    setIdentities(std::move(identities));
    saveIdentities();
}

// The order matters: the old device's view is cleared, the new UDID is set, and only then are the
// saved values loaded. The session is not restored here; the refresh started at the end may
// connect the device.
void AppModel::selectOffline(const std::string& udid)
{
    clearShownDevice();
    setConnectionState(DeviceCore::ConnectionState::disconnected());

    // Set before loadHomeScreenLargeIcons, whose setter saves a changed value under the selected
    // UDID. With the old selection still in place, this device's choice would be written to the
    // other one.
    setSelectedUDID(udid);
    setSelection({});
    m_iconStore->activate(udid);
    setBattery(std::nullopt);

    spawn([self = QPointer<AppModel>(this), udid](TaskHandle) { return loadCachedHealthOf(self, udid); });
    loadHomeScreenLargeIcons(udid);
    loadDocumentSizes(udid);
    setScanRecords(m_scanStore->list(udid));
    loadTray(udid);
    const std::vector<std::string> ticked = stringArraySetting(reinstallTickedPrefix + udid);
    setReinstallTicked(std::set<std::string>(ticked.begin(), ticked.end()));

    QPointer<AppModel> self(this);
    if (auto inventory = latestInventory(udid)) {
        setApps(std::move(inventory->apps));
        setStore({});
        setOfflineScanDate(inventory->scannedAt);
        setCachedScanDate(std::nullopt);
        {
            std::optional<DeviceHealthStore::SavedHomeScreen> saved = m_healthStore->lastHomeScreen(udid);
            if (saved) {
                setHomeScreenState(std::move(saved->state));
                setHomeScreenMetrics(std::move(saved->metrics));
            }
        }
        setLastScan(std::nullopt);
        // Uses the records set above. The first is left out and the second serves as the
        // comparison; with fewer than two there is nothing to compare.
        loadComparisonInventory(m_scanRecords.size() > 1 ? std::optional<ScanRecord>(m_scanRecords[1]) : std::nullopt);
        forgetRemovedByRun(udid);
        spawn([self](TaskHandle handle) { return refreshStoreOf(self, handle); });
    } else {
        setApps({});
        setStore({});
        setOfflineScanDate(std::nullopt);
    }
    // The device is looked for at once.
    spawn([self](TaskHandle) { return refreshDevicesOf(self, true); });
}

// A stopgap until a fresh list arrives: it never replaces apps already shown, nor a home screen
// already loaded. The date goes to m_cachedScanDate, whereas selectOffline uses m_offlineScanDate.
void AppModel::showCachedScan(const std::string& udid)
{
    if (!m_apps.empty() || m_scanRecords.empty())
        return;
    auto inventory = latestInventory(udid);
    if (!inventory)
        return;
    setApps(std::move(inventory->apps));
    setCachedScanDate(inventory->scannedAt);
    if (!m_homeScreenState) {
        std::optional<DeviceHealthStore::SavedHomeScreen> saved = m_healthStore->lastHomeScreen(udid);
        if (saved) {
            setHomeScreenState(std::move(saved->state));
            setHomeScreenMetrics(std::move(saved->metrics));
        }
    }
    // Saved before an uninstall run that is still removing from this device.
    forgetRemovedByRun(udid);
    QPointer<AppModel> self(this);
    spawn([self](TaskHandle handle) { return refreshStoreOf(self, handle); });
}

// Fills gaps in a new listing from the one shown before. If the listed app has no appSize and the
// shown one has 120, it gets 120; a listed 130 stays 130. Apps found only in shown are not added,
// and the order is that of listed.
std::vector<InstalledApp> AppModel::carryOverSizes(const std::vector<InstalledApp>& listed,
                                                   const std::vector<InstalledApp>& shown)
{
    // The pointers refer into shown, which outlives this local map.
    std::map<std::string, const InstalledApp*> byID;
    for (const auto& app : shown)
        byID.emplace(app.bundleID, &app); // the earlier of two entries counts
    std::vector<InstalledApp> result = listed;
    for (auto& app : result) {
        const auto found = byID.find(app.bundleID);
        if (found == byID.end())
            continue;
        if (!app.appSize)
            app.appSize = found->second->appSize;
        if (!app.dataSize)
            app.dataSize = found->second->dataSize;
    }
    return result;
}

void AppModel::loadDocumentSizes(const std::string& udid)
{
    // A measurement still running may belong to the device shown before.
    if (m_documentsMeasureTask)
        m_documentsMeasureTask->cancel();
    std::map<std::string, std::int64_t> sizes;
    if (const auto stored = m_defaults->dictionary(documentSizesPrefix + udid)) {
        for (const auto& [bundleID, value] : *stored) {
            // One value that is not an integer discards all the sizes, not just its own.
            if (!value.integer()) {
                sizes.clear();
                break;
            }
            sizes[bundleID] = *value.integer();
        }
    }
    setDocumentSizes(std::move(sizes));
}

void AppModel::forget(const std::string& udid)
{
    // The shown device is cleared before its stored data is removed, so that the view does not go
    // on showing it.
    if (m_selectedUDID == udid) {
        clearShownDevice();
        setSelectedUDID(std::nullopt);
        setConnectionState(DeviceCore::ConnectionState::disconnected());
    }
    if (m_identities.count(udid)) {
        Identities identities = m_identities;
        identities.erase(udid);
        setIdentities(std::move(identities));
    }
    std::vector<DeviceSummary> summaries = m_deviceSummaries;
    std::erase_if(summaries, [&](const DeviceSummary& summary) { return summary.id() == udid; });
    setDeviceSummaries(std::move(summaries));
    saveIdentities();
    m_scanStore->remove(udid);
    m_healthStore->remove(udid);
    m_iconStore->remove(udid);
    m_snapshots->remove(udid);
    // The large-icons and document-size settings stay behind.
    m_defaults->remove(trayPrefix + udid);
    m_defaults->remove(reinstallTickedPrefix + udid);
    setPendingForget(std::nullopt);
    QPointer<AppModel> self(this);
    // A refresh without discovery. A forgotten device that is still attached has no identity now,
    // so it is identified anew and can be remembered again.
    spawn([self](TaskHandle) { return refreshDevicesOf(self, false); });
}

} // namespace Sorrelby
