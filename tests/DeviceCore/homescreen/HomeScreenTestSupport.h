#pragma once
#include "DeviceCore/homescreen/HomeScreenState.h"
#include "DeviceCore/plist/Plist.h"
#include "DeviceCore/plist/PlistCodec.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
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

// "a3 a4 a5" for ("a", 3, 5): how a described page lists numbered apps.
inline std::string numbered(const std::string& prefix, int from, int to)
{
    std::string text;
    for (int i = from; i <= to; ++i)
        text += (text.empty() ? "" : " ") + prefix + std::to_string(i);
    return text;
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

// An app icon with its name.
inline Plist namedApp(const std::string& bundleID, const std::string& name)
{
    return PlistDictionary{{"bundleIdentifier", bundleID}, {"displayName", name}};
}

// One widget of a stack: its own identifier and the app that provides it.
inline PlistDictionary stackElement(const std::string& uniqueID, const std::string& container,
                                    const std::string& kind = "kind")
{
    return PlistDictionary{{"bundleIdentifier", container + ".ext"},
                           {"containerBundleIdentifier", container},
                           {"elementType", "widget"},
                           {"widgetIdentifier", kind},
                           {"uniqueIdentifier", uniqueID}};
}

// A stack "id" of one widget per container, identified id + "." + 1, 2, ..., the first on top.
inline Plist widgetStack(const std::string& id, const std::vector<std::string>& containers,
                         const std::string& gridSize = "small")
{
    PlistArray elements;
    for (std::size_t i = 0; i < containers.size(); ++i)
        elements.emplace_back(stackElement(id + "." + std::to_string(i + 1), containers[i]));
    return PlistDictionary{{"displayIdentifier", id},
                           {"gridSize", gridSize},
                           {"iconType", "custom"},
                           {"iconLists", PlistArray{}},
                           {"elements", elements},
                           {"userSelectedElementIdentifier", id + ".1"}};
}

// Bytes that no property-list reader accepts.
inline HomeScreenState unreadableState() { return HomeScreenState(Bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0', 9}); }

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
    if (str("iconType") == "custom" || dict->contains("elements")) {
        const std::string id = str("displayIdentifier");
        return id.size() == 36 && id[8] == '-' && id[23] == '-' ? "W:*" : "W:" + id; // minted identifiers vary
    }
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

// A version-4 UUID in upper case: 8-4-4-4-12 hexadecimal digits, version 4, variant 8, 9, A or B.
inline bool isNewIdentifier(const std::string& text)
{
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return text[14] == '4' && (text[19] == '8' || text[19] == '9' || text[19] == 'A' || text[19] == 'B');
}

inline Bytes readFixture(const std::string& name)
{
    std::ifstream in(std::string(SORRELBY_FIXTURES) + "/homescreen/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One edit on a small state: the lists it must give, or the error it must throw (and then no state).
struct EditCase {
    const char* what;
    std::vector<PlistArray> lists;
    std::function<HomeScreenState(const HomeScreenState&)> edit;
    std::vector<std::string> expected; // unused when an error is expected
    std::optional<HomeScreenState::EditError> error = std::nullopt;
};

inline void runEdits(const std::vector<EditCase>& cases)
{
    for (const auto& c : cases) {
        const HomeScreenState before = stateOf(c.lists);
        try {
            const HomeScreenState after = c.edit(before);
            if (c.error)
                ADD_FAILURE() << c.what << ": expected " << c.error->what();
            else
                EXPECT_EQ(describeState(after), c.expected) << c.what;
        } catch (const HomeScreenState::EditError& error) {
            if (!c.error)
                ADD_FAILURE() << c.what << ": threw " << error.what();
            else
                EXPECT_EQ(error, *c.error) << c.what << ": threw " << error.what();
        }
        EXPECT_EQ(before, stateOf(c.lists)) << c.what;
    }
}

} // namespace HomeScreenTest
