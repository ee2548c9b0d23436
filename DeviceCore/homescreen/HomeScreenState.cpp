/*
 * Implements moving and removing an app on a Home Screen state, along with the state's decoding,
 * encoding, errors, page-full policy names and hashing. An edit decodes the stored bytes into a
 * local copy of the icon lists with raw(), changes that copy through the shared rules, and encodes
 * it into a new state. A throw halfway through therefore leaves the original state untouched. A
 * move must take the app out first, since destination positions are then corrected for the gap it
 * left, and may tidy empty pages only after the icon is placed.
 */
#include "DeviceCore/homescreen/HomeScreenState.h"

#include "DeviceCore/homescreen/HomeScreenRules.h"
#include "DeviceCore/models/JSONCoding.h"
#include "DeviceCore/plist/PlistCodec.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>

namespace DeviceCore {

using namespace HomeScreenRules;
using EditError = HomeScreenState::EditError;
using Destination = HomeScreenState::Destination;

// ---- errors and policies ----

EditError::EditError(Kind kind, std::string bundleID, std::int64_t page, const std::string& text)
    : std::runtime_error(text), m_kind(kind), m_bundleID(std::move(bundleID)), m_page(page)
{
}

EditError EditError::appNotFound(std::string bundleID)
{
    // The text is built in its own statement because bundleID is moved in the next one; within a
    // single call the move could happen before the string is read.
    const std::string text = bundleID + " is not on the Home Screen";
    return EditError(Kind::appNotFound, std::move(bundleID), 0, text);
}

EditError EditError::pageFull(std::int64_t page)
{
    // Pages count from 0 in the code and from 1 in the message, so page 0 reads "page 1 is full";
    // page() still returns 0.
    return EditError(Kind::pageFull, {}, page, "page " + std::to_string(page + 1) + " is full");
}

EditError EditError::dockFull() { return EditError(Kind::dockFull, {}, 0, "the Dock is full"); }

EditError EditError::invalidDestination()
{
    return EditError(Kind::invalidDestination, {}, 0, "that spot doesn't exist");
}

EditError EditError::malformed()
{
    return EditError(Kind::malformed, {}, 0, "the Home Screen data is not in the expected shape");
}

const std::vector<HomeScreenState::PageFullPolicy>& HomeScreenState::allPageFullPolicies()
{
    static const std::vector<PageFullPolicy> all = {PageFullPolicy::refuse, PageFullPolicy::pushLastToNextPage,
                                                    PageFullPolicy::nextPageWithRoom};
    return all;
}

// Compares the text with the spelling of each listed policy, so a policy missing from
// allPageFullPolicies() cannot be parsed even if rawValue() knows it. The parameter hides the
// function of the same name, which is why the call is qualified.
std::optional<HomeScreenState::PageFullPolicy> HomeScreenState::pageFullPolicy(std::string_view rawValue)
{
    for (PageFullPolicy policy : allPageFullPolicies())
        if (HomeScreenState::rawValue(policy) == rawValue)
            return policy;
    return std::nullopt;
}

std::string HomeScreenState::rawValue(PageFullPolicy policy)
{
    // These spellings are also the JSON form: to_json writes them and from_json accepts nothing
    // else, so changing one makes previously written JSON unreadable.
    switch (policy) {
    case PageFullPolicy::refuse:
        return "refuse";
    case PageFullPolicy::pushLastToNextPage:
        return "pushLastToNextPage";
    case PageFullPolicy::nextPageWithRoom:
        return "nextPageWithRoom";
    }
    // Reached only when the value is none of the enumerators, for example after a cast from an
    // integer.
    return "refuse";
}

void to_json(nlohmann::json& json, HomeScreenState::PageFullPolicy policy) { json = HomeScreenState::rawValue(policy); }

void from_json(const nlohmann::json& json, HomeScreenState::PageFullPolicy& policy)
{
    const std::string text = JSONCoding::string(json, "PageFullPolicy");
    auto parsed = HomeScreenState::pageFullPolicy(text);
    // Throws before the assignment, so the caller's policy keeps its value when the text is
    // unknown.
    if (!parsed)
        throw JSONDecodingError("PageFullPolicy: unknown value " + text);
    policy = *parsed;
}

// ---- reading and writing ----

HomeScreenState HomeScreenState::fromRaw(const Plist& raw) { return encodeRaw(raw); }

// Encodes whatever shape it is given without checking it; a root that is not a list of lists is
// noticed only when raw() reads the state back.
HomeScreenState HomeScreenState::encodeRaw(const Plist& raw) { return HomeScreenState(PlistBinary::encode(raw)); }

HomeScreenState HomeScreenState::encodeRaw(const IconLists& lists)
{
    PlistArray root;
    root.reserve(lists.size());
    for (const auto& list : lists)
        root.emplace_back(list);
    return encodeRaw(Plist(std::move(root)));
}

HomeScreenState::IconLists HomeScreenState::raw() const
{
    Plist root = decodePlist(m_plist);
    PlistArray* array = root.array();
    if (!array)
        throw EditError::malformed();
    IconLists lists;
    lists.reserve(array->size());
    for (auto& element : *array) {
        PlistArray* list = element.array();
        if (!list)
            throw EditError::malformed();
        // The inner lists are moved out of the decoded tree, which is local and not read again.
        lists.push_back(std::move(*list));
    }
    return lists;
}

HomeScreenLayout HomeScreenState::layout() const
{
    Plist root;
    try {
        root = decodePlist(m_plist);
    } catch (const std::exception&) {
        // An empty dictionary stands in for bytes that cannot be decoded, so the parser deals with
        // them as it does with a root that is not a list.
        return HomeScreenLayout::parse(Plist(PlistDictionary{}));
    }
    return HomeScreenLayout::parse(root);
}

std::int64_t HomeScreenState::widgetCount() const
{
    const HomeScreenLayout model = layout();
    std::int64_t count = 0;
    auto countList = [&](const std::vector<HomeScreenLayout::Item>& items) {
        // Looks at top-level items only, and a stack adds one however many widgets it holds.
        for (const auto& item : items)
            count += item.asWidgetStack() ? 1 : 0;
    };
    countList(model.dock);
    for (const auto& page : model.pages)
        countList(page);
    return count;
}

std::int64_t HomeScreenState::cellsUsed(const PlistArray& iconList, const HomeScreenMetrics& metrics)
{
    return HomeScreenRules::cellsUsed(iconList, metrics);
}

// ---- moving an app ----

namespace {

// Positions move down by one when the app left the destination's own list before them.
Destination adjusted(Destination destination, const TakenApp& taken)
{
    // When the app came out of a folder that stayed behind, no top-level entry disappeared and the
    // positions still hold.
    if (!taken.leftList)
        return destination;
    auto lower = [&](std::size_t list, std::int64_t& position) {
        // Strictly less: with the app taken from position 2, a target of 5 in the same list
        // becomes 4, while targets 2 and 1 stay as they are.
        if (taken.list == list && static_cast<std::int64_t>(taken.position) < position)
            --position;
    };
    std::visit(
        [&](auto& d) {
            using T = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<T, Destination::Dock>) {
                if (d.index)
                    lower(0, *d.index);
            } else if constexpr (std::is_same_v<T, Destination::Page>) {
                // The sign is tested before the cast, because a negative page would wrap to a huge
                // or wrong list number. A negative page passes through unchanged, and an absent
                // index means append, which needs no correction.
                if (d.index && d.page >= 0)
                    lower(static_cast<std::size_t>(d.page) + 1, *d.index);
            } else if constexpr (std::is_same_v<T, Destination::Folder>) {
                if (d.page >= 0)
                    lower(static_cast<std::size_t>(d.page) + 1, d.folderIndex);
            } else {
                lower(0, d.folderIndex);
            }
        },
        destination.value);
    return destination;
}

// The folder the app is moved into must not be the one its removal just dissolved.
void refuseVanishedFolder(const Destination& destination, const TakenApp& taken)
{
    // Both flags together mean the folder itself went away with its last app; in any other case
    // there is no vanished folder to refuse.
    if (!taken.fromFolder || !taken.leftList)
        return;
    std::optional<std::size_t> list;
    std::int64_t folderIndex = -1;
    if (const auto* d = std::get_if<Destination::Folder>(&destination.value); d && d->page >= 0) {
        list = static_cast<std::size_t>(d->page) + 1;
        folderIndex = d->folderIndex;
    } else if (const auto* d = std::get_if<Destination::DockFolder>(&destination.value)) {
        list = 0;
        folderIndex = d->folderIndex;
    }
    // Compares positions as they were before the removal, so this must run before adjusted(). If
    // the folder at position 3 vanished, a target of 4 is a different folder, but adjusted() turns
    // it into 3 and it would be refused here by mistake.
    if (list && *list == taken.list && folderIndex == static_cast<std::int64_t>(taken.position))
        throw EditError::invalidDestination();
}

// Expects the app to be out of the lists already and the destination to be adjusted. Only a page
// destination can push icons or be redirected; for the others the returned placement stays empty
// and the policy is not used.
Placement placeApp(HomeScreenState::IconLists& lists, Plist icon, const Destination& destination,
                   const HomeScreenMetrics& metrics, HomeScreenState::PageFullPolicy policy)
{
    Placement placement;
    if (const auto* d = std::get_if<Destination::Dock>(&destination.value)) {
        refuseNegative(d->index);
        if (lists.empty())
            throw EditError::malformed();
        // Counts entries, not cells. The moved app is no longer in the list, so reordering inside
        // a full Dock works: with a capacity of 4, four apps have become three by now.
        if (static_cast<std::int64_t>(lists[0].size()) >= metrics.dockCapacity)
            throw EditError::dockFull();
        insertAt(lists[0], std::move(icon), d->index);
    } else if (const auto* d = std::get_if<Destination::Page>(&destination.value)) {
        placement = placeOnPage(lists, std::move(icon), d->page, d->index, metrics, policy);
    } else if (const auto* d = std::get_if<Destination::Folder>(&destination.value)) {
        // The page is always present here, so listFor() looks up a page and never falls back to
        // the Dock.
        PlistArray* list = listFor(lists, d->page);
        if (!list)
            throw EditError::invalidDestination();
        placeInFolder(*list, d->folderIndex, d->folderPage, d->index, std::move(icon), metrics);
    } else if (const auto* d = std::get_if<Destination::DockFolder>(&destination.value)) {
        if (lists.empty())
            throw EditError::malformed();
        placeInFolder(lists[0], d->folderIndex, d->folderPage, d->index, std::move(icon), metrics);
    }
    return placement;
}

} // namespace

HomeScreenState::MoveResult HomeScreenState::movingReportingDisplaced(const std::string& bundleID,
                                                                      const Destination& to,
                                                                      const HomeScreenMetrics& metrics,
                                                                      PageFullPolicy whenFull) const
{
    IconLists lists = raw();
    std::optional<TakenApp> taken = takeApp(lists, bundleID);
    if (!taken)
        throw EditError::appNotFound(bundleID);
    refuseVanishedFolder(to, *taken);

    // The icon keeps its own dictionary through the move, so whatever else the device stored in it
    // travels along.
    const Destination destination = adjusted(to, *taken);
    Placement placement = placeApp(lists, Plist(std::move(taken->icon)), destination, metrics, whenFull);
    // Must come after placing: if the app was alone on page 1 and goes to page 2, dropping page 1
    // earlier would renumber page 2 and the icon would land one page too far. It removes all empty
    // pages, including those that were empty before the move.
    removeEmptyPages(lists);

    MoveResult result;
    // Folder names are gathered in a first pass because the second pass checks identifiers against
    // the complete list.
    for (const auto& icon : placement.pushed)
        if (const std::string* name = stringAt(icon, "displayName"); name && isFolderIcon(icon))
            result.pushedFolders.push_back(*name);
    for (const auto& icon : placement.pushed) {
        const std::string* id = stringAt(icon, "bundleIdentifier");
        if (!id)
            id = stringAt(icon, "displayIdentifier");
        // Icons with neither identifier, such as a plain folder, are not reported as apps.
        if (!id)
            continue;
        // An identifier equal to the name of a pushed folder is left out, so the same text does
        // not appear in both lists.
        if (std::find(result.pushedFolders.begin(), result.pushedFolders.end(), *id) != result.pushedFolders.end())
            continue;
        result.pushedApps.push_back(*id);
    }
    result.redirected = placement.redirected;
    result.state = encodeRaw(lists);
    return result;
}

HomeScreenState HomeScreenState::moving(const std::string& bundleID, const Destination& to,
                                        const HomeScreenMetrics& metrics, PageFullPolicy whenFull) const
{
    return movingReportingDisplaced(bundleID, to, metrics, whenFull).state;
}

HomeScreenState HomeScreenState::removingApp(const std::string& bundleID) const
{
    IconLists lists = raw();
    bool removed = false;
    // Each pass takes one icon and searches again from the changed lists, so erasing a page cannot
    // leave a stale position behind. The loop ends when no icon of the app is left.
    while (std::optional<TakenApp> taken = takeApp(lists, bundleID)) {
        removed = true;
        // Only a page this removal emptied goes; the Dock stays, empty or not.
        if (taken->leftList && taken->list > 0 && lists[taken->list].empty())
            lists.erase(lists.begin() + static_cast<std::ptrdiff_t>(taken->list));
    }
    // Without a match the original bytes are returned rather than encoded again, so the result
    // compares equal to this state.
    return removed ? encodeRaw(lists) : *this;
}

// ---- hashing ----

std::size_t hashValue(const HomeScreenState& state)
{
    // Hashes the encoded bytes, the same data that equality compares, so equal states get equal
    // hashes.
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(state.plist().data()), state.plist().size()));
}

std::size_t hashValue(const Destination& destination)
{
    // Starting from the alternative's index makes a Dock and a Page with similar fields start from
    // different seeds.
    std::size_t seed = destination.value.index();
    // The shifted seed makes the result depend on order, so page 1 with folder 2 and page 2 with
    // folder 1 are mixed differently.
    auto combine = [&](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    auto combineOptional = [&](const std::optional<std::int64_t>& value) {
        // The presence flag goes in first, so an absent index feeds 0 while index 0 feeds 1 and
        // then the hash of 0. It also separates an absent folderPage with index 3 from folderPage
        // 3 with an absent index.
        combine(value.has_value());
        if (value)
            combine(std::hash<std::int64_t>{}(*value));
    };
    std::visit(
        [&](const auto& d) {
            using T = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<T, Destination::Dock>) {
                combineOptional(d.index);
            } else if constexpr (std::is_same_v<T, Destination::Page>) {
                combine(std::hash<std::int64_t>{}(d.page));
                combineOptional(d.index);
            } else if constexpr (std::is_same_v<T, Destination::Folder>) {
                combine(std::hash<std::int64_t>{}(d.page));
                combine(std::hash<std::int64_t>{}(d.folderIndex));
                combineOptional(d.folderPage);
                combineOptional(d.index);
            } else {
                combine(std::hash<std::int64_t>{}(d.folderIndex));
                combineOptional(d.folderPage);
                combineOptional(d.index);
            }
        },
        destination.value);
    return seed;
}

} // namespace DeviceCore
