/*
 * Drives the detail view of a home screen widget or widget stack against a real model and checks
 * what it shows and what its controls do to the layout. A test lays out pages as property lists,
 * builds the view from the widget as the model has it now, then reads its labels or triggers a
 * row's menu entry, a switch or the remove button. Results are read back through the model,
 * because edits go to an edited copy of the layout and leave the device's state alone. The fixture
 * therefore looks in the edited copy first, and laying out new pages must first discard the old
 * edits.
 */
#include "PhoneEditingTestSupport.h"

#include "SorrelbyApp/views/homescreen/WidgetDetail.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace Sorrelby {
namespace {

using namespace HomeScreenTest;
using PhoneEditingTest::EditingTest;

struct Element {
    std::string container;
    // The default suits tests that look at apps and order; tests of the row labels give a real
    // kind string.
    std::string kind = "kind";
};

// A stack "id" of these widgets, named id.1, id.2, ...; `top` names the one on top (none: the device
// names none).
Plist stackOf(const std::string& id, const std::vector<Element>& elements, const std::string& gridSize,
              std::optional<std::size_t> top = 0, std::optional<bool> smartRotate = std::nullopt,
              std::optional<bool> suggestions = std::nullopt)
{
    // Element ids count from 1 while the vector counts from 0, so elements[0] of "S" becomes
    // "S.1".
    PlistArray list;
    for (std::size_t i = 0; i < elements.size(); ++i)
        list.emplace_back(stackElement(id + "." + std::to_string(i + 1), elements[i].container, elements[i].kind));
    // The list of icons stays empty: the widgets of a stack travel under "elements".
    PlistDictionary stack{{"displayIdentifier", id},     {"gridSize", gridSize}, {"iconType", "custom"},
                          {"iconLists", PlistArray{}}, {"elements", list}};
    // `top` is an index from 0, so top = 1 on "S" writes "S.2", matching the ids made above. An
    // index past the end would name an element that isn't in the list.
    if (top)
        stack.set("userSelectedElementIdentifier", id + "." + std::to_string(*top + 1));
    // The key names don't line up with the options: "allowsSuggestions" carries smart rotate, and
    // "allowsExternalSuggestions" below carries the suggestions. A value left out writes no key at
    // all, which is a different input from writing false.
    if (smartRotate)
        stack.set("allowsSuggestions", *smartRotate);
    if (suggestions)
        stack.set("allowsExternalSuggestions", *suggestions);
    return stack;
}

// Adds to the editing fixture the steps these tests share: laying out pages, finding a widget
// again after an edit, and flattening widgets and rows into lists that can be compared in one
// assertion.
class WidgetDetailTest : public EditingTest {
protected:
    // A layout read afresh from the device, with no edits.
    void lay(std::vector<PlistArray> pages)
    {
        // Has to come before the new state is set. Tests call this in loops on one model, and a
        // leftover edited copy would hide the new layout from current() and carry its move count
        // into the next case.
        model->discardHomeScreenEdits();
        // The first list isn't counted as a page: what a test passes first is "page 1" in the
        // subtitles and pages[0] in the layout. The page numbers expected below depend on this
        // extra list.
        pages.insert(pages.begin(), PlistArray{app("com.x.d1")});
        model->setHomeScreenState(stateOf(pages));
    }

    // The widget as the edited copy (else the device's state) has it now.
    DeviceCore::HomeScreenWidget current(const std::string& id) const
    {
        // Before the first edit there is no edited copy, so the device's state answers.
        const auto& state = model->editedHomeScreen() ? model->editedHomeScreen() : model->homeScreenState();
        auto widget = state->widget(id);
        // An ASSERT can't be used in a function that returns a value, so a missing widget is
        // reported here and an empty one is returned to let the test run on without dereferencing
        // nothing.
        EXPECT_TRUE(widget) << id;
        return widget.value_or(DeviceCore::HomeScreenWidget{});
    }

    std::unique_ptr<WidgetDetail> detail(const std::string& id)
    {
        // The view starts from the widget as it is at this moment, so tests that edit in a loop
        // ask for a new view per case.
        return std::make_unique<WidgetDetail>(current(id), *model);
    }

    static std::vector<std::string> containers(const DeviceCore::HomeScreenWidget& widget)
    {
        // An element without a container gives "", which keeps the positions in the result equal
        // to the stack's.
        std::vector<std::string> found;
        for (const auto& element : widget.elements)
            found.push_back(element.container.value_or(""));
        return found;
    }

    static QStringList names(const WidgetDetail& shown)
    {
        // Builds one string per row: the name, then " / " and the kind if the row has one, then "
        // *" if it is marked as on top. The second of two weather rows might read "Weather /
        // Forecast *".
        QStringList found;
        for (const auto& row : shown.rows())
            found << row.name->text() + (row.kind ? " / " + row.kind->text() : QString()) + (row.onTop ? " *" : "");
        return found;
    }
};

TEST_F(WidgetDetailTest, TheHeadingNamesTheWidgetItsSizeAndPage)
{
    // The two page lists hold stacks of three, a stack of one and single widgets, so that title,
    // size word, count and page number vary independently.
    lay({PlistArray{stackOf("S3", {{"com.apple.weather"}, {"com.apple.mobilenotes"}, {"com.apple.stocks"}}, "small")},
         PlistArray{stackOf("M3", {{"com.apple.weather"}, {"com.apple.Music"}, {"com.apple.stocks"}}, "medium"),
                    widget("W", "small", "com.apple.weather"), widget("X", "extraLarge", "com.apple.news"),
                    stackOf("One", {{"com.apple.tv"}}, "large"), widget("Odd", "accessory round", "com.apple.tv")}});
    // The subtitle joins the size, the number of widgets for a stack, and the page. Single widgets
    // leave the count out. A size without a word of its own, such as "accessory round", is shown
    // with its words capitalised.
    const struct {
        const char* id;
        const char* title;
        const char* subtitle;
        const char* group;
    } cases[] = {
        {"M3", "Widget Stack", "Medium · 3 widgets · page 2", "In this stack, top to bottom"},
        {"S3", "Widget Stack", "Small · 3 widgets · page 1", "In this stack, top to bottom"},
        {"W", "Weather Widget", "Small · page 2", "Widget"},
        {"X", "News Widget", "Extra large · page 2", "Widget"},
        // A stack of one is still called a stack, with the same word for its widgets.
        {"One", "Widget Stack", "Large · 1 widgets · page 2", "In this stack, top to bottom"},
        {"Odd", "TV Widget", "Accessory Round · page 2", "Widget"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.id);
        auto shown = detail(each.id);
        EXPECT_EQ(shown->title(), each.title);
        EXPECT_EQ(shown->subtitle(), each.subtitle);
        EXPECT_EQ(shown->groupTitle(), each.group);
    }
}

TEST_F(WidgetDetailTest, ASingleWidgetHasNoStackControls)
{
    // There is no call to lay() here: the widget comes from the layout that the base fixture has
    // already given the model.
    auto shown = detail("T");
    // This must stop the test on failure, since the checks below index row 0.
    ASSERT_EQ(shown->rows().size(), 1u);
    EXPECT_FALSE(shown->rows()[0].onTop);
    EXPECT_FALSE(shown->rows()[0].menuButton);
    EXPECT_FALSE(shown->optionsBox());
    EXPECT_FALSE(shown->smartRotateSwitch());
    EXPECT_EQ(shown->removeButton()->text(), "Remove Widget");
    // A single widget has two notes, the first of them about dragging and stacking; a stack has
    // three, as the iPad test counts.
    EXPECT_EQ(shown->notes(),
              (QStringList{"Drag a widget to move it, or onto another widget of the same size to stack them. Nothing "
                           "changes on the iPhone until you click Apply.",
                           "What a widget shows (a city, an album) and adding new widgets are done on the iPhone: touch "
                           "and hold the Home Screen, then Edit. A computer can't see those settings or which widgets "
                           "an app offers."}));
}

TEST_F(WidgetDetailTest, RowsNameEachWidgetsAppAndKind)
{
    // Only one of the five apps is in the listing, so the other rows have to get their names in
    // another way: from the built-in names or from the end of the bundle id
    // ("com.example.unlisted" gives "unlisted").
    std::vector<DeviceCore::InstalledApp> apps;
    DeviceCore::InstalledApp listed;
    listed.bundleID = "com.example.listed";
    listed.displayName = "<b>Health & Fitness</b>";
    apps.push_back(listed);
    model->setApps(apps);
    // The kinds cover the ways a label can come out: "StepsWidget" loses its suffix, "forecast"
    // gets a capital, and both "Widget" alone and a last part "com" give no kind label, so those
    // rows show just the app. Index 1 puts the star on the second row.
    lay({PlistArray{stackOf("S", {{"com.example.listed", "com.example.listed.StepsWidget"},
                                  {"com.apple.weather", "com.apple.weather.forecast"},
                                  {"com.example.unlisted", "com.example.unlisted.Widget"},
                                  {"com.apple.mobilecal", "CalendarWidget"},
                                  {"com.apple.reminders", "com.apple.reminders.com"}},
                            "medium", 1)}});
    auto shown = detail("S");
    // Outside names read literally.
    EXPECT_EQ(names(*shown), (QStringList{"<b>Health & Fitness</b> / Steps", "Weather / Forecast *", "unlisted",
                                          "Calendar / Calendar", "Reminders"}));
    // The text comparison above can't prove this, because QLabel::text() returns the same string
    // in any format. With Qt's automatic format the tags in the app's name would be drawn as bold
    // type.
    for (const auto& row : shown->rows())
        EXPECT_EQ(row.name->textFormat(), Qt::PlainText);
}

TEST_F(WidgetDetailTest, TheMenuOffersWhatEachRowAllows)
{
    // The first stack has its middle widget on top, so the end rows and the top row are different
    // rows and their rules can be told apart.
    lay({PlistArray{stackOf("Top", {{"com.apple.weather"}, {"com.apple.stocks"}, {"com.apple.news"}}, "small", 1),
                    stackOf("Unnamed", {{"com.apple.weather"}, {"com.apple.stocks"}}, "small", std::nullopt)}});
    // Show on Top is off just for the row already on top, Move Up for the first row and Move Down
    // for the last. Being on top has no influence on moving: row 1 of "Top" can go both ways.
    const struct {
        const char* id;
        std::size_t row;
        bool onTop, showOnTop, up, down;
    } cases[] = {
        {"Top", 0, false, true, false, true},
        {"Top", 1, true, false, true, true},
        {"Top", 2, false, true, true, false},
        // Without a top widget named by the device, the first is on top.
        {"Unnamed", 0, true, false, false, true},
        {"Unnamed", 1, false, true, true, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(std::string(each.id) + " " + std::to_string(each.row));
        auto shown = detail(each.id);
        EXPECT_EQ(shown->rows()[each.row].onTop != nullptr, each.onTop);
        EXPECT_EQ(shown->rowAction(each.row, "Show on Top")->isEnabled(), each.showOnTop);
        EXPECT_EQ(shown->rowAction(each.row, "Move Up")->isEnabled(), each.up);
        EXPECT_EQ(shown->rowAction(each.row, "Move Down")->isEnabled(), each.down);
        // Both entries stay available for the row on top as well.
        EXPECT_TRUE(shown->rowAction(each.row, "Take Out of Stack")->isEnabled());
        EXPECT_TRUE(shown->rowAction(each.row, "Remove from Stack")->isEnabled());
    }
}

TEST_F(WidgetDetailTest, EditsChangeTheCopyInTheOrderAsked)
{
    // Five widgets leave room for a middle row with neighbours on both sides, so a swap in the
    // wrong direction gives a different order.
    const std::vector<std::string> five{"com.apple.weather", "com.apple.stocks", "com.apple.news", "com.apple.Music",
                                        "com.apple.tv"};
    // Spells an expected order as indexes into `five`: s({1, 0, 2, 3, 4}) is stocks, weather,
    // news, Music, tv.
    const auto s = [&](std::initializer_list<int> order) {
        std::vector<std::string> ids;
        for (int i : order)
            ids.push_back(five[static_cast<std::size_t>(i)]);
        return ids;
    };
    // A move swaps the row with one neighbour and leaves the others in place: row 2 moved up
    // changes 0 1 2 3 4 into 0 2 1 3 4. Removing closes the gap.
    const struct {
        const char* name;
        std::size_t row;
        const char* entry;
        std::vector<std::string> after;
    } cases[] = {
        {"down from the top", 0, "Move Down", s({1, 0, 2, 3, 4})},
        {"up from the middle", 2, "Move Up", s({0, 2, 1, 3, 4})},
        {"down from the middle", 2, "Move Down", s({0, 1, 3, 2, 4})},
        // Disabled entries triggered anyway do nothing.
        {"up from the top", 0, "Move Up", s({0, 1, 2, 3, 4})},
        {"down from the bottom", 4, "Move Down", s({0, 1, 2, 3, 4})},
        {"removed", 3, "Remove from Stack", s({0, 1, 2, 4})},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        PlistArray page;
        page.emplace_back(stackOf("Five", {{five[0]}, {five[1]}, {five[2]}, {five[3]}, {five[4]}}, "small"));
        // Starts from the unedited order again; otherwise the moves of the cases before would add
        // up.
        lay({page});
        auto shown = detail("Five");
        shown->rowAction(each.row, each.entry)->trigger();
        EXPECT_EQ(containers(current("Five")), each.after);
        // No message may appear, not even for the moves that have no neighbour to swap with.
        EXPECT_EQ(status(), "");
    }

    // The top widget.
    PlistArray page;
    page.emplace_back(stackOf("Five", {{five[0]}, {five[1]}, {five[2]}, {five[3]}, {five[4]}}, "small"));
    lay({page});
    // The temporary view lives until the end of the full expression, so it still exists while the
    // triggered entry does its work.
    detail("Five")->rowAction(3, "Show on Top")->trigger();
    // Putting a widget on top changes the index and counts as one move. The count is 1 although
    // the cases above made edits on the same model, because lay() discarded them.
    EXPECT_EQ(current("Five").topIndex(), 3);
    EXPECT_EQ(model->homeScreenMoveCount(), 1);
}

TEST_F(WidgetDetailTest, TakingOutPutsTheWidgetRightAfterTheStack)
{
    // The app behind the stack shows where the widget lands: it must come between the two, not at
    // the end of the page.
    lay({PlistArray{stackOf("S", {{"com.apple.weather"}, {"com.apple.stocks"}}, "small"), app("com.x.a1")}});
    detail("S")->rowAction(1, "Take Out of Stack")->trigger();
    EXPECT_EQ(containers(current("S")), std::vector<std::string>{"com.apple.weather"});
    EXPECT_EQ(status(), "");
    // Kept in a variable because `pages` below refers into it.
    const auto layout = model->homeScreen();
    const auto& pages = layout->pages;
    // Three items are expected: the stack, the widget taken out, and the app. The size is asserted
    // first because the next lines index into the page.
    ASSERT_GE(pages[0].size(), 3u);
    ASSERT_TRUE(pages[0][1].asWidgetStack());
    // A lone widget is also read through asWidgetStack(), as a stack with one container.
    EXPECT_EQ(pages[0][1].asWidgetStack()->containerBundleIDs, std::vector<std::string>{"com.apple.stocks"});
}

TEST_F(WidgetDetailTest, AStackOfOneRefusesToGiveUpItsWidgetButCanGo)
{
    lay({PlistArray{stackOf("One", {{"com.apple.weather"}}, "small")}});
    const struct {
        const char* entry;
        const char* status;
    } cases[] = {
        {"Take Out of Stack", "Couldn't take that widget out of the stack: that spot doesn't exist."},
        {"Remove from Stack", "Couldn't remove that widget from the stack: that spot doesn't exist."},
    };
    // The layout isn't laid out again between the cases, since a refusal must leave it as it was.
    // The message, the contents and a move count of 0 are checked together, so a failed attempt
    // can't pass as an edit.
    for (const auto& each : cases) {
        auto shown = detail("One");
        shown->rowAction(0, each.entry)->trigger();
        EXPECT_EQ(status(), each.status);
        EXPECT_EQ(containers(current("One")), std::vector<std::string>{"com.apple.weather"});
        EXPECT_EQ(model->homeScreenMoveCount(), 0);
    }
    // Selected first, so that the test can see the selection being dropped together with the
    // widget. A selection that stayed would point at an id the layout no longer has.
    model->setSelectedWidgetID("One");
    detail("One")->removeButton()->click();
    // Asks the edited copy directly, because current() reports a missing widget as a failure.
    EXPECT_FALSE(model->editedHomeScreen()->widget("One"));
    EXPECT_EQ(model->selectedWidgetID(), std::nullopt);
}

TEST_F(WidgetDetailTest, EachSwitchSendsOnlyItsOwnOption)
{
    // The first two values are what the device gives and the last two what the switches show. An
    // option the device doesn't give shows as on, so the first click on it sends false.
    const struct {
        const char* name;
        std::optional<bool> smart, suggest;
        bool smartShown, suggestShown;
    } cases[] = {
        {"not given", std::nullopt, std::nullopt, true, true},
        {"off", false, false, false, false},
        {"mixed", true, false, true, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        lay({PlistArray{stackOf("S", {{"com.apple.weather"}, {"com.apple.stocks"}}, "small", 0, each.smart, each.suggest)}});
        auto shown = detail("S");
        ASSERT_TRUE(shown->optionsBox());
        EXPECT_EQ(shown->smartRotateSwitch()->isChecked(), each.smartShown);
        EXPECT_EQ(shown->suggestionsSwitch()->isChecked(), each.suggestShown);
        shown->smartRotateSwitch()->click();
        // In the "not given" case the click turns smart rotate to false while the suggestions must
        // remain not given, rather than become the true that their switch shows.
        EXPECT_EQ(current("S").smartRotate, !each.smartShown);
        EXPECT_EQ(current("S").suggestions, each.suggest);
        // The same view is used for a second edit, which must keep the value that the first click
        // stored.
        shown->suggestionsSwitch()->click();
        EXPECT_EQ(current("S").smartRotate, !each.smartShown);
        EXPECT_EQ(current("S").suggestions, !each.suggestShown);
    }
}

TEST_F(WidgetDetailTest, AnIPadIsNamedInTheTexts)
{
    DeviceCore::DeviceInfo info;
    info.productType = "iPad13,4";
    info.deviceClass = "iPad";
    model->setDeviceInfo(info);
    // Guards the loop below: if the model still said iPhone, the notes would fail for a reason
    // that has nothing to do with them.
    ASSERT_EQ(model->deviceWord(), "iPad");
    auto shown = detail("S");
    for (const QString& note : shown->notes())
        EXPECT_TRUE(note.contains("iPad") && !note.contains("iPhone")) << note.toStdString();
    // The loop above would pass on an empty list, so the count makes sure that there were notes to
    // look at.
    EXPECT_EQ(shown->notes().size(), 3);
}

} // namespace
} // namespace Sorrelby
