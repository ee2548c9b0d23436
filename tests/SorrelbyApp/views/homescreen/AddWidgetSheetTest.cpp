/*
 * Checks how AddWidgetSheet turns a catalogue of widget specs into rows, size choices and page
 * choices, and what its Add and Cancel buttons do to the model. The first two tests call the
 * static helpers on plain data; the others open a sheet with shown() and click through it. A sheet
 * holds a single pick and a stack side by side, and the segment buttons choose which of them Add
 * uses. Results are read from the sheet, and from the model's showAddWidget flag, move count and
 * home screen state.
 */
#include "PhoneEditingTestSupport.h"

#include "SorrelbyApp/views/homescreen/AddWidgetSheet.h"
#include "SorrelbyApp/views/widgets/ElidedLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include <map>

namespace Sorrelby {
namespace {

using PhoneEditingTest::EditingTest;
using WidgetSpec = DeviceCore::WidgetSpec;

WidgetSpec spec(const std::string& container, const std::string& kind, const std::string& size)
{
    // The extension id is derived from the container, so two calls with the same arguments give
    // equal specs. Tests use that to compare stacks; a spec from another extension has to be
    // written out in full.
    return {container, container + ".widgets", kind, size};
}

// Page 1 has two apps, two medium widgets and a folder: 19 of its 24 cells.
class AddWidgetSheetTest : public EditingTest {
protected:
    // Parent of the sheets. As a fixture member it outlives the unique_ptr in each test, so a
    // sheet is deleted by its owner before its parent goes.
    QWidget window;

    void SetUp() override
    {
        EditingTest::SetUp();
        window.show();
    }

    std::unique_ptr<AddWidgetSheet> shown(const std::vector<WidgetSpec>& catalog)
    {
        model->setWidgetCatalog(catalog);
        // The sheet is made by hand here, so the flag is set by hand too. Tests read it later to
        // learn whether the sheet asked to be closed.
        model->setShowAddWidget(true);
        auto sheet = std::make_unique<AddWidgetSheet>(*model, &window);
        sheet->show();
        drainEvents();
        return sheet;
    }

    static void chooseSize(AddWidgetSheet& sheet, const QString& label)
    {
        QComboBox* picker = sheet.sizePicker();
        const int index = picker->findText(label);
        // A missing label fails the test but returns only from this helper; the caller carries on
        // with the old size.
        ASSERT_GE(index, 0) << label.toStdString();
        picker->setCurrentIndex(index);
        // QComboBox sends activated only when a user chooses, not from setCurrentIndex(), so the
        // helper sends it itself.
        emit picker->activated(index);
    }
};

TEST_F(AddWidgetSheetTest, SizeLabelsStackSizesAndPageChoices)
{
    const struct {
        const char* size;
        const char* label;
    } labels[] = {{"small", "Small"},         {"medium", "Medium"},         {"large", "Large"},
                  {"extraLarge", "Extra Large"}, {"huge", "Huge"},          {"extra wide", "Extra Wide"},
                  {"SUPER big", "Super Big"},    {"", ""}};
    // Besides the split of "extraLarge", unknown sizes get a capital on each word and small
    // letters after it, as in "SUPER big" to "Super Big". An empty size stays empty.
    for (const auto& c : labels)
        EXPECT_EQ(AddWidgetSheet::sizeLabel(c.size), c.label) << c.size;

    const struct {
        std::vector<std::string> sizes;
        std::vector<std::string> offered;
    } stacks[] = {
        {{"large", "medium", "large"}, {"medium", "large"}},
        {{"extraLarge", "small", "odd"}, {"small", "extraLarge"}},
        {{"odd", "Small"}, {}},
        {{}, {}},
    };
    for (const auto& c : stacks) {
        std::vector<WidgetSpec> catalog;
        for (const std::string& size : c.sizes)
            catalog.push_back(spec("com.x.a1", "k", size));
        // Stack sizes come in a fixed order from small to extra large, whatever the catalogue's
        // order. Repeats are merged and other sizes dropped, and the match minds case: "Small"
        // isn't "small".
        EXPECT_EQ(AddWidgetSheet::stackSizes(catalog), c.offered);
    }

    using Choices = std::vector<std::pair<QString, std::int64_t>>;
    // The number beside each label is the zero-based page index, so the new page's number equals
    // the count of existing pages. Without a layout, one page is assumed.
    EXPECT_EQ(AddWidgetSheet::pageChoices(std::nullopt), (Choices{{"Page 1", 0}, {"A new page", 1}}));
    using namespace HomeScreenTest;
    const std::optional<DeviceCore::HomeScreenLayout> three =
        stateOf({PlistArray{}, PlistArray{app("com.x.a1")}, PlistArray{app("com.x.a2")}, PlistArray{app("com.x.b1")}}).layout();
    // Four lists make three pages, since the first one isn't counted as a page.
    EXPECT_EQ(AddWidgetSheet::pageChoices(three),
              (Choices{{"Page 1", 0}, {"Page 2", 1}, {"Page 3", 2}, {"A new page", 3}}));
}

TEST_F(AddWidgetSheetTest, GroupsGoByAppNameThenKindWithTheirWidgetsSmallestFirst)
{
    // Two containers share the name "Twin", so only the kind can order them, and the catalogue
    // gives them in the wrong order. The small letter in "alpha" must put it behind "Beta" and
    // "Twin".
    const auto name = [](const std::string& container) -> std::string {
        if (container == "com.b.twin" || container == "com.a.twin")
            return "Twin";
        return container == "com.z.first" ? "alpha" : "Beta";
    };
    const std::vector<WidgetSpec> catalog = {
        spec("com.b.twin", "kindB", "small"),  spec("com.a.twin", "kindA", "small"),
        spec("com.y.beta", "k", "odd"),        spec("com.y.beta", "k", "extraLarge"),
        spec("com.y.beta", "k", "small"),      spec("com.z.first", "k", "medium"),
        {"com.y.beta", "other.extension", "k", "medium"},
    };
    const auto groups = AddWidgetSheet::groups(catalog, name);
    // Seven specs make four groups: the four "com.y.beta" ones share a container and a kind.
    ASSERT_EQ(groups.size(), 4u);
    // Plain comparisons, case and all: capitals come before small letters.
    EXPECT_EQ(groups[0].container, "com.y.beta");
    EXPECT_EQ(groups[1].kind, "kindA");
    EXPECT_EQ(groups[2].kind, "kindB");
    EXPECT_EQ(groups[3].container, "com.z.first");
    std::vector<std::string> sizes;
    for (const WidgetSpec& widget : groups[0].widgets)
        sizes.push_back(widget.gridSize);
    // The sizes were given as odd, extraLarge, small and medium. Standard sizes are sorted by size
    // and an unknown one goes last.
    EXPECT_EQ(sizes, (std::vector<std::string>{"small", "medium", "extraLarge", "odd"}))
        << "another extension of the same app and kind joins the group";
    EXPECT_EQ(groups[0].atSize("medium")->extensionID, "other.extension");
    // A size the group lacks gives an empty result, so callers must test it before reading the
    // spec.
    EXPECT_FALSE(groups[0].atSize("large"));

    // Names and kinds that only a case-blind or locale order would put the other way round.
    const struct {
        const char* firstName;
        const char* firstKind;
        const char* secondName;
        const char* secondKind;
    } orders[] = {
        {"Zeta", "k", "alpha", "k"},
        {"zebra", "k", "\u00C9clair", "k"},
        {"Same", "Zkind", "Same", "akind"},
        {"Same", "a", "Same", "b"},
    };
    // "com.one" must come first although it is passed second, so keeping the input order would
    // fail. Names compare byte by byte: "É" begins with 0xC3 in UTF-8 and "z" is 0x7A, which puts
    // "zebra" ahead.
    for (const auto& c : orders) {
        const std::map<std::string, std::string> names = {{"com.one", c.firstName}, {"com.two", c.secondName}};
        const auto byName = [&](const std::string& container) { return names.at(container); };
        const auto twoGroups =
            AddWidgetSheet::groups({spec("com.two", c.secondKind, "small"), spec("com.one", c.firstKind, "small")}, byName);
        ASSERT_EQ(twoGroups.size(), 2u);
        EXPECT_EQ(twoGroups[0].container, "com.one") << c.firstName << " " << c.firstKind;
    }
}

TEST_F(AddWidgetSheetTest, AnEmptyCatalogueSaysHowToGetOneAndAddsNothing)
{
    auto sheet = shown({spec("com.other.app", "k", "small")}); // an app the phone doesn't have
    EXPECT_EQ(sheet->minimumWidth(), AddWidgetSheet::sheetWidth);
    EXPECT_EQ(sheet->titleLabel()->text(), "Add to the Home Screen");
    EXPECT_TRUE(sheet->emptyLabel()->isVisible());
    EXPECT_EQ(sheet->emptyLabel()->text(), AddWidgetSheet::emptyText("iPhone"));
    EXPECT_TRUE(sheet->emptyLabel()->text().startsWith("Sorrelby hasn't seen any widgets yet for apps on this iPhone."));
    // The catalogue itself has an entry, so it is the filtered list that decides: with no row
    // left, the explanation replaces both the list and the page picker.
    EXPECT_FALSE(sheet->list()->isVisible());
    EXPECT_FALSE(sheet->pagePicker()->isVisible());
    EXPECT_TRUE(sheet->closingLabel()->isVisible());
    EXPECT_EQ(sheet->closingLabel()->text(), AddWidgetSheet::closingText("iPhone"));
    EXPECT_FALSE(sheet->closingLabel()->text().contains("Mac"));
    EXPECT_FALSE(sheet->addButton()->isEnabled());
    sheet->stackSegment()->click();
    EXPECT_EQ(sheet->addButton()->text(), "Add Stack");
    EXPECT_FALSE(sheet->addButton()->isEnabled());
    // Even in stack mode there is no size to offer, so the size row stays away.
    EXPECT_FALSE(sheet->sizeRow()->isVisible());
}

TEST_F(AddWidgetSheetTest, TheStackSizeStartsAtTheFirstSeenAndChangingItEmptiesTheStack)
{
    auto sheet = shown({spec("com.x.a1", "one", "large"), spec("com.x.a2", "two", "medium"),
                        spec("com.x.b1", "three", "medium"), spec("com.x.b1", "three", "large")});
    // The catalogue starts with "large", yet the stack starts at "medium": the first size is taken
    // from the fixed small-to-large order, not from the catalogue's.
    EXPECT_EQ(sheet->stackSize(), "medium");
    sheet->stackSegment()->click();
    EXPECT_TRUE(sheet->sizeRow()->isVisible());
    ASSERT_EQ(sheet->sizePicker()->count(), 2);
    EXPECT_EQ(sheet->sizePicker()->itemText(0), "Medium");
    EXPECT_EQ(sheet->sizePicker()->itemText(1), "Large");
    EXPECT_EQ(sheet->sizePicker()->currentText(), "Medium");

    // The groups in name order: com.x.a1, com.x.a2, com.x.b1.
    ASSERT_EQ(sheet->listedGroups().size(), 3u);
    // com.x.a1 has only a large widget, so at medium its row has no tick box at all and says so
    // instead. Callers must expect null here.
    EXPECT_FALSE(sheet->stackTick(0));
    EXPECT_EQ(sheet->notSeenLabel(0)->text(), AddWidgetSheet::notSeenText);
    sheet->stackTick(1)->click();
    EXPECT_FALSE(sheet->addButton()->isEnabled()) << "a stack needs two";
    sheet->stackTick(2)->click();
    EXPECT_EQ(sheet->stackCountLabel()->text(), "2 chosen, 2 to 10");
    EXPECT_TRUE(sheet->addButton()->isEnabled());
    // Unticking takes the widget out of the stack and ticking it again appends it, so it ends up
    // behind com.x.b1 although its row is higher.
    sheet->stackTick(1)->click();
    EXPECT_EQ(sheet->stacked(), (std::vector<WidgetSpec>{spec("com.x.b1", "three", "medium")}));
    sheet->stackTick(1)->click();
    EXPECT_EQ(sheet->stacked().back(), spec("com.x.a2", "two", "medium")) << "in the order ticked";

    chooseSize(*sheet, "Large");
    // A stack holds widgets of one size, so the medium ones can't stay once large is chosen. The
    // rows change with it: the first gains a tick box and the second loses its own.
    EXPECT_TRUE(sheet->stacked().empty());
    EXPECT_FALSE(sheet->addButton()->isEnabled());
    EXPECT_EQ(sheet->stackCountLabel()->text(), "0 chosen, 2 to 10");
    EXPECT_TRUE(sheet->stackTick(0));
    EXPECT_EQ(sheet->notSeenLabel(1)->text(), AddWidgetSheet::notSeenText);
}

TEST_F(AddWidgetSheetTest, WithoutAStandardSizeEveryRowIsNotSeen)
{
    auto sheet = shown({spec("com.x.a1", "one", "odd"), spec("com.x.a2", "two", "huge")});
    sheet->stackSegment()->click();
    // Neither "odd" nor "huge" can be stacked, so the size falls back to "small" while the picker
    // stays empty.
    EXPECT_EQ(sheet->stackSize(), "small");
    EXPECT_EQ(sheet->sizePicker()->count(), 0);
    for (std::size_t i = 0; i < sheet->listedGroups().size(); ++i) {
        EXPECT_FALSE(sheet->stackTick(i));
        ASSERT_TRUE(sheet->notSeenLabel(i));
    }
}

TEST_F(AddWidgetSheetTest, TheEleventhTickIsIgnored)
{
    std::vector<WidgetSpec> catalog;
    // Numbering starts at 10 to keep two digits: as plain strings "kind9" would sort behind
    // "kind10", and the row index would no longer match the loop's.
    for (int i = 0; i < 11; ++i)
        catalog.push_back(spec("com.x.a1", "kind" + std::to_string(10 + i), "small"));
    auto sheet = shown(catalog);
    sheet->stackSegment()->click();
    ASSERT_EQ(sheet->listedGroups().size(), 11u);
    for (std::size_t i = 0; i < 11; ++i)
        sheet->stackTick(i)->click();
    EXPECT_EQ(sheet->stacked().size(), 10u);
    // A click toggles a check box by itself, so the sheet has to untick the eleventh again or it
    // would show a choice the stack doesn't hold.
    EXPECT_FALSE(sheet->stackTick(10)->isChecked());
    EXPECT_TRUE(sheet->stackTick(9)->isChecked());
    EXPECT_EQ(sheet->stackCountLabel()->text(), "10 chosen, 2 to 10");
    EXPECT_TRUE(sheet->addButton()->isEnabled());
}

TEST_F(AddWidgetSheetTest, OneWidgetIsPickedBySizeAndBothModesKeepTheirChoice)
{
    auto sheet = shown({spec("com.apple.weather", "com.apple.weather.ForecastWidget", "extraLarge"),
                        spec("com.apple.weather", "com.apple.weather.ForecastWidget", "small"),
                        spec("com.apple.weather", "com.apple.weather.ForecastWidget", "tall one"),
                        spec("com.x.a2", "two", "small")});
    ASSERT_EQ(sheet->listedGroups().size(), 2u);
    // By name as plain strings: "Weather" before "com.x.a2".
    const std::size_t weather = 0;
    // With no better name known, the app's container id stands in for it, and the kind gets a
    // capital.
    EXPECT_EQ(sheet->rowTexts(1), (QStringList{"com.x.a2", "Two"}));
    EXPECT_EQ(sheet->rowTexts(weather), (QStringList{"Weather", "Forecast"})) << "the built-in name and the kind's";
    std::vector<QString> labels;
    for (QPushButton* button : sheet->sizeButtons(weather))
        labels.push_back(button->text());
    // The catalogue gives extraLarge before small, but buttons follow the standard order, with the
    // unknown "tall one" at the end. Index 1 below is therefore Extra Large.
    EXPECT_EQ(labels, (std::vector<QString>{"Small", "Extra Large", "Tall One"}));
    EXPECT_EQ(sheet->addButton()->text(), "Add Widget");
    EXPECT_FALSE(sheet->addButton()->isEnabled());

    sheet->sizeButtons(weather)[1]->click();
    EXPECT_EQ(sheet->single()->gridSize, "extraLarge");
    // The "picked" property marks the chosen button, and only one in the row may carry it.
    EXPECT_TRUE(sheet->sizeButtons(weather)[1]->property("picked").toBool());
    EXPECT_FALSE(sheet->sizeButtons(weather)[0]->property("picked").toBool());
    EXPECT_TRUE(sheet->addButton()->isEnabled());

    sheet->stackSegment()->click();
    sheet->stackTick(0)->click();
    sheet->widgetSegment()->click();
    // Ticking a widget in stack mode must not touch the single pick, and going back must bring
    // both the pick and its mark with it.
    EXPECT_EQ(sheet->single()->gridSize, "extraLarge");
    EXPECT_TRUE(sheet->sizeButtons(weather)[1]->property("picked").toBool());
    sheet->stackSegment()->click();
    // One ticked widget is kept across the switch even though it is too few to add.
    EXPECT_EQ(sheet->stacked().size(), 1u);
    EXPECT_TRUE(sheet->stackTick(0)->isChecked());
}

TEST_F(AddWidgetSheetTest, OddSizesFromADeviceKeepEveryRowsButtonsInTheList)
{
    // A size can be any text: one holds an ampersand, another is 200 letters long. With the six
    // added below, one group has eight buttons, enough to overflow a single line.
    std::vector<WidgetSpec> catalog = {spec("com.x.a2", "two", "small"), spec("com.x.a1", "many", "s & m"),
                                       spec("com.x.a1", "many", std::string(200, 'x'))};
    for (const char* size : {"small", "medium", "large", "extraLarge", "tall", "wide"})
        catalog.push_back(spec("com.x.a1", "many", size));
    auto sheet = shown(catalog);
    ASSERT_EQ(sheet->listedGroups().size(), 2u);
    QWidget* viewport = sheet->list()->viewport();
    for (std::size_t group = 0; group < 2; ++group)
        for (QPushButton* button : sheet->sizeButtons(group)) {
            // Positions are mapped to the list's viewport because each button's own are relative
            // to its parent. A button past the right edge would be cut off or force sideways
            // scrolling.
            const QRect at(button->mapTo(viewport, QPoint(0, 0)), button->size());
            EXPECT_GE(at.left(), 0) << group << " " << button->accessibleName().toStdString();
            EXPECT_LE(at.right(), viewport->width()) << group << " " << button->accessibleName().toStdString();
        }
    // com.x.a1 sorts ahead of com.x.a2, so the crowded group is row 0 although the catalogue
    // starts with the other.
    const auto many = sheet->sizeButtons(0);
    ASSERT_EQ(many.size(), 8u);
    // Its buttons take two lines; the app's name and the kind's stay together beside them.
    const auto lines = many.front()->parentWidget()->findChildren<ElidedLabel*>();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_GT(many.back()->y(), many.front()->y());
    // A row two button lines high must not stretch the labels or push them apart; the few pixels
    // allowed leave room for rounding and spacing.
    for (const ElidedLabel* label : lines)
        EXPECT_LE(label->height(), label->sizeHint().height() + 2) << label->fullText().toStdString();
    EXPECT_LE(lines[1]->y() - (lines[0]->y() + lines[0]->height()), 4);
    EXPECT_EQ(many[0]->text(), "Small");
    EXPECT_EQ(many[3]->text(), "Extra Large") << "the standard sizes are never cut short";
    int odd = 0;
    for (QPushButton* button : many) {
        // The accessible name keeps the single ampersand, while the button text doubles it,
        // because Qt takes one "&" as a shortcut mark and draws "&&" as one character.
        if (button->accessibleName().endsWith(", S & M")) {
            EXPECT_EQ(button->text(), "S && M") << "an ampersand is no shortcut mark";
            ++odd;
        }
        if (button->accessibleName().endsWith("X" + QString(199, 'x'))) {
            EXPECT_TRUE(button->text().endsWith(QChar(0x2026)));
            // The shortened button still gives its whole label in the tool tip.
            EXPECT_TRUE(button->toolTip().contains(QString(199, 'x')));
            ++odd;
        }
    }
    // Makes sure both unusual buttons were found; otherwise the checks inside the loop could be
    // skipped without a failure.
    EXPECT_EQ(odd, 2);
}

TEST_F(AddWidgetSheetTest, ThePageShownIsAlwaysThePageUsed)
{
    // A visible page beyond the pages, and a chosen page that goes while the sheet is open.
    model->setHomeScreenVisiblePage(7);
    auto sheet = shown({spec("com.x.a2", "two", "small")});
    QComboBox* picker = sheet->pagePicker();
    // There is no page with index 7, so the choice falls back to the first page rather than to an
    // empty picker.
    EXPECT_EQ(picker->currentIndex(), 0);
    EXPECT_EQ(sheet->page(), 0);

    picker->setCurrentIndex(picker->count() - 1);
    // The last choice is the new page, index 2 behind the two existing pages.
    emit picker->activated(picker->count() - 1);
    ASSERT_EQ(sheet->page(), 2);
    using namespace HomeScreenTest;
    model->setHomeScreenState(stateOf({PlistArray{app("com.x.d1")}, PlistArray{app("com.x.a2")}}));
    drainEvents();
    // Now there is one page and a new one, so the chosen index 2 no longer exists. The picker and
    // page() must fall back together, or Add would use a page other than the one shown.
    ASSERT_EQ(picker->count(), 2);
    EXPECT_EQ(picker->currentIndex(), 0);
    EXPECT_EQ(sheet->page(), picker->currentData().toLongLong());
}

TEST_F(AddWidgetSheetTest, ARefusedAddKeepsTheSheetAndASuccessfulOneClosesIt)
{
    auto sheet = shown({spec("com.x.a1", "big", "large"), spec("com.x.a2", "two", "small"),
                        spec("com.x.b1", "three", "small")});
    EXPECT_EQ(sheet->page(), 0);
    EXPECT_EQ(sheet->pagePicker()->count(), 3);
    EXPECT_EQ(sheet->pagePicker()->currentText(), "Page 1");
    // A large widget covers four by four cells, 16 in all, and page 1 has only five free, so this
    // add must be refused.
    sheet->sizeButtons(0)[0]->click();
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    drainEvents();
    EXPECT_TRUE(model->showAddWidget());
    EXPECT_EQ(status(), "Couldn't add the widget: page 1 is full.");
    // After a refusal the pick is still there, so the user can choose another page and try again.
    EXPECT_EQ(sheet->single()->kind, "big");
    EXPECT_EQ(model->homeScreenMoveCount(), 0);

    // The stack on a new page.
    sheet->stackSegment()->click();
    sheet->stackTick(1)->click();
    sheet->stackTick(2)->click();
    // Index 2 is the new page. Both ticked widgets are small, the size the stack starts at here.
    sheet->pagePicker()->setCurrentIndex(2);
    emit sheet->pagePicker()->activated(2);
    EXPECT_EQ(sheet->page(), 2);
    sheet->addButton()->click();
    drainEvents();
    EXPECT_FALSE(model->showAddWidget());
    // The whole stack counts as one change, not one for each widget in it.
    EXPECT_EQ(model->homeScreenMoveCount(), 1);
    const auto widgets = model->currentHomeScreenState()->widgets();
    ASSERT_FALSE(widgets.empty());
    EXPECT_TRUE(widgets.back().isStack);
    // Pages are zero-based, so the stack landed on a third page that didn't exist before.
    EXPECT_EQ(widgets.back().page, 2);
}

TEST_F(AddWidgetSheetTest, ThePageShownIsTheOneOfferedAndCancelAddsNothing)
{
    model->setHomeScreenVisiblePage(1);
    auto sheet = shown({spec("com.x.a2", "two", "small")});
    // The model's visible page is zero-based as well, so 1 is offered as "Page 2".
    EXPECT_EQ(sheet->page(), 1);
    EXPECT_EQ(sheet->pagePicker()->currentText(), "Page 2");
    sheet->sizeButtons(0)[0]->click();
    // A widget has been picked, so Add was possible; Cancel must close the sheet and drop the pick
    // without a change to the home screen.
    sheet->cancelButton()->click();
    EXPECT_FALSE(model->showAddWidget());
    EXPECT_EQ(model->homeScreenMoveCount(), 0);
}

} // namespace
} // namespace Sorrelby
