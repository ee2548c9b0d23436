/*
 * Words three kinds of privacy sentence for display: what a report recorded an app doing, which
 * period a report covers, and what an app's row declares it can ask for. The functions hold no
 * state and do not call one another; each builds its text from its arguments alone. Recorded use
 * and declared reach come from different sources, so the two texts may name different things for
 * the same app.
 */
#include "SorrelbyApp/model/privacy/PrivacyTexts.h"

#include "SorrelbyApp/model/text/TextFolding.h"

#include "DeviceCore/models/AppPermission.h"
#include "DeviceCore/models/BackgroundMode.h"

#include <algorithm>
#include <array>

namespace Sorrelby {

std::vector<std::string> privacyActivityLines(const PrivacyReport::AppActivity& activity, const DateText& dates)
{
    std::vector<std::string> lines;
    if (!activity.uses.empty()) {
        std::string line = "Used " + PrivacyReport::usesText(activity.uses);
        std::optional<DeviceCore::Date> latest;
        // Uses without a last date are passed over; if none has one, the line ends after the uses
        // text with no date.
        for (const PrivacyReport::Use& use : activity.uses)
            if (use.last && (!latest || *latest < *use.last))
                latest = use.last;
        if (latest)
            line += " \u00B7 last " + dates.mediumDateShortTime(*latest);
        lines.push_back(std::move(line));
    }
    const std::vector<PrivacyReport::Domain> flagged = activity.flaggedDomains();
    if (!flagged.empty()) {
        const std::size_t n = flagged.size();
        std::string names;
        // At most three names are spelled out and the rest are counted: five flagged domains give
        // "Contacted 5 domains", then three names and "and 2 more".
        for (std::size_t i = 0; i < std::min<std::size_t>(n, 3); ++i) {
            if (i > 0)
                names += ", ";
            names += flagged[i].name;
        }
        if (n > 3)
            names += " and " + std::to_string(n - 3) + " more";
        lines.push_back("Contacted " + (n == 1 ? std::string("a domain") : std::to_string(n) + " domains") +
                        " Apple flags as possibly collecting information across apps and sites: " + names);
    }
    return lines;
}

std::string privacyReportCaption(const PrivacyReport& report, const DateText& dates)
{
    const std::string imported = "imported " + dates.mediumDate(report.importedAt);
    // One bound alone is not enough for a period, so the caption then gives only the import date.
    if (report.from && report.to)
        return "App Privacy Report, " + dates.mediumDate(*report.from) + " to " + dates.mediumDate(*report.to) + " (" +
               imported + ")";
    return "App Privacy Report, " + imported;
}

std::string privacyReachSummary(const AppRow& row)
{
    using DeviceCore::AppPermission;
    using DeviceCore::BackgroundMode;
    // Fixes the order of the names in the sentence, whatever order the row lists them in. A
    // permission absent from this array is never mentioned, even when declared.
    static constexpr std::array<AppPermission, 11> order{
        AppPermission::locationAlways, AppPermission::tracking,          AppPermission::microphone,
        AppPermission::contacts,       AppPermission::health,            AppPermission::camera,
        AppPermission::photos,         AppPermission::locationWhenInUse, AppPermission::calendars,
        AppPermission::bluetooth,      AppPermission::localNetwork,
    };
    const std::vector<AppPermission> declared = row.permissions();
    const std::vector<BackgroundMode> modes = row.backgroundModes();
    auto declares = [&](AppPermission permission) {
        return std::find(declared.begin(), declared.end(), permission) != declared.end();
    };
    auto hasMode = [&](BackgroundMode mode) { return std::find(modes.begin(), modes.end(), mode) != modes.end(); };

    std::vector<std::string> parts;
    for (AppPermission permission : order)
        if (declares(permission))
            parts.push_back(TextFolding::lowercased(DeviceCore::AppPermissions::title(permission)));
    // Left out when locationAlways is declared, because that permission's title is already in the
    // list.
    if (hasMode(BackgroundMode::location) && !declares(AppPermission::locationAlways))
        parts.push_back("location in the background");
    std::string text;
    if (!parts.empty()) {
        text = "Can ask for ";
        for (std::size_t i = 0; i < parts.size(); ++i)
            text += (i > 0 ? ", " : "") + parts[i];
    }
    // Any of the three modes gives the same single phrase. It starts with a capital when it is the
    // whole text and follows a dot in lower case when permissions come before it.
    if (hasMode(BackgroundMode::fetch) || hasMode(BackgroundMode::remoteNotification) ||
        hasMode(BackgroundMode::processing))
        text += text.empty() ? "Refreshes in the background" : " \u00B7 refreshes in the background";
    return text;
}

} // namespace Sorrelby
