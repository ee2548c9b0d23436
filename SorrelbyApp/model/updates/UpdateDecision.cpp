/*
 * Walks the feed once, holding a pointer to the best release so far and copying it out at the end.
 */
#include "SorrelbyApp/model/updates/UpdateDecision.h"

#include "SorrelbyApp/model/text/VersionText.h"

namespace Sorrelby::UpdateDecision {

namespace {

using VersionText::Order;

std::optional<Order> compare(const QString& first, const QString& second)
{
    return VersionText::compare(first.toStdString(), second.toStdString());
}

bool runsOn(const UpdateRelease& release, const QString& systemVersion)
{
    if (!release.minimumSystemVersion)
        return true;
    const auto order = compare(systemVersion, *release.minimumSystemVersion);
    return !order || *order != Order::ascending;
}

} // namespace

std::optional<UpdateRelease> newest(const std::vector<UpdateRelease>& releases, const QString& currentVersion,
                                    const QString& systemVersion)
{
    const UpdateRelease* best = nullptr;
    for (const UpdateRelease& release : releases) {
        // An empty comparison also differs from descending, so a version that cannot be read on
        // either side drops the release here.
        if (compare(release.version, currentVersion) != Order::descending || !runsOn(release, systemVersion))
            continue;
        // Strictly higher replaces: after 1.9, a 1.10 takes over, while a second 1.10 does not.
        if (!best || compare(release.version, best->version) == Order::descending)
            best = &release;
    }
    if (!best)
        return std::nullopt;
    return *best;
}

} // namespace Sorrelby::UpdateDecision
