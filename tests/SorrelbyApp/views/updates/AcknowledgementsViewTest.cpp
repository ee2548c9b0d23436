/*
 * Opens the acknowledgements sheet in a live test scene and checks its texts, its layout and the
 * ways it closes. The first test goes through the menu command and the others set the model's flag
 * directly; either way the sheet is then fetched from the presenter's slot. Closing is judged from
 * both ends, by the flag going false and by the slot being empty. The expected notices are read
 * from the license table itself, so a new component needs no change here.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/views/shell/MenuCommands.h"
#include "SorrelbyApp/views/shell/SheetPresenter.h"
#include "SorrelbyApp/views/updates/AcknowledgementsView.h"

#include "SorrelbyApp/model/updates/ThirdPartyLicenses.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace Sorrelby {
namespace {

class AcknowledgementsViewTest : public ViewTest::SceneTest {
protected:
    void SetUp() override { openWindow(); }

    // The cast gives null for an empty slot as well as for a dialog of another type. Call it again
    // after each change of the flag, because a pointer from before a close may no longer be valid.
    AcknowledgementsView* shown()
    {
        return qobject_cast<AcknowledgementsView*>(
            world.scene->presenter().dialog(SheetPresenter::Slot::acknowledgements));
    }
};

TEST_F(AcknowledgementsViewTest, TheCommandShowsTheTextsAndEveryComponentsNotice)
{
    QAction* command = world.scene->commands().acknowledgements;
    ASSERT_TRUE(command->isEnabled());
    command->trigger();
    EXPECT_TRUE(world.model().showAcknowledgements());
    AcknowledgementsView* view = shown();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->headingLabel()->text(), "Acknowledgements");

    const auto paragraphs = AcknowledgementsView::paragraphs();
    ASSERT_EQ(paragraphs.size(), 3u);
    EXPECT_TRUE(paragraphs[0].endsWith(
        "The USB and Wi-Fi connection to your device uses the system's usbmuxd service and the lockdown, "
        "installation, SpringBoard and file-sharing services on iOS and iPadOS, spoken by code written for "
        "Sorrelby."));
    EXPECT_EQ(paragraphs[1], "App Store names, categories, descriptions, icons and current prices come from Apple's "
                             "public iTunes Search API and are shown as Apple publishes them. Sorrelby never knows "
                             "what you paid.");
    EXPECT_EQ(paragraphs[2], "The \u201CGet AI Help\u201D feature opens a public AI service in your browser with a "
                             "question Sorrelby composed; nothing about your device is sent anywhere else.");

    // Every entry: its name and version, its purpose and page, and its notice.
    const auto labels = view->scrollArea()->widget()->findChildren<QLabel*>();
    // Compares the whole label text, so a name and its version must share one label, joined by a
    // single space.
    const auto has = [&](const QString& text) {
        return std::any_of(labels.begin(), labels.end(), [&](QLabel* label) { return label->text() == text; });
    };
    const auto& entries = ThirdPartyLicenses::all();
    // Has to stop the test on a mismatch, since the loop indexes the notice labels by entry
    // number. It also relies on the view listing notices in table order.
    ASSERT_EQ(view->noticeLabels().size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        EXPECT_TRUE(has(QString::fromStdString(entry.name + " " + entry.version))) << entry.name;
        EXPECT_TRUE(has(QString::fromStdString(entry.purpose + " " + entry.url))) << entry.name;
        EXPECT_EQ(view->noticeLabels()[i]->text(), QString::fromStdString(entry.text)) << entry.name;
    }
    // With Qt's automatic format, a notice containing something like tags could be rendered as
    // rich text and lose characters.
    for (QLabel* label : labels)
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST_F(AcknowledgementsViewTest, OnlyTheNoticesCanBeSelectedAndTheyAreMonospaced)
{
    world.model().setShowAcknowledgements(true);
    AcknowledgementsView* view = shown();
    ASSERT_NE(view, nullptr);
    for (QLabel* notice : view->noticeLabels()) {
        EXPECT_TRUE(notice->textInteractionFlags() & Qt::TextSelectableByMouse);
        // QFontInfo describes the font actually found on the machine, not the one asked for, so a
        // missing monospaced font fails here.
        EXPECT_TRUE(QFontInfo(notice->font()).fixedPitch());
    }
    for (QLabel* paragraph : view->paragraphLabels())
        EXPECT_FALSE(paragraph->textInteractionFlags() & Qt::TextSelectableByMouse) << paragraph->text().toStdString();
    EXPECT_FALSE(view->headingLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST_F(AcknowledgementsViewTest, TheListScrollsWhileTheHeadingAndDoneStay)
{
    world.model().setShowAcknowledgements(true);
    AcknowledgementsView* view = shown();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return view->isVisible(); }));
    QScrollArea* area = view->scrollArea();
    // The layout settles while events are processed, so the height is awaited before any geometry
    // is read.
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return area->height() == 360; }, 5));
    EXPECT_EQ(area->height(), 360);
    EXPECT_EQ(view->width(), 560);
    EXPECT_FALSE(area->isAncestorOf(view->headingLabel()));
    EXPECT_FALSE(area->isAncestorOf(view->doneButton()));

    // Both positions are recorded before scrolling and compared afterwards.
    const QRect heading = view->headingLabel()->geometry();
    const QRect done = view->doneButton()->geometry();
    QScrollBar* bar = area->verticalScrollBar();
    // A maximum of 0 would mean everything fits; the scroll below would then move nothing and the
    // comparison would prove nothing.
    EXPECT_TRUE(ViewTest::pumpUntil([&] { return bar->maximum() > 0; }, 5)) << "the notices fit in 360 points";
    bar->setValue(bar->maximum());
    EXPECT_EQ(view->headingLabel()->geometry(), heading);
    EXPECT_EQ(view->doneButton()->geometry(), done);
}

TEST_F(AcknowledgementsViewTest, DoneReturnAndEscapeClose)
{
    // Way 0 clicks Done, 1 presses Return and 2 presses Escape. The sheet is opened afresh each
    // round, so reopening after a close is covered too.
    for (int way = 0; way < 3; ++way) {
        world.model().setShowAcknowledgements(true);
        AcknowledgementsView* view = shown();
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->doneButton()->isDefault());
        if (way == 0) {
            view->doneButton()->click();
        } else {
            // The key goes to the view itself, so the result doesn't depend on which child has
            // focus.
            QKeyEvent event(QEvent::KeyPress, way == 1 ? Qt::Key_Return : Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(view, &event);
        }
        // No events are pumped in between, so the flag and the slot must both be cleared before
        // the click or key press returns.
        EXPECT_FALSE(world.model().showAcknowledgements()) << way;
        EXPECT_EQ(shown(), nullptr) << way;
    }
}

} // namespace
} // namespace Sorrelby
