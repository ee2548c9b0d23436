/*
 * Drives FreeUpSpaceView against a test model and reads back the widgets and plan it produces.
 * Apps go in through install(), which fills the model's app list and store results together; a
 * page built afterwards shows them at once, while a page that already exists needs settle() before
 * its widgets are read. The target field commits only on editingFinished, so tests that type a
 * value send that signal themselves, and text without it must leave the plan alone.
 */
#include "SorrelbyApp/views/freespace/FreeUpSpaceView.h"

#include "SorrelbyApp/views/ViewsTestSupport.h"
#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/views/freespace/MaybeDeleteTrialCard.h"
#include "SorrelbyApp/views/freespace/OnDeviceStepsView.h"
#include "SorrelbyApp/views/freespace/SendStepsButton.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>

namespace Sorrelby {
namespace {

// Decimal gigabytes, as the target field counts them: "0.5" typed there must give a target of
// 500'000'000 bytes.
constexpr std::int64_t GB = 1'000'000'000;

void settle()
{
    // Handling one event can post another, so a single pass could leave the page half updated.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    // With no event loop running, processEvents() doesn't carry out deleteLater(), so deferred
    // deletions are sent explicitly. The null receiver means those of every object.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class FreeUpSpaceViewTest : public ViewTest::ModelWidgetTest {
protected:
    // Listed apps of these names and sizes, unused while watched.
    void install(const std::vector<std::pair<std::string, std::int64_t>>& apps)
    {
        std::vector<DeviceCore::InstalledApp> installed;
        AppRow::StoreResults store;
        for (std::size_t i = 0; i < apps.size(); ++i) {
            // Ids follow the position in the list, so a second install() with a shortened list
            // keeps the same ids for the apps that stay.
            const std::string id = "com.example.app" + std::to_string(i);
            installed.push_back(RowTest::app(id, [&](DeviceCore::InstalledApp& a) {
                a.displayName = apps[i].first;
                a.appSize = apps[i].second;
                // Zeroed so that the size a test gives is the app's whole size.
                a.dataSize = 0;
            }));
            store.emplace(id, RowTest::listed(apps[i].first));
        }
        model->setApps(installed);
        model->setStore(store);
    }
};

TEST_F(FreeUpSpaceViewTest, WithoutAnOverviewTheWholeTargetIsComparedAndNothingCanBeDone)
{
    FreeUpSpaceView page(*model);
    EXPECT_EQ(page.headerHint()->text(),
              "Connect the iPhone to see its free space. The suggestions below come from its last scan.");
    // isHidden() tells whether a widget itself was hidden, which works although this page is never
    // shown; isVisible() would be false for everything. A child of a hidden parent doesn't count
    // as hidden, so the free label is checked through its parent.
    EXPECT_FALSE(page.headerHint()->isHidden());
    EXPECT_TRUE(page.freeLabel()->parentWidget()->isHidden());
    EXPECT_TRUE(page.updateLabel()->isHidden());
    EXPECT_EQ(page.targetField()->text(), "10");
    EXPECT_FALSE(page.suggestionsBox()->isHidden()) << "short of the target, the box shows";
    EXPECT_FALSE(page.noSuggestionLabel()->isHidden());
    EXPECT_EQ(page.noSuggestionLabel()->text(),
              "No app qualifies: every app is either used, can't be downloaded again, or carries a warning.");
    EXPECT_TRUE(page.coverageLabel()->text().startsWith("Even every suggested app (Zero KB) doesn't cover the 10 GB"));
    EXPECT_EQ(page.binButton()->text(), "Put 0 in the Recycle Bin");
    EXPECT_FALSE(page.binButton()->isEnabled());
    EXPECT_FALSE(page.folderButton()->isEnabled());
    EXPECT_TRUE(page.stagedLabel()->isHidden());
    EXPECT_TRUE(page.trialCard()->isHidden()) << "no trial, no message: no space taken";
    EXPECT_EQ(page.stepsCard()->titleText()->text(), "On the iPhone itself");
    EXPECT_EQ(page.stepsCard()->blocks().size(), 6u);
    EXPECT_EQ(page.stepsCard()->sendButtons()->sendButton()->text(), "Send to iPhone");
    EXPECT_EQ(page.stepsCard()->sendButtons()->shareButton()->text(), "Share\u2026");
}

TEST_F(FreeUpSpaceViewTest, SixtyRowsAtMostTheRestSummedUp)
{
    std::vector<std::pair<std::string, std::int64_t>> apps;
    // Sizes fall from 100 MB to 39 MB, so the order is unambiguous and the two left out of the 60
    // rows are the smallest.
    for (int i = 0; i < 62; ++i)
        apps.push_back({"App " + std::to_string(i), (100 - i) * 1'000'000});
    install(apps);
    FreeUpSpaceView page(*model);
    EXPECT_EQ(page.rows().size(), 60u);
    EXPECT_FALSE(page.moreLabel()->isHidden());
    EXPECT_EQ(page.moreLabel()->text(), "and 2 smaller ones");
    EXPECT_EQ(page.rows().front()->nameLabel()->text(), "App 0");
    EXPECT_EQ(page.rows().front()->reasonLabel()->text(), "No usage reports yet");

    // Two apps go: every suggestion has a row.
    apps.resize(60);
    // The page already exists here, so the change has to reach it through events. Exactly 60 is
    // the edge at which the summary line must go.
    install(apps);
    settle();
    EXPECT_EQ(page.rows().size(), 60u);
    EXPECT_TRUE(page.moreLabel()->isHidden());
}

TEST_F(FreeUpSpaceViewTest, TheTargetFieldKeepsTheLastNumberAndBoundsTheRest)
{
    install({{"Big", 12 * GB}});
    FreeUpSpaceView page(*model);
    // Formatted with the current locale, since its digit grouping differs between machines. A
    // million is the highest target the field accepts.
    const QString million = QLocale().toString(1'000'000.0, 'f', 0);
    // The cases share one page and depend on their order: the four unusable entries after "0.5"
    // must fall back to it. Qt can parse "nan" and "inf" as numbers, so a successful parse isn't
    // enough, and 1e300 must be bounded before it becomes a 64-bit byte count.
    const struct {
        QString typed;
        QString shown;
        std::int64_t target;
    } cases[] = {
        {"0.5", "0.5", 500'000'000},
        {"not a number", "0.5", 500'000'000},
        {"", "0.5", 500'000'000},
        {"nan", "0.5", 500'000'000},
        {"inf", "0.5", 500'000'000},
        {"1e300", million, 1'000'000 * GB},
        {"-4", "0", 0},
        {"25", "25", 25 * GB},
    };
    for (const auto& c : cases) {
        page.targetField()->setText(c.typed);
        // setText() doesn't send editingFinished, which Enter or a loss of focus would.
        emit page.targetField()->editingFinished();
        EXPECT_EQ(page.targetField()->text(), c.shown) << c.typed.toStdString();
        EXPECT_EQ(page.plan().target, c.target) << c.typed.toStdString();
    }
    // The stepper stays within 1 and 500, the typed value outside it included.
    page.targetField()->setText("0.5");
    emit page.targetField()->editingFinished();
    EXPECT_FALSE(page.stepDown()->isEnabled());
    // A step adds one to the committed value without rounding, so 0.5 becomes 1.5.
    page.stepUp()->click();
    EXPECT_EQ(page.targetField()->text(), "1.5");
    page.targetField()->setText("500");
    emit page.targetField()->editingFinished();
    EXPECT_FALSE(page.stepUp()->isEnabled());
}

TEST_F(FreeUpSpaceViewTest, APageClosedWhileItsTargetIsBeingTypedGoesQuietly)
{
    auto* page = new FreeUpSpaceView(*model);
    page->show();
    page->activateWindow();
    page->targetField()->setFocus();
    QCoreApplication::processEvents();
    // Without focus the deletion below would prove nothing: a line edit sends editingFinished when
    // it loses focus, which can happen while the page is being torn down.
    ASSERT_TRUE(page->targetField()->hasFocus());
    page->targetField()->setText("3");
    delete page;
    EXPECT_TRUE(model->allRows().empty());
}

TEST_F(FreeUpSpaceViewTest, WhatIsBeingTypedOutlastsTheModelsChanges)
{
    FreeUpSpaceView page(*model);
    page.show();
    page.activateWindow();
    page.targetField()->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(page.targetField()->hasFocus());
    page.targetField()->setText("2");
    install({{"Big", 12 * GB}});
    settle();
    EXPECT_EQ(page.targetField()->text(), "2");
    EXPECT_EQ(page.plan().target, 10 * GB) << "not yet committed";

    // The stepper, which takes no focus, still shows its own value in the focused field.
    page.stepUp()->click();
    // The step counts from the committed 10, not from the uncommitted "2", and replaces what was
    // typed.
    EXPECT_EQ(page.targetField()->text(), "11");
    emit page.targetField()->editingFinished();
    EXPECT_EQ(page.plan().target, 11 * GB);
}

TEST_F(FreeUpSpaceViewTest, OutsideTextIsShownAsItIs)
{
    install({{"<b>A & B</b>", 3 * GB}});
    FreeUpSpaceView page(*model);
    ASSERT_EQ(page.rows().size(), 1u);
    const SuggestionRow* row = page.rows().front();
    EXPECT_EQ(row->nameLabel()->text(), "<b>A & B</b>");
    // A QLabel left at its automatic format would read this name as markup and show it in bold.
    EXPECT_EQ(row->nameLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(row->toolTip(), ViewStyle::plainToolTip("Click to see <b>A & B</b>'s details"));
    EXPECT_EQ(row->tick()->accessibleName(), "<b>A & B</b>");
    // Opens the skipped list first, so that its labels are part of the sweep below.
    page.skippedToggle()->click();
    for (QLabel* label : page.findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
}

TEST_F(FreeUpSpaceViewTest, TheTrialCardShowsTheModelsMessageWithoutATrial)
{
    FreeUpSpaceView page(*model);
    model->setTrialMessage("Those apps are only in the App Library, not on the Home Screen, so there's nothing to move.");
    settle();
    MaybeDeleteTrialCard* card = page.trialCard();
    EXPECT_FALSE(card->isHidden());
    EXPECT_FALSE(card->noticeLabel()->isHidden());
    // The outer widget carries both the notice and the trial's own card, so a message alone shows
    // the first and keeps the second hidden.
    EXPECT_TRUE(card->card()->isHidden());
    EXPECT_EQ(card->noticeLabel()->text(),
              "Those apps are only in the App Library, not on the Home Screen, so there's nothing to move.");
    model->setTrialMessage(std::nullopt);
    settle();
    EXPECT_TRUE(card->isHidden());
}

} // namespace
} // namespace Sorrelby
