/*
 * Checks how widgets and stacks are read out of a home screen layout and how a list of elements is
 * written back into an icon. `element` and `stack` build the dictionaries that the tests feed in.
 * The first test reads a whole state through `widgets()` and `widget(id)`, the second works on a
 * HomeScreenWidget filled in by hand, and the third calls the HomeScreenRules functions that turn
 * an icon into elements and elements into an icon. Malformed icons are mixed in with good ones to
 * show which values are skipped, defaulted or refused.
 */
#include "DeviceCore/homescreen/HomeScreenWidget.h"

#include "DeviceCore/homescreen/HomeScreenRules.h"
#include "DeviceCore/homescreen/HomeScreenState.h"
#include "DeviceCore/models/JSONCoding.h"
#include "HomeScreenTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>


using namespace DeviceCore;
using namespace HomeScreenTest;
using Element = HomeScreenWidget::Element;

namespace {

// The extension identifier is derived from the container, so "c1" gives "c1.ext"; the expected
// specs below rely on that.
PlistDictionary element(const std::string& unique, const std::string& container, const std::string& kind = "k")
{
    return PlistDictionary{{"bundleIdentifier", container + ".ext"},
                           {"containerBundleIdentifier", container},
                           {"elementType", "widget"},
                           {"widgetIdentifier", kind},
                           {"uniqueIdentifier", unique}};
}

// With no `top` the userSelectedElementIdentifier key is left out altogether. The elements come by
// value so that they can be moved into the list.
Plist stack(const std::string& id, std::vector<PlistDictionary> elements, std::optional<std::string> top,
            const std::string& gridSize = "small")
{
    PlistArray list;
    for (auto& e : elements)
        list.emplace_back(std::move(e));
    PlistDictionary icon{{"displayIdentifier", id},   {"gridSize", gridSize},        {"iconType", "custom"},
                         {"iconLists", PlistArray{}}, {"allowsSuggestions", false}, {"elements", list}};
    if (top)
        icon.set("userSelectedElementIdentifier", *top);
    return icon;
}


} // namespace

TEST(HomeScreenWidgetTest, ListsWidgetsOnPagesOnly)
{
    // The first list is the dock and the rest are pages counted from 0: the list of apps is page
    // 0, the mixed list page 1 and the last list page 2.
    const HomeScreenState state = stateOf({
        PlistArray{widget("dock-widget")},
        appList({"a"}),
        PlistArray{app("b"), folder("F", {PlistArray{widget("in-folder")}}), widget("plain", "medium"),
                   PlistDictionary{{"iconType", "custom"}}, PlistDictionary{{"elements", 1}, {"displayIdentifier", 5}},
                   stack("S", {element("u1", "c1"), element("u2", "c2")}, "u2", "large"),
                   PlistDictionary{{"displayIdentifier", "E"}, {"elements", PlistArray{}}, {"gridSize", 7},
                                   {"allowsExternalSuggestions", "yes"}},
                   PlistDictionary{{"displayIdentifier", "O"}, {"elements", 3}, {"bundleIdentifier", "x"}}},
        PlistArray{widget("plain")},
    });
    const auto widgets = state.widgets();
    // The five are "plain", "S", "E" and "O" on page 1 and the second "plain" on page 2. The two
    // custom icons without a string displayIdentifier are dropped, as are the widgets in the dock
    // and in the folder.
    ASSERT_EQ(widgets.size(), 5u);

    EXPECT_EQ(widgets[0].id, "plain");
    EXPECT_EQ(widgets[0].page, 1); // the page of apps only still counts
    // The index is the position among all icons of the page, not among widgets: "b" is 0, the
    // folder 1 and "plain" 2. The two dropped icons still take 3 and 4, which puts "S" at 5.
    EXPECT_EQ(widgets[0].index, 2);
    EXPECT_EQ(widgets[0].gridSize, "medium");
    EXPECT_FALSE(widgets[0].isStack);
    EXPECT_EQ(widgets[0].elements, (std::vector<Element>{{std::nullopt, "com.w.app", "com.w.app.ext", "kind"}}));

    EXPECT_EQ(widgets[1].id, "S");
    EXPECT_EQ(widgets[1].index, 5);
    EXPECT_TRUE(widgets[1].isStack);
    EXPECT_EQ(widgets[1].elements.size(), 2u);
    EXPECT_EQ(widgets[1].topElementID, "u2");
    EXPECT_EQ(widgets[1].topIndex(), 1);
    // The icon stores allowsSuggestions as false and has no allowsExternalSuggestions. A stored
    // false must stay distinct from a key that is absent, which reads as nullopt.
    EXPECT_EQ(widgets[1].smartRotate, false);
    EXPECT_EQ(widgets[1].suggestions, std::nullopt);
    // An element has no size of its own, so each spec takes the grid size of the stack.
    EXPECT_EQ(widgets[1].specs(), (std::vector<WidgetSpec>{{"c1", "c1.ext", "k", "large"}, {"c2", "c2.ext", "k", "large"}}));

    EXPECT_EQ(widgets[2].id, "E");
    EXPECT_TRUE(widgets[2].isStack);
    EXPECT_TRUE(widgets[2].elements.empty());
    EXPECT_EQ(widgets[2].topIndex(), 0);
    // A gridSize of 7 is not a string and falls back to "small"; likewise the text "yes" is no
    // boolean and leaves `suggestions` unset.
    EXPECT_EQ(widgets[2].gridSize, "small");
    EXPECT_EQ(widgets[2].suggestions, std::nullopt);

    EXPECT_EQ(widgets[3].id, "O"); // "elements" not a list: the icon is its own element
    EXPECT_TRUE(widgets[3].isStack);
    EXPECT_EQ(widgets[3].elements, (std::vector<Element>{{std::nullopt, std::nullopt, "x", std::nullopt}}));

    EXPECT_EQ(widgets[4].id, "plain");
    EXPECT_EQ(widgets[4].page, 2);
    EXPECT_EQ(state.widget("plain"), widgets[0]); // the first in page order
    EXPECT_EQ(state.widget("dock-widget"), std::nullopt);
    EXPECT_EQ(state.widget("in-folder"), std::nullopt);

    // A state that can't be read gives an empty list instead of throwing, and so does one that has
    // a dock but no pages.
    EXPECT_TRUE(unreadableState().widgets().empty());
    EXPECT_TRUE(stateOf({PlistArray{widget("w")}}).widgets().empty());
}

TEST(HomeScreenWidgetTest, TopIndexAndSpecs)
{
    HomeScreenWidget widget;
    widget.gridSize = "medium";
    // The second element has no kind and the third no identifier, so that the two omissions can be
    // told apart below.
    widget.elements = {{"u1", "c1", "e1", "k1"}, {"u2", "c2", "e2", std::nullopt}, {std::nullopt, "c3", "e3", "k3"}};
    EXPECT_EQ(widget.topIndex(), 0);
    widget.topElementID = "u1";
    EXPECT_EQ(widget.topIndex(), 0);
    widget.topElementID = "nobody";
    EXPECT_EQ(widget.topIndex(), 0);
    widget.topElementID = "u2";
    EXPECT_EQ(widget.topIndex(), 1);
    // The element without a kind yields no spec, while a missing identifier does no harm.
    // Positions in `specs()` therefore need not match `elements`: topIndex() is 1 for "c2", but
    // the spec at 1 is "c3".
    EXPECT_EQ(widget.specs(), (std::vector<WidgetSpec>{{"c1", "e1", "k1", "medium"}, {"c3", "e3", "k3", "medium"}}));

    const WidgetSpec spec{"com.app", "com.app.ext", "kind", "small"};
    EXPECT_EQ(nlohmann::json(spec), nlohmann::json::parse(
                                        R"({"container":"com.app","extensionID":"com.app.ext","kind":"kind","gridSize":"small"})"));
    EXPECT_EQ(nlohmann::json(spec).get<WidgetSpec>(), spec);
    // Decoding a spec from JSON fills in no default: a missing gridSize and a numeric one both
    // throw, unlike the icon above whose bad gridSize became "small".
    EXPECT_THROW((void)nlohmann::json::parse(R"({"container":"a","extensionID":"b","kind":"c"})").get<WidgetSpec>(),
                 JSONDecodingError);
    EXPECT_THROW(
        (void)nlohmann::json::parse(R"({"container":"a","extensionID":"b","kind":"c","gridSize":1})").get<WidgetSpec>(),
        JSONDecodingError);
}

TEST(HomeScreenWidgetTest, ElementRules)
{
    using namespace HomeScreenRules;
    const PlistDictionary plain = *widget("P").dictionary();

    // A plain widget's element gets a new identifier on every reading.
    const auto first = elementEntries(plain);
    const auto second = elementEntries(plain);
    ASSERT_EQ(first.size(), 1u);
    const std::string id1 = *first[0].find("uniqueIdentifier")->string();
    const std::string id2 = *second[0].find("uniqueIdentifier")->string();
    EXPECT_TRUE(isNewIdentifier(id1)) << id1;
    EXPECT_NE(id1, id2);
    EXPECT_EQ(*first[0].find("containerBundleIdentifier")->string(), "com.w.app");
    // The icon's own displayIdentifier must not leak into the element made from it.
    EXPECT_FALSE(first[0].contains("displayIdentifier"));
    // An icon that names no elementType still gives an element of type "widget".
    const auto typed = elementEntries(PlistDictionary{{"iconType", "custom"}});
    EXPECT_EQ(*typed[0].find("elementType")->string(), "widget");

    // One element makes a plain widget without the stack's keys.
    PlistDictionary icon = *stack("S", {element("u1", "c1"), element("u2", "c2")}, "u2").dictionary();
    // storeElements edits `icon` in place, and the calls after this one continue from its result,
    // so their order matters. Keys outside the stack's own, such as allowsSuggestions, survive.
    storeElements({element("u1", "c1")}, "u1", icon);
    EXPECT_FALSE(icon.contains("elements"));
    EXPECT_FALSE(icon.contains("userSelectedElementIdentifier"));
    EXPECT_FALSE(icon.contains("uniqueIdentifier"));
    EXPECT_EQ(*icon.find("containerBundleIdentifier")->string(), "c1");
    EXPECT_EQ(*icon.find("allowsSuggestions")->boolean(), false);

    // None makes an empty stack with no top; a top that is not among the elements falls to the first.
    storeElements({}, std::nullopt, icon);
    EXPECT_EQ(*icon.find("elements"), Plist(PlistArray{}));
    EXPECT_FALSE(icon.contains("userSelectedElementIdentifier"));
    // The previous call left the single element's keys on the icon itself; they have to go when it
    // becomes a stack again.
    EXPECT_FALSE(icon.contains("containerBundleIdentifier"));
    storeElements({element("u1", "c1"), element("u2", "c2")}, "gone", icon);
    EXPECT_EQ(*icon.find("userSelectedElementIdentifier")->string(), "u1");

    // Starting from an empty dictionary shows that storing two elements also supplies the iconType
    // and iconLists that a stack needs.
    PlistDictionary bare;
    storeElements({element("u1", "c1"), element("u2", "c2")}, std::nullopt, bare);
    EXPECT_EQ(*bare.find("iconType")->string(), "custom");
    EXPECT_EQ(*bare.find("iconLists"), Plist(PlistArray{}));

    const WidgetSpec spec{"com.app", "com.app.ext", "kind", "small"};
    EXPECT_EQ(elementEntry(spec, false), (PlistDictionary{{"bundleIdentifier", "com.app.ext"},
                                                          {"containerBundleIdentifier", "com.app"},
                                                          {"elementType", "widget"},
                                                          {"widgetIdentifier", "kind"}}));
    EXPECT_TRUE(isNewIdentifier(*elementEntry(spec, true).find("uniqueIdentifier")->string()));
    // Each identifier differs from the last, so repeating the check can catch a form that is wrong
    // for just some values.
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(isNewIdentifier(newUUID()));
}
