/*
 * Answers the home-screen service's requests from a SpringboardContent held under m_lock: icon
 * layout, icons, metrics, wallpapers and orientation. serve() reads a request, lets answer() log
 * it and build the reply from that content, and then applies a fault, if one was chosen, before
 * writing. The content starts from a sample made out of the app list, and springboardFromProfile
 * changes that sample section by section. In an icon state, list 0 is the Dock and the lists after
 * it are pages, which the layout, relocation and widget helpers rely on.
 */
#include "tools/devicesim/SimulatedSpringboard.h"

#include "tools/devicesim/DeviceProfile.h"
#include "tools/devicesim/DeviceSimulator.h"
#include "tools/devicesim/SimPNG.h"

#include "DeviceCore/plist/PlistCodec.h"
#include "DeviceCore/services/SpringboardProtocol.h"
#include "DeviceCore/transport/ByteCodec.h"
#include "DeviceCore/transport/PlistChannel.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

using namespace DeviceCore;
using nlohmann::json;

namespace DeviceSim {

namespace Key = SpringboardProtocol::Key;
namespace Command = SpringboardProtocol::Command;
namespace MetricsKey = SpringboardProtocol::Metrics;

namespace {

constexpr int iconSize = 64;

// Null when the key is missing or holds no string. The pointer refers into the dictionary and
// lasts only while that value is unchanged.
const std::string* stringMember(const PlistDictionary& dictionary, std::string_view key)
{
    const Plist* value = dictionary.find(key);
    return value ? value->string() : nullptr;
}

// The fallback covers both a missing key and a value that gives no integer.
std::int64_t numberMember(const PlistDictionary& dictionary, std::string_view key, std::int64_t fallback)
{
    const Plist* value = dictionary.find(key);
    std::optional<std::int64_t> number = value ? value->asInt64() : std::nullopt;
    return number.value_or(fallback);
}

// One frame of any property-list value (a device may answer with something other than a dictionary).
Bytes frameAny(const Plist& value)
{
    if (const PlistDictionary* dictionary = value.dictionary())
        return PlistFraming::frame(*dictionary);
    const std::string xml = PlistXML::encode(value);
    Bytes frame;
    ByteCodec::appendUInt32BE(frame, static_cast<std::uint32_t>(xml.size()));
    frame.insert(frame.end(), xml.begin(), xml.end());
    return frame;
}

// An image that is not set becomes an error reply with the given text.
PlistDictionary imageReply(const std::optional<Bytes>& png, const char* missing)
{
    if (png)
        return {{Key::pngData, *png}};
    return {{Key::error, missing}};
}

// displayIdentifier is looked at only when bundleIdentifier is absent. An entry with "elements" or
// "iconType" is never taken for the app, even when its identifier matches, so widgets survive the
// app's removal.
bool isApp(const Plist& icon, const std::string& bundleID)
{
    const PlistDictionary* dictionary = icon.dictionary();
    if (!dictionary)
        return false;
    const std::string* id = stringMember(*dictionary, "bundleIdentifier");
    if (!id)
        id = stringMember(*dictionary, "displayIdentifier");
    return id && *id == bundleID && !dictionary->contains("elements") && !dictionary->contains("iconType");
}

// Takes the app's icons out of one icon list and the folders in it: the first only, or every one.
bool takeApp(PlistArray& list, const std::string& bundleID, std::optional<Plist>& taken, bool all)
{
    bool found = false;
    for (auto it = list.begin(); it != list.end();) {
        if (isApp(*it, bundleID)) {
            // Keeps the first match only; with all set, later copies are erased without being
            // kept.
            if (!taken)
                taken = *it;
            // erase returns the entry after the removed one, so the loop continues without
            // stepping on; an extra step would pass over a neighbour.
            it = list.erase(it);
            found = true;
            if (!all)
                return true;
            continue;
        }
        // Searches the folder's pages in the same way. A page or folder that becomes empty is left
        // in place.
        if (PlistDictionary* folder = it->dictionary()) {
            if (Plist* pages = folder->find("iconLists"); pages && pages->array()) {
                for (auto& page : *pages->array()) {
                    if (page.array() && takeApp(*page.array(), bundleID, taken, all)) {
                        found = true;
                        if (!all)
                            return true;
                    }
                }
            }
        }
        ++it;
    }
    return found;
}

// Moves one app, from a list or a folder, to the end of the list numbered toList. With two lists,
// toList 1 appends to the first page, while toList 5 adds a single new list at index 2, with no
// empty pages between. A negative target or a state that is not a list of lists changes nothing.
void relocate(Plist& state, const Relocation& relocation)
{
    PlistArray* lists = state.array();
    // Checked before anything is taken out, because the loop below dereferences each list without
    // another test.
    if (!lists || relocation.toList < 0 || std::any_of(lists->begin(), lists->end(), [](const Plist& list) {
            return !list.array();
        }))
        return;
    std::optional<Plist> taken;
    for (auto& list : *lists)
        if (takeApp(*list.array(), relocation.bundleID, taken, false))
            break;
    // An app that is nowhere in the state is not invented; the state stays as written.
    if (!taken)
        return;
    if (static_cast<std::size_t>(relocation.toList) < lists->size())
        (*lists)[static_cast<std::size_t>(relocation.toList)].array()->push_back(std::move(*taken));
    else
        lists->emplace_back(PlistArray{std::move(*taken)});
}

// Searches the same places as takeApp, folders included, but changes nothing.
bool holdsApp(const PlistArray& list, const std::string& bundleID)
{
    for (const auto& icon : list) {
        if (isApp(icon, bundleID))
            return true;
        if (const PlistDictionary* folder = icon.dictionary())
            if (const Plist* pages = folder->find("iconLists"); pages && pages->array())
                for (const auto& page : *pages->array())
                    if (page.array() && holdsApp(*page.array(), bundleID))
                        return true;
    }
    return false;
}

// Narrower than the exclusion in isApp: there any "iconType" rules an app out, here it must be
// "custom" unless "elements" is present.
bool isWidget(const Plist& icon)
{
    const PlistDictionary* dictionary = icon.dictionary();
    if (!dictionary)
        return false;
    const std::string* type = stringMember(*dictionary, "iconType");
    return (type && *type == "custom") || dictionary->contains("elements");
}

// The icon lists of a written state, when it is a list of lists.
PlistArray* iconLists(Plist& state)
{
    // Null as soon as one entry is not a list, so callers may dereference each entry's array. An
    // empty array passes. The pointer refers into the given state.
    PlistArray* lists = state.array();
    if (!lists || std::any_of(lists->begin(), lists->end(), [](const Plist& list) { return !list.array(); }))
        return nullptr;
    return lists;
}

// Adds back the listed apps that a written state left out. An app still present, even inside a
// folder, is skipped and so is not doubled.
void putBackApps(Plist& state, const std::vector<PutBackApp>& apps)
{
    PlistArray* lists = iconLists(state);
    if (!lists)
        return;
    for (const auto& app : apps) {
        if (std::any_of(lists->begin(), lists->end(), [&](const Plist& list) { return holdsApp(*list.array(), app.bundleID); }))
            continue;
        PlistDictionary icon{{"bundleIdentifier", app.bundleID}, {"displayIdentifier", app.bundleID}};
        if (app.name)
            icon.set("displayName", *app.name);
        // A state with nothing but the Dock gets a page first, so that the app does not end up in
        // the Dock.
        if (lists->size() < 2)
            lists->emplace_back(PlistArray{});
        lists->back().array()->emplace_back(std::move(icon));
    }
}

// Removes one widget at most, the first in page order. Widgets inside folders are not looked for.
void dropFirstWidgetOf(Plist& state)
{
    PlistArray* lists = iconLists(state);
    if (!lists)
        return;
    // Starts at 1 to leave the Dock alone.
    for (std::size_t page = 1; page < lists->size(); ++page) {
        PlistArray& icons = *(*lists)[page].array();
        const auto widget = std::find_if(icons.begin(), icons.end(), isWidget);
        if (widget != icons.end()) {
            icons.erase(widget);
            return;
        }
    }
}

// An empty name is passed over like a missing one, and the bundle ID is the last resort, so an
// icon has a title in either case.
std::string nameOf(const SimulatedApp& app)
{
    for (const char* key : {"CFBundleDisplayName", "CFBundleName"})
        if (const std::string* name = stringMember(app.attributes, key); name && !name->empty())
            return *name;
    return app.bundleID();
}

// Names must match exactly, including case: "iPad" is known, "ipad" throws.
MetricsPreset presetNamed(const std::string& name)
{
    static const std::map<std::string, MetricsPreset> names{{"phone", MetricsPreset::phone},
                                                            {"foldableOpen", MetricsPreset::foldableOpen},
                                                            {"foldableClosed", MetricsPreset::foldableClosed},
                                                            {"iPad", MetricsPreset::iPad}};
    const auto it = names.find(name);
    if (it == names.end())
        throw DeviceProfileError("springboard.metrics: unknown preset " + name);
    return it->second;
}

// Matches exactly, like presetNamed, and an unknown name throws, so a misspelt profile fails on
// loading and does not silently use the plain metrics.
MetricsVariant variantNamed(const std::string& name)
{
    static const std::map<std::string, MetricsVariant> names{{"asIs", MetricsVariant::asIs},
                                                             {"columnsMissing", MetricsVariant::columnsMissing},
                                                             {"zeroRows", MetricsVariant::zeroRows},
                                                             {"columnsAsText", MetricsVariant::columnsAsText},
                                                             {"booleansAndReals", MetricsVariant::booleansAndReals},
                                                             {"zeroFolder", MetricsVariant::zeroFolder}};
    const auto it = names.find(name);
    if (it == names.end())
        throw DeviceProfileError("springboard.metricsVariant: unknown variant " + name);
    return it->second;
}

} // namespace

// MARK: content

PlistDictionary SimulatedSpringboard::metrics(MetricsPreset preset, MetricsVariant variant)
{
    struct Grid {
        std::int64_t columns, rows, dock, folderColumns, folderRows, width, height;
    };
    // The values follow the order of Grid: columns, rows, Dock, folder columns, folder rows,
    // width, height. These are the phone's, which is why its case below only breaks.
    Grid grid{4, 6, 4, 3, 3, 440, 956};
    switch (preset) {
    case MetricsPreset::phone: break;
    case MetricsPreset::foldableOpen: grid = {6, 5, 4, 3, 3, 951, 669}; break;
    case MetricsPreset::foldableClosed: grid = {4, 5, 4, 3, 3, 466, 678}; break;
    case MetricsPreset::iPad: grid = {6, 5, 6, 4, 4, 820, 1180}; break;
    }
    PlistDictionary metrics{{MetricsKey::columns, grid.columns},       {MetricsKey::rows, grid.rows},
                            {MetricsKey::dockMaxCount, grid.dock},     {MetricsKey::folderColumns, grid.folderColumns},
                            {MetricsKey::folderRows, grid.folderRows}, {MetricsKey::width, grid.width},
                            {MetricsKey::height, grid.height}};
    // Each variant starts from the preset's complete metrics and spoils only the values it names,
    // so a reader's handling of one oddity can be tried alone.
    switch (variant) {
    case MetricsVariant::asIs: break;
    // Takes the key out altogether, unlike zeroRows, which keeps the key with a useless value.
    case MetricsVariant::columnsMissing: metrics.erase(MetricsKey::columns); break;
    case MetricsVariant::zeroRows: metrics.set(MetricsKey::rows, Plist(0)); break;
    case MetricsVariant::columnsAsText: metrics.set(MetricsKey::columns, Plist(std::to_string(grid.columns))); break;
    case MetricsVariant::booleansAndReals:
        // For the phone this gives a Dock of true, 4.7 columns, 6.0 rows and a width of 440.5: a
        // boolean, a whole real and two fractions where integers are expected.
        metrics.set(MetricsKey::dockMaxCount, Plist(true));
        metrics.set(MetricsKey::columns, Plist(static_cast<double>(grid.columns) + 0.7));
        metrics.set(MetricsKey::rows, Plist(static_cast<double>(grid.rows)));
        metrics.set(MetricsKey::width, Plist(static_cast<double>(grid.width) + 0.5));
        break;
    case MetricsVariant::zeroFolder:
        metrics.set(MetricsKey::folderColumns, Plist(0));
        metrics.set(MetricsKey::folderRows, Plist(0));
        break;
    }
    return metrics;
}

Plist SimulatedSpringboard::iconStateFor(const std::vector<SimulatedApp>& apps, const PlistDictionary& metrics)
{
    // The Dock may be 0, but columns and rows are at least 1, so pageCells lies between 1 and
    // 10000 and the modulo below cannot divide by zero, even with the zeroRows variant.
    const std::size_t dock = static_cast<std::size_t>(std::clamp<std::int64_t>(numberMember(metrics, MetricsKey::dockMaxCount, 4), 0, 100));
    const std::int64_t columns = std::clamp<std::int64_t>(numberMember(metrics, MetricsKey::columns, 4), 1, 100);
    const std::int64_t rows = std::clamp<std::int64_t>(numberMember(metrics, MetricsKey::rows, 6), 1, 100);
    const std::size_t pageCells = static_cast<std::size_t>(columns * rows);
    const Plist iconDate(*Date::parseISO8601("2024-05-01T12:00:00Z"));

    // Built-in apps first: they fill the Dock, as on a new phone.
    std::vector<const SimulatedApp*> ordered;
    // Two passes keep the given order within each group. The pointers refer into apps, which
    // outlives this call.
    for (const auto& app : apps)
        if (app.applicationType() == "System")
            ordered.push_back(&app);
    for (const auto& app : apps)
        if (app.applicationType() != "System")
            ordered.push_back(&app);

    // The Dock's list exists from the start, so even without apps the state is a list holding one
    // empty list.
    PlistArray lists{Plist(PlistArray{})};
    for (std::size_t index = 0; index < ordered.size(); ++index) {
        PlistDictionary icon{{"displayName", nameOf(*ordered[index])},
                             {"bundleIdentifier", ordered[index]->bundleID()},
                             {"iconModDate", iconDate}};
        // With a Dock of 4 and 24 cells, indexes 0 to 3 fill the Dock, index 4 opens the first
        // page and index 28 the second.
        if (index >= dock && (index - dock) % pageCells == 0)
            lists.emplace_back(PlistArray{});
        lists.back().array()->emplace_back(std::move(icon));
    }
    return Plist(std::move(lists));
}

Plist SimulatedSpringboard::mixedIconStateFor(const std::vector<SimulatedApp>& apps, const PlistDictionary& metrics)
{
    // The same limits as in iconStateFor, so a page has at least one cell here too.
    const std::size_t dock = static_cast<std::size_t>(std::clamp<std::int64_t>(numberMember(metrics, MetricsKey::dockMaxCount, 4), 0, 100));
    const std::int64_t columns = std::clamp<std::int64_t>(numberMember(metrics, MetricsKey::columns, 4), 1, 100);
    const std::int64_t rows = std::clamp<std::int64_t>(numberMember(metrics, MetricsKey::rows, 6), 1, 100);
    const std::size_t pageCells = static_cast<std::size_t>(columns * rows);
    const Plist iconDate(*Date::parseISO8601("2024-05-01T12:00:00Z"));
    auto icon = [&iconDate](const SimulatedApp& app) {
        return Plist(PlistDictionary{{"displayName", nameOf(app)}, {"bundleIdentifier", app.bundleID()}, {"iconModDate", iconDate}});
    };

    std::vector<const SimulatedApp*> ordered;
    for (const auto& app : apps)
        if (app.applicationType() == "System")
            ordered.push_back(&app);
    for (const auto& app : apps)
        if (app.applicationType() != "System")
            ordered.push_back(&app);
    // The widget belongs to the first app that is neither a system app nor hidden. Without one
    // there is no widget, and its cells go to apps.
    const SimulatedApp* container = nullptr;
    for (const SimulatedApp* app : ordered)
        if (app->applicationType() != "System" && !app->hidden) {
            container = app;
            break;
        }

    // One cursor runs through the Dock, the first page, the folder and the remaining pages, so
    // each app is placed exactly once.
    std::size_t next = 0;
    PlistArray dockList;
    while (next < ordered.size() && dockList.size() < dock)
        dockList.push_back(icon(*ordered[next++]));
    PlistArray lists{Plist(std::move(dockList))};

    // The first page: the widget (a medium one covers 8 cells of a 4-column grid), apps beside and below
    // it, and a folder in the page's last cell.
    PlistArray first;
    // Counts covered cells, not entries: the widget is one entry but takes several cells.
    std::size_t used = 0;
    if (container) {
        const std::string id = container->bundleID();
        first.push_back(Plist(PlistDictionary{{"iconType", "custom"},
                                              {"displayIdentifier", "widget-" + id},
                                              {"gridSize", "medium"},
                                              {"containerBundleIdentifier", id},
                                              {"bundleIdentifier", id + ".widgets"},
                                              {"widgetIdentifier", "Summary"}}));
        // Two rows of up to four columns: 8 cells with 4 or 6 columns, 6 cells with 3. The cap at
        // pageCells keeps a tiny grid from being overfilled.
        used = std::min<std::size_t>(pageCells, static_cast<std::size_t>(std::min<std::int64_t>(columns, 4) * 2));
    }
    // Stops one cell short to leave room for the folder. With 24 cells and a widget of 8, 15 apps
    // follow and used ends at 23.
    while (next < ordered.size() && used + 1 < pageCells) {
        first.push_back(icon(*ordered[next++]));
        ++used;
    }
    PlistArray folderPage;
    PlistArray folderPages;
    // Up to 12 apps go into the folder: nine fill its first page and three begin a second. If the
    // apps have run out by now, there is no folder at all.
    for (int count = 0; count < 12 && next < ordered.size(); ++count) {
        folderPage.push_back(icon(*ordered[next++]));
        // exchange moves the full page out and leaves a fresh empty one to go on filling.
        if (folderPage.size() == 9) // a folder page holds 3 × 3
            folderPages.push_back(Plist(std::exchange(folderPage, PlistArray{})));
    }
    if (!folderPage.empty())
        folderPages.push_back(Plist(std::move(folderPage)));
    // Must come before place() is used, since that appends to the last list, which would still be
    // the Dock.
    lists.push_back(Plist(std::move(first)));

    // The rest fill the pages by cells, as the device does: the widget's span counts, not its one entry.
    const auto place = [&](Plist entry) {
        // Opens a page only when there is an entry to put on it, so no empty page is left at the
        // end. In the example above the folder takes cell 24 and the next app starts a new page.
        if (used >= pageCells) {
            lists.emplace_back(PlistArray{});
            used = 0;
        }
        lists.back().array()->push_back(std::move(entry));
        ++used;
    };
    if (!folderPages.empty())
        place(Plist(PlistDictionary{{"displayName", "Utilities"}, {"listType", "folder"}, {"iconLists", Plist(std::move(folderPages))}}));
    for (; next < ordered.size(); ++next)
        place(icon(*ordered[next]));
    return Plist(std::move(lists));
}

SpringboardContent SpringboardContent::sample(const std::vector<SimulatedApp>& apps, MetricsPreset preset)
{
    SpringboardContent content;
    // Set first, because both the icon layout and the wallpaper sizes below are worked out from
    // the metrics.
    content.metrics = SimulatedSpringboard::metrics(preset);
    content.iconState = SimulatedSpringboard::iconStateFor(apps, content.metrics);
    for (const auto& app : apps) {
        const SimPNG::Colour colour = SimPNG::colourFor(app.bundleID());
        // Half of each channel, giving the gradient a darker end of the same hue.
        const SimPNG::Colour darker{static_cast<std::uint8_t>(colour.red / 2), static_cast<std::uint8_t>(colour.green / 2),
                                    static_cast<std::uint8_t>(colour.blue / 2)};
        content.icons[app.bundleID()] = IconReply{SimPNG::gradient(iconSize, iconSize, colour, darker), std::nullopt};
    }
    // A third of the screen in each direction; three different pictures, so that a swapped answer shows.
    const int width = static_cast<int>(numberMember(content.metrics, MetricsKey::width, 440) / 3);
    const int height = static_cast<int>(numberMember(content.metrics, MetricsKey::height, 956) / 3);
    content.homeWallpaper = SimPNG::gradient(width, height, {40, 90, 200}, {120, 40, 160});
    content.lockWallpaper = SimPNG::gradient(width, height, {230, 120, 40}, {150, 20, 40});
    content.previewWallpaper = SimPNG::gradient(width, height, {30, 160, 150}, {10, 40, 90});
    content.orientation = Plist(1);
    return content;
}

// Returns a copy, so the caller can inspect it without the lock and does not see later changes.
SpringboardContent SimulatedSpringboard::content() const
{
    std::lock_guard guard(m_lock);
    return m_content;
}

// The change runs with m_lock held, so a request sees the content either before or after the whole
// change. It should be short, since requests wait for it.
void SimulatedSpringboard::update(const std::function<void(SpringboardContent&)>& change)
{
    std::lock_guard guard(m_lock);
    change(m_content);
}

Plist SimulatedSpringboard::iconState() const
{
    std::lock_guard guard(m_lock);
    return m_content.iconState;
}

// Takes out each copy of the app, those in folders included, and its icon. A later icon request
// for it gets an empty reply.
void SimulatedSpringboard::removeApp(const std::string& bundleID)
{
    std::lock_guard guard(m_lock);
    if (PlistArray* lists = m_content.iconState.array()) {
        std::optional<Plist> taken;
        for (auto& list : *lists)
            if (list.array())
                takeApp(*list.array(), bundleID, taken, true);
    }
    m_content.icons.erase(bundleID);
}

std::vector<PlistDictionary> SimulatedSpringboard::requests() const
{
    std::lock_guard guard(m_lock);
    return m_requests;
}

// A request without a command text is listed as "?", so positions here match those in requests().
std::vector<std::string> SimulatedSpringboard::commands() const
{
    std::lock_guard guard(m_lock);
    std::vector<std::string> names;
    for (const auto& request : m_requests) {
        const std::string* command = stringMember(request, Key::command);
        names.push_back(command ? *command : std::string("?"));
    }
    return names;
}

// Empties both logs; the connection count goes on, so connection numbers are not reused.
void SimulatedSpringboard::clearRequests()
{
    std::lock_guard guard(m_lock);
    m_requests.clear();
    m_iconRequests.clear();
}

std::size_t SimulatedSpringboard::connectionCount() const
{
    std::lock_guard guard(m_lock);
    return m_connections;
}

std::vector<SimulatedSpringboard::IconRequest> SimulatedSpringboard::iconRequests() const
{
    std::lock_guard guard(m_lock);
    return m_iconRequests;
}

// Requests that named no app are counted under the empty string.
std::map<std::string, std::size_t> SimulatedSpringboard::iconRequestCounts() const
{
    std::lock_guard guard(m_lock);
    std::map<std::string, std::size_t> counts;
    for (const auto& request : m_iconRequests)
        ++counts[request.bundleID];
    return counts;
}

namespace {

// Changes each occurrence of the app, not just the first, and descends into folders. An entry that
// is the app itself is not searched further.
void setIconDate(PlistArray& list, const std::string& bundleID, const Date& date)
{
    for (auto& entry : list) {
        if (isApp(entry, bundleID)) {
            entry.dictionary()->set("iconModDate", Plist(date));
        } else if (PlistDictionary* folder = entry.dictionary()) {
            if (Plist* pages = folder->find("iconLists"); pages && pages->array())
                for (auto& page : *pages->array())
                    if (page.array())
                        setIconDate(*page.array(), bundleID, date);
        }
    }
}

} // namespace

// Does nothing when the app is not in the state.
void SimulatedSpringboard::setIconModificationDate(const std::string& bundleID, Date date)
{
    std::lock_guard guard(m_lock);
    if (PlistArray* lists = m_content.iconState.array())
        for (auto& list : *lists)
            if (list.array())
                setIconDate(*list.array(), bundleID, date);
}

// Replaces the metrics only. The icon state keeps the pages it was laid out with, so the two may
// no longer fit each other.
void SimulatedSpringboard::setMetricsPreset(MetricsPreset preset)
{
    std::lock_guard guard(m_lock);
    m_content.metrics = metrics(preset);
}

void SimulatedSpringboard::setMetrics(PlistDictionary metrics)
{
    std::lock_guard guard(m_lock);
    m_content.metrics = std::move(metrics);
}

// MARK: serving

Plist SimulatedSpringboard::answer(const PlistDictionary& request, std::size_t connection,
                                   std::optional<SpringboardFault>& fault)
{
    // Held for the whole answer, so logging, the fault's countdown and a state change happen as
    // one step when several connections ask at once.
    std::lock_guard guard(m_lock);
    m_requests.push_back(request);
    SpringboardContent& content = m_content;
    const std::string* commandText = stringMember(request, Key::command);
    const std::string command = commandText ? *commandText : std::string();
    const std::string* bundleID = stringMember(request, Key::bundleID);

    // Choosing a fault does not stop the command: a setIconState with a fault still stores its
    // state, and serve() decides what the client gets to see.
    if (auto it = content.faults.find(command); it != content.faults.end()) {
        // A fault tied to an app applies only to requests naming that app; other requests do not
        // use it up.
        if (!it->second.bundleID || (bundleID && *bundleID == *it->second.bundleID)) {
            // Copied before the countdown, which may erase the entry. With times at 1 it applies
            // once and is gone; at 0 or below it stays.
            fault = it->second;
            if (it->second.times > 0 && --it->second.times == 0)
                content.faults.erase(it);
        }
    }

    if (command == Command::getIconState)
        return content.iconState;
    if (command == Command::setIconState) {
        const Plist* state = request.find(Key::iconState);
        if (!state)
            return PlistDictionary{{Key::error, "no icon state"}};
        // The error and nonDictionary replies return before the state is stored, so after such a
        // write the old layout is still served.
        switch (content.writeReply) {
        case SpringboardContent::WriteReply::error: return PlistDictionary{{Key::error, "the state was refused"}};
        case SpringboardContent::WriteReply::nonDictionary: return PlistArray{Plist(command)};
        case SpringboardContent::WriteReply::stored: break;
        }
        // The written state is stored first and then altered, so a client that reads it back can
        // find a different layout from the one it sent. putBackApps comes last and therefore
        // judges what is missing by the altered state.
        content.iconState = *state;
        if (content.relocation)
            relocate(content.iconState, *content.relocation);
        if (content.dropFirstWidget)
            dropFirstWidgetOf(content.iconState);
        putBackApps(content.iconState, content.putBack);
        return PlistDictionary{};
    }
    if (command == Command::getIconPNGData) {
        // Logged before the lookup, so requests for unknown apps are recorded as well.
        m_iconRequests.push_back({connection, bundleID ? *bundleID : std::string()});
        const auto it = bundleID ? content.icons.find(*bundleID) : content.icons.end();
        PlistDictionary reply;
        // An unknown app gets an empty dictionary, with neither data nor error. An entry with both
        // png and error sends both.
        if (it != content.icons.end()) {
            if (it->second.png)
                reply.set(Key::pngData, Plist(*it->second.png));
            if (it->second.error)
                reply.set(Key::error, Plist(*it->second.error));
        }
        return reply;
    }
    const std::string* wallpaper = stringMember(request, Key::wallpaperName);
    if (command == Command::getHomeScreenWallpaperPNGData)
        return imageReply(content.homeWallpaper, "no wallpaper");
    // Serves the lock screen's picture only. Any other name gets the same error as a picture that
    // is not set.
    if (command == Command::getWallpaperInfo)
        return imageReply(wallpaper && *wallpaper == SpringboardProtocol::Wallpaper::lockScreen ? content.lockWallpaper
                                                                                             : std::nullopt,
                          "no such wallpaper");
    // The counterpart for the preview, which answers to the home screen's name only.
    if (command == Command::getWallpaperPreviewImage)
        return imageReply(wallpaper && *wallpaper == SpringboardProtocol::Wallpaper::homeScreen
                              ? content.previewWallpaper
                              : std::nullopt,
                          "no such wallpaper");
    if (command == Command::getHomeScreenIconMetrics)
        return content.metrics;
    if (command == Command::getInterfaceOrientation) {
        PlistDictionary reply;
        // With no orientation set the reply is an empty dictionary, not an error.
        if (content.orientation)
            reply.set(Key::interfaceOrientation, *content.orientation);
        return reply;
    }
    // Looked up last, so a scripted reply can add a command but cannot replace one handled above.
    if (auto it = content.scriptedReplies.find(command); it != content.scriptedReplies.end())
        return it->second;
    return PlistDictionary{{Key::error, "unknown command"}};
}

// Serves one connection until the client leaves, sends something other than a dictionary, or a
// gate or fault ends it. Exceptions stop here and do not reach the caller.
void SimulatedSpringboard::serve(ServiceConnection& connection)
{
    std::size_t number = 0;
    {
        std::lock_guard guard(m_lock);
        // Connections are numbered from 1, and answer() stores the number with each icon request,
        // which shows how requests were spread over connections.
        number = ++m_connections;
    }
    ByteStream& stream = *connection.stream;
    PlistChannel channel(connection.stream, "simulated springboardservices");
    // Each request waits at the device's gate under its command's name.
    const std::shared_ptr<RequestGate> gate = connection.simulator.snapshot(connection.muxID).lockdown.gate;
    try {
        for (;;) {
            const Plist message = channel.receiveAny();
            const PlistDictionary* request = message.dictionary();
            if (!request)
                return;
            if (gate) {
                const std::string* command = stringMember(*request, Key::command);
                if (!gate->pass(command ? *command : std::string()))
                    return;
            }
            std::optional<SpringboardFault> fault;
            // The reply is built before the fault is applied, so a late reply shows the content as
            // it was when the request was handled.
            Plist reply = answer(*request, number, fault);
            if (fault) {
                switch (fault->kind) {
                case SpringboardFault::Kind::silence:
                    stream.setReadTimeout(0);
                    // Ends only when read throws, which the handler below turns into a normal end
                    // of the connection.
                    for (;;)
                        stream.read(1);
                case SpringboardFault::Kind::drop:
                    return;
                case SpringboardFault::Kind::nonDictionary:
                    reply = PlistArray{Plist("simulated")};
                    break;
                case SpringboardFault::Kind::errorReply:
                    reply = PlistDictionary{{Key::error, fault->text}};
                    break;
                case SpringboardFault::Kind::lateReply:
                    // Waits without holding m_lock, so other connections are answered during the
                    // delay. A false from pause ends the connection with no reply.
                    if (!connection.simulator.pause(fault->delay))
                        return;
                    break;
                }
            }
            // Goes through frameAny because a reply may be an array: the icon state is one.
            stream.write(frameAny(reply));
        }
    } catch (...) {
        // The client went away: the connection ends.
    }
}

// MARK: profiles

SpringboardContent springboardFromProfile(const json* section, const std::vector<SimulatedApp>& apps,
                                          const std::optional<std::string>& deviceClass)
{
    // The preset when the profile names none: the iPad grid for that device class, the phone grid
    // for any other or an unknown class.
    const MetricsPreset fallback = deviceClass && *deviceClass == "iPad" ? MetricsPreset::iPad : MetricsPreset::phone;
    if (!section)
        return SpringboardContent::sample(apps, fallback);
    if (!section->is_object())
        throw DeviceProfileError("springboard: expected an object");

    // Settled before the sample is made, because the sample's layout and pictures depend on the
    // preset. Metrics given as an object replace only the numbers afterwards; the plain layout
    // keeps the grid of the fallback preset.
    MetricsPreset preset = fallback;
    std::optional<PlistDictionary> rawMetrics;
    if (const auto it = section->find("metrics"); it != section->end() && !it->is_null()) {
        if (it->is_string()) {
            preset = presetNamed(it->get<std::string>());
        } else {
            const Plist value = plistFromJSON(*it);
            if (!value.dictionary())
                throw DeviceProfileError("springboard.metrics: expected a preset name or an object");
            rawMetrics = *value.dictionary();
        }
    }
    SpringboardContent content = SpringboardContent::sample(apps, preset);
    if (rawMetrics)
        content.metrics = *rawMetrics;
    if (const auto it = section->find("metricsVariant"); it != section->end() && !it->is_null()) {
        if (!it->is_string())
            throw DeviceProfileError("springboard.metricsVariant: expected a name");
        // Built from the preset again, so a variant takes precedence over metrics given as an
        // object.
        content.metrics = SimulatedSpringboard::metrics(preset, variantNamed(it->get<std::string>()));
    }
    if (const auto it = section->find("iconState"); it != section->end() && !it->is_null()) {
        content.iconState = plistFromJSON(*it);
        if (!content.iconState.array())
            throw DeviceProfileError("springboard.iconState: expected an array of icon lists");
    }
    if (const auto it = section->find("layout"); it != section->end() && !it->is_null()) {
        if (!it->is_string() || (*it != "plain" && *it != "mixed"))
            throw DeviceProfileError("springboard.layout: expected \"plain\" or \"mixed\"");
        // An iconState key in the profile wins over the layout. The mixed layout is computed from
        // the final metrics, which is why this step follows the variant.
        if (*it == "mixed" && section->find("iconState") == section->end())
            content.iconState = SimulatedSpringboard::mixedIconStateFor(apps, content.metrics);
    }
    // Here null has a meaning of its own: it removes the orientation, while a missing key keeps
    // the sample's.
    if (const auto it = section->find("orientation"); it != section->end())
        content.orientation = it->is_null() ? std::nullopt : std::optional<Plist>(plistFromJSON(*it));
    // Comes before the home wallpaper's style, so "lightTop" has no effect on a profile that
    // switched the wallpapers off. Unlike most sections, null is not accepted here.
    if (const auto it = section->find("wallpapers"); it != section->end()) {
        if (!it->is_boolean())
            throw DeviceProfileError("springboard.wallpapers: expected true or false");
        if (!it->get<bool>()) {
            content.homeWallpaper.reset();
            content.lockWallpaper.reset();
            content.previewWallpaper.reset();
        }
    }
    if (const auto it = section->find("homeWallpaper"); it != section->end() && !it->is_null()) {
        if (!it->is_string() || (*it != "dark" && *it != "lightTop"))
            throw DeviceProfileError("springboard.homeWallpaper: expected \"dark\" or \"lightTop\"");
        if (*it == "lightTop" && content.homeWallpaper) {
            // Pale at the top, as a sky: the status bar's glyphs turn black over it.
            const int width = static_cast<int>(numberMember(content.metrics, MetricsKey::width, 440) / 3);
            const int height = static_cast<int>(numberMember(content.metrics, MetricsKey::height, 956) / 3);
            content.homeWallpaper = SimPNG::gradient(width, height, {236, 240, 246}, {70, 110, 190});
            // The preview shows the same pale picture, in place of the sample's deliberately
            // different one.
            content.previewWallpaper = content.homeWallpaper;
        }
    }
    if (const auto it = section->find("previewMatchesHome"); it != section->end() && !it->is_null()) {
        if (!it->is_boolean())
            throw DeviceProfileError("springboard.previewMatchesHome: expected true or false");
        // Runs after the style above and so copies the final home wallpaper, or its absence.
        if (it->get<bool>())
            content.previewWallpaper = content.homeWallpaper;
    }
    if (const auto it = section->find("relocate"); it != section->end() && !it->is_null()) {
        // end() stands in when the section is no object; the is_object test comes first in the
        // condition below, so neither iterator is dereferenced in that case.
        const auto bundleID = it->is_object() ? it->find("bundleID") : it->end();
        const auto toList = it->is_object() ? it->find("toList") : it->end();
        if (!it->is_object() || bundleID == it->end() || !bundleID->is_string() ||
            (toList != it->end() && !toList->is_number_integer()))
            throw DeviceProfileError("springboard.relocate: expected {\"bundleID\": text, \"toList\": n}");
        // Without toList the app goes to list 1, the first page after the Dock.
        content.relocation =
            Relocation{bundleID->get<std::string>(), toList == it->end() ? 1 : toList->get<std::int64_t>()};
    }
    if (const auto it = section->find("putBack"); it != section->end() && !it->is_null()) {
        const char* expected = "springboard.putBack: expected [{\"bundleID\": text, \"name\": text}, ...]";
        if (!it->is_array())
            throw DeviceProfileError(expected);
        // One malformed entry rejects the whole profile. The order is kept, and putBackApps
        // appends the apps in that order.
        for (const auto& entry : *it) {
            const auto bundleID = entry.is_object() ? entry.find("bundleID") : entry.end();
            const auto name = entry.is_object() ? entry.find("name") : entry.end();
            if (!entry.is_object() || bundleID == entry.end() || !bundleID->is_string() ||
                (name != entry.end() && !name->is_string()))
                throw DeviceProfileError(expected);
            // Without a name the icon is later put back with no displayName.
            content.putBack.push_back(
                {bundleID->get<std::string>(),
                 name == entry.end() ? std::nullopt : std::optional<std::string>(name->get<std::string>())});
        }
    }
    if (const auto it = section->find("dropFirstWidget"); it != section->end() && !it->is_null()) {
        if (!it->is_boolean())
            throw DeviceProfileError("springboard.dropFirstWidget: expected true or false");
        content.dropFirstWidget = it->get<bool>();
    }
    return content;
}

// The service is shared by the device's handler, the uninstall callback and the caller, and lives
// as long as one of them holds it. Installing again replaces the handler in the device's table.
std::shared_ptr<SimulatedSpringboard> installSpringboard(SimulatedDevice& device, SpringboardContent content,
                                                         InstallationProxyService* apps)
{
    auto service = std::make_shared<SimulatedSpringboard>(std::move(content));
    device.services[SpringboardProtocol::serviceName] = [service](ServiceConnection& connection) {
        service->serve(connection);
    };
    // Makes StartService announce TLS for this service, and serveService then wraps the connection
    // before the handler sees it.
    device.secureServices.insert(SpringboardProtocol::serviceName);
    if (apps)
        apps->addOnUninstall([service](const std::string& bundleID) {
            // Read at the moment of the uninstall, so a later change to keptOnUninstall counts.
            // content() returns a copy and has released the lock before removeApp takes it.
            if (!service->content().keptOnUninstall.count(bundleID))
                service->removeApp(bundleID);
        });
    return service;
}

} // namespace DeviceSim
