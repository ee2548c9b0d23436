/*
 * Checks the section that ranks apps by the permissions they ask for and lets the user put them on
 * a checklist. The first two tests call the ordering functions directly; the others fill the model
 * with apps, a report and a checklist, click the section's controls, and read the outcome from
 * both the widgets and the model. Redraws are not immediate, so settle() stands between a change
 * and the check that depends on it. The section under test is built on first use, which lets a
 * test prepare the model beforehand.
 */
#include "SorrelbyApp/views/insights/InsightsPrivacySection.h"

#include "SorrelbyApp/views/insights/ChecklistCard.h"
#include "SorrelbyApp/views/insights/PrivacyReportCard.h"
#include "SorrelbyApp/views/insights/PrivacyViewParts.h"
#include "SorrelbyApp/views/widgets/NoticeBar.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/views/insights/PrivacyTabTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>

#include <functional>

namespace Sorrelby {
namespace {

using namespace PrivacyTabTest;
using RowTest::ids;
using RowTest::row;

// Names are ordered by code point after composition, not by locale or by UTF-16 unit. Pairs are
// tried both ways round, because a comparison used for sorting must not put two names before each
// other. For the two spellings of "Café" both directions are false, which makes them equal.
// U+1F600 begins with the unit D83D in UTF-16 and would wrongly sort before FF21 there.
TEST(PrivacyNameOrderTest, ScalarValuesAfterComposition)
{
    struct Case {
        const char* a;
        const char* b;
        bool before;
    };
    const Case cases[] = {
        {"Zoom", "camera", true},                    // upper case before lower case
        {"camera", "Zoom", false},
        {"Cafe\u0301", "Caf\u00E9", false},          // the same name once composed
        {"Caf\u00E9", "Cafe\u0301", false},
        {"\uFF21pp", "\U0001F600 Smile", true},      // U+FF21 is below U+1F600, though UTF-16 says otherwise
        {"\U0001F600 Smile", "\uFF21pp", false},
        {"App", "App 2", true},
        {"", "a", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrivacyViewParts::nameBefore(c.a, c.b), c.before) << c.a << " / " << c.b;
}

// The two spellings of "Café" and the two apps named "Zoom" are ties, so these pairs show that the
// sort is stable: "composed" stays ahead of "decomposed", and "zoom" ahead of "zoom.two". "Zoom"
// precedes "camera" because upper case sorts first.
TEST(PrivacyRankingTest, ReachFirstThenNameThenTheRowsOrder)
{
    const std::vector<AppRow> rows = {
        row(declaring("plain", "Plain", {})),
        row(declaring("camera.lower", "camera", {AppPermission::camera})),
        row(declaring("zoom", "Zoom", {AppPermission::camera})),
        row(declaring("tracker", "Ads", {AppPermission::tracking})),
        row(declaring("zoom.two", "Zoom", {AppPermission::camera})),
        row(declaring("composed", "Caf\u00E9", {AppPermission::photos})),
        row(declaring("decomposed", "Cafe\u0301", {AppPermission::photos})),
    };
    EXPECT_EQ(ids(InsightsPrivacySection::rankedRows(rows, "iPhone")),
              (std::vector<std::string>{"tracker", "composed", "decomposed", "zoom", "zoom.two", "camera.lower"}))
        << "the app without a step is left out; equal names keep the rows' order";
}

// Gives each test a model with a selected phone and a section that is made when first asked for.
class InsightsPrivacySectionTest : public ViewTest::ModelWidgetTest {
protected:
    void SetUp() override
    {
        // The base class goes first, since the model used on the next line comes from it.
        ViewTest::ModelWidgetTest::SetUp();
        model->setSelectedUDID(std::string(udid));
    }

    // Builds the section on the first call and returns the same one afterwards. After
    // shown.reset() the next call makes a fresh one, with nothing ticked and the list cut short
    // again. It is made tall enough for long lists.
    InsightsPrivacySection& section()
    {
        if (!shown) {
            shown = std::make_unique<InsightsPrivacySection>(*model);
            shown->resize(900, 2000);
        }
        return *shown;
    }

    std::unique_ptr<InsightsPrivacySection> shown;

    void TearDown() override
    {
        // The section was constructed with a reference to the model, so it has to go before the
        // base class tears its own things down.
        shown.reset();
        ViewTest::ModelWidgetTest::TearDown();
    }
};

// An empty ranking has two causes with different messages: no apps at all, or apps of which none
// asks for anything that ranks. Face ID alone doesn't rank, so "Face Lock" leaves the list as
// empty as "Plain" does.
TEST_F(InsightsPrivacySectionTest, TheRankingCardSaysWhyItIsEmpty)
{
    struct Case {
        const char* what;
        std::vector<InstalledApp> apps;
        const char* message;
    };
    const Case cases[] = {
        {"before the first scan", {}, "Appears after the first scan."},
        {"nothing worth a step", {declaring("plain", "Plain", {}), declaring("face", "Face Lock", {AppPermission::faceID})},
         "None of these apps ask for location, tracking, the camera, contacts or the like."},
    };
    // A report and a checklist change nothing here.
    model->setPrivacyReport(report({{"plain", activity({use("camera", 3)})}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model->setApps(c.apps);
        model->addToPrivacyChecklist({"plain"});
        settle();
        ASSERT_TRUE(section().rankingMessage());
        EXPECT_EQ(section().rankingMessage()->text(), c.message);
        EXPECT_TRUE(section().shownIDs().empty());
        // The section is never shown in this test, so isVisible() would be false whatever the
        // button's state. isVisibleTo() asks whether it would appear if the section did.
        EXPECT_FALSE(section().addButton()->isVisibleTo(&section()));
    }
    EXPECT_TRUE(section().notice()->text().contains("only be changed on the iPhone itself"));
}

// The limit is tested on both sides: 25 apps fit and need no button, while 26 show 25 and offer
// the rest.
TEST_F(InsightsPrivacySectionTest, TwentyFiveShowAllTwentySixAreCutWithAButton)
{
    struct Case {
        int ranked;
        std::size_t shown;
        const char* button;
    };
    const Case cases[] = {{25, 25, nullptr}, {26, 25, "Show All 26"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ranked);
        // Starts each case with a new section, so that nothing unfolded or ticked carries over.
        shown.reset();
        model->setApps(cameraApps(c.ranked));
        settle();
        EXPECT_EQ(section().shownIDs().size(), c.shown);
        if (!c.button) {
            EXPECT_FALSE(section().showAllButton());
            continue;
        }
        // The button stays after the click and changes its text, so the same control unfolds the
        // list and folds it again.
        ASSERT_TRUE(section().showAllButton());
        EXPECT_EQ(section().showAllButton()->text(), c.button);
        section().showAllButton()->click();
        settle();
        EXPECT_EQ(section().shownIDs().size(), 26u);
        EXPECT_EQ(section().showAllButton()->text(), "Show Fewer");
    }
}

// Follows apps from tick to checklist and back off it. The add button carries the count and is
// disabled at 0, and the select button turns into "Select None" once something is ticked.
TEST_F(InsightsPrivacySectionTest, TickingAndAddingPutsTheAppsOnTheChecklistAtOnce)
{
    model->setApps({declaring("com.example.maps", "Maps", {AppPermission::locationAlways}),
                    declaring("com.example.cam", "Cam", {AppPermission::camera}),
                    declaring("com.example.mic", "Mic", {AppPermission::microphone})});
    settle();
    EXPECT_EQ(section().addButton()->text(), "Add 0 to Checklist");
    EXPECT_FALSE(section().addButton()->isEnabled());
    EXPECT_EQ(section().selectButton()->text(), "Select All Shown");

    // Ticked in the opposite order to the one expected on the checklist, so that the order of
    // clicking can't be what decides it.
    section().tickBox("com.example.cam")->click();
    settle();
    section().tickBox("com.example.maps")->click();
    settle();
    EXPECT_EQ(section().addButton()->text(), "Add 2 to Checklist");
    EXPECT_EQ(section().selectButton()->text(), "Select None");
    section().addButton()->click();
    settle();

    ASSERT_TRUE(model->toast());
    EXPECT_EQ(model->toast()->message, "Added 2 apps to the Privacy Checklist: your list of apps to tighten up on the "
                                       "iPhone, with where to look in Settings for each.");
    // Maps leads although Cam was ticked first and also has the lower identifier, so the list
    // follows neither the clicks nor the alphabet.
    EXPECT_EQ(model->privacyChecklist(), (std::vector<std::string>{"com.example.maps", "com.example.cam"}));
    // Adding uses up the ticks. The boxes below are still checked, but because the apps are
    // listed; they are disabled, so an app can't be added a second time.
    EXPECT_TRUE(section().selected().empty());
    for (const char* id : {"com.example.maps", "com.example.cam"}) {
        EXPECT_TRUE(label(*section().row(id), "On checklist")) << id;
        EXPECT_TRUE(section().tickBox(id)->isChecked()) << id;
        EXPECT_FALSE(section().tickBox(id)->isEnabled()) << id;
    }
    EXPECT_FALSE(label(*section().row("com.example.mic"), "On checklist"));
    EXPECT_EQ(section().checklistCard()->shownIDs(), (std::vector<std::string>{"com.example.maps", "com.example.cam"}));
    EXPECT_EQ(section().addButton()->text(), "Add 0 to Checklist");

    // Taken off in the checklist card: editable and unticked again.
    section().checklistCard()->removeButton("com.example.cam")->click();
    settle();
    EXPECT_TRUE(section().tickBox("com.example.cam")->isEnabled());
    EXPECT_FALSE(section().tickBox("com.example.cam")->isChecked());
    EXPECT_FALSE(label(*section().row("com.example.cam"), "On checklist"));
}

// Ticks and checklist are separate sets, and the button counts the ticked apps that are not
// listed. With a and b ticked and b then listed through its menu, the count falls from 2 to 1.
TEST_F(InsightsPrivacySectionTest, TheAddButtonCountsOnlyWhatIsNotListedMeanwhile)
{
    model->setApps({declaring("a", "A", {AppPermission::camera}), declaring("b", "B", {AppPermission::camera})});
    settle();
    section().tickBox("a")->click();
    section().tickBox("b")->click();
    settle();
    EXPECT_EQ(section().addButton()->text(), "Add 2 to Checklist");
    // Put on the list from the row's own menu.
    QPointer<QMenu> menu(section().rowMenu("b"));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(item(*menu, "Add to Privacy Checklist"));
    item(*menu, "Add to Privacy Checklist")->trigger();
    settle();
    EXPECT_EQ(section().addButton()->text(), "Add 1 to Checklist");
    EXPECT_EQ(section().selected(), (std::set<std::string>{"a", "b"})) << "the tick stays, it just no longer counts";
}

// Of 27 apps 25 are shown, and cam01 among them is already listed, which leaves 24 to tick. Apps
// behind "Show All" are not taken, as the user can't see them.
TEST_F(InsightsPrivacySectionTest, SelectAllShownTakesOnlyTheShownAppsNotOnTheList)
{
    model->setApps(cameraApps(27));
    model->addToPrivacyChecklist({"com.example.cam01"});
    settle();
    section().selectButton()->click();
    settle();
    EXPECT_EQ(section().selected().size(), 24u) << "25 shown, one of them listed; the last two are cut";
    EXPECT_FALSE(section().selected().count("com.example.cam26"));
    EXPECT_EQ(section().addButton()->text(), "Add 24 to Checklist");

    // With every shown app on the list there is nothing to select.
    section().selectButton()->click();
    settle();
    // All 27 apps, those cut from view included, so that none is left to select whichever are
    // shown.
    std::set<std::string> all;
    for (const InstalledApp& app : cameraApps(27))
        all.insert(app.bundleID);
    model->addToPrivacyChecklist(all);
    settle();
    section().selectButton()->click();
    settle();
    EXPECT_TRUE(section().selected().empty());
    EXPECT_EQ(section().selectButton()->text(), "Select All Shown");
}

// Cutting the list hides a row without dropping its tick. The 26th app is ticked while the list is
// unfolded; after folding, its row is gone but the button still reads 1.
TEST_F(InsightsPrivacySectionTest, ATickHiddenByShowFewerStillCounts)
{
    model->setApps(cameraApps(26));
    settle();
    section().showAllButton()->click();
    settle();
    section().tickBox("com.example.cam26")->click();
    settle();
    section().showAllButton()->click();
    settle();
    EXPECT_FALSE(section().row("com.example.cam26"));
    EXPECT_EQ(section().addButton()->text(), "Add 1 to Checklist");
}

// Having an entry in the report isn't enough. "network" has one with a contacted domain but no use
// of a permission, and gets no line, just like "absent", which has no entry.
TEST_F(InsightsPrivacySectionTest, TheReportLineOnlyForAppsWithUses)
{
    model->setApps({declaring("used", "Used", {AppPermission::camera}), declaring("network", "Network", {AppPermission::camera}),
                    declaring("absent", "Absent", {AppPermission::camera})});
    model->setPrivacyReport(report({{"used", activity({use("camera", 2), use("location", 1)})},
                                    {"network", activity({}, {domain("ads.example", true, true)})}}));
    settle();
    EXPECT_TRUE(label(*section().row("used"), "In the report: used camera twice, location once"));
    for (const char* id : {"network", "absent"})
        for (const QString& text : texts(*section().row(id)))
            EXPECT_FALSE(text.startsWith("In the report")) << id;
}

TEST_F(InsightsPrivacySectionTest, TheNameOpensTheAppInTheAppsList)
{
    model->setApps({declaring("a", "A", {AppPermission::camera}), declaring("b", "B", {AppPermission::camera})});
    // A search that matches neither app, so that the jump has something to clear. Left in place,
    // it could keep the app from being seen in the list it opens.
    model->setSearchText("zzz");
    settle();
    EXPECT_EQ(section().nameButton("b")->toolTip(), ViewStyle::plainToolTip("Show B in the Apps list"));
    section().nameButton("b")->click();
    EXPECT_EQ(model->page(), Page::apps);
    EXPECT_EQ(model->selection(), (std::set<std::string>{"b"}));
    EXPECT_EQ(model->searchText(), "");
}

// A redraw may replace the rows, and a menu that depended on its row would vanish under the user's
// pointer. The three lists are tried in turn because each draws its own rows.
TEST_F(InsightsPrivacySectionTest, AnOpenRowMenuStaysOpenThroughARedraw)
{
    const std::string cam = "com.example.cam";
    model->setApps({declaring(cam, "Cam", {AppPermission::camera})});
    model->setPrivacyReport(report({{cam, activity({use("camera", 3)})}}));
    model->addToPrivacyChecklist({cam});
    // Put on screen here, unlike in the other tests, since the menu has to open as a real popup.
    section().show();
    settle();
    struct Case {
        const char* list;
        // A function and not a pointer, because the redraw in one case may replace the rows that
        // the next case needs.
        std::function<QWidget*()> row;
    };
    const Case cases[] = {
        {"ranking", [&] { return section().row(cam); }},
        {"checklist", [&] { return section().checklistCard()->row(cam); }},
        {"report", [&] { return section().reportCard()->row(cam); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        QWidget* row = c.row();
        ASSERT_TRUE(row);
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(4, 4), row->mapToGlobal(QPoint(4, 4)));
        // sendEvent() returns once the row has handled the click, so the menu must have been
        // opened without waiting for its answer. It is then the active popup.
        QApplication::sendEvent(row, &click);
        QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        // Anything the lists follow redraws their rows while the menu is open.
        model->setPrivacyReport(report({{cam, activity({use("camera", 4)})}}));
        settle();
        EXPECT_TRUE(menu && menu->isVisible());
        // Closed before the next case, which would otherwise find this menu as the active popup
        // and not its own.
        if (menu)
            menu->close();
        settle();
    }
}

// App names come from outside and may look like markup. Each kind of text needs its own treatment:
// buttons double the ampersand, tooltips escape the name, and labels are set to plain text.
TEST_F(InsightsPrivacySectionTest, OutsideNamesReadLiterally)
{
    const std::string name = "<b>x</b> & Co";
    model->setApps({declaring("odd", name, {AppPermission::camera})});
    model->setPrivacyReport(report({{"odd", activity({use("camera", 1)})}}));
    model->addToPrivacyChecklist({"odd"});
    settle();
    QPushButton* button = section().nameButton("odd");
    // A single ampersand in a button's text marks a shortcut letter and isn't drawn, so it is
    // doubled to appear once.
    EXPECT_EQ(button->text(), "<b>x</b> && Co");
    EXPECT_EQ(button->toolTip(), ViewStyle::plainToolTip("Show <b>x</b> & Co in the Apps list"));
    EXPECT_TRUE(button->toolTip().contains("&lt;b&gt;x&lt;/b&gt; &amp; Co"));
    // A QLabel left on its automatic format would take "<b>" for rich text and show a bold x, so
    // the format is checked on whichever labels contain it.
    for (QLabel* shown : section().findChildren<QLabel*>()) {
        if (shown->text().contains("<b>")) {
            EXPECT_EQ(shown->textFormat(), Qt::PlainText) << shown->text().toStdString();
        }
    }
    QPointer<QMenu> menu(section().rowMenu("odd"));
    ASSERT_TRUE(menu);
    EXPECT_TRUE(item(*menu, "Show in Apps"));
}

} // namespace
} // namespace Sorrelby
