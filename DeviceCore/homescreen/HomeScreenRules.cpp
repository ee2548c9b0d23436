/*
 * Edits a raw icon state held as a list of lists: list 0 is the Dock and page n is list n + 1.
 * Icons stay property-list dictionaries, so keys this code does not know travel with them. An app
 * is taken out of its list or folder, then placed on a page or in a folder; a full page refuses,
 * pushes icons onward or redirects the newcomer, as the policy says. Room is counted in cells,
 * where a widget costs its span and other icons cost one. Bad destinations are reported by
 * throwing an EditError, while lookups return null or an empty optional.
 */
#include "DeviceCore/homescreen/HomeScreenRules.h"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <deque>
#include <random>

namespace DeviceCore::HomeScreenRules {

// Null covers both a missing key and a value of another type. The pointer refers into the
// dictionary and must not be used after that entry changes.
const std::string* stringAt(const PlistDictionary& dict, std::string_view key)
{
    const Plist* value = dict.find(key);
    return value ? value->string() : nullptr;
}

// The mere presence of "elements" is enough, whatever its value.
bool isWidgetIcon(const PlistDictionary& icon)
{
    const std::string* iconType = stringAt(icon, "iconType");
    return (iconType && *iconType == "custom") || icon.contains("elements");
}

bool isFolderIcon(const PlistDictionary& icon)
{
    const std::string* listType = stringAt(icon, "listType");
    return listType && *listType == "folder";
}

bool isIconOf(const PlistDictionary& icon, const std::string& bundleID)
{
    // Comes first so that a widget carrying an app's identifier is never moved or removed in place
    // of the app.
    if (isWidgetIcon(icon))
        return false;
    const std::string* bundle = stringAt(icon, "bundleIdentifier");
    const std::string* display = stringAt(icon, "displayIdentifier");
    return (bundle && *bundle == bundleID) || (display && *display == bundleID);
}

// Icons without a size count as small, the same fallback that widgetSpan uses for unknown names.
std::string gridSizeOf(const PlistDictionary& icon)
{
    const std::string* gridSize = stringAt(icon, "gridSize");
    return gridSize ? *gridSize : std::string("small");
}

// All or nothing: one page that is not an array makes the whole result empty, so no caller
// rewrites a folder it only partly understood. The pages are copies, and edits reach the folder
// only through setFolderPages. An empty iconLists gives an empty vector, which is different from
// no result.
std::optional<std::vector<PlistArray>> folderPages(const PlistDictionary& folder)
{
    const Plist* lists = folder.find("iconLists");
    if (!lists || !lists->array())
        return std::nullopt;
    std::vector<PlistArray> pages;
    for (const auto& page : *lists->array()) {
        if (!page.array())
            return std::nullopt;
        pages.push_back(*page.array());
    }
    return pages;
}

void setFolderPages(PlistDictionary& folder, std::vector<PlistArray> pages)
{
    PlistArray lists;
    lists.reserve(pages.size());
    for (auto& page : pages)
        lists.emplace_back(std::move(page));
    folder.set("iconLists", Plist(std::move(lists)));
}

void removeEmptyPages(Lists& lists)
{
    // Runs from the back so that erasing does not shift lists still to be visited. With three
    // lists it looks at 2 and 1, then stops, so the Dock stays even when empty.
    for (std::size_t i = lists.size(); i-- > 1;)
        if (lists[i].empty())
            lists.erase(lists.begin() + static_cast<std::ptrdiff_t>(i));
}

// An absent position is allowed; the callers read it as the end or the last page.
void refuseNegative(std::optional<std::int64_t> position)
{
    if (position && *position < 0)
        throw EditError::invalidDestination();
}

void insertAt(PlistArray& list, Plist entry, std::optional<std::int64_t> index)
{
    refuseNegative(index);
    // A position at or past the end appends: in a list of 3, both 3 and 9 put the entry last,
    // while 1 puts it before the second entry.
    if (!index || *index >= static_cast<std::int64_t>(list.size()))
        list.push_back(std::move(entry));
    else
        list.insert(list.begin() + *index, std::move(entry));
}

// An entry that is not a dictionary costs nothing. A folder costs one cell, however many apps it
// holds.
std::int64_t cellsOf(const Plist& icon, const HomeScreenMetrics& metrics)
{
    const PlistDictionary* dict = icon.dictionary();
    if (!dict)
        return 0;
    if (isWidgetIcon(*dict))
        return metrics.widgetCells(gridSizeOf(*dict));
    return 1;
}

std::int64_t cellsUsed(const PlistArray& list, const HomeScreenMetrics& metrics)
{
    std::int64_t cells = 0;
    for (const auto& entry : list)
        cells += cellsOf(entry, metrics);
    return cells;
}

bool fits(const PlistArray& page, const Plist& icon, const HomeScreenMetrics& metrics)
{
    // With 24 cells and 22 in use an app still fits, but a small phone widget of 4 cells does not,
    // since 26 exceeds 24.
    return cellsUsed(page, metrics) + cellsOf(icon, metrics) <= metrics.pageCells();
}

// At least 1, because pushOverflow must leave something on each new page to come to an end, and a
// negative count would become huge when cast to an unsigned type.
std::int64_t cascadeCapacity(const HomeScreenMetrics& metrics) { return std::max<std::int64_t>(metrics.pageCells(), 1); }

std::int64_t folderCapacity(const HomeScreenMetrics& metrics)
{
    return std::max<std::int64_t>(metrics.folderPageCapacity(), 1);
}

// Removes the first match in list order, looking into each folder as it is reached. The result
// records the list and position where the app, or the folder around it, stood. `leftList` is true
// when that entry is gone from the list, so that later positions have moved down by one; it stays
// false when the folder remains.
std::optional<TakenApp> takeApp(Lists& lists, const std::string& bundleID)
{
    for (std::size_t l = 0; l < lists.size(); ++l) {
        PlistArray& list = lists[l];
        for (std::size_t p = 0; p < list.size(); ++p) {
            PlistDictionary* entry = list[p].dictionary();
            if (!entry)
                continue;
            if (isIconOf(*entry, bundleID)) {
                TakenApp taken{std::move(*entry), l, p, true, false};
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(p));
                return taken;
            }
            if (!isFolderIcon(*entry))
                continue;
            // A folder whose pages cannot be read is passed over, and the search goes on behind
            // it.
            auto pages = folderPages(*entry);
            if (!pages)
                continue;
            for (auto& page : *pages) {
                for (std::size_t i = 0; i < page.size(); ++i) {
                    const PlistDictionary* inner = page[i].dictionary();
                    if (!inner || !isIconOf(*inner, bundleID))
                        continue;
                    // The icon must be copied before the erase below, because `inner` points into
                    // that page.
                    TakenApp taken{*inner, l, p, false, true};
                    page.erase(page.begin() + static_cast<std::ptrdiff_t>(i));
                    // Pages left empty are dropped, and a folder with no pages left is removed
                    // altogether.
                    std::vector<PlistArray> kept;
                    for (auto& remaining : *pages)
                        if (!remaining.empty())
                            kept.push_back(std::move(remaining));
                    if (kept.empty()) {
                        list.erase(list.begin() + static_cast<std::ptrdiff_t>(p));
                        taken.leftList = true;
                    } else {
                        setFolderPages(*entry, std::move(kept));
                    }
                    return taken;
                }
            }
        }
    }
    return std::nullopt;
}

// Looks only at icons lying directly on the Dock or a page, not inside folders. The first number
// is the list index, so a result of 1 means page 0.
std::optional<std::pair<std::size_t, std::size_t>> locateApp(const Lists& lists, const std::string& bundleID)
{
    for (std::size_t l = 0; l < lists.size(); ++l)
        for (std::size_t p = 0; p < lists[l].size(); ++p)
            if (const PlistDictionary* entry = lists[l][p].dictionary(); entry && isIconOf(*entry, bundleID))
                return std::make_pair(l, p);
    return std::nullopt;
}

// Moves icons onward, page by page, until each page holds no more than its capacity, adding pages
// at the end as needed. `page` must exist or be the one just past the last. Returns a copy of each
// icon that left its own page, listed once even if it travels over several.
std::vector<PlistDictionary> pushOverflow(Lists& lists, std::int64_t page, const HomeScreenMetrics& metrics,
                                         bool keepLastOnFirstPage)
{
    std::vector<PlistDictionary> pushed;
    const auto capacity = static_cast<std::size_t>(cascadeCapacity(metrics));
    const auto movable = [](const Plist& entry) {
        const PlistDictionary* dict = entry.dictionary();
        return dict && !isWidgetIcon(*dict);
    };
    // The icons on their way on, in order; they go in front of the next page. A page keeps as many of them as
    // it has room for and lets the rest travel on without being copied again, so that a folder of thousands
    // of apps taken apart costs no more than its pages.
    std::deque<Plist> carried;
    for (auto n = static_cast<std::size_t>(page);; ++n) {
        if (n + 1 == lists.size())
            lists.emplace_back();
        PlistArray& list = lists[n + 1];
        // Every icon that moves takes one cell.
        const auto cells = static_cast<std::size_t>(cellsUsed(list, metrics)) + carried.size();
        // Enough room for everything carried, so the cascade ends. This is also the way out when
        // the first page was not over its capacity at all.
        if (cells <= capacity) {
            list.insert(list.begin(), std::make_move_iterator(carried.begin()), std::make_move_iterator(carried.end()));
            break;
        }
        const std::size_t over = cells - capacity;
        // The page's own icons leave from its end first, then those carried onto it, from their end. The icon
        // just placed at the end of the first page stays unless nothing else can make room.
        std::vector<std::size_t> candidates;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (movable(list[i]))
                candidates.push_back(i);
        // With 25 apps on a page for 24, one has to go: the icon at position 24 is held back and
        // the one at 23 leaves instead. The last condition checks that the others can free enough
        // cells without it.
        const bool keepLast = keepLastOnFirstPage && n == static_cast<std::size_t>(page) && !candidates.empty()
            && candidates.back() == list.size() - 1 && over <= candidates.size() - 1 + carried.size();
        if (keepLast)
            candidates.pop_back();
        // Widgets never move on, so a page can be impossible to relieve. Pages before this one
        // have already been rewritten when this throws.
        if (over > candidates.size() + carried.size())
            throw EditError::pageFull(static_cast<std::int64_t>(n));
        std::vector<bool> leaving(list.size(), false);
        for (std::size_t k = candidates.size() - std::min(over, candidates.size()); k < candidates.size(); ++k)
            leaving[candidates[k]] = true;
        // Example with 24 cells: widgets use 20, 4 apps the rest, and 6 icons arrive. That is 6
        // too many, so the 4 apps leave and 6 - (6 - 4) = 4 of the arrivals stay.
        const std::size_t keptCarried = carried.size() - (over - std::min(over, candidates.size()));

        PlistArray kept;
        kept.reserve(keptCarried + list.size());
        // Arrivals that stay go in front, taken from the head of the queue. Those left in it are
        // ahead of this page's own leavers, which keeps the order for the next page.
        for (std::size_t k = 0; k < keptCarried; ++k) {
            kept.push_back(std::move(carried.front()));
            carried.pop_front();
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (leaving[i]) {
                // The copy has to be made before the next line moves the icon away. The dictionary
                // is present because only movable entries are marked as leaving.
                pushed.push_back(*list[i].dictionary());
                carried.push_back(std::move(list[i]));
            } else {
                kept.push_back(std::move(list[i]));
            }
        }
        list = std::move(kept);
    }
    return pushed;
}

Placement placeOnPage(Lists& lists, Plist icon, std::int64_t page, std::optional<std::int64_t> index,
                      const HomeScreenMetrics& metrics, PageFullPolicy policy)
{
    refuseNegative(index);
    if (page < 0)
        throw EditError::invalidDestination();
    // Compared against the list count less one, so that no page number can overflow.
    if (page == static_cast<std::int64_t>(lists.size()) - 1)
        lists.emplace_back();
    if (page >= static_cast<std::int64_t>(lists.size()) - 1)
        throw EditError::invalidDestination();

    const auto listIndex = static_cast<std::size_t>(page + 1);
    Placement placement;
    if (fits(lists[listIndex], icon, metrics)) {
        insertAt(lists[listIndex], std::move(icon), index);
        return placement;
    }
    if (policy == PageFullPolicy::refuse)
        throw EditError::pageFull(page);
    // The icon goes in before the overflow is worked out, so it takes part in the cascade like the
    // others. Given a position, it has no special protection and may itself be pushed on.
    if (policy == PageFullPolicy::pushLastToNextPage) {
        // Without a position the icon goes last and stays on the page it was asked onto.
        insertAt(lists[listIndex], std::move(icon), index);
        placement.pushed = pushOverflow(lists, page, metrics, !index);
        return placement;
    }
    // The remaining policy leaves the full page alone and puts the icon at the front of the first
    // later page with room. The requested position no longer applies there, and a new last page
    // takes the icon without a further check.
    std::size_t target = listIndex + 1;
    while (target < lists.size() && !fits(lists[target], icon, metrics))
        ++target;
    if (target == lists.size())
        lists.emplace_back();
    lists[target].insert(lists[target].begin(), std::move(icon));
    placement.redirected = true;
    return placement;
}

// Works on copies of the folder's pages and writes them back in the last step, so a refused
// destination leaves the folder as it was.
void placeInFolder(PlistArray& list, std::int64_t folderIndex, std::optional<std::int64_t> folderPage,
                   std::optional<std::int64_t> index, Plist icon, const HomeScreenMetrics& metrics)
{
    refuseNegative(folderPage);
    refuseNegative(index);
    PlistDictionary& folder = folderAt(list, folderIndex);
    // Pages of another shape (a dictionary, or a list some of whose pages are not lists) may still hold apps:
    // refuse rather than write new pages over them, as taking the folder apart does. (A plain value such as
    // a number holds nothing and gives way to one page.)
    if (const Plist* lists = folder.find("iconLists");
        lists && (lists->array() || lists->dictionary()) && !folderPages(folder))
        throw EditError::malformed();
    std::vector<PlistArray> pages = folderPages(folder).value_or(std::vector<PlistArray>(1));
    std::size_t g = 0;
    if (folderPage)
        g = static_cast<std::size_t>(*folderPage);
    else if (!pages.empty())
        g = pages.size() - 1;
    // A page number past the end adds just one page: asking for page 7 of a folder with two pages
    // creates its third. An iconLists without pages also gets its first page here.
    if (g >= pages.size()) {
        pages.emplace_back();
        g = pages.size() - 1;
    }
    // A full page is not cascaded. The icon goes to a new page at the folder's end, where it is
    // the first entry whatever `index` says.
    if (static_cast<std::int64_t>(pages[g].size()) >= folderCapacity(metrics)) {
        pages.emplace_back();
        g = pages.size() - 1;
    }
    insertAt(pages[g], std::move(icon), index);
    setFolderPages(folder, std::move(pages));
}

// Returns null for a page that does not exist, leaving the choice of error to the caller. The
// pointer becomes invalid once lists are added or removed.
PlistArray* listFor(Lists& lists, std::optional<std::int64_t> page)
{
    if (!page)
        return lists.empty() ? nullptr : &lists[0];
    if (*page < 0 || *page >= static_cast<std::int64_t>(lists.size()) - 1)
        return nullptr;
    return &lists[static_cast<std::size_t>(*page + 1)];
}

// Unlike listFor this throws, both for a position outside the list and for an icon that is not a
// folder. The reference refers into the list, so adding or removing entries there invalidates it.
PlistDictionary& folderAt(PlistArray& list, std::int64_t folderIndex)
{
    if (folderIndex < 0 || folderIndex >= static_cast<std::int64_t>(list.size()))
        throw EditError::invalidDestination();
    PlistDictionary* folder = list[static_cast<std::size_t>(folderIndex)].dictionary();
    if (!folder || !isFolderIcon(*folder))
        throw EditError::invalidDestination();
    return *folder;
}

std::string newUUID()
{
    std::array<unsigned char, 16> bytes{};
    // OpenSSL reports success with 1. On any other result every byte is drawn afresh from the
    // system's random device, so no half-filled buffer is used.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        std::random_device device;
        for (auto& byte : bytes)
            byte = static_cast<unsigned char>(device());
    }
    // Sets the version and variant bits of a random (version 4) UUID and keeps the other bits:
    // 0xB7 becomes 0x47, and below 0xD3 becomes 0x93.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens before these bytes give groups of 8, 4, 4, 4 and 12 digits: 32 digits and 4
        // hyphens, the 36 characters reserved above.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

} // namespace DeviceCore::HomeScreenRules
