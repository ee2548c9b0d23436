// Folder edits of HomeScreenState.
#include "DeviceCore/homescreen/HomeScreenRules.h"
#include "DeviceCore/homescreen/HomeScreenState.h"
#include "DeviceCore/plist/PlistCodec.h"

#include <algorithm>

namespace DeviceCore {

using namespace HomeScreenRules;

namespace {

// A folder that an edit makes has exactly these three keys.
Plist folderIcon(const std::string& name, std::vector<PlistArray> pages)
{
    // Takes `pages` by value, so callers can move whole pages in and each is moved on into the
    // list without copying an icon.
    PlistArray lists;
    for (auto& page : pages)
        lists.emplace_back(std::move(page));
    return PlistDictionary{{"displayName", name}, {"iconLists", Plist(std::move(lists))}, {"listType", "folder"}};
}

// The length of a white-space or line-break character at `at`, 0 when there is none.
std::size_t spaceAt(const std::string& text, std::size_t at)
{
    // Plain char may be signed, so without the cast a byte such as 0xC2 could compare as negative
    // and match none of the tests below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = byte(at);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D))
        return 1;
    if (at + 1 < text.size() && c == 0xC2 && (byte(at + 1) == 0x85 || byte(at + 1) == 0xA0))
        return 2;
    // The remaining characters are three bytes long. With fewer bytes left there can be no match,
    // and the reads below would run past the text.
    if (at + 2 >= text.size())
        return 0;
    const unsigned char c1 = byte(at + 1), c2 = byte(at + 2);
    if (c == 0xE1 && c1 == 0x9A && c2 == 0x80) // U+1680
        return 3;
    if (c == 0xE2 && c1 == 0x80 && (c2 <= 0x8A || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF)) // U+2000-200A, 2028, 2029, 202F
        return 3;
    if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F) // U+205F
        return 3;
    if (c == 0xE3 && c1 == 0x80 && c2 == 0x80) // U+3000
        return 3;
    return 0;
}

// The start of the UTF-8 character that ends just before `end`.
std::size_t previousCharacter(const std::string& text, std::size_t end)
{
    // Needs `end` above 0, which trimmed() ensures by calling it while `end > begin`. The walk
    // steps back over continuation bytes (10xxxxxx) to the lead byte: for a text ending in E3 80
    // 80 it goes back three bytes.
    std::size_t at = end - 1;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

// Trims both ends by whole characters and keeps white space inside the text. For the bytes 20 C2
// A0 41 20, `begin` goes 0, 1, 3 and `end` goes 5, 4, which leaves "A". Text of white space alone
// gives an empty string.
std::string trimmed(const std::string& text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t length = spaceAt(text, begin);
        if (length == 0)
            break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t at = previousCharacter(text, end);
        // The white-space character must fill the bytes from `at` to `end` exactly. A malformed
        // tail whose length does not agree stops the trimming instead of being cut in the middle.
        if (at < begin || spaceAt(text, at) != end - at)
            break;
        end = at;
    }
    return text.substr(begin, end - begin);
}

} // namespace

// Works on a copy of the lists and returns a new state, so a throw halfway leaves this one
// unchanged. `onto` must be directly in a list, not inside a folder. The new folder takes its
// slot, with `onto` first and `from` second.
HomeScreenState HomeScreenState::makingFolder(const std::string& named, const std::string& from,
                                              const std::string& onto) const
{
    if (from == onto)
        throw EditError::invalidDestination();
    IconLists lists = raw();
    if (!locateApp(lists, onto)) {
        if (layout().location(onto))
            throw EditError::invalidDestination(); // it sits inside a folder
        throw EditError::appNotFound(onto);
    }
    std::optional<TakenApp> taken = takeApp(lists, from);
    if (!taken)
        throw EditError::appNotFound(from);
    // Taking `from` out can shift `onto`, so the position is looked up again. If they sat at 0 and
    // 2 of one page, `onto` is now at 1.
    const auto spot = locateApp(lists, onto);
    if (!spot)
        throw EditError::invalidDestination();
    Plist& entry = lists[spot->first][spot->second];
    // The old entry is copied into the page before the next line overwrites that same slot with
    // the folder.
    PlistArray page{entry, Plist(std::move(taken->icon))};
    entry = folderIcon(named, {std::move(page)});
    removeEmptyPages(lists);
    return encodeRaw(lists);
}

// Takes the apps out in the order of `with`, which becomes their order in the folder. An ID named
// twice needs a second icon to be found, otherwise the call throws appNotFound.
HomeScreenState HomeScreenState::creatingFolder(const std::string& named, const std::vector<std::string>& with,
                                                std::optional<std::int64_t> onPage,
                                                const HomeScreenMetrics& metrics) const
{
    // lists[0] is the Dock and page n is lists[n + 1]. Refusing an empty set of lists keeps the
    // page count below from becoming -1.
    IconLists lists = raw();
    if (lists.empty())
        throw EditError::malformed();
    std::vector<PlistDictionary> icons;
    for (const auto& bundleID : with) {
        std::optional<TakenApp> taken = takeApp(lists, bundleID);
        if (!taken)
            throw EditError::appNotFound(bundleID);
        icons.push_back(std::move(taken->icon));
    }
    if (icons.empty())
        throw EditError::invalidDestination();

    const auto capacity = static_cast<std::size_t>(folderCapacity(metrics));
    std::vector<PlistArray> pages;
    // Cuts the icons into folder pages: 20 icons at a capacity of 9 give pages of 9, 9 and 2. The
    // capacity must be at least 1, because it is the step of the loop.
    for (std::size_t i = 0; i < icons.size(); i += capacity) {
        PlistArray page;
        for (std::size_t j = i; j < std::min(icons.size(), i + capacity); ++j)
            page.emplace_back(std::move(icons[j]));
        pages.push_back(std::move(page));
    }

    // The page is chosen before pages emptied by taking the apps out are removed.
    const auto pageCount = static_cast<std::int64_t>(lists.size()) - 1;
    // Without a request the last page is meant; with no pages at all this is -1 and ends in the
    // final branch, which makes one. With two pages, 0 and 1 pick lists[1] and lists[2], 2 appends
    // a page, and 7 or -4 fall back to the last page, lists[2].
    const std::int64_t asked = onPage.value_or(pageCount - 1);
    std::size_t target = 0;
    if (asked == pageCount) {
        lists.emplace_back();
        target = lists.size() - 1;
    } else if (asked >= 0 && asked < pageCount) {
        target = static_cast<std::size_t>(asked + 1);
    } else if (pageCount > 0) {
        target = lists.size() - 1;
    } else {
        lists.emplace_back();
        target = lists.size() - 1;
    }
    // A full target sends the folder to a new page at the end, not to the page after the target.
    if (cellsUsed(lists[target], metrics) >= metrics.pageCells()) {
        lists.emplace_back();
        target = lists.size() - 1;
    }
    lists[target].push_back(folderIcon(named, std::move(pages)));
    removeEmptyPages(lists);
    return encodeRaw(lists);
}

// The name is stored trimmed, and one of white space alone is refused before the lists are read.
// No `page` means the Dock.
HomeScreenState HomeScreenState::renamingFolder(std::optional<std::int64_t> page, std::int64_t folderIndex,
                                                const std::string& to) const
{
    const std::string name = trimmed(to);
    if (name.empty())
        throw EditError::invalidDestination();
    IconLists lists = raw();
    PlistArray* list = listFor(lists, page);
    if (!list)
        throw EditError::invalidDestination();
    // folderAt() hands back a reference into `lists`, so this set changes the entry that is
    // encoded on the next line.
    folderAt(*list, folderIndex).set("displayName", name);
    return encodeRaw(lists);
}

HomeScreenState HomeScreenState::dissolvingFolder(std::optional<std::int64_t> page, std::int64_t folderIndex,
                                                  const HomeScreenMetrics& metrics) const
{
    IconLists lists = raw();
    PlistArray* list = listFor(lists, page);
    if (!list)
        throw EditError::invalidDestination();
    // This reference points into the list that is edited below, so the contents are copied out
    // before the folder is erased. A folder without "iconLists" has nothing to copy and simply
    // disappears.
    const PlistDictionary& folder = folderAt(*list, folderIndex);
    PlistArray content;
    if (folder.contains("iconLists")) {
        // Pages of another shape may still hold apps: refuse rather than drop them with the folder.
        const auto pages = folderPages(folder);
        if (!pages)
            throw EditError::malformed();
        for (const auto& folderPage : *pages)
            content.insert(content.end(), folderPage.begin(), folderPage.end());
    }
    const auto at = list->begin() + folderIndex;
    // erase() returns the position after the folder, and the apps go in there in page order: [A,
    // F(X, Y), B] with index 1 becomes [A, X, Y, B].
    list->insert(list->erase(at), content.begin(), content.end());
    if (page) {
        (void)pushOverflow(lists, *page, metrics);
    } else if (static_cast<std::int64_t>(lists[0].size()) > metrics.dockCapacity) {
        // The Dock gets no overflow handling, so too many icons there refuse the whole edit. Only
        // the local copy has been changed by then.
        throw EditError::dockFull();
    }
    removeEmptyPages(lists);
    return encodeRaw(lists);
}

HomeScreenState HomeScreenState::movingFolder(std::int64_t onPage, std::int64_t folderIndex, std::int64_t toPage,
                                              std::optional<std::int64_t> index, const HomeScreenMetrics& metrics,
                                              PageFullPolicy whenFull) const
{
    IconLists lists = raw();
    PlistArray* list = listFor(lists, onPage); // a folder in the Dock cannot be moved here
    if (!list)
        throw EditError::invalidDestination();
    Plist icon = folderAt(*list, folderIndex);
    list->erase(list->begin() + folderIndex);
    // `index` counts positions as they were before the folder left. Moving the folder at 1 to
    // index 3 of its own page must insert at 2 once it is erased; an index at or before the folder
    // needs no change.
    if (index && toPage == onPage && folderIndex < *index)
        --*index;
    (void)placeOnPage(lists, std::move(icon), toPage, index, metrics, whenFull);
    // Empty pages go only after the placement, since dropping the source page earlier would
    // renumber the pages that `toPage` refers to.
    removeEmptyPages(lists);
    return encodeRaw(lists);
}

// Searches the Dock and the pages in order and answers for the first folder with exactly this
// name; nothing is trimmed here. No match or unreadable lists give nullopt, while a matching
// folder whose pages cannot be read gives an empty list.
std::optional<std::vector<std::string>> HomeScreenState::appsInFolder(const std::string& named) const
{
    IconLists lists;
    try {
        lists = raw();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    for (const auto& list : lists) {
        for (const auto& entry : list) {
            const PlistDictionary* folder = entry.dictionary();
            if (!folder || !isFolderIcon(*folder))
                continue;
            const std::string* name = stringAt(*folder, "displayName");
            if (!name || *name != named)
                continue;
            std::vector<std::string> ids;
            if (auto pages = folderPages(*folder))
                for (const auto& page : *pages)
                    for (const auto& app : page)
                        if (const PlistDictionary* dict = app.dictionary())
                            if (const std::string* id = stringAt(*dict, "bundleIdentifier"))
                                ids.push_back(*id);
            return ids;
        }
    }
    return std::nullopt;
}

} // namespace DeviceCore
