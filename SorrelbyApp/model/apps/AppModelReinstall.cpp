#include "SorrelbyApp/model/AppModel.h"

namespace Sorrelby {

namespace {

constexpr const char* ticksKeyPrefix = "reinstall.ticked.";

} // namespace

void AppModel::setReinstallTicked(const std::string& bundleID, bool ticked)
{
    if (ticked)
        m_reinstallTicked.insert(bundleID);
    else
        m_reinstallTicked.erase(bundleID);
    // A tick changes the set in place, and its listeners hear of it even when the set stayed the same.
    emit reinstallTickedChanged();
    saveReinstallTicks();
}

void AppModel::clearReinstallTicks()
{
    setReinstallTicked(std::set<std::string>{});
    saveReinstallTicks();
}

void AppModel::saveReinstallTicks()
{
    if (!m_deviceInfo)
        return;
    // A set iterates in plain string order, which is the stored order.
    const std::vector<std::string> sorted(m_reinstallTicked.begin(), m_reinstallTicked.end());
    m_defaults->set(ticksKeyPrefix + m_deviceInfo->udid, DefaultsValue::strings(sorted));
}

void AppModel::loadReinstallTicks(const std::optional<std::string>& udid)
{
    std::set<std::string> ticks;
    if (udid)
        for (std::string& bundleID : storedTexts(ticksKeyPrefix + *udid))
            ticks.insert(std::move(bundleID));
    setReinstallTicked(std::move(ticks));
}

ReinstallList AppModel::reinstallList() const
{
    const std::optional<std::string> udid = m_deviceInfo ? std::optional(m_deviceInfo->udid) : std::nullopt;
    return ReinstallList::build(m_allRows, m_deletionRecords, udid, m_deviceInfo ? m_deviceInfo->name : "iPhone",
                                deviceWord(), m_reinstallIncludesRemoved, m_clock->now());
}

} // namespace Sorrelby
