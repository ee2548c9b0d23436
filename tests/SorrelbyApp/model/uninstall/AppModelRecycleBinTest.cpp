/*
 * Exercises the recycle bin of the model and the way it sorts Home Screen icons into kinds. The
 * bin is an ordered list of app identifiers, saved in the defaults under a key made from the
 * selected device's identifier, so most bin tests compare the list in memory with the stored one.
 * The later tests leave the bin aside: they give the model apps, a scan date and a layout, then
 * ask which icons stand for apps that aren't downloaded.
 */
#include "SorrelbyApp/model/ModelWorld.h"
#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/model/AppModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace Sorrelby {
namespace {

using namespace RowTest;
using Strings = std::vector<std::string>;

constexpr const char* udid = "00008120-0000000000000001";

// What is stored for the device's bin; none when nothing is.
std::optional<Strings> storedBin(UserDefaults& defaults)
{
    // A missing key and a stored empty list are different results: the first means nothing was
    // saved, the second that an empty bin was.
    const auto stored = defaults.array(std::string("tray.") + udid);
    if (!stored)
        return std::nullopt;
    Strings ids;
    // An entry of another type becomes a marker instead of being skipped, so a comparison fails
    // visibly.
    for (const DefaultsValue& value : *stored)
        ids.push_back(value.string() ? *value.string() : "<not a text>");
    return ids;
}

class AppModelRecycleBinTest : public ModelTest::ModelFixture {
protected:
    void SetUp() override
    {
        // Only apps listed here can enter the bin, and without a selected device nothing would be
        // saved.
        model->setApps({app("a"), app("b"), app("c"), app("d"), app("e")});
        model->setSelectedUDID(std::string(udid));
    }
};

TEST_F(AppModelRecycleBinTest, AddingAppendsInstalledAppsInAscendingOrderAndAlwaysSaves)
{
    struct Case {
        const char* what;
        Strings before;
        // A set has no order of its own to keep, so new apps arrive ascending: with "d" in the
        // bin, adding e, d and c gives d, c, e. What was there before stays in front.
        std::set<std::string> given;
        Strings after;
    };
    const Case cases[] = {
        {"two apps into an empty bin", {}, {"b", "a"}, {"a", "b"}},
        {"a new app joins the end whatever its name", {"c"}, {"a"}, {"c", "a"}},
        {"one already in the bin", {"a"}, {"a"}, {"a"}},
        {"an app that is not installed", {"a"}, {"zzz", "folder:1:2"}, {"a"}},
        {"the empty set", {"b"}, {}, {"b"}},
        {"several with a duplicate", {"d"}, {"e", "d", "c"}, {"d", "c", "e"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model->setTray(c.before);
        // With the key removed after the bin is prepared, whatever is stored later was written by
        // addToTray itself.
        world.defaults->remove(std::string("tray.") + udid);
        model->addToTray(c.given);
        EXPECT_EQ(model->tray(), c.after);
        EXPECT_EQ(storedBin(*world.defaults), c.after) << "saved even when nothing was added";
    }
}

TEST_F(AppModelRecycleBinTest, ADropBringsTheSelectionOnlyThroughASelectedApp)
{
    struct Case {
        const char* what;
        std::set<std::string> selection;
        Strings tray;
        Strings dropped;
        bool accepted;
        Strings after;
    };
    // One dropped app that is selected brings the whole selection, even when it is not the first:
    // "zzz" is not installed, but "d" is selected, so b and d both go in. The drop is accepted
    // only if the bin gains something, which is why "a" alone is refused when it is already there.
    const Case cases[] = {
        {"one app of a selection of three", {"a", "c", "e"}, {}, {"c"}, true, {"a", "c", "e"}},
        {"a selected app behind one that is not", {"b", "d"}, {}, {"zzz", "d"}, true, {"b", "d"}},
        {"an app outside the selection", {"a", "c"}, {}, {"b"}, true, {"b"}},
        {"a folder and a widget of the Home Screen", {}, {}, {"folder:1:2", "widget:clock"}, false, {}},
        {"an app already in the bin", {}, {"a"}, {"a"}, false, {"a"}},
        {"a selected app already in the bin brings the others", {"a", "b"}, {"a"}, {"a"}, true, {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model->setSelection(c.selection);
        model->setTray(c.tray);
        // Needed for the refused cases, where the key must still be missing after the drop.
        world.defaults->remove(std::string("tray.") + udid);
        EXPECT_EQ(model->dropIntoRecycleBin(c.dropped), c.accepted);
        EXPECT_EQ(model->tray(), c.after);
        if (c.accepted)
            EXPECT_EQ(storedBin(*world.defaults), c.after);
        else
            EXPECT_EQ(storedBin(*world.defaults), std::nullopt) << "a refused drop saves nothing";
        EXPECT_EQ(model->selection(), c.selection);
    }
}

TEST_F(AppModelRecycleBinTest, TakingOutAndEmptyingSaveTheRestAndCanBagAsksTheApps)
{
    model->addToTray({"a", "b", "c", "d", "e"});
    model->removeFromTray("c");
    EXPECT_EQ(model->tray(), (Strings{"a", "b", "d", "e"}));
    // Shows that removing an app that isn't in the bin still writes the list.
    world.defaults->remove(std::string("tray.") + udid);
    model->removeFromTray("zzz");
    EXPECT_EQ(storedBin(*world.defaults), (Strings{"a", "b", "d", "e"})) << "saved though nothing left";
    model->clearTray();
    EXPECT_TRUE(model->tray().empty());
    // Emptying stores an empty list; the key is not removed.
    EXPECT_EQ(storedBin(*world.defaults), Strings{});

    EXPECT_TRUE(model->canBag("a"));
    EXPECT_FALSE(model->canBag("zzz"));
    model->setApps({});
    EXPECT_FALSE(model->canBag("a"));
}

TEST_F(AppModelRecycleBinTest, EveryAppendIsHeardAndTheOrderSurvivesARestart)
{
    // The signal comes once per app appended, not once per call: one for "e" and two for "b" and
    // "a" make 3.
    QSignalSpy heard(model.get(), &AppModel::trayChanged);
    model->addToTray({"e"});
    model->addToTray({"b", "a"});
    EXPECT_EQ(heard.count(), 3);

    // A bin of one app reads back as that one app, not as a text.
    model->removeFromTray("a");
    model->removeFromTray("b");
    // The old model goes before a new one is made in the same world, so the bin can only come back
    // from the stored defaults.
    model.reset();
    model = world.make();
    model->loadTray(std::string(udid));
    EXPECT_EQ(model->tray(), Strings{"e"});
}

TEST_F(AppModelRecycleBinTest, WithoutADeviceTheBinStaysInMemory)
{
    // SetUp has already selected a device. A new model without that step has none, and it needs
    // its app listed again before the bin takes it.
    model.reset();
    model = world.make();
    model->setApps({app("a")});
    model->addToTray({"a"});
    EXPECT_EQ(model->tray(), Strings{"a"});
    EXPECT_EQ(storedBin(*world.defaults), std::nullopt);
}

// A Home Screen with a Dock and one page, each entry an app icon or, for a name starting "Folder ", a
// folder holding the following ids.
DeviceCore::HomeScreenState homeScreen(const std::vector<std::pair<std::string, std::optional<std::string>>>& dock,
                                       const std::vector<std::pair<std::string, std::optional<std::string>>>& page)
{
    using DeviceCore::Plist;
    using DeviceCore::PlistArray;
    using DeviceCore::PlistDictionary;
    auto icons = [](const auto& entries) {
        PlistArray list;
        for (const auto& [id, name] : entries) {
            // Both identifier keys get the same value, so it makes no difference which of them the
            // layout reads.
            PlistDictionary icon{{"bundleIdentifier", Plist(id)}, {"displayIdentifier", Plist(id)}};
            // Without this key the icon has no name, and the model falls back to its identifier.
            if (name)
                icon["displayName"] = Plist(*name);
            list.push_back(Plist(icon));
        }
        return Plist(list);
    };
    // The first list is the Dock and the next one the page.
    return DeviceCore::HomeScreenState::fromRaw(Plist(PlistArray{icons(dock), icons(page)}));
}

TEST_F(AppModelRecycleBinTest, HomeScreenKindsFollowTheirFirstMatchingRule)
{
    using Kind = AppModel::HomeScreenItemKind;
    // The order of the rules shows in the overlaps: com.apple.Pages is in the app listing and
    // counts as installed, while com.apple.Maps is built-in without being in this set.
    model->setBuiltInIDs({"com.example.builtin"});
    model->setApps({app("com.apple.Pages"), app("com.example.mine")});
    struct Case {
        const char* id;
        Kind beforeAScan;
        Kind afterAScan;
    };
    const Case cases[] = {
        {"com.apple.Pages", Kind::installed, Kind::installed},
        {"com.apple.Maps", Kind::builtIn, Kind::builtIn},
        {"com.example.builtin", Kind::builtIn, Kind::builtIn},
        {"bookmark", Kind::bookmark, Kind::bookmark},
        {"com.example.gone", Kind::unknown, Kind::notDownloaded},
    };
    for (const Case& c : cases)
        EXPECT_EQ(model->homeScreenKind(c.id), c.beforeAScan) << c.id;
    // Only the last case changes with a finished scan. Before it, an app missing from the listing
    // may simply not have been read yet, so its kind is unknown.
    model->setLastScan(DeviceCore::Date{790000000});
    for (const Case& c : cases)
        EXPECT_EQ(model->homeScreenKind(c.id), c.afterAScan) << c.id;
    // A running scan takes that certainty away again, even though the date of the last one is
    // still set.
    model->setScanPhase(AppModel::ScanPhase::measuring);
    EXPECT_EQ(model->homeScreenKind("com.example.gone"), Kind::unknown) << "while a scan runs";
    EXPECT_EQ(model->homeScreenKind("bookmark"), Kind::bookmark);
    model->setScanPhase(AppModel::ScanPhase::idle);
    model->setApps({});
    EXPECT_EQ(model->homeScreenKind("com.example.gone"), Kind::unknown) << "with an empty listing";
}

TEST_F(AppModelRecycleBinTest, NotDownloadedAppsAreTheLayoutsMissingAppsByName)
{
    EXPECT_TRUE(model->notDownloadedApps().empty()) << "no layout read";
    model->setApps({app("com.example.mine")});
    model->setLastScan(DeviceCore::Date{790000000});
    // Maps is built-in, "Mine" is installed and "clip" is a bookmark, so three icons remain. Dock
    // and page are merged and sorted by name, with the nameless one placed by its identifier:
    // Apple, com.example.noname, zebra.
    model->setHomeScreenState(homeScreen({{"com.example.zebra", "zebra"}, {"com.apple.Maps", "Maps"}},
                                         {{"com.example.mine", "Mine"},
                                          {"com.example.apple", "Apple"},
                                          {"com.example.noname", std::nullopt},
                                          {"clip", "A bookmark"}}));
    const std::vector<AppModel::NotDownloadedApp> expected{
        {"com.example.apple", "Apple"}, {"com.example.noname", "com.example.noname"}, {"com.example.zebra", "zebra"}};
    EXPECT_EQ(model->notDownloadedApps(), expected);
}

} // namespace
} // namespace Sorrelby
