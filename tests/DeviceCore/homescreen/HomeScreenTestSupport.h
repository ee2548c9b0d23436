#pragma once
#include "DeviceCore/homescreen/HomeScreenState.h"
#include "DeviceCore/plist/Plist.h"
#include "DeviceCore/plist/PlistCodec.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Small builders for icon states, and a compact text form of icon lists for table assertions.
namespace HomeScreenTest {

using namespace DeviceCore;

inline Plist app(const std::string& bundleID) { return PlistDictionary{{"bundleIdentifier", bundleID}}; }

inline PlistArray appList(const std::vector<std::string>& ids)
{
    PlistArray list;
    for (const auto& id : ids)
        list.push_back(app(id));
    return list;
}

// "a1".."aN" with a prefix.
inline PlistArray numberedApps(const std::string& prefix, int count)
{
    PlistArray list;
    for (int i = 1; i <= count; ++i)
        list.push_back(app(prefix + std::to_string(i)));
    return list;
}

inline Plist folder(const std::string& name, const std::vector<PlistArray>& pages)
{
    PlistArray lists;
    for (const auto& page : pages)
        lists.emplace_back(page);
    return PlistDictionary{{"displayName", name}, {"iconLists", lists}, {"listType", "folder"}};
}

inline Plist widget(const std::string& id, const std::string& gridSize = "small",
                    const std::string& container = "com.w.app")
{
    return PlistDictionary{{"displayIdentifier", id},
                           {"gridSize", gridSize},
                           {"iconType", "custom"},
                           {"iconLists", PlistArray{}},
                           {"bundleIdentifier", container + ".ext"},
                           {"containerBundleIdentifier", container},
                           {"elementType", "widget"},
                           {"widgetIdentifier", "kind"}};
}

inline HomeScreenState stateOf(const std::vector<PlistArray>& lists) { return HomeScreenState::encodeRaw(lists); }

inline std::string describe(const Plist& entry);

inline std::string describeList(const PlistArray& list)
{
    std::string text;
    for (const auto& entry : list) {
        if (!text.empty())
            text += ' ';
        text += describe(entry);
    }
    return text;
}

// An app is its identifier, a folder "Name[a b|c]", a widget "W:id", anything else "?".
inline std::string describe(const Plist& entry)
{
    const PlistDictionary* dict = entry.dictionary();
    if (!dict)
        return "?";
    auto str = [&](const char* key) -> std::string {
        const Plist* v = dict->find(key);
        return v && v->string() ? *v->string() : std::string();
    };
    if (str("listType") == "folder") {
        std::string text = str("displayName") + "[";
        const Plist* lists = dict->find("iconLists");
        if (lists && lists->array()) {
            bool first = true;
            for (const auto& page : *lists->array()) {
                if (!first)
                    text += '|';
                first = false;
                if (page.array())
                    text += describeList(*page.array());
            }
        }
        return text + "]";
    }
    if (str("iconType") == "custom" || dict->contains("elements"))
        return "W:" + str("displayIdentifier");
    if (!str("bundleIdentifier").empty())
        return str("bundleIdentifier");
    if (!str("displayIdentifier").empty())
        return str("displayIdentifier");
    return "{}";
}

// Each list on its own, the Dock first.
inline std::vector<std::string> describeState(const HomeScreenState& state)
{
    std::vector<std::string> lists;
    for (const auto& list : state.raw())
        lists.push_back(describeList(list));
    return lists;
}

inline Bytes readFixture(const std::string& name)
{
    std::ifstream in(std::string(SORRELBY_FIXTURES) + "/homescreen/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace HomeScreenTest
