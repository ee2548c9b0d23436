#include "SorrelbyApp/views/homescreen/WidgetNames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Sorrelby::WidgetNames {

const std::vector<std::pair<std::string, std::string>>& builtInWidgetApps()
{
    static const std::vector<std::pair<std::string, std::string>> apps{
        {"com.apple.weather", "Weather"},
        {"com.apple.stocks", "Stocks"},
        {"com.apple.news", "News"},
        {"com.apple.Music", "Music"},
        {"com.apple.Batteries", "Batteries"},
        {"com.apple.mobilecal", "Calendar"},
        {"com.apple.reminders", "Reminders"},
        {"com.apple.mobilenotes", "Notes"},
        {"com.apple.Maps", "Maps"},
        {"com.apple.Home", "Home"},
        {"com.apple.mobileslideshow", "Photos"},
        {"com.apple.Fitness", "Fitness"},
        {"com.apple.Health", "Health"},
        {"com.apple.findmy", "Find My"},
        {"com.apple.mobiletimer", "Clock"},
        {"com.apple.podcasts", "Podcasts"},
        {"com.apple.tv", "TV"},
        {"com.apple.shortcuts", "Shortcuts"},
        {"com.apple.ScreenTimeWidgetApplication", "Screen Time"},
        {"com.apple.Passbook", "Wallet"},
        {"com.apple.journal", "Journal"},
        {"com.apple.mobilemail", "Mail"},
        {"com.apple.MobileSMS", "Messages"},
    };
    return apps;
}

std::optional<std::string> builtInWidgetAppName(const std::string& containerBundleID)
{
    const auto& apps = builtInWidgetApps();
    const auto found = std::find_if(apps.begin(), apps.end(), [&](const auto& app) { return app.first == containerBundleID; });
    if (found == apps.end())
        return std::nullopt;
    return found->second;
}

std::string displayName(const std::string& bundleID, const std::unordered_map<std::string, AppRow>& rows,
                        const std::optional<DeviceCore::HomeScreenLayout>& layout)
{
    if (const auto row = rows.find(bundleID); row != rows.end()) {
        const DeviceCore::InstalledApp& app = row->second.app();
        return app.displayName ? *app.displayName : app.bundleName ? *app.bundleName : bundleID;
    }
    if (layout)
        if (auto name = layout->name(bundleID))
            return *name;
    if (auto name = builtInWidgetAppName(bundleID))
        return *name;
    const auto dot = bundleID.rfind('.');
    return dot == std::string::npos ? bundleID : bundleID.substr(dot + 1);
}

std::string title(const std::vector<std::string>& names) { return names.empty() ? "Widget" : names.front(); }

std::optional<std::string> stackLine(const std::vector<std::string>& names)
{
    if (names.size() < 2)
        return std::nullopt;
    std::string line = "Stack of " + std::to_string(names.size()) + ": ";
    for (std::size_t i = 1; i < names.size() && i < 4; ++i)
        line += (i > 1 ? ", " : "") + names[i];
    if (names.size() > 4)
        line += "…";
    return line;
}

std::size_t stackDots(std::size_t containers) { return containers < 2 ? 0 : std::min<std::size_t>(containers, 6); }

std::string zoomLabel(double zoom)
{
    if (std::abs(zoom - 1) < 0.005)
        return "Fit";
    // printf follows the C locale, which the application never changes: the point is a full stop.
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.2f", zoom);
    std::string text = digits;
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text + "\u00D7 Fit";
}

} // namespace Sorrelby::WidgetNames
