#include "DeviceCore/homescreen/HomeScreenLayout.h"
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace DeviceCore;

namespace {

using Item = HomeScreenLayout::Item;
using Location = HomeScreenLayout::Location;

const std::vector<Item>* listOf(const HomeScreenLayout& layout, const Location::Container& container)
{
    if (container.isDock())
        return &layout.dock;
    if (*container.page < 0 || static_cast<std::size_t>(*container.page) >= layout.pages.size())
        return nullptr;
    return &layout.pages[static_cast<std::size_t>(*container.page)];
}

bool isAppAt(const std::vector<Item>& items, std::int64_t index, const std::string& bundleID)
{
    if (index < 0 || static_cast<std::size_t>(index) >= items.size())
        return false;
    const Item::App* app = items[static_cast<std::size_t>(index)].asApp();
    return app && app->bundleID == bundleID;
}

// The location names a place that holds the app.
bool holds(const HomeScreenLayout& layout, const Location& location, const std::string& bundleID)
{
    const std::vector<Item>* items = listOf(layout, location.container());
    if (!items)
        return false;
    if (!location.folderName())
        return !location.folderPage() && isAppAt(*items, location.index(), bundleID);
    if (!location.folderPage() || *location.folderPage() < 0)
        return false;
    const auto page = static_cast<std::size_t>(*location.folderPage());
    for (const Item& item : *items) {
        const auto* folder = item.asFolder();
        if (folder && folder->name == *location.folderName() && page < folder->pages.size() &&
            isAppAt(folder->pages[page], location.index(), bundleID))
            return true;
    }
    return false;
}

// Every app in the list or one folder deep has a place that holds it; folders inside a folder are not
// searched.
void checkPlaces(const HomeScreenLayout& layout, const std::vector<Item>& items)
{
    const auto placed = [&](const Item& item) {
        if (const Item::App* app = item.asApp()) {
            const auto location = layout.location(app->bundleID);
            Fuzz::check(location && holds(layout, *location, app->bundleID));
        }
    };
    for (const Item& item : items) {
        placed(item);
        if (const auto* folder = item.asFolder())
            for (const auto& page : folder->pages)
                for (const Item& inner : page)
                    placed(inner);
    }
}

} // namespace

// An icon state as the input, read into the Home Screen layout. The layout never fails, every app it lists
// that is not two folders deep can be found where it is, and it stores as JSON and reads back the same.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Plist state;
    try {
        state = decodePlist(std::span(data, size));
    } catch (const PlistError&) {
        return 0;
    }
    const HomeScreenLayout layout = HomeScreenLayout::parse(state);
    checkPlaces(layout, layout.dock);
    for (const auto& page : layout.pages)
        checkPlaces(layout, page);
    for (const auto& bundleID : layout.allBundleIDs()) {
        if (const auto location = layout.location(bundleID)) {
            Fuzz::check(holds(layout, *location, bundleID));
            (void)location->description();
        }
        (void)layout.name(bundleID);
    }
    (void)layout.iconModificationDates();
    (void)layout.folderCount();
    (void)layout.isUnrecognised();
    (void)std::hash<HomeScreenLayout>{}(layout);
    Fuzz::checkJSONRoundTrip(layout);
    return 0;
}
