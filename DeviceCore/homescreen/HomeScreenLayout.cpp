/*
 * Turns the icon-state property list of a home screen into a dock and pages of items, answers
 * questions about that layout, and carries it to and from JSON and into hashes. Parsing is
 * lenient: it sorts icon dictionaries into apps, folders, widget stacks and others, and gathers
 * keys it doesn't expect on apps, widgets and others instead of failing. The queries go through
 * the dock first and then the pages in order, looking into folders as well. JSON decoding is
 * strict by contrast and throws on a value of the wrong shape. Items and folders nest, so parsing,
 * encoding and hashing recurse through one another.
 */
#include "DeviceCore/homescreen/HomeScreenLayout.h"

#include "DeviceCore/models/JSONCoding.h"

#include <nlohmann/json.hpp>

#include <array>
#include <functional>
#include <set>
#include <string_view>

namespace DeviceCore {

using Item = HomeScreenLayout::Item;
using Folder = HomeScreenLayout::Folder;
using Location = HomeScreenLayout::Location;

// ---- values ----

Folder::Folder(std::string name, std::vector<std::vector<Item>> pages)
    : name(std::move(name)), pages(std::move(pages))
{
}

// Joins the folder's pages in order into one list of copies. Page borders are lost, so a position
// in the result is not a position on a page; nameInList uses it to search a folder as a single
// list.
std::vector<Item> Folder::items() const
{
    std::vector<Item> all;
    for (const auto& page : pages)
        all.insert(all.end(), page.begin(), page.end());
    return all;
}

bool Folder::operator==(const Folder& other) const { return name == other.name && pages == other.pages; }

Item Item::app(std::string bundleID, std::optional<std::string> name, std::optional<Date> iconModified)
{
    return Item{App{std::move(bundleID), std::move(name), iconModified}};
}

Item Item::folder(Folder folder) { return Item{std::move(folder)}; }

Item Item::widgetStack(std::string gridSize, std::vector<std::string> containerBundleIDs)
{
    return Item{WidgetStack{std::move(gridSize), std::move(containerBundleIDs)}};
}

Item Item::other(std::string kind, std::optional<std::string> name) { return Item{Other{std::move(kind), std::move(name)}}; }

// Empty for folders, widget stacks and other items; a widget stack's container identifiers are not
// reported here.
std::optional<std::string> Item::bundleID() const
{
    if (const App* app = asApp())
        return app->bundleID;
    return std::nullopt;
}

Location::Location(Container container, std::optional<std::string> folderName, std::optional<std::int64_t> folderPage,
                   std::int64_t index)
    : m_container(container), m_folderName(std::move(folderName)), m_folderPage(folderPage), m_index(index)
{
}

// Pages are stored from 0 and shown from 1. Page 0 with folder "Games" and folder page 1 reads
// "Page 1 › Games (page 2)"; on the folder's first page the ending is left out. The container's
// page is dereferenced when it isn't the dock, so it must be set then.
std::string Location::description() const
{
    std::string text = m_container.isDock() ? std::string("Dock") : "Page " + std::to_string(*m_container.page + 1);
    if (m_folderName) {
        text += " \u203A ";
        text += *m_folderName;
        if (m_folderPage && *m_folderPage >= 1)
            text += " (page " + std::to_string(*m_folderPage + 1) + ")";
    }
    return text;
}

// ---- parsing ----

namespace {

// Keys that readWidget accepts without reporting them; it reads the values of just a few. The
// array size is written out, so a new key needs the count raised with it.
constexpr std::array<std::string_view, 14> widgetKeys = {
    "displayIdentifier", "iconType", "gridSize", "elements", "iconLists", "allowsSuggestions",
    "allowsExternalSuggestions", "userSelectedElementIdentifier", "displayName", "bundleIdentifier",
    "containerBundleIdentifier", "elementType", "widgetIdentifier", "uniqueIdentifier"};

// Keys that an app entry may carry without being reported as unknown. bundleVersion is listed for
// that reason alone, as readIcon doesn't use its value.
constexpr std::array<std::string_view, 6> appKeys = {"displayIdentifier", "bundleIdentifier", "displayName",
                                                     "iconModDate", "bundleVersion", "listType"};

template <std::size_t N> bool listed(const std::array<std::string_view, N>& keys, std::string_view key)
{
    for (auto k : keys)
        if (k == key)
            return true;
    return false;
}

// Null both for a missing key and for a value that isn't a string, so the parser treats a wrong
// type like an absence.
const std::string* stringAt(const PlistDictionary& dict, std::string_view key)
{
    const Plist* value = dict.find(key);
    return value ? value->string() : nullptr;
}

std::optional<std::string> optionalString(const PlistDictionary& dict, std::string_view key)
{
    if (const std::string* s = stringAt(dict, key))
        return *s;
    return std::nullopt;
}

// True for an empty outer array too, which is why parse tests for emptiness separately. Once this
// holds, callers dereference array() on the value and its elements without another check.
bool isArrayOfArrays(const Plist& value)
{
    const PlistArray* array = value.array();
    if (!array)
        return false;
    for (const auto& element : *array)
        if (!element.isArray())
            return false;
    return true;
}

// Reads icon lists into items and collects unexpected keys on the way. One instance must read the
// dock and the pages of a layout, since `unknown` grows across calls; being a set, it keeps a
// repeated key once and in sorted order.
class Parser {
public:
    std::set<std::string> unknown;

    // Entries that aren't dictionaries are dropped, so the positions that locateIn reports count
    // the kept items: after a dictionary and a stray string, the next dictionary gets index 1, not
    // 2.
    std::vector<Item> readIconList(const PlistArray& list)
    {
        std::vector<Item> items;
        for (const auto& entry : list)
            if (const PlistDictionary* dict = entry.dictionary())
                items.push_back(readIcon(*dict));
        return items;
    }

    // Sorts an entry by the first test that fits: folder, widget, app, then other. The order
    // matters, because a widget may carry bundleIdentifier or displayIdentifier too and would
    // become an app if that test came first. Folders recurse through readIconList, and their own
    // keys are not checked against a list.
    Item readIcon(const PlistDictionary& dict)
    {
        std::optional<std::string> displayName = optionalString(dict, "displayName");

        const std::string* listType = stringAt(dict, "listType");
        if (listType && *listType == "folder") {
            Folder folder;
            folder.name = displayName.value_or("Folder");
            const Plist* lists = dict.find("iconLists");
            // When the lists are missing or any of them isn't an array, the folder is kept without
            // pages instead of being dropped.
            if (lists && isArrayOfArrays(*lists))
                for (const auto& page : *lists->array())
                    folder.pages.push_back(readIconList(*page.array()));
            return Item::folder(std::move(folder));
        }

        const std::string* iconType = stringAt(dict, "iconType");
        if ((iconType && *iconType == "custom") || dict.contains("elements"))
            return readWidget(dict);

        // bundleIdentifier wins when both are present; displayIdentifier is the fallback.
        const std::string* bundleID = stringAt(dict, "bundleIdentifier");
        if (!bundleID)
            bundleID = stringAt(dict, "displayIdentifier");
        if (bundleID) {
            std::optional<Date> modified;
            if (const Plist* date = dict.find("iconModDate"); date && date->date())
                modified = *date->date();
            for (const auto& entry : dict)
                if (!listed(appKeys, entry.key))
                    unknown.insert(entry.key);
            return Item::app(*bundleID, displayName, modified);
        }

        // listType names the kind before iconType does, and "unknown" stands in when neither is a
        // string. Since nothing about such an entry is understood, its keys are recorded without
        // exception, marked "other.".
        std::string kind = listType ? *listType : iconType ? *iconType : std::string("unknown");
        for (const auto& entry : dict)
            unknown.insert("other." + entry.key.str());
        return Item::other(std::move(kind), displayName);
    }

private:
    // Gathers one identifier per element that has one, preferring the container's to the element's
    // own. Elements with neither are skipped, so the result can be shorter than the stack.
    Item readWidget(const PlistDictionary& dict)
    {
        std::vector<const PlistDictionary*> elements;
        bool allDictionaries = false;
        if (const Plist* list = dict.find("elements"); list && list->array()) {
            // Starts out true, so an empty `elements` array counts as valid and yields a stack
            // without containers. One element that isn't a dictionary makes the whole list
            // unusable.
            allDictionaries = true;
            for (const auto& element : *list->array())
                allDictionaries = allDictionaries && element.isDictionary();
            if (allDictionaries)
                for (const auto& element : *list->array())
                    elements.push_back(element.dictionary());
        }
        // Without a usable list the entry itself is taken as the single element, so a widget that
        // carries its identifier directly still yields it.
        if (!allDictionaries)
            elements.push_back(&dict);

        std::vector<std::string> containers;
        for (const PlistDictionary* element : elements) {
            if (const std::string* container = stringAt(*element, "containerBundleIdentifier"))
                containers.push_back(*container);
            else if (const std::string* bundle = stringAt(*element, "bundleIdentifier"))
                containers.push_back(*bundle);
        }
        for (const auto& entry : dict)
            if (!listed(widgetKeys, entry.key))
                unknown.insert("widget." + entry.key.str());
        const std::string* gridSize = stringAt(dict, "gridSize");
        return Item::widgetStack(gridSize ? *gridSize : std::string("small"), std::move(containers));
    }
};

// Visits apps in reading order, going into a folder at the place where it stands. An app that
// occurs twice is visited twice.
template <typename Visit> void walkApps(const std::vector<Item>& items, const Visit& visit)
{
    for (const auto& item : items) {
        if (const auto* app = item.asApp())
            visit(*app);
        else if (const auto* folder = item.asFolder())
            for (const auto& page : folder->pages)
                walkApps(page, visit);
    }
}

// A folder inside a folder counts as well: one folder holding another gives 2.
std::int64_t countFolders(const std::vector<Item>& items)
{
    std::int64_t count = 0;
    for (const auto& item : items) {
        if (const auto* folder = item.asFolder()) {
            ++count;
            for (const auto& page : folder->pages)
                count += countFolders(page);
        }
    }
    return count;
}

// The first app with the identifier ends the list's search, named or not; a folder is one list of its own.
std::optional<std::string> nameInList(const std::vector<Item>& items, const std::string& bundleID)
{
    for (const auto& item : items) {
        if (const auto* app = item.asApp()) {
            if (app->bundleID == bundleID)
                return app->name;
        } else if (const auto* folder = item.asFolder()) {
            // An app without a name inside the folder ends the folder's search but not this one.
            // If the folder holds the app unnamed and a later item here is the same app with a
            // name, that name is found.
            if (auto name = nameInList(folder->items(), bundleID))
                return name;
        }
    }
    return std::nullopt;
}

// Gives the first match. For an app directly in the list the index is its place there; for one in
// a folder it is the place on the folder's page, and the folder's own position is not kept. The
// search goes one folder deep, which is as much as a Location can express with its single folder
// name and page.
std::optional<Location> locateIn(const std::vector<Item>& items, Location::Container container,
                                 const std::string& bundleID)
{
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        if (const auto* app = item.asApp()) {
            if (app->bundleID == bundleID)
                return Location(container, std::nullopt, std::nullopt, static_cast<std::int64_t>(i));
        } else if (const auto* folder = item.asFolder()) {
            for (std::size_t p = 0; p < folder->pages.size(); ++p) {
                const auto& page = folder->pages[p];
                for (std::size_t j = 0; j < page.size(); ++j) {
                    const auto* inner = page[j].asApp();
                    if (inner && inner->bundleID == bundleID)
                        return Location(container, folder->name, static_cast<std::int64_t>(p),
                                        static_cast<std::int64_t>(j));
                }
            }
        }
    }
    return std::nullopt;
}

} // namespace

HomeScreenLayout HomeScreenLayout::parse(const Plist& iconState)
{
    HomeScreenLayout layout;
    // An unusable root leaves the dock and pages empty and rootMessage as the sole unknown key.
    // The emptiness test also protects the access to lists[0] below.
    if (!isArrayOfArrays(iconState) || iconState.array()->empty()) {
        layout.unknownKeys = {rootMessage};
        return layout;
    }
    const PlistArray& lists = *iconState.array();
    Parser parser;
    // The first list is the dock and the rest are pages, so lists[1] becomes page 0. Three lists
    // give a dock and two pages.
    layout.dock = parser.readIconList(*lists[0].array());
    for (std::size_t i = 1; i < lists.size(); ++i)
        layout.pages.push_back(parser.readIconList(*lists[i].array()));
    // std::set orders UTF-8 texts bytewise, which is code-point order.
    layout.unknownKeys.assign(parser.unknown.begin(), parser.unknown.end());
    return layout;
}

// ---- queries ----

std::optional<Location> HomeScreenLayout::location(const std::string& bundleID) const
{
    // The dock goes first, so an app that stands both there and on a page is reported in the dock.
    if (auto hit = locateIn(dock, Location::Container::dock(), bundleID))
        return hit;
    for (std::size_t n = 0; n < pages.size(); ++n)
        if (auto hit = locateIn(pages[n], Location::Container::onPage(static_cast<std::int64_t>(n)), bundleID))
            return hit;
    return std::nullopt;
}

// A list where the app has no name doesn't end the search; the next page may still supply one.
std::optional<std::string> HomeScreenLayout::name(const std::string& forBundleID) const
{
    if (auto name = nameInList(dock, forBundleID))
        return name;
    for (const auto& page : pages)
        if (auto name = nameInList(page, forBundleID))
            return name;
    return std::nullopt;
}

// Reading order, dock first, with repeats kept. Identifiers of widget containers are not included.
std::vector<std::string> HomeScreenLayout::allBundleIDs() const
{
    std::vector<std::string> ids;
    auto collect = [&](const Item::App& app) { ids.push_back(app.bundleID); };
    walkApps(dock, collect);
    for (const auto& page : pages)
        walkApps(page, collect);
    return ids;
}

// Apps without a date are left out. When an identifier occurs more than once, the last dated one
// in reading order wins, because the assignment overwrites.
std::map<std::string, Date> HomeScreenLayout::iconModificationDates() const
{
    std::map<std::string, Date> dates;
    auto collect = [&](const Item::App& app) {
        if (app.iconModified)
            dates[app.bundleID] = *app.iconModified;
    };
    walkApps(dock, collect);
    for (const auto& page : pages)
        walkApps(page, collect);
    return dates;
}

std::int64_t HomeScreenLayout::folderCount() const
{
    std::int64_t count = countFolders(dock);
    for (const auto& page : pages)
        count += countFolders(page);
    return count;
}

// Looks for the prefix "<root" instead of comparing whole texts, so it also works on a layout
// whose unknown keys came back from JSON.
bool HomeScreenLayout::isUnrecognised() const
{
    for (const auto& key : unknownKeys)
        if (key.starts_with("<root"))
            return true;
    return false;
}

// ---- JSON ----

namespace {

using nlohmann::json;

// Starts from an explicit array so that no pages are written as [], which decodePages accepts, and
// not as null, which it refuses.
json encodePages(const std::vector<std::vector<Item>>& pages)
{
    json out = json::array();
    for (const auto& page : pages)
        out.push_back(json(page));
    return out;
}

// `what` names the member in the error text. A bad element throws out of the loop, so callers get
// the whole list or none of it.
std::vector<Item> decodeItems(const json& value, std::string_view what)
{
    if (!value.is_array())
        throw JSONDecodingError(std::string(what) + ": expected an array");
    std::vector<Item> items;
    for (const auto& element : value)
        items.push_back(element.get<Item>());
    return items;
}

std::vector<std::vector<Item>> decodePages(const json& value, std::string_view what)
{
    if (!value.is_array())
        throw JSONDecodingError(std::string(what) + ": expected an array");
    std::vector<std::vector<Item>> pages;
    for (const auto& page : value)
        pages.push_back(decodeItems(page, what));
    return pages;
}

std::vector<std::string> decodeStrings(const json& value, std::string_view what)
{
    if (!value.is_array())
        throw JSONDecodingError(std::string(what) + ": expected an array");
    std::vector<std::string> strings;
    for (const auto& element : value)
        strings.push_back(JSONCoding::string(element, what));
    return strings;
}

} // namespace

void to_json(json& out, const HomeScreenLayout& layout)
{
    out = json::object();
    out["dock"] = json(layout.dock);
    out["pages"] = encodePages(layout.pages);
    out["unknownKeys"] = layout.unknownKeys;
}

// Members are replaced one after the other, so if a later one throws, `layout` already holds the
// earlier ones.
void from_json(const json& in, HomeScreenLayout& layout)
{
    layout.dock = decodeItems(JSONCoding::member(in, "dock"), "dock");
    layout.pages = decodePages(JSONCoding::member(in, "pages"), "pages");
    layout.unknownKeys = decodeStrings(JSONCoding::member(in, "unknownKeys"), "unknownKeys");
}

void to_json(json& out, const Folder& folder)
{
    out = json::object();
    out["name"] = folder.name;
    out["pages"] = encodePages(folder.pages);
}

void from_json(const json& in, Folder& folder)
{
    folder.name = JSONCoding::requireString(in, "name");
    folder.pages = decodePages(JSONCoding::member(in, "pages"), "pages");
}

// Writes an object with one key that names the case and holds its fields, such as
// {"app":{"bundleID":"a.b"}}. A folder sits one level deeper, under "_0". from_json relies on
// these names, so both must change together.
void to_json(json& out, const Item& item)
{
    out = json::object();
    std::visit(
        [&](const auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            json body = json::object();
            if constexpr (std::is_same_v<T, Item::App>) {
                body["bundleID"] = payload.bundleID;
                JSONCoding::putOptional(body, "name", payload.name);
                // A missing date leaves the key out, and decoding reads the absence back as no
                // date.
                if (payload.iconModified)
                    body["iconModified"] = payload.iconModified->secondsSince2001;
                out["app"] = std::move(body);
            } else if constexpr (std::is_same_v<T, Folder>) {
                body["_0"] = json(payload);
                out["folder"] = std::move(body);
            } else if constexpr (std::is_same_v<T, Item::WidgetStack>) {
                body["gridSize"] = payload.gridSize;
                body["containerBundleIDs"] = payload.containerBundleIDs;
                out["widgetStack"] = std::move(body);
            } else {
                body["kind"] = payload.kind;
                JSONCoding::putOptional(body, "name", payload.name);
                out["other"] = std::move(body);
            }
        },
        item.value);
}

void from_json(const json& in, Item& item)
{
    if (!in.is_object())
        throw JSONDecodingError("HomeScreenLayout.Item: expected an object");
    // Exactly one case key must be present: {} counts 0 and an object with both "app" and "folder"
    // counts 2, and both throw. Keys outside these four are ignored.
    int cases = 0;
    for (const char* key : {"app", "folder", "widgetStack", "other"})
        cases += in.contains(key) ? 1 : 0;
    if (cases != 1)
        throw JSONDecodingError("Invalid number of keys found, expected one.");

    if (const auto it = in.find("app"); it != in.end()) {
        const json& body = *it;
        std::optional<Date> modified;
        if (auto seconds = JSONCoding::optionalNumber(body, "iconModified"))
            modified = Date{*seconds};
        item = Item::app(JSONCoding::requireString(body, "bundleID"), JSONCoding::optionalString(body, "name"),
                         modified);
    } else if (const auto it = in.find("folder"); it != in.end()) {
        item = Item::folder(JSONCoding::member(*it, "_0").get<Folder>());
    } else if (const auto it = in.find("widgetStack"); it != in.end()) {
        item = Item::widgetStack(JSONCoding::requireString(*it, "gridSize"),
                                 decodeStrings(JSONCoding::member(*it, "containerBundleIDs"), "containerBundleIDs"));
    } else {
        // The count above was 1 and the other three keys were ruled out, so "other" must be there.
        const json& body = in.at("other");
        item = Item::other(JSONCoding::requireString(body, "kind"), JSONCoding::optionalString(body, "name"));
    }
}

// ---- hashing ----

namespace {

// Mixes a value into the seed. The result depends on the earlier seed, so order matters, and the
// added constant lets even a zero value change a zero seed.
void combine(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

// Mixing in the presence first tells a missing value from an empty one: a missing name adds one
// step, an empty name two.
template <typename T> void combineOptional(std::size_t& seed, const std::optional<T>& value)
{
    combine(seed, value.has_value());
    if (value)
        combine(seed, std::hash<T>{}(*value));
}

// The size goes in before the items so that list borders count: pages {a, b}, {} and {a}, {b} hold
// the same items but feed different values.
void combineItems(std::size_t& seed, const std::vector<Item>& items)
{
    combine(seed, items.size());
    for (const auto& item : items)
        combine(seed, hashValue(item));
}

void combinePages(std::size_t& seed, const std::vector<std::vector<Item>>& pages)
{
    combine(seed, pages.size());
    for (const auto& page : pages)
        combineItems(seed, page);
}

} // namespace

// Starts from the variant's index, so an app and another kind of item with equal texts start from
// different seeds. A folder goes on to hashValue(Folder), which comes back here for its items.
std::size_t hashValue(const Item& item)
{
    std::size_t seed = item.value.index();
    std::visit(
        [&](const auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, Item::App>) {
                combine(seed, std::hash<std::string>{}(payload.bundleID));
                combineOptional(seed, payload.name);
                combine(seed, payload.iconModified.has_value());
                if (payload.iconModified)
                    combine(seed, std::hash<double>{}(payload.iconModified->secondsSince2001));
            } else if constexpr (std::is_same_v<T, Folder>) {
                combine(seed, hashValue(payload));
            } else if constexpr (std::is_same_v<T, Item::WidgetStack>) {
                combine(seed, std::hash<std::string>{}(payload.gridSize));
                for (const auto& id : payload.containerBundleIDs)
                    combine(seed, std::hash<std::string>{}(id));
            } else {
                combine(seed, std::hash<std::string>{}(payload.kind));
                combineOptional(seed, payload.name);
            }
        },
        item.value);
    return seed;
}

// Covers the name and the pages, the same members that operator== compares, so a field added to
// one belongs in the other.
std::size_t hashValue(const Folder& folder)
{
    std::size_t seed = std::hash<std::string>{}(folder.name);
    combinePages(seed, folder.pages);
    return seed;
}

// The unknown keys take part too, in their stored order, so two layouts with equal icons but
// different unknown keys feed different values.
std::size_t hashValue(const HomeScreenLayout& layout)
{
    std::size_t seed = 0;
    combineItems(seed, layout.dock);
    combinePages(seed, layout.pages);
    for (const auto& key : layout.unknownKeys)
        combine(seed, std::hash<std::string>{}(key));
    return seed;
}

} // namespace DeviceCore
