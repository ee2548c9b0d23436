/*
 * Turns what an app can ask for, its permissions and background modes, into a score and into a
 * list of settings worth checking, and lays those lists out as a checklist page. `reach` and
 * `steps` read the same two lists of an app independently of each other. `page` calls `steps` for
 * each app, adds a line on recorded use when a report is given, and leaves the rendering to
 * `PhonePage`. No state is kept between calls.
 */
#include "SorrelbyApp/model/privacy/PrivacySteps.h"

#include "SorrelbyApp/model/sharing/PhonePage.h"

#include <algorithm>
#include <utility>

namespace Sorrelby::PrivacySteps {

namespace {

using DeviceCore::AppPermission;
using DeviceCore::BackgroundMode;

constexpr const char* separator = " \u203A ";

// The permissions that "Check what it can use" names, in the order of the app's Settings page.
const std::pair<AppPermission, const char*> canUse[] = {
    {AppPermission::camera, "Camera"},
    {AppPermission::microphone, "Microphone"},
    {AppPermission::contacts, "Contacts"},
    {AppPermission::calendars, "Calendars"},
    {AppPermission::reminders, "Reminders"},
    {AppPermission::bluetooth, "Bluetooth"},
    {AppPermission::localNetwork, "Local Network"},
    {AppPermission::motion, "Motion & Fitness"},
    {AppPermission::speech, "Speech Recognition"},
    {AppPermission::media, "Media & Apple Music"},
    {AppPermission::homeKit, "Home"},
    {AppPermission::focus, "Focus"},
};

bool holds(const std::vector<AppPermission>& permissions, AppPermission permission)
{
    return std::find(permissions.begin(), permissions.end(), permission) != permissions.end();
}

bool holds(const std::vector<BackgroundMode>& modes, BackgroundMode mode)
{
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

// `rest` may hold several levels already joined by the separator: for an app named Notes and
// "Photos › None" the result is "Settings › Apps › Notes › Photos › None".
std::string appPath(const std::string& name, const std::string& rest)
{
    return std::string("Settings") + separator + "Apps" + separator + name + separator + rest;
}

} // namespace

int reach(const AppRow& row)
{
    const std::vector<AppPermission> permissions = row.permissions();
    const std::vector<BackgroundMode> modes = row.backgroundModes();
    // The conditional applies to the whole "or", so holding both signs of background location
    // still gives 6, not 12.
    int score = holds(permissions, AppPermission::locationAlways) || holds(modes, BackgroundMode::location) ? 6 : 0;
    static constexpr std::pair<AppPermission, int> points[] = {
        {AppPermission::tracking, 5}, {AppPermission::microphone, 3}, {AppPermission::camera, 2},
        {AppPermission::contacts, 3}, {AppPermission::health, 3},     {AppPermission::photos, 2},
        {AppPermission::locationWhenInUse, 1},
    };
    for (const auto& [permission, value] : points)
        if (holds(permissions, permission))
            score += value;
    // Each background mode adds one, on top of the 6 that background location may have given: the
    // location mode together with camera access makes 6 + 2 + 1 = 9.
    return score + static_cast<int>(modes.size());
}

// Steps appear in the order they are pushed here. An app that holds none of the permissions and
// modes tested gets an empty list.
std::vector<Step> steps(const AppRow& row, const std::string& /*deviceWord*/)
{
    const std::vector<AppPermission> permissions = row.permissions();
    const std::vector<BackgroundMode> modes = row.backgroundModes();
    const std::string& name = row.name();
    std::vector<Step> result;
    // Background location comes first and shuts out the milder step below, so an app gets at most
    // one step about location.
    if (holds(permissions, AppPermission::locationAlways) || holds(modes, BackgroundMode::location))
        result.push_back({"Check background location",
                          appPath(name, std::string("Location") + separator +
                                            "if it says Always, choose While Using the App (or Never)")});
    else if (holds(permissions, AppPermission::locationWhenInUse))
        result.push_back({"Check location", appPath(name, std::string("Location") + separator + "Never, if it doesn't need it")});
    // Tracking is not on the app's own page but under Privacy & Security, so the path is built
    // without `appPath`.
    if (holds(permissions, AppPermission::tracking))
        result.push_back({"Check tracking across apps", std::string("Settings") + separator + "Privacy & Security" +
                                                            separator + "Tracking" + separator + name + " off, if it is on"});
    // All of `canUse` shares a single step. Camera and contacts together give "Camera, Contacts",
    // followed by the advice to turn off what isn't needed.
    std::string labels;
    // Remembers that the shared step already names Bluetooth, so that the Bluetooth background
    // modes further down do not add a second step for the same switch.
    bool bluetoothListed = false;
    for (const auto& [permission, label] : canUse)
        if (holds(permissions, permission)) {
            if (!labels.empty())
                labels += ", ";
            labels += label;
            bluetoothListed = bluetoothListed || permission == AppPermission::bluetooth;
        }
    if (!labels.empty())
        result.push_back({"Check what it can use", appPath(name, labels + separator + "off, for any it doesn't need")});
    if (holds(permissions, AppPermission::photos))
        result.push_back({"Check photo access", appPath(name, std::string("Photos") + separator +
                                                                  "if it says Full Access, choose Limited Access or None")});
    if (holds(permissions, AppPermission::health))
        result.push_back({"Check Health access", std::string("Health app") + separator + "your picture" + separator +
                                                     "Apps" + separator + name});
    // One switch governs these modes, so any of the three gives the same single step.
    if (holds(modes, BackgroundMode::fetch) || holds(modes, BackgroundMode::processing) ||
        holds(modes, BackgroundMode::remoteNotification))
        result.push_back({"Check background refresh",
                          appPath(name, std::string("Background App Refresh") + separator + "off, if it doesn't need it")});
    if ((holds(modes, BackgroundMode::bluetoothCentral) || holds(modes, BackgroundMode::bluetoothPeripheral)) &&
        !bluetoothListed)
        result.push_back({"Check Bluetooth", appPath(name, std::string("Bluetooth") + separator + "off, if it doesn't need it")});
    return result;
}

// Sections follow the order of `rows`, and each app gets one even when it has no steps.
std::string page(const std::vector<AppRow>& rows, const std::string& deviceWord,
                 const std::optional<PrivacyReport>& report)
{
    std::vector<PhonePage::LinkedSection> sections;
    sections.reserve(rows.size());
    for (const AppRow& row : rows) {
        // The reference is used just until the next `emplace_back`, and the room reserved above
        // keeps the sections from moving meanwhile.
        PhonePage::LinkedSection& section = sections.emplace_back(PhonePage::LinkedSection{row.name(), {}});
        // The list returned by `steps` is a temporary that lives as long as the loop, so its
        // strings can be moved out.
        for (Step& step : steps(row, deviceWord))
            section.items.push_back({std::move(step.title), {std::move(step.path)}, std::nullopt});
        if (!report)
            continue;
        // An app the report does not know, or knows from network records alone, gets no line. One
        // with two camera uses reads "Used camera twice in the week it covers."
        const auto found = report->apps.find(row.bundleID());
        if (found != report->apps.end() && !found->second.uses.empty())
            section.items.push_back({"In the App Privacy Report",
                                     {"Used " + PrivacyReport::usesText(found->second.uses) + " in the week it covers."},
                                     std::nullopt});
    }
    return PhonePage::page("Privacy checklist",
                           "Settings to check on this " + deviceWord +
                               ". Sorrelby can see what each app can ask for, not what you allowed, so some of these "
                               "may already be off.",
                           sections);
}

} // namespace Sorrelby::PrivacySteps
