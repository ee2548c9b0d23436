/*
 * Drives a model through Home Screen edits and checks what they share: the layout as read, the
 * edited copy, the count of moves and the one-line message. A test usually loads a layout with
 * show(), runs edits, then compares shown(), which lists the Dock first and the pages after it,
 * and message(), which reads "(none)" when the line is clear. Loading a layout starts the edits
 * and the count afresh, so one test can load several in turn. The sentence about displaced icons
 * is also tested on its own, through relocationMessage() and a hand-built result.
 */
#include "SorrelbyApp/model/homescreen/ArrangingTestSupport.h"

#include "SorrelbyApp/model/homescreen/HomeScreenReports.h"

#include <QSignalSpy>

#include <functional>
#include <stdexcept>

namespace Sorrelby {
namespace {

using namespace ArrangingTesting;
using DeviceCore::HomeScreenLayout;
using DeviceCore::HomeScreenState;
using DeviceCore::WidgetSpec;

const WidgetSpec smallSpec{"com.w.one", "com.w.one.ext", "k1", "small"};
const WidgetSpec otherSmallSpec{"com.w.two", "com.w.two.ext", "k2", "small"};

class HomeScreenEditTest : public ArrangingTest {};

TEST_F(HomeScreenEditTest, WithoutALayoutEveryEditDoesNothing)
{
    // A line set beforehand shows whether an edit touched it: with no layout the edits must not
    // even clear it, though a successful edit does.
    model->setHomeScreenApplyMessage("earlier");
    // Each label goes with a closure that runs only in the loop below, so a failed check names the
    // operation that caused it.
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"edit", [&] { EXPECT_FALSE(model->editHomeScreen("x", [](const HomeScreenState& s) { return s; })); }},
        {"app move", [&] { model->moveHomeScreenApp("a", Destination::page(0)); }},
        {"drop for a folder", [&] { model->requestFolder("a", "b"); }},
        {"New Folder", [&] { model->requestFolder(std::set<std::string>{}); }},
        {"folder move", [&] { model->moveHomeScreenFolder(0, 0, 1, std::nullopt); }},
        {"take apart", [&] { model->dissolveFolder(0, 0, "F"); }},
        {"add widget", [&] { EXPECT_FALSE(model->addWidget({smallSpec}, 0)); }},
        {"widget drop", [&] { model->dropOnHomeScreen("widget:W", Destination::page(0)); }},
        {"stack", [&] { model->stackWidget("A", "B"); }},
    };
    for (const auto& [what, operation] : operations) {
        operation();
        EXPECT_EQ(message(), "earlier") << what;
        EXPECT_EQ(model->homeScreenMoveCount(), 0) << what;
        EXPECT_FALSE(model->editedHomeScreen()) << what;
        EXPECT_FALSE(model->pendingNewFolder()) << what;
    }
    // Reading must cope with a missing layout too: a lookup finds nothing and the folder list is
    // empty.
    EXPECT_FALSE(model->widgetAt(0, 0));
    EXPECT_TRUE(model->homeScreenFolders().empty());
}

TEST_F(HomeScreenEditTest, EditsBuildOnEachOtherAndEachCounts)
{
    show({appList({"d"}), appList({"a", "b"})});
    model->setHomeScreenApplyMessage("earlier");
    QSignalSpy edited(model.get(), &AppModel::editedHomeScreenChanged);
    // Returns the state it was given, so whatever the model does next comes from the edit itself
    // and not from a changed layout.
    const auto same = [](const HomeScreenState& state) { return state; };

    // An edit that changes nothing still counts and clears the line; the copy is new only the first time.
    EXPECT_TRUE(model->editHomeScreen("do nothing", same));
    EXPECT_EQ(model->homeScreenMoveCount(), 1);
    EXPECT_FALSE(model->homeScreenApplyMessage());
    EXPECT_EQ(edited.count(), 1);
    EXPECT_TRUE(model->editHomeScreen("do nothing", same));
    EXPECT_EQ(model->homeScreenMoveCount(), 2);
    // The second edit leaves an equal copy, so the signal stays at one while the count goes on to
    // 2.
    EXPECT_EQ(edited.count(), 1);

    // The second of two edits starts from the first's result.
    std::vector<std::vector<std::string>> seen;
    // Records the state it is handed before moving the app, which is how the test sees what each
    // edit starts from. The inner lambda copies the id because it outlives the parameter; the rest
    // is captured by reference.
    const auto moveToDock = [&](const std::string& id) {
        return [&, id](const HomeScreenState& state) {
            seen.push_back(describeState(state));
            return state.moving(id, Destination::dock(), model->activeMetrics(), Policy::refuse);
        };
    };
    EXPECT_TRUE(model->editHomeScreen("move", moveToDock("a")));
    EXPECT_TRUE(model->editHomeScreen("move", moveToDock("b")));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], (std::vector<std::string>{"d a", "b"}));
    // With "b" gone as well the page is empty and drops out, leaving just the Dock.
    EXPECT_EQ(shown(), std::vector<std::string>{"d a b"});
    // Two edits that changed nothing plus two moves make 4.
    EXPECT_EQ(model->homeScreenMoveCount(), 4);
    // Edits go into a separate copy, so the layout read from the device is still there to compare
    // with.
    EXPECT_EQ(describeState(*model->homeScreenState()), (std::vector<std::string>{"d", "a b"})) << "the read layout stays";

    // A failure keeps what came before and says why, in the transform's own words for any other error.
    EXPECT_FALSE(model->editHomeScreen("tidy up", [](const HomeScreenState&) -> HomeScreenState {
        // The model catches the exception and builds the line as "Couldn't", the edit's label, a
        // colon, the exception's text and a full stop.
        throw std::runtime_error("the shelf is missing");
    }));
    EXPECT_EQ(message(), "Couldn't tidy up: the shelf is missing.");
    EXPECT_FALSE(model->editHomeScreen("move", [](const HomeScreenState& state) {
        return state.moving("gone", Destination::dock(), HomeScreenMetrics::iPhone(), Policy::refuse);
    }));
    EXPECT_EQ(message(), "Couldn't move: gone is not on the Home Screen.");
    EXPECT_EQ(shown(), std::vector<std::string>{"d a b"});
    // Neither failed edit counts, so the number is still the 4 from before.
    EXPECT_EQ(model->homeScreenMoveCount(), 4);
}

TEST_F(HomeScreenEditTest, EveryEditNamesItselfWhenRefused)
{
    // Page index 0 holds a, b, the stack S with elements 0 and 1, and the single widget P. Page
    // index 1 holds 24 apps and is full, which is why adding there reports "page 2": the sentences
    // count pages from 1.
    show({appList({"d"}),
          join(appList({"a", "b"}), {widgetStack("S", {"com.s.one", "com.s.two"}), widget("P")}),
          numberedApps("f", 24)});
    struct Case {
        const char* what;
        std::function<void()> edit;
        const char* sentence;
    };
    // The bad arguments differ in kind: an index that holds an app instead of a folder (0, 1), an
    // element past the end of S (5), an order that repeats 0 and leaves out 1 ({0, 0}), an element
    // of P, which is no stack, and ids that are not on the layout. Adding one spec is worded as a
    // widget and adding two as a stack.
    const Case cases[] = {
        {"dropped folder",
         [&] {
             // The request is accepted because its target "a" exists; the missing dragged app only
             // comes to light when the folder is made.
             model->requestFolder("ghost", "a");
             model->createFolder(*model->pendingNewFolder());
         },
         "Couldn't make the folder: ghost is not on the Home Screen."},
        {"rename",
         [&] {
             // The request must be made pending first, since renameFolder() ignores one that is
             // not. The refusal then comes from the spot, which holds the app "a".
             model->setPendingFolderRename(FolderRenameRequest(0, 0, "Work"));
             model->renameFolder(*model->pendingFolderRename());
         },
         "Couldn't rename the folder: that spot doesn't exist."},
        {"take apart", [&] { model->dissolveFolder(0, 1, "b"); }, "Couldn't take the folder apart: that spot doesn't exist."},
        {"no spec", [&] { model->addWidget({}, 0); }, "Couldn't add the widget: that spot doesn't exist."},
        {"one spec", [&] { model->addWidget({smallSpec}, 1); }, "Couldn't add the widget: page 2 is full."},
        {"two specs", [&] { model->addWidget({smallSpec, otherSmallSpec}, 1); }, "Couldn't add the stack: page 2 is full."},
        {"move", [&] { model->moveWidget("nobody", 0, std::nullopt); }, "Couldn't move the widget: nobody is not on the Home Screen."},
        {"remove", [&] { model->removeWidget("nobody"); }, "Couldn't remove the widget: nobody is not on the Home Screen."},
        {"remove element", [&] { model->removeWidgetElement("P", 0); },
         "Couldn't remove that widget from the stack: that spot doesn't exist."},
        {"reorder", [&] { model->reorderWidgetStack("S", {0, 0}); }, "Couldn't reorder the stack: that spot doesn't exist."},
        {"top", [&] { model->setTopWidget("S", 5); }, "Couldn't change the top widget: that spot doesn't exist."},
        {"options", [&] { model->setStackOptions("nobody", true, std::nullopt); },
         "Couldn't change the stack's options: nobody is not on the Home Screen."},
        {"stack", [&] { model->stackWidget("S", "nobody"); },
         "Couldn't stack those widgets (they must be the same size; a stack holds up to 10): that spot doesn't exist."},
        {"unstack", [&] { model->unstackWidgetElement("S", 5); },
         "Couldn't take that widget out of the stack: that spot doesn't exist."},
    };
    for (const Case& c : cases) {
        // Clearing the line first ties each sentence to its own case. As a refusal leaves no
        // edited copy, the cases all run against the same layout.
        model->setHomeScreenApplyMessage(std::nullopt);
        c.edit();
        EXPECT_EQ(message(), c.sentence) << c.what;
        EXPECT_FALSE(model->editedHomeScreen()) << c.what;
        EXPECT_EQ(model->homeScreenMoveCount(), 0) << c.what;
    }
}

TEST_F(HomeScreenEditTest, EditingNeedsAKnownLayoutShownLive)
{
    EXPECT_FALSE(model->isEditingHomeScreen());
    // Having no layout yet is not worth a note; only one that can't be read is, as at the end of
    // this test.
    EXPECT_TRUE(model->homeScreenNotes().empty());
    show({appList({"d"}), appList({"a"})});
    EXPECT_TRUE(model->isEditingHomeScreen());
    EXPECT_TRUE(model->homeScreenNotes().empty());

    model->setOfflineScanDate(DeviceCore::Date{800000000});
    EXPECT_FALSE(model->isEditingHomeScreen()) << "a saved scan is shown, not the device";
    model->setOfflineScanDate(std::nullopt);

    DeviceCore::DeviceInfo pad;
    pad.udid = "PAD";
    pad.productType = "iPad13,1";
    pad.deviceClass = "iPad";
    model->setDeviceInfo(pad);
    // A dictionary holding just an empty dock still becomes a state, but not one the model can lay
    // out, so editing is off and a note explains why.
    model->setHomeScreenState(HomeScreenState::fromRaw(DeviceCore::PlistDictionary{{"dock", DeviceCore::PlistArray{}}}));
    EXPECT_FALSE(model->isEditingHomeScreen());
    EXPECT_EQ(model->homeScreenNotes(),
              std::vector<std::string>{"The iPad sent its Home Screen in a form this version of Sorrelby doesn't "
                                       "recognise, so it can't be shown or rearranged here. Nothing was changed. "
                                       "Scanning, the app list and everything else still work."});
}

// Moving apps.

class HomeScreenMoveTest : public ArrangingTest {
protected:
    // A full first page, three apps on the second and a full Dock.
    void showFullPage()
    {
        // The Dock holds d1 to d3 and an app without a name, four in all, which is its limit. The
        // nameless app lets a test check that a sentence falls back to the bundle id.
        show({join(namedApps("d", 3), {app("com.x.unnamed")}), namedApps("p", 24), namedApps("q", 3)});
    }
};

TEST_F(HomeScreenMoveTest, OntoAFullPageEachPolicyHasItsSentence)
{
    struct Case {
        Policy policy;
        const char* sentence;
        std::vector<std::string> pages;
    };
    // Q 1 is dropped at the start of the full first page. Refusing leaves it where it was; pushing
    // puts it there and sends the last icon, P 24, to the page Q 1 has just left; looking for room
    // sends Q 1 itself to page 2.
    const Case cases[] = {
        {Policy::refuse, "Couldn't move Q 1: page 1 is full.", {}},
        {Policy::pushLastToNextPage, "That page was full, so P 24 moved on to page 2.", {}},
        {Policy::nextPageWithRoom, "That page was full, so Q 1 went to page 2 instead.", {}},
    };
    for (const Case& c : cases) {
        // Loading the layout again for each policy undoes the previous case, which is why the
        // count below is 1 and not a running total.
        showFullPage();
        model->setHomeScreenFullPolicy(c.policy);
        model->setOpenFolder(FolderRef{0, 3});
        model->moveHomeScreenApp("q1", Destination::page(0, 0));
        EXPECT_EQ(message(), c.sentence) << HomeScreenState::rawValue(c.policy);
        EXPECT_EQ(model->homeScreenMoveCount(), c.policy == Policy::refuse ? 0 : 1);
        EXPECT_EQ(model->editedHomeScreen().has_value(), c.policy != Policy::refuse);
        EXPECT_EQ(model->openFolder(), (FolderRef{0, 3})) << "a move leaves the open folder alone";
    }
    // Index 2 is the second page, since index 0 is the Dock. The loop ends on the policy that
    // redirects, so this is its result: Q 1 is back where it started, yet the move counted.
    EXPECT_EQ(shown()[2], "q1 q2 q3") << "redirected to the start of the next page with room";
}

TEST_F(HomeScreenMoveTest, ARefusalNamesTheAppAndAPlainMoveClearsTheLine)
{
    showFullPage();
    model->moveHomeScreenApp("q1", Destination::dock());
    EXPECT_EQ(message(), "Couldn't move Q 1: the Dock is full.");
    // Moves the fourth Dock app out to the second page, which frees the one slot the next move
    // needs.
    model->moveHomeScreenApp("com.x.unnamed", Destination::page(1));
    EXPECT_EQ(message(), "(none)");
    model->setHomeScreenApplyMessage("earlier");
    model->moveHomeScreenApp("q2", Destination::dock());
    EXPECT_EQ(message(), "(none)") << "the Dock had room again";
    // The Dock now holds d1, d2, d3 and q2, so it is full again.
    model->moveHomeScreenApp("q3", Destination::dock());
    EXPECT_EQ(message(), "Couldn't move Q 3: the Dock is full.");
    show({appList({"d1", "d2", "d3", "d4"}), appList({"com.x.unnamed"})});
    model->moveHomeScreenApp("com.x.unnamed", Destination::dock());
    EXPECT_EQ(message(), "Couldn't move com.x.unnamed: the Dock is full.");
    // Loading the second layout reset the count, and the refusal after it added nothing.
    EXPECT_EQ(model->homeScreenMoveCount(), 0);
}

// The names and page numbers in a sentence are looked up in the layout passed in, which stands for
// the one after the move.
TEST(HomeScreenRelocationTest, TheSentenceSaysWhereTheDisplacedIconsWent)
{
    // The Dock, then four pages: the third holds Notes and a folder, the fourth the apps that made room.
    const HomeScreenLayout layout = stateOf({PlistArray{namedApp("dock.app", "Docked")}, appList({"one"}), appList({"two"}),
                                             PlistArray{namedApp("notes", "Notes"), namedApp("a", "A"),
                                                        folder("Work", {PlistArray{namedApp("f", "F")}})},
                                             PlistArray{namedApp("p1", "P1"), namedApp("p2", "P2"), namedApp("p3", "P3"),
                                                        namedApp("p4", "P4"), app("p5")}})
                                        .layout();
    using MoveResult = HomeScreenState::MoveResult;
    // Builds the result of a push. The state can stay empty, as the sentence uses only the
    // displaced ids, the folder names, the redirected flag and the separate layout.
    const auto pushed = [](std::vector<std::string> apps, std::vector<std::string> folders = {}) {
        return MoveResult{HomeScreenState(), std::move(apps), std::move(folders), false};
    };
    // The flag is true here, so the sentence must speak of the moved app and leave out the
    // displaced P 1 and Work.
    MoveResult redirected{HomeScreenState(), {"p1"}, {"Work"}, true};
    struct Case {
        const char* what;
        MoveResult result;
        std::string moved;
        std::optional<std::string> sentence;
    };
    // Up to three names are listed; from four on, two are named and the rest counted, so five give
    // "P1, P2 and 3 more". A page is named only when the displaced apps share one: P1 on page 4
    // and A on page 3 give "the next page". An app in a folder counts as on the folder's page,
    // while folders alone never give a number. An app without a name or place appears by its id.
    const Case cases[] = {
        {"five onto one page", pushed({"p1", "p2", "p3", "p4", "p5"}), "x",
         "That page was full, so P1, P2 and 3 more moved on to page 4."},
        {"four", pushed({"p1", "p2", "p3", "p4"}), "x", "That page was full, so P1, P2 and 2 more moved on to page 4."},
        {"three, no and", pushed({"p1", "p2", "p5"}), "x", "That page was full, so P1, P2, p5 moved on to page 4."},
        {"two pages", pushed({"p1", "a"}), "x", "That page was full, so P1, A moved on to the next page."},
        {"inside a folder on a page", pushed({"f"}), "x", "That page was full, so F moved on to page 3."},
        {"folders only", pushed({}, {"Work"}), "x", "That page was full, so the Work folder moved on to the next page."},
        {"apps then folders", pushed({"a"}, {"Work"}), "x", "That page was full, so A, the Work folder moved on to page 3."},
        {"in the Dock or gone", pushed({"dock.app", "gone"}), "x",
         "That page was full, so Docked, gone moved on to the next page."},
        {"redirected", redirected, "notes", "That page was full, so Notes went to page 3 instead."},
        {"redirected to the Dock", redirected, "dock.app", "That page was full, so Docked went to another page."},
        {"redirected and gone", redirected, "gone", "That page was full, so gone went to another page."},
        {"nothing displaced", pushed({}), "notes", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(relocationMessage(c.result, c.moved, layout), c.sentence) << c.what;
}

} // namespace
} // namespace Sorrelby
