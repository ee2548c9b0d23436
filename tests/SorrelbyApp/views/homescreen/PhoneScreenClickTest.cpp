/*
 * Clicks on a drawing of a Home Screen page, by mouse and through accessibility, and checks what
 * that changes. Selection, open folder and selected widget are read back from the model, which the
 * drawings of a test share; a page change comes out of the drawing's onSelectPage callback
 * instead. Points are taken from the laid-out scene, so a test names a tile by page and position
 * and a dot by its index. State stays in the model between clicks, so it has to be cleared before
 * a new case.
 */
#include "PhoneEditingTestSupport.h"

#include "SorrelbyApp/views/homescreen/PhoneScreenAccessibility.h"

#include <QAccessible>

namespace Sorrelby {
namespace {

using namespace PhoneEditingTest;

class PhoneScreenClickTest : public EditingTest {
protected:
    std::set<std::string> picked() const { return model->selection(); }
};

TEST_F(PhoneScreenClickTest, TheModifiersChooseHowAClickPicks)
{
    const TileContext a1 = TileContext::onPage(0, 0);
    const TileContext a2 = TileContext::onPage(0, 1);
    const TileContext d1 = TileContext::dock(0);
    struct Case {
        const char* name;
        bool picking;
        Qt::KeyboardModifiers keys;
        std::set<std::string> expected; // after a plain click on a1, then this click on a2
    };
    const std::vector<Case> cases = {
        {"a plain click selects", false, Qt::NoModifier, {"com.x.a2"}},
        {"Ctrl adds", false, Qt::ControlModifier, {"com.x.a1", "com.x.a2"}},
        {"Shift extends", false, Qt::ShiftModifier, {"com.x.a1", "com.x.a2"}},
        {"Shift wins over Ctrl", false, Qt::ShiftModifier | Qt::ControlModifier, {"com.x.a1", "com.x.a2"}},
        {"picking, a plain click toggles", true, Qt::NoModifier, {"com.x.a1", "com.x.a2"}},
        {"picking, Ctrl toggles", true, Qt::ControlModifier, {"com.x.a1", "com.x.a2"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // The rows share the model, so what one row picked would count in the next. Picking is
        // switched off for the click on a1, which then selects it alone, and gets the row's value
        // only before the click on a2.
        model->setSelection({});
        model->setHomeScreenSelection(std::nullopt);
        model->setHomeScreenPicking(false);
        auto view = drawing(0);
        click(*view, pointIn(*view, a1));
        model->setHomeScreenPicking(each.picking);
        click(*view, pointIn(*view, a2), each.keys);
        EXPECT_EQ(picked(), each.expected);
    }
    // Ctrl on a picked app takes it out again; Shift spans from the anchor over the tiles between.
    model->setSelection({});
    model->setHomeScreenPicking(false);
    auto view = drawing(0);
    click(*view, pointIn(*view, a1));
    click(*view, pointIn(*view, a2), Qt::ControlModifier);
    // Step by step the picked set is {a1}, then {a1, a2}, then {a2}.
    click(*view, pointIn(*view, a1), Qt::ControlModifier);
    EXPECT_EQ(picked(), std::set<std::string>{"com.x.a2"});
    click(*view, pointIn(*view, d1));
    EXPECT_EQ(model->homeScreenSelection(), "com.x.d1");
}

TEST_F(PhoneScreenClickTest, TheFolderToggleOpensClosesAndMovesBetweenPhones)
{
    auto page0 = drawing(0);
    auto page1 = drawing(1);
    const QPointF work = pointIn(*page0, TileContext::onPage(0, 3));
    click(*page0, work);
    // A FolderRef holds the page and the position on it, so the tile at onPage(0, 3) answers to
    // {0, 3}; a Dock folder has no page and carries std::nullopt there.
    EXPECT_EQ(model->openFolder(), (FolderRef{0, 3}));
    EXPECT_EQ(model->openFolderPhone(), 0);
    click(*page0, work);
    EXPECT_FALSE(model->openFolder().has_value());

    // Open for another phone: the click brings it here rather than closing it.
    model->setOpenFolderPhone(1);
    model->setOpenFolder(FolderRef{std::nullopt, 1});
    click(*page0, pointIn(*page0, TileContext::dock(1)));
    EXPECT_EQ(model->openFolder(), (FolderRef{std::nullopt, 1}));
    EXPECT_EQ(model->openFolderPhone(), 0);

    // A double click is one click: the folder opens and stays open. The platform sends a press and a
    // release, then a press, the double click and a release.
    model->setOpenFolder(std::nullopt);
    // From closed, one toggle gives an open folder and two give a closed one, so the last check
    // fails if the second press or release toggles again.
    click(*page0, work);
    press(*page0, work);
    QTest::mouseDClick(page0.get(), Qt::LeftButton, Qt::NoModifier, work.toPoint());
    release(*page0, work);
    EXPECT_EQ(model->openFolder(), (FolderRef{0, 3}));
}

TEST_F(PhoneScreenClickTest, WidgetsSelectAndDotsSwitchPages)
{
    auto view = drawing(0);
    std::vector<std::int64_t> chosen;
    view->onSelectPage = [&](std::int64_t page) { chosen.push_back(page); };
    const TileContext widgetT = TileContext::onPage(0, 4);
    click(*view, pointIn(*view, widgetT));
    EXPECT_EQ(model->selectedWidgetID(), widgetAt(*view, widgetT));
    // The dot of the page already shown makes no call, while the next dot hands over the
    // zero-based page 1.
    click(*view, inScreen(*view, view->scene().dots[0].circle.center()));
    EXPECT_TRUE(chosen.empty());
    click(*view, inScreen(*view, view->scene().dots[1].circle.center()));
    EXPECT_EQ(chosen, std::vector<std::int64_t>{1});
}

TEST_F(PhoneScreenClickTest, AReadOnlyDrawingIgnoresEveryClick)
{
    auto view = drawing(0, false);
    std::vector<std::int64_t> chosen;
    view->onSelectPage = [&](std::int64_t page) { chosen.push_back(page); };
    // An app, a folder and a widget, since each would leave its mark in a different part of the
    // model.
    for (const TileContext& context : {TileContext::onPage(0, 0), TileContext::onPage(0, 3), TileContext::onPage(0, 4)})
        click(*view, pointIn(*view, context));
    // The second dot, because the dot of the shown page calls nothing even in an editable drawing.
    click(*view, inScreen(*view, view->scene().dots[1].circle.center()));
    EXPECT_TRUE(model->selection().empty());
    EXPECT_FALSE(model->openFolder().has_value());
    EXPECT_FALSE(model->selectedWidgetID().has_value());
    EXPECT_TRUE(chosen.empty());
}

TEST_F(PhoneScreenClickTest, AccessibleActionsDoWhatAPlainClickDoesAndTheCurrentDotStillSwitches)
{
    auto view = drawing(0);
    std::vector<std::int64_t> chosen;
    view->onSelectPage = [&](std::int64_t page) { chosen.push_back(page); };
    QAccessibleInterface* drawn = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_NE(drawn, nullptr);
    const auto press = [&](const QString& label) {
        // The elements are read again for each press, as an action may change the labels. An
        // element's index is also its child index in the accessible interface, so the two orders
        // have to agree.
        const auto elements = PhoneScreenAccessibility::elements(*view);
        for (std::size_t i = 0; i < elements.size(); ++i)
            if (elements[i].label == label) {
                QAccessibleActionInterface* actions = drawn->child(static_cast<int>(i))->actionInterface();
                if (!actions || !actions->actionNames().contains(QAccessibleActionInterface::pressAction()))
                    return false;
                actions->doAction(QAccessibleActionInterface::pressAction());
                return true;
            }
        ADD_FAILURE() << "no element " << label.toStdString();
        return false;
    };
    EXPECT_TRUE(press("Page 1, shown"));
    // Unlike a mouse click, the press action on the current dot does call back, with page 0 for
    // the label's page 1.
    EXPECT_EQ(chosen, std::vector<std::int64_t>{0});
    EXPECT_TRUE(press("A one"));
    EXPECT_EQ(model->homeScreenSelection(), "com.x.a1");
    EXPECT_TRUE(press(tile(*view, TileContext::onPage(0, 3)).accessibleLabel));
    EXPECT_EQ(model->openFolder(), (FolderRef{0, 3}));

    auto readOnly = drawing(0, false);
    readOnly->onSelectPage = view->onSelectPage;
    drawn = QAccessible::queryAccessibleInterface(readOnly.get());
    const auto elements = PhoneScreenAccessibility::elements(*readOnly);
    for (std::size_t i = 0; i < elements.size(); ++i)
        EXPECT_TRUE(drawn->child(static_cast<int>(i))->actionInterface()->actionNames().isEmpty());
}

TEST_F(PhoneScreenClickTest, DotsTellWhatAClickOrADropDoes)
{
    auto view = drawing(0);
    auto readOnly = drawing(0, false);
    const auto dot = [](const PhoneScreenView& on, std::size_t page) { return inScreen(on, on.scene().dots[page].circle.center()); };
    EXPECT_EQ(view->helpTag(dot(*view, 0)), "Click to show page 1; drop an app here to move it there");
    EXPECT_EQ(view->helpTag(dot(*view, 1)), "Click to show page 2; drop an app here to move it there");
    EXPECT_EQ(view->helpTag(pointIn(*view, TileContext::onPage(0, 0))), "");
    EXPECT_EQ(readOnly->helpTag(dot(*readOnly, 1)), "");
    // Once the offline scan ends editing, neither a click nor a drop does anything on the current
    // dot, so its text is empty; the other dot keeps the click alone. Pending events run before
    // the texts are read, so that the drawing can catch up with the model.
    model->setOfflineScanDate(DeviceCore::Date{790000000});
    Sorrelby::drainEvents();
    EXPECT_EQ(view->helpTag(dot(*view, 0)), "");
    EXPECT_EQ(view->helpTag(dot(*view, 1)), "Show page 2");
}

} // namespace
} // namespace Sorrelby
