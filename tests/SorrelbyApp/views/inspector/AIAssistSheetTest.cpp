/*
 * Checks the sheet that offers a prompt about an app to an assistant. The model's row and topic
 * drive it: setting a row makes the presenter open the sheet, changing the topic rewrites the open
 * sheet, and clearing the row closes it. The fixture plugs the sheet into a presenter over a plain
 * window and collects the links it would open in a list. Opening and closing take effect on the
 * event loop, so sheet() settles before it looks.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"
#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/views/inspector/AIAssistSheet.h"
#include "SorrelbyApp/views/shell/SheetPresenter.h"

#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace Sorrelby {
namespace {

using namespace RowTest;

// processEvents() on its own leaves deferred deletions waiting, so they are sent separately after
// three rounds of ordinary events. Without that, a closed sheet could still be found.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // Views taken out of a window go at once, so that no lookup finds them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class AIAssistSheetTest : public ViewTest::ModelWidgetTest {
protected:
    QWidget window;
    std::vector<QUrl> opened;
    std::unique_ptr<SheetPresenter> presenter;

    void SetUp() override
    {
        window.resize(800, 600);
        window.show();
        presenter = std::make_unique<SheetPresenter>([this] { return &window; });
        presenter->plug(SheetPresenter::Slot::aiAssist,
                        AIAssistSheet::sheet(*model, [this](const QUrl& url) { opened.push_back(url); }));
    }
    void TearDown() override
    {
        // The presenter works on the model and the window, so it goes before the base class takes
        // the model down.
        presenter.reset();
        ViewTest::ModelWidgetTest::TearDown();
    }

    AIAssistSheet* sheet()
    {
        // Returns null when no sheet is open, which is how the tests check that it has closed.
        settle();
        return qobject_cast<AIAssistSheet*>(presenter->dialog(SheetPresenter::Slot::aiAssist));
    }

    AppRow foo() const
    {
        // The installed name and the store name differ on purpose: the heading uses "Foo", the
        // prompt "Foo Store by Foo Inc.". The data size of 10^9 bytes is what reads as "1 GB".
        return row(app("com.example.foo", [](InstalledApp& a) {
                       a.displayName = "Foo";
                       a.dataSize = 1'000'000'000;
                   }),
                   listed("Foo Store", [](StoreListing& l) { l.sellerName = "Foo Inc."; }));
    }
};

TEST_F(AIAssistSheetTest, AskingOpensTheSheetOnTheTopicAndAnotherTopicChangesItInPlace)
{
    model->askAI(foo(), AIAssist::Topic::clearData(1'000'000'000));
    AIAssistSheet* shown = sheet();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->headingLabel()->text(), "How to clear Foo's data");
    EXPECT_EQ(shown->width(), AIAssistSheet::sheetWidth);
    EXPECT_EQ(shown->promptView()->height(), AIAssistSheet::promptHeight);
    EXPECT_TRUE(shown->guidanceLabel()->text().startsWith("iOS gives a computer no way to clear an app's cache"));
    EXPECT_FALSE(shown->kindLabel()->isVisibleTo(shown));
    const QString prompt = shown->promptView()->toPlainText();
    EXPECT_TRUE(prompt.startsWith("On my iPhone or iPad, the app Foo Store by Foo Inc. (bundle ID com.example.foo)"));
    EXPECT_TRUE(prompt.contains("It is using 1 GB of documents and data."));

    // The spies start after the sheet is open. Asking about an equal row with a new topic must
    // signal the topic once and the row not at all, and repeating the same question must signal
    // nothing.
    QSignalSpy rows(model.get(), &AppModel::aiAssistRowChanged);
    QSignalSpy topics(model.get(), &AppModel::aiAssistTopicChanged);
    model->askAI(foo(), AIAssist::Topic::beforeDeleting());
    EXPECT_EQ(rows.count(), 0);
    EXPECT_EQ(topics.count(), 1);
    EXPECT_EQ(sheet(), shown);
    EXPECT_EQ(shown->headingLabel()->text(), "Get help before deleting Foo");
    EXPECT_FALSE(shown->guidanceLabel()->isVisibleTo(shown));
    EXPECT_TRUE(shown->promptView()->toPlainText().startsWith("I'm about to delete the app Foo Store by Foo Inc."));
    model->askAI(foo(), AIAssist::Topic::beforeDeleting());
    EXPECT_EQ(rows.count(), 0);
    EXPECT_EQ(topics.count(), 1);
}

TEST_F(AIAssistSheetTest, ASensitiveAppBeforeDeletingShowsItsKindAndReminder)
{
    const AppRow authy = row(app("com.authy", [](InstalledApp& a) { a.displayName = "Authy"; }));
    ASSERT_TRUE(authy.sensitive());
    // Only the row is set, so the sheet opens on the topic the model starts with, the one about
    // deleting.
    model->setAIAssistRow(authy);
    AIAssistSheet* shown = sheet();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->headingLabel()->text(), "Get help before deleting Authy");
    EXPECT_EQ(shown->kindLabel()->text(), "Authenticator app");
    EXPECT_TRUE(shown->guidanceLabel()->text().startsWith("Set it up on your new phone first"));
    // The kind and its reminder belong to the deleting topic; under clearing data the same app
    // shows the general guidance instead.
    model->askAI(authy, AIAssist::Topic::clearData(std::nullopt));
    EXPECT_FALSE(shown->kindLabel()->isVisibleTo(shown));
    EXPECT_TRUE(shown->guidanceLabel()->text().startsWith("iOS gives a computer"));
}

TEST_F(AIAssistSheetTest, CopyPromptAndItsFlag)
{
    model->askAI(foo(), AIAssist::Topic::beforeDeleting());
    AIAssistSheet* shown = sheet();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->copyButton()->text(), "Copy Prompt");
    EXPECT_EQ(shown->copyButton()->toolTip(), "Paste it into any assistant you already use");
    shown->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), shown->promptView()->toPlainText());
    EXPECT_EQ(shown->copyButton()->text(), "Copied");
    // The copied mark belongs to the open sheet, not to the prompt, so it outlasts a change of
    // topic and is gone only when the sheet is opened anew.
    model->askAI(foo(), AIAssist::Topic::clearData(std::nullopt));
    EXPECT_EQ(shown->copyButton()->text(), "Copied");

    shown->doneButton()->click();
    EXPECT_FALSE(model->aiAssistRow());
    EXPECT_FALSE(sheet());
    model->setAIAssistRow(foo());
    ASSERT_TRUE(sheet());
    EXPECT_EQ(sheet()->copyButton()->text(), "Copy Prompt");
    EXPECT_EQ(sheet()->headingLabel()->text(), "How to clear Foo's data") << "the topic stays as last set";
}

TEST_F(AIAssistSheetTest, EscapeClosesReturnOpensNothingAndDestinationsOpenHttpsOnly)
{
    model->askAI(foo(), AIAssist::Topic::clearData(5));
    AIAssistSheet* shown = sheet();
    ASSERT_TRUE(shown);
    // In a dialog, Return presses a default or autoDefault button. Every button has to give up
    // both, or Return would copy the prompt or open a page.
    for (QPushButton* button : shown->findChildren<QPushButton*>())
        EXPECT_FALSE(button->isDefault() || button->autoDefault()) << button->text().toStdString();
    QTest::keyClick(shown, Qt::Key_Return);
    settle();
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(model->aiAssistRow());

    ASSERT_EQ(shown->destinationButtons().size(), 2u);
    EXPECT_EQ(shown->destinationButtons()[0]->accessibleName(), "Ask Google AI Mode");
    for (QPushButton* button : shown->destinationButtons())
        button->click();
    ASSERT_EQ(opened.size(), 2u);
    // The whole prompt travels in the address as the q parameter, with its spaces encoded as %20.
    for (const QUrl& url : opened) {
        EXPECT_EQ(url.scheme(), "https");
        EXPECT_TRUE(url.toEncoded().contains("q=On%20my%20iPhone%20or%20iPad"));
    }
    EXPECT_TRUE(model->aiAssistRow()) << "the sheet stays open";

    // Escape has to clear the model's row as well as hide the sheet, since the row is what keeps
    // it open. The topic is left alone.
    QTest::keyClick(shown, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(model->aiAssistRow());
    EXPECT_EQ(model->aiAssistTopic(), AIAssist::Topic::clearData(5));
}

} // namespace
} // namespace Sorrelby
