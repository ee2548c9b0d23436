#pragma once
// Values shared by the codec tests and the benchmark.
#include "DeviceCore/plist/Plist.h"

#include <cstdint>
#include <string>

namespace DeviceCore::PlistSamples {

// One home-screen item as a device describes it, with the odd keys devices add.
inline Plist iconItem(int n)
{
    const std::string id = "com.example.app" + std::to_string(n);
    PlistDictionary item{
        {"displayIdentifier", id},
        {"bundleIdentifier", id},
        {"displayName", n % 7 == 0 ? std::string("Café ☕ 東京 \xF0\x9F\x98\x80 ") + std::to_string(n)
                                   : "App " + std::to_string(n)},
        {"bundleVersion", std::to_string(100 + n % 50)},
        {"iconModDate", Date{757382400.0 + n * 61}},
        {"scale", n % 3 == 0 ? 1.0 : 2.5},
        {"badge", static_cast<long long>(n % 5)},
        {"x-unknown-flag", n % 2 == 0},
    };
    if (n % 11 == 0) {
        Bytes blob(48 + n % 17);
        for (std::size_t i = 0; i < blob.size(); ++i)
            blob[i] = static_cast<std::uint8_t>(i * 31 + n);
        item.set("iconData", std::move(blob));
    }
    return Plist(std::move(item));
}

// A folder: a dictionary holding its own pages of items.
inline Plist folder(int n, int items)
{
    PlistArray page;
    for (int i = 0; i < items; ++i)
        page.push_back(iconItem(n * 100 + i));
    return Plist(PlistDictionary{
        {"displayName", "Folder " + std::to_string(n)},
        {"listType", "folder"},
        {"iconLists", PlistArray{Plist(std::move(page)), Plist(PlistArray{})}},
        {"folderRevision", 1.0},
    });
}

// A list of lists: the Dock, then pages of items, widgets and folders.
inline Plist iconState(int pages, int itemsPerPage = 24)
{
    PlistArray lists;
    PlistArray dock;
    for (int i = 0; i < 4; ++i)
        dock.push_back(iconItem(i));
    lists.push_back(Plist(std::move(dock)));
    int counter = 4;
    for (int p = 0; p < pages; ++p) {
        PlistArray page;
        for (int i = 0; i < itemsPerPage; ++i, ++counter) {
            if (i == 5)
                page.push_back(folder(counter, 9));
            else if (i == 0)
                page.push_back(Plist(PlistDictionary{{"iconType", "custom"},
                                                      {"gridSize", "medium"},
                                                      {"elements", PlistArray{iconItem(counter)}},
                                                      {"uniqueIdentifier", "W-" + std::to_string(counter)}}));
            else
                page.push_back(iconItem(counter));
        }
        lists.push_back(Plist(std::move(page)));
    }
    return Plist(std::move(lists));
}

} // namespace DeviceCore::PlistSamples
