// Widget edits of HomeScreenState.
#include "DeviceCore/homescreen/HomeScreenRules.h"
#include "DeviceCore/homescreen/HomeScreenState.h"

#include <algorithm>
#include <functional>

namespace DeviceCore {

using namespace HomeScreenRules;

namespace {

// Inclusive limit on the elements of one widget, checked when a widget is added and when two are
// stacked.
constexpr std::size_t maximumElements = 10;

// Returns a copy, because storeElements() erases or rewrites this very key in the icon while it
// still needs the old value.
std::optional<std::string> topOf(const PlistDictionary& icon)
{
    if (const std::string* top = stringAt(icon, "userSelectedElementIdentifier"))
        return *top;
    return std::nullopt;
}

// Compares as signed numbers. Converting a negative position to std::size_t instead would turn it
// into a huge one.
bool inRange(std::int64_t position, std::size_t count)
{
    return position >= 0 && position < static_cast<std::int64_t>(count);
}

// The target page of a placement: the page just after the last is made first.
PlistArray& targetPage(HomeScreenState::IconLists& lists, std::int64_t toPage)
{
    // With the Dock and two pages (size 3), page 1 is lists[2], page 2 is appended as lists[3],
    // and page 3 throws. An empty set of lists throws for every page, since there is no Dock to
    // count from. Appending can move the outer vector's storage, so references to its lists taken
    // before this call must not be used after it.
    if (toPage < 0)
        throw EditError::invalidDestination();
    if (toPage == static_cast<std::int64_t>(lists.size()) - 1)
        lists.emplace_back();
    if (toPage >= static_cast<std::int64_t>(lists.size()) - 1)
        throw EditError::invalidDestination();
    return lists[static_cast<std::size_t>(toPage + 1)];
}

// Reads, finds the widget, changes a copy of its dictionary, puts it back. Pages are not added or removed.
HomeScreenState editWidgetIcon(const HomeScreenState& state, const std::string& id,
                               const std::function<void(PlistDictionary&)>& transform)
{
    HomeScreenState::IconLists lists = state.raw();
    std::optional<LocatedWidget> found = locateWidget(id, lists);
    if (!found)
        throw EditError::appNotFound(id);
    // `found->icon` is a copy, so a transform that throws leaves nothing half written. The
    // transform sees only the icon, which keeps the list and position found above valid for the
    // next line.
    transform(found->icon);
    lists[found->list][found->position] = Plist(std::move(found->icon));
    return HomeScreenState::encodeRaw(lists);
}

} // namespace

// One spec gives a plain widget with the element's keys on the icon itself; two or more give a
// stack with an "elements" list. No room on the page is an error here, with no move to another
// page.
HomeScreenState HomeScreenState::addingWidget(const std::vector<WidgetSpec>& specs, std::int64_t toPage,
                                              std::optional<std::int64_t> index,
                                              const HomeScreenMetrics& metrics) const
{
    if (specs.empty() || specs.size() > maximumElements)
        throw EditError::invalidDestination();
    // The icon carries a single grid size, and the room check below reads only the first spec, so
    // all specs must agree.
    for (const auto& spec : specs)
        if (spec.gridSize != specs.front().gridSize)
            throw EditError::invalidDestination();
    IconLists lists = raw();
    PlistArray& page = targetPage(lists, toPage);
    if (!hasRoomFor(page, specs.front().gridSize, metrics))
        throw EditError::pageFull(toPage);

    PlistDictionary icon{{"displayIdentifier", newUUID()},
                         {"gridSize", specs.front().gridSize},
                         {"iconType", "custom"},
                         {"iconLists", PlistArray{}},
                         {"allowsSuggestions", true},
                         {"allowsExternalSuggestions", true}};
    if (specs.size() == 1) {
        // A plain widget gets no "uniqueIdentifier", the same shape that storeElements() writes
        // for a single element.
        for (auto& entry : elementEntry(specs.front(), false))
            icon.set(entry.key, entry.value);
    } else {
        PlistArray elements;
        for (const auto& spec : specs)
            elements.emplace_back(elementEntry(spec, true));
        // The first spec becomes the top. The dereference relies on elementEntry() having set the
        // identifier as a string, and the read must come before `elements` is moved into the icon.
        const std::string top = *elements.front().get("uniqueIdentifier")->string();
        icon.set("elements", Plist(std::move(elements)));
        icon.set("userSelectedElementIdentifier", top);
    }
    insertAt(page, Plist(std::move(icon)), index);
    return encodeRaw(lists);
}

// Takes the widget off its page before it looks for room, so its own cells do not count against it
// and it can be moved within a full page.
HomeScreenState HomeScreenState::movingWidget(const std::string& id, std::int64_t toPage,
                                              std::optional<std::int64_t> index,
                                              const HomeScreenMetrics& metrics) const
{
    IconLists lists = raw();
    std::optional<LocatedWidget> found = locateWidget(id, lists);
    if (!found)
        throw EditError::appNotFound(id);
    PlistArray& from = lists[found->list];
    from.erase(from.begin() + static_cast<std::ptrdiff_t>(found->position));
    // `index` refers to the page before the removal. Moving from position 0 to index 2 on the same
    // page therefore inserts at 1. The test for a negative `toPage` comes before the cast to an
    // unsigned number.
    if (index && toPage >= 0 && found->list == static_cast<std::size_t>(toPage) + 1 &&
        static_cast<std::int64_t>(found->position) < *index)
        --*index;
    // Must come after the last use of `from`, which may dangle once a page is appended.
    PlistArray& page = targetPage(lists, toPage);
    if (!hasRoomFor(page, gridSizeOf(found->icon), metrics))
        throw EditError::pageFull(toPage);
    insertAt(page, Plist(std::move(found->icon)), index);
    // Done last, because `toPage` counts the pages as the caller saw them, including one that this
    // move has just emptied.
    removeEmptyPages(lists);
    return encodeRaw(lists);
}

// The ID belongs to the whole icon, so a stack goes with all its elements. removingWidgetElement()
// takes out a single one.
HomeScreenState HomeScreenState::removingWidget(const std::string& id) const
{
    IconLists lists = raw();
    std::optional<LocatedWidget> found = locateWidget(id, lists);
    if (!found)
        throw EditError::appNotFound(id);
    PlistArray& list = lists[found->list];
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(found->position));
    removeEmptyPages(lists);
    return encodeRaw(lists);
}

// Refuses to take the last element. Going from two to one turns the stack back into a plain widget
// through storeElements(). If the top is the one removed, the first remaining element with an
// identifier takes over: a, b, c with top b, less position 1, leaves a, c with top a.
HomeScreenState HomeScreenState::removingWidgetElement(const std::string& id, std::int64_t at) const
{
    return editWidgetIcon(*this, id, [&](PlistDictionary& icon) {
        std::vector<PlistDictionary> elements = elementEntries(icon);
        if (elements.size() < 2 || !inRange(at, elements.size()))
            throw EditError::invalidDestination();
        elements.erase(elements.begin() + at);
        storeElements(elements, topOf(icon), icon);
    });
}

// `order` lists old positions in their new sequence: {2, 0, 1} turns a, b, c into c, a, b. The top
// is kept by identifier, so it stays the same element wherever it lands.
HomeScreenState HomeScreenState::reorderingWidgetStack(const std::string& id,
                                                       const std::vector<std::int64_t>& order) const
{
    return editWidgetIcon(*this, id, [&](PlistDictionary& icon) {
        const std::vector<PlistDictionary> elements = elementEntries(icon);
        std::vector<std::int64_t> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        bool permutation = sorted.size() == elements.size();
        // Sorted, a valid order reads 0, 1, 2 and so on, which rules out gaps, repeats and numbers
        // out of range in one pass. {0, 0, 2} fails at i = 1. The unchecked indexing further down
        // depends on this.
        for (std::size_t i = 0; permutation && i < sorted.size(); ++i)
            permutation = sorted[i] == static_cast<std::int64_t>(i);
        if (!permutation)
            throw EditError::invalidDestination();
        std::vector<PlistDictionary> reordered;
        for (std::int64_t position : order)
            reordered.push_back(elements[static_cast<std::size_t>(position)]);
        storeElements(reordered, topOf(icon), icon);
    });
}

HomeScreenState HomeScreenState::settingTopWidget(const std::string& id, std::int64_t elementIndex) const
{
    return editWidgetIcon(*this, id, [&](PlistDictionary& icon) {
        // Only a stack's own list can name its top: elements of another shape would be read from the
        // icon itself, with an identifier made up on the spot that names nothing stored.
        const Plist* list = icon.find("elements");
        // An empty list passes this test, but then no index is in range and the call is refused
        // just below.
        if (!list || !list->array() ||
            !std::all_of(list->array()->begin(), list->array()->end(), [](const Plist& e) { return e.isDictionary(); }))
            throw EditError::invalidDestination();
        const std::vector<PlistDictionary> elements = elementEntries(icon);
        if (!inRange(elementIndex, elements.size()))
            throw EditError::invalidDestination();
        // The top is stored as an identifier, not as a position, so an element without one cannot
        // be chosen.
        const std::string* unique = stringAt(elements[static_cast<std::size_t>(elementIndex)], "uniqueIdentifier");
        if (!unique)
            throw EditError::invalidDestination();
        icon.set("userSelectedElementIdentifier", *unique);
    });
}

// An option left out keeps its stored value, or stays absent. Nothing here demands a stack, so a
// plain widget accepts the options too.
HomeScreenState HomeScreenState::settingStackOptions(const std::string& id, std::optional<bool> smartRotate,
                                                     std::optional<bool> suggestions) const
{
    return editWidgetIcon(*this, id, [&](PlistDictionary& icon) {
        if (smartRotate)
            icon.set("allowsSuggestions", *smartRotate);
        if (suggestions)
            icon.set("allowsExternalSuggestions", *suggestions);
    });
}

// Merges the elements of `id` behind those of `onto`, which keeps its display identifier, position
// and options. If `onto` had no top yet, storeElements() picks the first identifier in the merged
// list. Both must have the same grid size.
HomeScreenState HomeScreenState::stackingWidget(const std::string& id, const std::string& onto) const
{
    // Stacking a widget on itself would double its elements and then erase the icon.
    if (id == onto)
        throw EditError::invalidDestination();
    IconLists lists = raw();
    std::optional<LocatedWidget> moved = locateWidget(id, lists);
    std::optional<LocatedWidget> target = locateWidget(onto, lists);
    if (!moved || !target)
        throw EditError::invalidDestination();
    if (gridSizeOf(moved->icon) != gridSizeOf(target->icon))
        throw EditError::invalidDestination();
    std::vector<PlistDictionary> merged = elementEntries(target->icon);
    for (auto& element : elementEntries(moved->icon))
        merged.push_back(std::move(element));
    // Counts the merged result: 6 and 4 elements pass, 6 and 5 do not.
    if (merged.size() > maximumElements)
        throw EditError::invalidDestination();
    storeElements(merged, topOf(target->icon), target->icon);
    // The target is written back before the moved icon is erased, while its position still holds.
    // With the moved icon at 0 and the target at 2 of one page, the merged stack ends up at 1.
    lists[target->list][target->position] = Plist(std::move(target->icon));
    PlistArray& list = lists[moved->list];
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(moved->position));
    removeEmptyPages(lists);
    return encodeRaw(lists);
}

// Splits one element off into a plain widget of its own. It goes right after the stack if the page
// has room, otherwise onto a new last page, so a full page is no error here.
HomeScreenState HomeScreenState::unstackingWidgetElement(const std::string& id, std::int64_t at,
                                                         const HomeScreenMetrics& metrics) const
{
    IconLists lists = raw();
    std::optional<LocatedWidget> found = locateWidget(id, lists);
    if (!found)
        throw EditError::appNotFound(id);
    PlistDictionary& stack = found->icon;
    std::vector<PlistDictionary> elements = elementEntries(stack);
    if (elements.size() < 2 || !inRange(at, elements.size()))
        throw EditError::invalidDestination();
    // The element is moved out first and its emptied slot erased after, so the rest can be stored
    // without it.
    PlistDictionary taken = std::move(elements[static_cast<std::size_t>(at)]);
    elements.erase(elements.begin() + at);
    storeElements(elements, topOf(stack), stack);

    PlistDictionary icon;
    icon.set("displayIdentifier", newUUID());
    const Plist* gridSize = stack.find("gridSize");
    // The new icon copies its size and both options from the stack, which has to happen before
    // `stack` is moved back into the page.
    icon.set("gridSize", gridSize ? *gridSize : Plist("small"));
    for (const char* key : {"allowsSuggestions", "allowsExternalSuggestions"})
        if (const Plist* value = stack.find(key))
            icon.set(key, *value);
    storeElements({taken}, std::nullopt, icon);

    PlistArray& page = lists[found->list];
    // The slot stays filled by what remains of the stack, so no page can become empty and none has
    // to be removed.
    page[found->position] = Plist(std::move(stack));
    if (hasRoomFor(page, gridSizeOf(icon), metrics))
        page.insert(page.begin() + static_cast<std::ptrdiff_t>(found->position + 1), Plist(std::move(icon)));
    else
        lists.push_back(PlistArray{Plist(std::move(icon))});
    return encodeRaw(lists);
}

} // namespace DeviceCore
