#pragma once
#include "DeviceCore/homescreen/HomeScreenMetrics.h"
#include "DeviceCore/homescreen/HomeScreenState.h"
#include "DeviceCore/homescreen/HomeScreenWidget.h"
#include "DeviceCore/plist/Plist.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The rules that every Home Screen edit shares, on the raw icon lists (list 0 the Dock, list n + 1 page n).
namespace DeviceCore::HomeScreenRules {

using Lists = HomeScreenState::IconLists;
using EditError = HomeScreenState::EditError;
using PageFullPolicy = HomeScreenState::PageFullPolicy;

// A dictionary whose "iconType" is "custom" or which has "elements".
bool isWidgetIcon(const PlistDictionary& icon);
// A dictionary whose "listType" is "folder".
bool isFolderIcon(const PlistDictionary& icon);
// A non-widget dictionary whose "bundleIdentifier" or "displayIdentifier" is the string `bundleID`.
bool isIconOf(const PlistDictionary& icon, const std::string& bundleID);
// "gridSize" when it is a string, else "small".
std::string gridSizeOf(const PlistDictionary& icon);
const std::string* stringAt(const PlistDictionary& dict, std::string_view key);

// A folder's "iconLists" when it is a list of lists.
std::optional<std::vector<PlistArray>> folderPages(const PlistDictionary& folder);
void setFolderPages(PlistDictionary& folder, std::vector<PlistArray> pages);

// Removes every empty list from the last one down to list 1; the Dock stays.
void removeEmptyPages(Lists& lists);

// Inserts before the entry at `index`; an absent index or one past the end appends. Negative is refused.
void insertAt(PlistArray& list, Plist entry, std::optional<std::int64_t> index);
void refuseNegative(std::optional<std::int64_t> position);

// Cells of a list: widgets their span, other dictionaries 1, anything else 0.
std::int64_t cellsUsed(const PlistArray& list, const HomeScreenMetrics& metrics);
std::int64_t cellsOf(const Plist& icon, const HomeScreenMetrics& metrics);
bool fits(const PlistArray& page, const Plist& icon, const HomeScreenMetrics& metrics);
// Capacities used where a capacity cuts or cascades: never below 1, so that a zero or negative grid
// from the device cannot loop for ever or divide by zero.
std::int64_t cascadeCapacity(const HomeScreenMetrics& metrics);
std::int64_t folderCapacity(const HomeScreenMetrics& metrics);

struct TakenApp {
    PlistDictionary icon;
    std::size_t list = 0;
    std::size_t position = 0;
    bool leftList = false;   // false: the app came out of a folder that stayed behind
    bool fromFolder = false; // the app sat inside a folder
};
std::optional<TakenApp> takeApp(Lists& lists, const std::string& bundleID);

// The first top-level dictionary that is an icon of the app: list number and position.
std::optional<std::pair<std::size_t, std::size_t>> locateApp(const Lists& lists, const std::string& bundleID);

// From page `page` on, moves the last movable icons of each page that holds more than its cells to the front
// of the next page, as many as it takes, so that no page is left over. With `keepLastOnFirstPage` the last
// entry of page `page` stays there while any other icon of that page can leave instead. Returns each icon that
// left its page once, in the order they left, however many pages it passed.
std::vector<PlistDictionary> pushOverflow(Lists& lists, std::int64_t page, const HomeScreenMetrics& metrics,
                                         bool keepLastOnFirstPage = false);

struct Placement {
    std::vector<PlistDictionary> pushed;
    bool redirected = false;
};
// Places an icon on a Home Screen page under the page-full policy.
Placement placeOnPage(Lists& lists, Plist icon, std::int64_t page, std::optional<std::int64_t> index,
                      const HomeScreenMetrics& metrics, PageFullPolicy policy);
// Places an icon into the folder at `folderIndex` of `list`; a folder never refuses.
void placeInFolder(PlistArray& list, std::int64_t folderIndex, std::optional<std::int64_t> folderPage,
                   std::optional<std::int64_t> index, Plist icon, const HomeScreenMetrics& metrics);

// The list of page `page` (list page + 1), or the Dock when `page` is absent; null when it does not exist.
PlistArray* listFor(Lists& lists, std::optional<std::int64_t> page);
// The folder icon at `folderIndex` of `list`, or `invalidDestination`.
PlistDictionary& folderAt(PlistArray& list, std::int64_t folderIndex);

// Widgets: only page lists (list 1 on) hold them.
struct LocatedWidget {
    std::size_t list = 0;
    std::size_t position = 0;
    PlistDictionary icon;
};
std::optional<LocatedWidget> locateWidget(const std::string& id, const Lists& lists);
// The element dictionaries of a widget icon; a plain widget's one element gets a new identifier if it has none.
std::vector<PlistDictionary> elementEntries(const PlistDictionary& icon);
// Writes elements back: one element makes a plain widget, any other count a stack with a valid top.
void storeElements(const std::vector<PlistDictionary>& elements, const std::optional<std::string>& top,
                   PlistDictionary& icon);
PlistDictionary elementEntry(const WidgetSpec& spec, bool withUniqueID);
bool hasRoomFor(const PlistArray& page, const std::string& gridSize, const HomeScreenMetrics& metrics);

// A random version-4 UUID in its 36-character upper-case form.
std::string newUUID();

} // namespace DeviceCore::HomeScreenRules
