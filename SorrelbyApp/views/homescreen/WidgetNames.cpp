/*
 * Turns identifiers, counts and zoom factors into the short texts and numbers shown for widgets.
 * The functions keep no state apart from one constant table and depend only on their arguments.
 * displayName() tries its sources from the most specific to a piece of the identifier itself, so
 * it returns a text even for an unknown app. Functions that may have nothing to show return
 * nullopt, and the caller then leaves that part out or disables it.
 */
#include "SorrelbyApp/views/homescreen/WidgetNames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include <QString>

namespace Sorrelby::WidgetNames {

// Built on the first call and kept until the program ends, so the returned reference stays valid.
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

// The comparison is case-sensitive: "com.apple.Music" is found, "com.apple.music" is not.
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
    // A matching row ends the search even when it has neither name: the result is then the full
    // identifier, and the layout and the table are not asked.
    if (const auto row = rows.find(bundleID); row != rows.end()) {
        const DeviceCore::InstalledApp& app = row->second.app();
        return app.displayName ? *app.displayName : app.bundleName ? *app.bundleName : bundleID;
    }
    if (layout)
        if (auto name = layout->name(bundleID))
            return *name;
    if (auto name = builtInWidgetAppName(bundleID))
        return *name;
    // The last non-empty dotted part; an identifier of dots alone stands as it is.
    const auto end = bundleID.find_last_not_of('.');
    if (end == std::string::npos)
        return bundleID;
    // Searching backwards from `end` skips trailing dots. For "com.example.Foo." `end` is 14 and
    // `dot` is 11, which gives the three characters "Foo"; "Foo.." has no earlier dot and gives
    // "Foo" as well.
    const auto dot = bundleID.rfind('.', end);
    return dot == std::string::npos ? bundleID.substr(0, end + 1) : bundleID.substr(dot + 1, end - dot);
}

std::string title(const std::vector<std::string>& names) { return names.empty() ? "Widget" : names.front(); }

// The first name is left out because title() already shows it. Names A to E give "Stack of 5: B,
// C, D…"; with A to D nothing is left over, so there is no ellipsis.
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
    // 1.004 reads "Fit" instead of a bare "1× Fit".
    if (std::abs(zoom - 1) < 0.005)
        return "Fit";
    // printf follows the C locale, which the application never changes: the point is a full stop.
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.2f", zoom);
    std::string text = digits;
    // 1.5 is printed as "1.50" and becomes "1.5"; 2 goes from "2.00" to "2." and then to "2". The
    // zeros stop at the point, so the zero of "10.00" before it is kept, and the point has to be
    // removed after them.
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text + "\u00D7 Fit";
}

std::optional<std::string> widgetKindName(const std::optional<std::string>& kind)
{
    if (!kind)
        return std::nullopt;
    const auto dot = kind->rfind('.');
    std::string part = dot == std::string::npos ? *kind : kind->substr(dot + 1);
    // The search for "com" is case-sensitive and looks anywhere in the part, so "Comics" passes.
    if (part.empty() || part.find("com") != std::string::npos)
        return std::nullopt;
    constexpr std::string_view suffix = "Widget";
    // A part that is just "Widget" becomes empty here, and the check on `name` below then returns
    // none.
    if (part.size() >= suffix.size() && part.compare(part.size() - suffix.size(), suffix.size(), suffix) == 0)
        part.erase(part.size() - suffix.size());
    // Letters outside ASCII have their cases too.
    const QString letters = QString::fromStdString(part);
    QString name;
    for (const QChar letter : letters) {
        // No space goes before the first letter. "batteryStatus" becomes "battery Status", and the
        // return then raises its first letter.
        if (letter.isUpper() && !name.isEmpty())
            name += ' ';
        name += letter;
    }
    if (name.isEmpty())
        return std::nullopt;
    return (name.left(1).toUpper() + name.mid(1)).toStdString();
}

std::string sizeName(const std::string& gridSize)
{
    if (gridSize == "small")
        return "Small";
    if (gridSize == "medium")
        return "Medium";
    if (gridSize == "large")
        return "Large";
    if (gridSize == "extraLarge")
        return "Extra large";
    QString words = QString::fromStdString(gridSize).toLower();
    // Starts true so the first letter is raised; after that, a letter is raised when the character
    // before it was a space. "EXTRA tall" is lowered first and reads "Extra Tall".
    bool wordStart = true;
    for (QChar& letter : words) {
        if (wordStart)
            letter = letter.toUpper();
        wordStart = letter.isSpace();
    }
    return words.toStdString();
}

// Position k of the result holds the old index of the element that lands there. With four
// elements, index 2 and step -1 give {0, 2, 1, 3}. The two places are swapped, which equals a move
// only for steps of one.
std::optional<std::vector<std::int64_t>> movedOrder(std::size_t count, std::int64_t index, int step)
{
    const std::int64_t other = index + step;
    const auto n = static_cast<std::int64_t>(count);
    // Checked in signed numbers: index 0 with step -1 gives -1 and is refused, where an unsigned
    // index would wrap.
    if (index < 0 || index >= n || other < 0 || other >= n)
        return std::nullopt;
    std::vector<std::int64_t> order(count);
    for (std::size_t i = 0; i < count; ++i)
        order[i] = static_cast<std::int64_t>(i);
    std::swap(order[static_cast<std::size_t>(index)], order[static_cast<std::size_t>(other)]);
    return order;
}

} // namespace Sorrelby::WidgetNames
