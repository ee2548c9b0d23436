/*
 * Tests the sheet that lists what to check in Settings for one app, first on its own and then
 * inside a whole scene. In the first group open() puts the app's row into the model and builds the
 * sheet from it; the tests then click its buttons and compare the sheet with the model. In the
 * scene test nothing builds the sheet by hand: setting the model's privacyStepsRow makes the
 * presenter open it, and closing it clears the row again. The sheet follows checklist changes made
 * elsewhere, so both directions are checked.
 */
#include "SorrelbyApp/views/insights/PrivacyStepsSheet.h"

#include "SorrelbyApp/views/insights/InsightsPrivacySection.h"
#include "SorrelbyApp/views/insights/PrivacyTabTestSupport.h"
#include "SorrelbyApp/views/sharing/HTMLQRSheet.h"
#include "SorrelbyApp/views/sharing/ShareSheetCheck.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/privacy/PrivacySteps.h"
#include "SorrelbyApp/model/privacy/PrivacyTexts.h"

#include <QPushButton>

namespace Sorrelby {
namespace {

using namespace PrivacyTabTest;

class PrivacyStepsSheetTest : public ViewTest::ModelWidgetTest {
protected:
    void SetUp() override
    {
        ViewTest::ModelWidgetTest::SetUp();
        model->setSelectedUDID(std::string(udid));
        // Three kinds of app: one that declares sensitive permissions, one with a name that
        // declares none, and one for which the sheet has to fall back on the bundle identifier.
        model->setApps({declaring("com.example.maps", "Maps", {AppPermission::locationAlways, AppPermission::camera}),
                        declaring("com.example.plain", "Plain", {}),
                        RowTest::app("com.example.bare")});
        window.resize(900, 700);
        window.show();
    }

    // The caller owns the sheet, although window is passed as its parent. Tests keep it in a
    // local, so it is destroyed before window and leaves the parent's children in time; the other
    // way round it would be deleted twice. An unknown bundle ID throws from at().
    std::unique_ptr<PrivacyStepsSheet> open(const std::string& bundleID)
    {
        model->setPrivacyStepsRow(model->rowsByID().at(bundleID));
        auto sheet = std::make_unique<PrivacyStepsSheet>(
            *model->privacyStepsRow(), *model, ImageLoader::shared(),
            [] { return std::optional<std::string>("127.0.0.1"); }, &window);
        sheet->show();
        return sheet;
    }

    // Outlives the sheets opened on it, being a member while they are locals of the tests.
    QWidget window;
};

TEST_F(PrivacyStepsSheetTest, HeaderReportLinesStepsAndTheChecklistButton)
{
    model->setPrivacyReport(report({{"com.example.maps", activity({use("location", 4)})}}));
    auto sheet = open("com.example.maps");
    const AppRow& row = model->rowsByID().at("com.example.maps");
    EXPECT_EQ(sheet->width(), 540);
    EXPECT_EQ(sheet->nameLabel()->text(), "Maps");
    EXPECT_EQ(sheet->summaryLabel()->text(), QString::fromStdString(privacyReachSummary(row)));
    for (const std::string& line : privacyActivityLines(model->privacyReport()->apps.at("com.example.maps")))
        EXPECT_TRUE(label(*sheet->reportLines(), QString::fromStdString(line))) << line;
    // The expected steps come from the function that supplies them, so this checks that the sheet
    // shows them and leaves their wording to other tests.
    for (const PrivacySteps::Step& step : PrivacySteps::steps(row, "iPhone")) {
        EXPECT_TRUE(label(*sheet->stepList(), QString::fromStdString(step.title)));
        EXPECT_TRUE(label(*sheet->stepList(), QString::fromStdString(step.path)));
    }
    EXPECT_EQ(sheet->noteLabel()->text(), "Sorrelby can't change these. Open Settings on the iPhone and follow each path; the "
                                          "app may already have it off, and only the iPhone knows.");
    EXPECT_FALSE(sheet->nothingLabel()->isVisibleTo(sheet.get()));

    ASSERT_TRUE(sheet->addButton()->isVisibleTo(sheet.get()));
    EXPECT_FALSE(sheet->onChecklistLabel()->isVisibleTo(sheet.get()));
    sheet->addButton()->click();
    // There is no settle() between the click and this check, so the swap of button and label must
    // happen within the click itself. The same holds for the removal further down.
    EXPECT_TRUE(sheet->onChecklistLabel()->isVisibleTo(sheet.get())) << "at once";
    EXPECT_FALSE(sheet->addButton()->isVisibleTo(sheet.get()));
    EXPECT_EQ(model->privacyChecklist(), std::vector<std::string>{"com.example.maps"});
    EXPECT_TRUE(model->privacyStepsRow()) << "adding leaves the sheet open";

    // Taken off elsewhere: the button is back.
    model->removeFromPrivacyChecklist({"com.example.maps"});
    EXPECT_TRUE(sheet->addButton()->isVisibleTo(sheet.get()));
}

TEST_F(PrivacyStepsSheetTest, WhatTheSheetLeavesOut)
{
    struct Case {
        const char* what;
        const char* bundleID;
        bool report;
        bool steps;
        bool summary;
    };
    const Case cases[] = {
        {"no steps, no report", "com.example.plain", false, false, false},
        {"a report that does not list the app", "com.example.maps", true, true, true},
        {"nothing declared at all", "com.example.bare", false, false, false},
    };
    // The one entry belongs to an app that none of the cases opens, so the report lines stay
    // hidden throughout even though the model has a report.
    model->setPrivacyReport(report({{"com.example.other", activity({use("camera", 1)})}}));
    // Steps, note and Send button come and go together, and the sentence saying there is nothing
    // to check takes their place. Done and the add button don't depend on the steps. Each sheet is
    // destroyed at the end of its round, before the next is opened.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto sheet = open(c.bundleID);
        EXPECT_FALSE(sheet->reportLines()->isVisibleTo(sheet.get()));
        EXPECT_EQ(sheet->stepList()->isVisibleTo(sheet.get()), c.steps);
        EXPECT_EQ(sheet->noteLabel()->isVisibleTo(sheet.get()), c.steps);
        EXPECT_EQ(sheet->sendButton()->isVisibleTo(sheet.get()), c.steps);
        EXPECT_EQ(sheet->summaryLabel()->isVisibleTo(sheet.get()), c.summary);
        EXPECT_EQ(sheet->nothingLabel()->isVisibleTo(sheet.get()), !c.steps);
        if (!c.steps) {
            // Only the ending is compared, as the start of the sentence differs from app to app.
            EXPECT_TRUE(sheet->nothingLabel()->text().endsWith(
                " doesn't declare anything sensitive, so there's nothing to check in Settings for it."));
        }
        EXPECT_TRUE(sheet->doneButton()->isVisibleTo(sheet.get()));
        EXPECT_TRUE(sheet->addButton()->isVisibleTo(sheet.get()));
    }
    EXPECT_EQ(open("com.example.bare")->nameLabel()->text(), "com.example.bare") << "no name: the bundle identifier";
}

TEST_F(PrivacyStepsSheetTest, WithoutADeviceTheAddButtonShows)
{
    model->addToPrivacyChecklist({"com.example.maps"});
    auto listed = open("com.example.maps");
    EXPECT_TRUE(listed->onChecklistLabel()->isVisibleTo(listed.get()));
    // The app's row can still be looked up after this, but with no device selected the app no
    // longer counts as listed. A sheet built now therefore offers the button, although the app was
    // added a moment ago.
    model->setSelectedUDID(std::nullopt);
    auto unselected = std::make_unique<PrivacyStepsSheet>(model->rowsByID().at("com.example.maps"), *model, &window);
    unselected->show();
    EXPECT_TRUE(unselected->addButton()->isVisibleTo(unselected.get()));
}

TEST_F(PrivacyStepsSheetTest, SendToThePhoneOpensOverTheSheet)
{
    // Contains a tag and an ampersand, to show that the label, the tool tip and the sheet on top
    // display the name as written.
    const std::string name = "<b>x</b> & Co";
    model->setApps({declaring("odd", name, {AppPermission::camera})});
    auto sheet = open("odd");
    EXPECT_EQ(sheet->nameLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(sheet->sendButton()->text(), "Send to iPhone");
    EXPECT_EQ(sheet->addButton()->toolTip(), ViewStyle::plainToolTip("Add <b>x</b> & Co to the Privacy Checklist"));
    sheet->sendButton()->click();
    ASSERT_TRUE(sheet->qrSheet());
    EXPECT_TRUE(label(*sheet->qrSheet(), "Open <b>x</b> & Co's steps on the iPhone"));
    ShareSheetCheck::expectServesWhileShown(*sheet->qrSheet());
    // Fetches the page over the loopback server, which has to happen before the accept() below
    // closes the sheet that serves it. The next check ties the page to its source: the steps page
    // for this one row.
    EXPECT_EQ(LoopbackClient::body(LoopbackClient::get(*sheet->qrSheet()->server().url())), sheet->page());
    EXPECT_EQ(sheet->page(), PrivacySteps::page({model->rowsByID().at("odd")}, "iPhone", std::nullopt));
    // Closes only the sheet on top. qrSheet() must be null again afterwards, while the steps sheet
    // underneath stays open.
    sheet->qrSheet()->accept();
    settle();
    EXPECT_FALSE(sheet->qrSheet());
    EXPECT_TRUE(sheet->isVisible()) << "the steps sheet stays";
}

// Adds nothing of its own; the separate name is needed because these tests run on a scene with its
// presenter instead of a bare model.
class PrivacyStepsSceneTest : public ViewTest::SceneTest {};

TEST_F(PrivacyStepsSceneTest, TheRankedRowsMenuOpensTheSheetAndReturnClosesIt)
{
    ContentView& window = openWindow();
    AppModel& model = world.model();
    model.setSelectedUDID(std::string(udid));
    model.setApps({declaring("com.example.maps", "Maps", {AppPermission::locationAlways}),
                   declaring("com.example.cam", "Cam", {AppPermission::camera})});
    InsightsPrivacySection section(model, &window);
    settle();
    QPointer<QMenu> menu(section.rowMenu("com.example.cam"));
    ASSERT_TRUE(menu);
    QAction* steps = item(*menu, "Show Settings to Check\u2026");
    ASSERT_TRUE(steps);
    EXPECT_TRUE(steps->isEnabled());
    // The menu action has to set the row in the model, and the dialog must be there straight away,
    // as no settle() comes between.
    steps->trigger();
    ASSERT_TRUE(model.privacyStepsRow());
    EXPECT_EQ(model.privacyStepsRow()->bundleID(), "com.example.cam");
    // The presenter hands back a general dialog, so the cast gives null for a sheet of another
    // kind and the next line stops the test.
    auto* sheet = qobject_cast<PrivacyStepsSheet*>(world.scene->presenter().dialog(SheetPresenter::Slot::privacySteps));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->nameLabel()->text(), "Cam");
    // Closing must undo both halves, the row in the model and the presenter's slot. The sheet
    // pointer isn't used after this, as the dialog may be gone.
    QTest::keyClick(sheet, Qt::Key_Return);
    settle();
    EXPECT_FALSE(model.privacyStepsRow());
    EXPECT_FALSE(world.scene->presenter().dialog(SheetPresenter::Slot::privacySteps));

    // Escape clears it as well.
    model.setPrivacyStepsRow(model.rowsByID().at("com.example.maps"));
    // Asked for afresh, since this is a new dialog, opened by setting the row directly and without
    // the menu.
    QDialog* again = world.scene->presenter().dialog(SheetPresenter::Slot::privacySteps);
    ASSERT_TRUE(again);
    QTest::keyClick(again, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(model.privacyStepsRow());
}

} // namespace
} // namespace Sorrelby
