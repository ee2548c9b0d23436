/*
 * Reads widgets out of the Home Screen lists and holds the rules by which their icons are taken
 * apart and rebuilt. A widget icon has two shapes: a plain one keeps its single element's keys on
 * the icon itself, a stack keeps dictionaries in "elements". widgets() turns either shape into
 * values for display, while the edits use locateWidget() for a position and a copy of the icon,
 * elementEntries() to get the elements in one common form, and storeElements() to write them back
 * in the shape their number calls for. The changed copy must then be put back into the lists by
 * the caller. JSON and hash functions for the value types close the file.
 */
#include "DeviceCore/homescreen/HomeScreenWidget.h"

#include "DeviceCore/homescreen/HomeScreenRules.h"
#include "DeviceCore/homescreen/HomeScreenState.h"
#include "DeviceCore/models/JSONCoding.h"
#include "DeviceCore/plist/PlistCodec.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <functional>

namespace DeviceCore {

namespace {

// Every copy or removal of element keys follows this order.
constexpr std::array<std::string_view, 5> elementKeys = {"bundleIdentifier", "containerBundleIdentifier", "elementType",
                                                         "widgetIdentifier", "uniqueIdentifier"};

std::optional<std::string> optionalString(const PlistDictionary& dict, std::string_view key)
{
    if (const std::string* s = HomeScreenRules::stringAt(dict, key))
        return *s;
    return std::nullopt;
}

// A value that is absent or not a boolean gives nullopt, which keeps "not stated" apart from a
// stored false.
std::optional<bool> optionalBoolean(const PlistDictionary& dict, std::string_view key)
{
    const Plist* value = dict.find(key);
    if (value && value->boolean())
        return *value->boolean();
    return std::nullopt;
}

// "elements" when it is a list whose every entry is a dictionary.
const PlistArray* elementList(const PlistDictionary& icon)
{
    const Plist* elements = icon.find("elements");
    if (!elements || !elements->array())
        return nullptr;
    // One entry of another kind rejects the whole list. The callers then read the icon's own keys
    // rather than a stack with some elements left out.
    for (const auto& element : *elements->array())
        if (!element.isDictionary())
            return nullptr;
    return elements->array();
}

// The values are matched to the fields by position, so this order must follow the declaration of
// Element. "bundleIdentifier" is the extension and "containerBundleIdentifier" its container, the
// same pairing that elementEntry() writes.
HomeScreenWidget::Element readElement(const PlistDictionary& dict)
{
    return HomeScreenWidget::Element{optionalString(dict, "uniqueIdentifier"),
                                     optionalString(dict, "containerBundleIdentifier"),
                                     optionalString(dict, "bundleIdentifier"), optionalString(dict, "widgetIdentifier")};
}

// The old seed is mixed in with shifts, so the result depends on the order of the calls as well as
// on the values.
void combine(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

// An empty optional adds one step and a filled one two, so a missing value is not treated like a
// present one whose hash is 0.
template <typename T> void combineOptional(std::size_t& seed, const std::optional<T>& value)
{
    combine(seed, value.has_value());
    if (value)
        combine(seed, std::hash<T>{}(*value));
}

} // namespace

// ---- the read side ----

std::int64_t HomeScreenWidget::topIndex() const
{
    // Position 0 also stands for no top and for a top that matches no element: with a, b, c, top c
    // gives 2 and top x gives 0. A widget without elements gives 0 as well, so check for that
    // before indexing with the result.
    if (!topElementID)
        return 0;
    for (std::size_t i = 0; i < elements.size(); ++i)
        if (elements[i].uniqueID && *elements[i].uniqueID == *topElementID)
            return static_cast<std::int64_t>(i);
    return 0;
}

// Elements that lack one of the three identifiers are left out, so positions here need not match
// those in `elements` or topIndex(). Each spec gets the size of the whole widget.
std::vector<WidgetSpec> HomeScreenWidget::specs() const
{
    std::vector<WidgetSpec> result;
    for (const auto& element : elements)
        if (element.container && element.extensionID && element.kind)
            result.push_back(WidgetSpec{*element.container, *element.extensionID, *element.kind, gridSize});
    return result;
}

// Unreadable lists give an empty result instead of an exception. The loop starts at 1 to pass over
// the Dock, and page numbers are shifted back by one, so lists[1] is page 0.
std::vector<HomeScreenWidget> HomeScreenState::widgets() const
{
    IconLists lists;
    try {
        lists = raw();
    } catch (const std::exception&) {
        return {};
    }
    std::vector<HomeScreenWidget> result;
    for (std::size_t l = 1; l < lists.size(); ++l) {
        for (std::size_t i = 0; i < lists[l].size(); ++i) {
            const PlistDictionary* icon = lists[l][i].dictionary();
            if (!icon || !HomeScreenRules::isWidgetIcon(*icon))
                continue;
            // Without an identifier the widget could not be named in an edit; locateWidget()
            // passes over the same icons.
            const std::string* id = HomeScreenRules::stringAt(*icon, "displayIdentifier");
            if (!id)
                continue;
            HomeScreenWidget widget;
            widget.id = *id;
            widget.page = static_cast<std::int64_t>(l) - 1;
            // Counts every entry of the page, apps and folders included, not just widgets.
            widget.index = static_cast<std::int64_t>(i);
            widget.gridSize = HomeScreenRules::gridSizeOf(*icon);
            if (const PlistArray* elements = elementList(*icon)) {
                for (const auto& element : *elements)
                    widget.elements.push_back(readElement(*element.dictionary()));
            } else {
                widget.elements.push_back(readElement(*icon));
            }
            // Looks only at whether the key exists. A malformed "elements" thus still reports a
            // stack, though its single element was read from the icon.
            widget.isStack = icon->contains("elements");
            widget.topElementID = optionalString(*icon, "userSelectedElementIdentifier");
            widget.smartRotate = optionalBoolean(*icon, "allowsSuggestions");
            widget.suggestions = optionalBoolean(*icon, "allowsExternalSuggestions");
            result.push_back(std::move(widget));
        }
    }
    return result;
}

// Builds the whole widget list on each call and returns a copy of the first match, so for several
// lookups it is cheaper to call widgets() once.
std::optional<HomeScreenWidget> HomeScreenState::widget(const std::string& id) const
{
    for (auto& widget : widgets())
        if (widget.id == id)
            return widget;
    return std::nullopt;
}

// ---- the rules the widget edits share ----

namespace HomeScreenRules {

// Returns the position with a copy of the icon. Changes to the copy count only once it is written
// back, and the position goes stale as soon as entries before it are added or removed.
std::optional<LocatedWidget> locateWidget(const std::string& id, const Lists& lists)
{
    for (std::size_t l = 1; l < lists.size(); ++l) {
        for (std::size_t i = 0; i < lists[l].size(); ++i) {
            const PlistDictionary* icon = lists[l][i].dictionary();
            if (!icon || !isWidgetIcon(*icon))
                continue;
            const std::string* displayID = stringAt(*icon, "displayIdentifier");
            if (displayID && *displayID == id)
                return LocatedWidget{l, i, *icon};
        }
    }
    return std::nullopt;
}

// A plain icon yields one element built from the known element keys; its other settings stay on
// the icon. If it has no "uniqueIdentifier", a new one is made on every call, so two calls give
// different identifiers: read once and store that result.
std::vector<PlistDictionary> elementEntries(const PlistDictionary& icon)
{
    std::vector<PlistDictionary> result;
    if (const PlistArray* elements = elementList(icon)) {
        for (const auto& element : *elements)
            result.push_back(*element.dictionary());
        return result;
    }
    PlistDictionary element;
    for (auto key : elementKeys)
        if (const Plist* value = icon.find(key))
            element.set(std::string(key), *value);
    if (!element.contains("uniqueIdentifier"))
        element.set("uniqueIdentifier", newUUID());
    if (!element.contains("elementType"))
        element.set("elementType", "widget");
    result.push_back(std::move(element));
    return result;
}

// Counterpart of elementEntries(): one element is written flat onto the icon, any other number as
// a list. Keys outside the element set, such as the size and the options, are left on the icon.
void storeElements(const std::vector<PlistDictionary>& elements, const std::optional<std::string>& top,
                   PlistDictionary& icon)
{
    // Clears both shapes' leftovers first. Without this a plain widget that becomes a stack would
    // keep its old element's keys beside the list.
    for (auto key : elementKeys)
        icon.erase(key);
    if (elements.size() == 1) {
        icon.erase("elements");
        icon.erase("userSelectedElementIdentifier");
        const PlistDictionary& element = elements.front();
        for (auto key : elementKeys)
            if (key != "uniqueIdentifier")
                if (const Plist* value = element.find(key))
                    icon.set(std::string(key), *value);
        // The element's own settings (its configuration) stay with it; the icon's keys win a clash.
        for (const auto& entry : element)
            if (std::find(elementKeys.begin(), elementKeys.end(), entry.key) == elementKeys.end() &&
                !icon.contains(entry.key))
                icon.set(entry.key, entry.value);
    } else {
        // An empty set of elements lands here too: it stores an empty list and removes the top.
        PlistArray list;
        std::vector<std::string> ids;
        for (const auto& element : elements) {
            list.emplace_back(element);
            if (const std::string* id = stringAt(element, "uniqueIdentifier"))
                ids.push_back(*id);
        }
        icon.set("elements", Plist(std::move(list)));
        std::optional<std::string> chosen;
        // The old top stays if it is still among the elements, otherwise the first element with an
        // identifier replaces it. For b, c and an old top a, the choice is b.
        if (top && std::find(ids.begin(), ids.end(), *top) != ids.end())
            chosen = top;
        else if (!ids.empty())
            chosen = ids.front();
        if (chosen)
            icon.set("userSelectedElementIdentifier", *chosen);
        else
            icon.erase("userSelectedElementIdentifier");
    }
    icon.set("iconType", "custom");
    if (!icon.contains("iconLists"))
        icon.set("iconLists", PlistArray{});
}

// The grid size is not written, since it belongs to the icon that holds the element. The
// identifier is wanted only for elements of a stack.
PlistDictionary elementEntry(const WidgetSpec& spec, bool withUniqueID)
{
    PlistDictionary element{{"bundleIdentifier", spec.extensionID},
                            {"containerBundleIdentifier", spec.container},
                            {"elementType", "widget"},
                            {"widgetIdentifier", spec.kind}};
    if (withUniqueID)
        element.set("uniqueIdentifier", newUUID());
    return element;
}

// A widget that fills the page exactly still fits: with 24 cells on a page and 20 used, one of 4
// cells passes, while with 21 used it does not. Only the number of cells counts, not where the
// free ones lie.
bool hasRoomFor(const PlistArray& page, const std::string& gridSize, const HomeScreenMetrics& metrics)
{
    return cellsUsed(page, metrics) + metrics.widgetCells(gridSize) <= metrics.pageCells();
}

} // namespace HomeScreenRules

// ---- JSON and hashing ----

void to_json(nlohmann::json& json, const WidgetSpec& spec)
{
    json = nlohmann::json{
        {"container", spec.container}, {"extensionID", spec.extensionID}, {"kind", spec.kind}, {"gridSize", spec.gridSize}};
}

void from_json(const nlohmann::json& json, WidgetSpec& spec)
{
    // Reads the same four keys that to_json() writes; none of them has a default here.
    spec.container = JSONCoding::requireString(json, "container");
    spec.extensionID = JSONCoding::requireString(json, "extensionID");
    spec.kind = JSONCoding::requireString(json, "kind");
    spec.gridSize = JSONCoding::requireString(json, "gridSize");
}

std::size_t hashValue(const WidgetSpec& spec)
{
    std::size_t seed = 0;
    // The fields are mixed in a fixed order, so swapping two different values normally changes the
    // hash. std::hash need only be stable within one run, so the result is not fit for storing.
    for (const std::string* field : {&spec.container, &spec.extensionID, &spec.kind, &spec.gridSize})
        combine(seed, std::hash<std::string>{}(*field));
    return seed;
}

std::size_t hashValue(const HomeScreenWidget::Element& element)
{
    std::size_t seed = 0;
    // The loop works on pointers, which avoids copying the strings and requires all four fields to
    // have the same type.
    for (const auto* field : {&element.uniqueID, &element.container, &element.extensionID, &element.kind})
        combineOptional(seed, *field);
    return seed;
}

// Position is part of the hash, so the same widget on another page or at another index normally
// hashes differently.
std::size_t hashValue(const HomeScreenWidget& widget)
{
    std::size_t seed = std::hash<std::string>{}(widget.id);
    combine(seed, std::hash<std::int64_t>{}(widget.page));
    combine(seed, std::hash<std::int64_t>{}(widget.index));
    combine(seed, std::hash<std::string>{}(widget.gridSize));
    // The element count goes in ahead of the elements and marks where they end and the remaining
    // fields begin.
    combine(seed, widget.elements.size());
    for (const auto& element : widget.elements)
        combine(seed, hashValue(element));
    combine(seed, widget.isStack);
    combineOptional(seed, widget.topElementID);
    combineOptional(seed, widget.smartRotate);
    combineOptional(seed, widget.suggestions);
    return seed;
}

} // namespace DeviceCore
