/*
 * Derives what the sidebar and the home screen view show from the model's devices, identities and
 * metrics. Listed devices come first and remembered but absent ones after them; choosing a row
 * goes through setSidebarSelection, which connects a listed device and opens an absent one
 * offline. Names and families come from the remembered identity, then the connected device's info,
 * then a fallback. activeMetrics settles the grid and screen size in use, and screenAspect builds
 * on it. The hashes at the end let rows and items serve as keys in unordered containers.
 */
#include "SorrelbyApp/model/AppModel.h"

#include "SorrelbyApp/model/core/Tasks.h"

#include <algorithm>
#include <functional>

namespace Sorrelby {

using DeviceCore::HomeScreenMetrics;
using DeviceCore::USBMuxDevice;

namespace {

constexpr const char* largeIconsPrefix = "homescreen.largeIcons.";
// The height over the width of the default phone's screen (956 / 440).
constexpr double defaultScreenAspect = 2.172727272727273;

// The result depends on the order of the calls, so equal values in different fields, such as a
// name and a family, do not cancel out.
std::size_t combine(std::size_t seed, std::size_t value)
{
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

} // namespace

std::vector<AppModel::SidebarDevice> AppModel::sidebarDevices() const
{
    std::vector<SidebarDevice> rows;
    // Collects the listed UDIDs, so that a remembered device that is also listed gets a single
    // row.
    std::set<std::string> present;
    for (const auto& device : m_devices) {
        SidebarDevice row;
        row.udid = device.udid;
        present.insert(device.udid);
        row.name = displayName(device);
        row.family = family(device);
        row.link = device.connectionType == "Network" ? "Wi-Fi" : device.connectionType;
        if (const auto remembered = m_identities.find(device.udid); remembered != m_identities.end())
            row.lastSeen = remembered->second.lastSeen;
        rows.push_back(std::move(row));
    }
    std::vector<const DeviceCore::DeviceIdentity*> absent;
    for (const auto& [udid, identity] : m_identities)
        if (!present.count(udid))
            absent.push_back(&identity);
    // Latest first; never seen counts as the distant past.
    std::stable_sort(absent.begin(), absent.end(), [](const auto* a, const auto* b) {
        const double left = a->lastSeen ? a->lastSeen->secondsSince2001 : -1e300;
        const double right = b->lastSeen ? b->lastSeen->secondsSince2001 : -1e300;
        return left > right;
    });
    // An absent device has no link, which tells its row from that of a listed one.
    for (const auto* identity : absent)
        rows.push_back(SidebarDevice{identity->udid, identity->name, identity->family(), std::nullopt, identity->lastSeen});
    return rows;
}

std::string AppModel::displayName(const USBMuxDevice& device) const
{
    if (const auto remembered = m_identities.find(device.udid); remembered != m_identities.end())
        return remembered->second.name;
    if (m_deviceInfo && m_deviceInfo->udid == device.udid)
        return m_deviceInfo->name;
    const std::string& udid = device.udid;
    // The last four characters tell unnamed devices apart: a UDID ending in 7F3A gives "Device
    // …7F3A". One of four characters or fewer is shown whole.
    return "Device …" + (udid.size() > 4 ? udid.substr(udid.size() - 4) : udid);
}

std::string AppModel::family(const USBMuxDevice& device) const
{
    if (const auto remembered = m_identities.find(device.udid); remembered != m_identities.end())
        return remembered->second.family();
    if (m_deviceInfo && m_deviceInfo->udid == device.udid)
        return m_deviceInfo->family();
    return "iPhone";
}

std::optional<USBMuxDevice> AppModel::selectedEntry() const
{
    if (!m_selectedUDID)
        return std::nullopt;
    const auto found = std::find_if(m_devices.begin(), m_devices.end(),
                                    [&](const USBMuxDevice& device) { return device.udid == *m_selectedUDID; });
    return found == m_devices.end() ? std::nullopt : std::optional<USBMuxDevice>(*found);
}

std::optional<AppModel::SidebarItem> AppModel::sidebarSelection() const
{
    if (!m_selectedUDID)
        return std::nullopt;
    return SidebarItem(*m_selectedUDID, m_page);
}

void AppModel::setSidebarSelection(std::optional<SidebarItem> item)
{
    if (!item)
        return;
    // The page is set before the device is looked at: the page for all devices belongs to none, so
    // the selection stays as it was.
    setPage(item->page);
    if (item->page == Page::allDevices)
        return;
    if (m_selectedUDID == item->udid)
        return; // another page of the device shown
    // Only a listed device can be connected; any other is shown from its saved data.
    const bool listed = std::any_of(m_devices.begin(), m_devices.end(),
                                    [&](const USBMuxDevice& device) { return device.udid == item->udid; });
    if (listed) {
        setSelectedUDID(item->udid);
        select(item->udid);
    } else {
        selectOffline(item->udid);
    }
}

std::string AppModel::osName() const
{
    if (!m_deviceInfo)
        return "iOS";
    return m_deviceInfo->family() == "iPad" ? "iPadOS" : "iOS";
}

bool AppModel::isPad() const { return deviceWord() == "iPad"; }

// Empty for an iPad, before any metrics are known, and for metrics that report no posture.
std::optional<HomeScreenMetrics::FoldablePosture> AppModel::devicePosture() const
{
    if (deviceWord() == "iPad" || !m_homeScreenMetrics)
        return std::nullopt;
    return m_homeScreenMetrics->foldablePosture();
}

double AppModel::screenAspect() const
{
    const HomeScreenMetrics metrics = activeMetrics();
    // Both sides must be known and at least 1, which also rules out dividing by zero. A height of
    // 956 and a width of 440 give about 2.17; with either one missing or 0 the default is used.
    if (metrics.heightPoints && metrics.widthPoints && *metrics.heightPoints >= 1 && *metrics.widthPoints >= 1)
        return static_cast<double>(*metrics.heightPoints) / static_cast<double>(*metrics.widthPoints);
    return defaultScreenAspect;
}

std::optional<std::string> AppModel::identityFamily(const std::string& udid) const
{
    const auto remembered = m_identities.find(udid);
    return remembered == m_identities.end() ? std::nullopt : std::optional<std::string>(remembered->second.family());
}

void AppModel::loadHomeScreenLargeIcons(const std::string& udid)
{
    // Without a stored choice large icons are on. The setter saves a changed value under
    // m_selectedUDID, so udid must already be the selected device.
    setHomeScreenLargeIcons(m_defaults->boolean(largeIconsPrefix + udid).value_or(true));
}

void AppModel::setHomeScreenLargeIcons(bool value)
{
    if (!assignIfChanged(m_homeScreenLargeIcons, value))
        return;
    emit homeScreenLargeIconsChanged();
    // With no device selected the value changes only in memory, since there is no key to store it
    // under.
    if (m_selectedUDID)
        m_defaults->set(largeIconsPrefix + *m_selectedUDID, m_homeScreenLargeIcons);
}

const HomeScreenMetrics& AppModel::iPadDefaultMetrics()
{
    static const HomeScreenMetrics metrics{5, 6, 20, 4, 4, 834, 1194, true};
    return metrics;
}

// Works on a copy, so the metrics read from the device stay untouched by the pose and the icon
// size. Without any, the defaults for the kind of device are used.
HomeScreenMetrics AppModel::activeMetrics() const
{
    const bool pad = deviceWord() == "iPad";
    HomeScreenMetrics metrics;
    if (m_homeScreenMetrics) {
        metrics = *m_homeScreenMetrics;
        if (!pad) {
            // Only metrics with a posture can be shown in another one. The pose chosen in the view
            // wins over the device's own.
            if (const auto own = metrics.foldablePosture())
                metrics = metrics.showing(m_homeScreenPose.value_or(*own));
        }
    } else {
        metrics = pad ? iPadDefaultMetrics() : HomeScreenMetrics::iPhone();
    }
    // Large icons leave room for at most 4 columns on an iPad: 6 becomes 4, while 3 stays 3.
    if (pad && m_homeScreenLargeIcons)
        metrics.columns = std::min<std::int64_t>(metrics.columns, 4);
    return metrics;
}

} // namespace Sorrelby

// Rows that compare equal must hash equal, so a field may be mixed in here only if the comparison
// of rows covers it too. A missing link or date counts as 0.
std::size_t std::hash<Sorrelby::AppModel::SidebarDevice>::operator()(const Sorrelby::AppModel::SidebarDevice& row) const noexcept
{
    std::size_t seed = std::hash<std::string>()(row.udid);
    seed = Sorrelby::combine(seed, std::hash<std::string>()(row.name));
    seed = Sorrelby::combine(seed, std::hash<std::string>()(row.family));
    seed = Sorrelby::combine(seed, row.link ? std::hash<std::string>()(*row.link) : 0);
    seed = Sorrelby::combine(seed, row.lastSeen ? std::hash<double>()(row.lastSeen->secondsSince2001) : 0);
    return seed;
}

// Both parts are needed: the same device occurs with different pages, and the same page with
// different devices.
std::size_t std::hash<Sorrelby::AppModel::SidebarItem>::operator()(const Sorrelby::AppModel::SidebarItem& item) const noexcept
{
    return Sorrelby::combine(std::hash<std::string>()(item.udid), std::hash<std::string>()(Sorrelby::Pages::rawValue(item.page)));
}
