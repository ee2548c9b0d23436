/*
 * Checks how a folder's name is turned into a position and a drop destination, and that folder
 * references used as keys tell the Dock from the pages. The lookup tries the Dock first, then the
 * pages in order, and considers top-level folders only. Both lookup functions give nullopt when no
 * folder matches or the layout can't be read.
 */
#include "SorrelbyApp/model/homescreen/FolderLookup.h"
#include "SorrelbyApp/model/homescreen/FolderRef.h"

#include "DeviceCore/homescreen/HomeScreenTestSupport.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace Sorrelby {
namespace {

using namespace HomeScreenTest;
using Destination = DeviceCore::HomeScreenState::Destination;

TEST(FolderLookupTest, FindsTheFirstFolderOfThatNameDockFirst)
{
    const std::string composed = "Caf\u00e9";    // é as one code point
    const std::string decomposed = "Cafe\u0301"; // e and a combining accent
    const PlistArray dock{app("d.one"), app("d.two"), folder("Maybe Delete", {appList({"x.y"})})};
    const PlistArray pageZero{folder("Maybe Delete", {appList({"a.b"})}), app("Maybe Delete"), folder(decomposed, {})};
    PlistArray pageOne = numberedApps("p", 5);
    pageOne.push_back(folder("Only Here", {appList({"c.d"})}));
    pageOne.push_back(folder("Outer", {{folder("Nested", {appList({"e.f"})})}}));
    const auto state = stateOf({dock, pageZero, pageOne});

    struct Case {
        std::string name;
        std::optional<FolderPosition> position;
        std::optional<Destination> destination;
    };
    // Case and trailing spaces matter, but the two spellings of é count as the same. Indexes
    // include apps: "Only Here" follows five of them and gets 5.
    const std::vector<Case> cases{
        {"Maybe Delete", FolderPosition{std::nullopt, 2}, Destination::dockFolder(2)},
        {"Only Here", FolderPosition{1, 5}, Destination::folder(1, 5)},
        {composed, FolderPosition{0, 2}, Destination::folder(0, 2)},
        {decomposed, FolderPosition{0, 2}, Destination::folder(0, 2)},
        {"maybe delete", std::nullopt, std::nullopt},
        {"Maybe Delete ", std::nullopt, std::nullopt},
        {"Nested", std::nullopt, std::nullopt},
        {"d.one", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(folderPosition(c.name, state), c.position);
        EXPECT_EQ(folderDestination(c.name, state), c.destination);
    }
    // A Dock destination has neither a folder page nor an index.
    const auto dockFolder = std::get<Destination::DockFolder>(folderDestination("Maybe Delete", state)->value);
    EXPECT_FALSE(dockFolder.folderPage);
    EXPECT_FALSE(dockFolder.index);

    EXPECT_FALSE(folderPosition("Maybe Delete", unreadableState()));
    EXPECT_FALSE(folderDestination("Maybe Delete", unreadableState()));
}

TEST(FolderRefTest, TheDockAndAPageAreDifferentPlaces)
{
    const FolderRef dock{std::nullopt, 2};
    const FolderRef pageZero{0, 2};
    EXPECT_NE(dock, pageZero);
    // If a missing page were taken for page 0, a Dock folder would stand for the page's folder at
    // the same index.
    EXPECT_NE((FolderRef{std::nullopt, 0}), (FolderRef{0, 0}));
    EXPECT_EQ((FolderRef{3, 0}), (FolderRef{3, 0}));
    EXPECT_EQ(std::hash<FolderRef>()(FolderRef{3, 0}), std::hash<FolderRef>()(FolderRef{3, 0}));
    // A set keeps one of each group of equal keys, so a size of 5 means no two places were
    // confused.
    const std::unordered_set<FolderRef> refs{dock, pageZero, FolderRef{std::nullopt, 0}, FolderRef{0, 0}, FolderRef{3, 0}};
    EXPECT_EQ(refs.size(), 5u);
}

} // namespace
} // namespace Sorrelby
