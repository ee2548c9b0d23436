/*
 * Tests the privacy checklist card with a real model: which apps it lists, the steps it shows for
 * them, and the ways to take the list elsewhere or clear it. The list is stored in the model's
 * defaults per device, and the card follows the model, so a test changes the model, lets events
 * settle and then looks at the card. Printing, saving and sending to the phone must hand on one
 * and the same page, which is checked at the far end of each route. The native dialogs are
 * replaced by callbacks in shared objects, which have to be taken out again after a test.
 */
#include "SorrelbyApp/views/insights/ChecklistCard.h"

#include "SorrelbyApp/views/insights/PrivacyTabTestSupport.h"
#include "SorrelbyApp/views/sharing/HTMLQRSheet.h"
#include "SorrelbyApp/views/sharing/ShareSheetCheck.h"
#include "SorrelbyApp/views/sharing/SavePanel.h"
#include "SorrelbyApp/views/sharing/ShareMenu.h"
#include "SorrelbyApp/views/widgets/HTMLPrinter.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/LoopbackClient.h"
#include "SorrelbyApp/model/privacy/PrivacySteps.h"

#include <QDialog>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>

#include <fstream>
#include <iterator>

namespace Sorrelby {
namespace {

using namespace PrivacyTabTest;

// Binary mode matters, since the result is compared byte for byte with the page and no line ending
// may be translated.
std::string readAll(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ChecklistCardTest : public ViewTest::ModelWidgetTest {
protected:
    void SetUp() override
    {
        // The base class goes first: the lines below already use the model.
        ViewTest::ModelWidgetTest::SetUp();
        model->setSelectedUDID(std::string(udid));
        // Three apps with two, one and no declared permissions, so the card has rows with steps
        // and one without.
        model->setApps({declaring("com.example.maps", "Maps", {AppPermission::locationAlways, AppPermission::tracking}),
                        declaring("com.example.cam", "Cam", {AppPermission::camera}),
                        declaring("com.example.plain", "Plain", {})});
        window.resize(900, 1200);
        // The window is the card's parent, but the fixture deletes the card itself in TearDown. A
        // deleted child leaves its parent, so the window won't delete it again.
        card = new ChecklistCard(*model, &window);
        // A fixed loopback address lets the sheet serve the page without depending on the network
        // of the machine that runs the tests.
        card->setAddressProvider([] { return std::optional<std::string>("127.0.0.1"); });
        window.show();
    }
    void TearDown() override
    {
        // The chooser and the dialog outlive the test, while the callbacks set below refer to its
        // local variables. Left in place, they would be called with dangling references by a later
        // test.
        SavePanel::setChooser({});
        HTMLPrinter::shared().setDialog({});
        // Before the base class's TearDown, because the card was built on the model. Deleting a
        // null pointer is fine, which the test that deletes the card itself relies on.
        delete card;
        ViewTest::ModelWidgetTest::TearDown();
    }

    QWidget window;
    ChecklistCard* card = nullptr;
    QTemporaryDir folder;
};

TEST_F(ChecklistCardTest, AnEmptyListExplainsItselfAndOffersNothing)
{
    // An app that is gone since it was added looks like no app at all, and stays stored.
    model->defaults()->set(std::string("privacy.checklist.") + udid, DefaultsValue::strings({"gone.app"}));
    // The line above writes to the defaults behind the model's back, so the tick is raised by hand
    // to make the card read the list again.
    model->setChecklistTick(model->checklistTick() + 1);
    settle();
    EXPECT_TRUE(card->emptyState()->isVisibleTo(card));
    for (const char* line : {"1.  Choose apps: tick them in the lists on this page, or right-click any app in the Apps list.",
                             "2.  Sorrelby writes the Settings steps for each one here.",
                             "3.  Send the list to the iPhone (or print it) and tick the steps off as you do them.",
                             "Nothing is on it yet."})
        EXPECT_TRUE(label(*card, line)) << line;
    // With no app to show there is nothing to send, share, print or clear, although one id is
    // still stored.
    for (QPushButton* button : {card->sendButton(), card->shareButton(), card->printButton(), card->clearButton()})
        EXPECT_FALSE(button->isVisibleTo(card)) << button->text().toStdString();
    // The id stays, so merely showing the card must not prune the list.
    EXPECT_EQ(model->privacyChecklist(), std::vector<std::string>{"gone.app"});
}

TEST_F(ChecklistCardTest, RowsFollowTheListWithTheirStepsAndReportLines)
{
    model->setPrivacyReport(report({{"com.example.maps", activity({use("location", 3)}, {domain("t.example", true, true)})}}));
    // Added in a different order from the one expected below, which is the order the apps were
    // given to the model. That shows that the card doesn't simply list apps as they were added.
    model->addToPrivacyChecklist({"com.example.cam", "com.example.maps", "com.example.plain"});
    settle();
    EXPECT_EQ(card->shownIDs(), (std::vector<std::string>{"com.example.maps", "com.example.cam", "com.example.plain"}));
    // The expected texts come from the same function that makes the steps, so this checks that the
    // card shows them all and not how they are worded.
    for (const PrivacySteps::Step& step : PrivacySteps::steps(model->rowsByID().at("com.example.maps"), "iPhone")) {
        EXPECT_TRUE(label(*card->row("com.example.maps"), QString::fromStdString(step.title)));
        QLabel* path = label(*card->row("com.example.maps"), QString::fromStdString(step.path));
        ASSERT_TRUE(path);
        EXPECT_TRUE(path->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
    const QColor orange = ViewStyle::color(ViewStyle::Tint::orange);
    // Adds up booleans, one for every label whose text colour is the warning tint. The report has
    // a location use and a flagged domain, which make the two lines.
    int orangeLines = 0;
    for (QLabel* line : card->row("com.example.maps")->findChildren<QLabel*>())
        orangeLines += line->palette().color(QPalette::WindowText) == orange;
    EXPECT_EQ(orangeLines, 2) << "the uses and the flagged domains";
    EXPECT_EQ(texts(*card->row("com.example.plain")), QStringList{"Plain"}) << "no steps, no report: the name alone";

    QPushButton* remove = card->removeButton("com.example.cam");
    EXPECT_EQ(remove->toolTip(), ViewStyle::plainToolTip("Take Cam off the checklist"));
    remove->click();
    settle();
    EXPECT_EQ(card->shownIDs(), (std::vector<std::string>{"com.example.maps", "com.example.plain"}));
}

TEST_F(ChecklistCardTest, PrintShareAndSendHandOnTheSamePage)
{
    model->addToPrivacyChecklist({"com.example.maps", "com.example.cam"});
    settle();
    // The reference for the whole test: the PDF, the saved file and the served reply are all
    // measured against this page.
    const std::string page = card->page();
    EXPECT_EQ(page, PrivacySteps::page(model->privacyChecklistRows(), "iPhone", std::nullopt));

    // Print…
    const QString pdf = folder.filePath("checklist.pdf");
    QString job;
    // Stands in for the print dialog. It notes the job's name, turns the output into a PDF file
    // and returns true, as if the user had accepted.
    HTMLPrinter::shared().setDialog([&](QPrinter& printer, QWidget*) {
        job = printer.docName();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    card->printButton()->click();
    settle();
    EXPECT_EQ(job, "Privacy checklist");
    QProcess text;
    // Needs the pdftotext program; "-" makes it write to standard output. If the program can't be
    // started, the wait returns false and the test stops here.
    text.start("pdftotext", {pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    // The printout breaks long paths across lines and joins "ff" and "fi" into one glyph each.
    QString words = QString::fromUtf8(text.readAllStandardOutput());
    words.replace(QChar(0xFB00), "ff").replace(QChar(0xFB01), "fi");
    // Runs of spaces and line breaks become single spaces, here and in the paths looked for below,
    // so a path that wraps onto a second line is still found.
    const std::string printed = words.simplified().toStdString();
    EXPECT_NE(printed.find("Privacy checklist"), std::string::npos);
    for (const AppRow& row : model->privacyChecklistRows())
        for (const PrivacySteps::Step& step : PrivacySteps::steps(row, "iPhone"))
            EXPECT_NE(printed.find(QString::fromStdString(step.path).simplified().toStdString()), std::string::npos)
                << step.path;

    // Share… ▸ Save a Copy…
    const std::filesystem::path saved = std::filesystem::path(folder.path().toStdString()) / "saved.html";
    std::string proposed;
    // Stands in for the save panel: it keeps the proposed name and answers with a path in the
    // temporary folder.
    SavePanel::setChooser([&](QWidget*, const SavePanel::Request& request) {
        proposed = request.proposedName;
        return std::optional<QString>(QString::fromStdString(saved.string()));
    });
    ASSERT_TRUE(card->shareButton()->menu());
    QAction* save = item(*card->shareButton()->menu(), "Save a Copy\u2026");
    ASSERT_TRUE(save);
    save->trigger();
    EXPECT_EQ(proposed, "Privacy checklist.html");
    EXPECT_EQ(readAll(saved), page);

    // Send to iPhone
    EXPECT_EQ(card->sendButton()->text(), "Send to iPhone");
    card->sendButton()->click();
    ASSERT_TRUE(card->qrSheet());
    EXPECT_TRUE(label(*card->qrSheet(), "Open the checklist on the iPhone"));
    ShareSheetCheck::expectServesWhileShown(*card->qrSheet());
    // The address is there only once the server runs, so events are processed until it appears.
    // The assertion protects the dereference that follows.
    ASSERT_TRUE(ModelTest::pumpUntil([&] { return card->qrSheet()->server().url().has_value(); }, 5));
    const std::string url = *card->qrSheet()->server().url();
    // The file name is the same as the one proposed for saving, with its space percent-encoded for
    // the URL.
    EXPECT_TRUE(url.ends_with("/Privacy%20checklist.html")) << url;
    const auto address = LoopbackClient::split(url);
    // The exchange blocks until the reply is in, so it runs on another thread while this one keeps
    // processing events. `address` is captured by reference; that holds even if an assertion below
    // ends the test, because the future is destroyed first and its destructor waits for the task.
    auto reply = std::async(std::launch::async, [&] {
        return LoopbackClient::exchange(address.host, address.port, "GET " + address.path + " HTTP/1.0\r\n\r\n");
    });
    // Waiting for zero seconds just asks whether the reply is ready, so the event loop is never
    // held up.
    ASSERT_TRUE(ModelTest::pumpUntil([&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10));
    const std::string served = reply.get();
    // The blank line that ends the headers is part of the comparison, so the body must be exactly
    // the page with nothing before it.
    EXPECT_TRUE(served.ends_with("\r\n\r\n" + page));
    card->qrSheet()->accept();
    settle();
    EXPECT_FALSE(card->qrSheet());
}

TEST_F(ChecklistCardTest, ClearingAsksFirstAndTakesEveryStoredApp)
{
    // One stored app has a row and the other doesn't. The first makes the clear button appear; the
    // second shows whether clearing reaches entries that the card can't display.
    model->defaults()->set(std::string("privacy.checklist.") + udid,
                           DefaultsValue::strings({"gone.app", "com.example.cam"}));
    model->setChecklistTick(model->checklistTick() + 1);
    settle();
    ASSERT_TRUE(card->clearButton()->isVisibleTo(card));
    card->clearButton()->click();
    ASSERT_TRUE(card->clearConfirmation());
    EXPECT_EQ(model->privacyChecklist().size(), 2u) << "only the confirmation clears";
    EXPECT_TRUE(label(*card->clearConfirmation(), "Clear the Privacy Checklist?"));
    EXPECT_TRUE(label(*card->clearConfirmation(), "Only the list in Sorrelby is cleared. Nothing on the iPhone changes."));
    // The first round is cancelled and must leave both entries; the second confirms.
    QAbstractButton* cancel = button(*card->clearConfirmation(), "Cancel");
    cancel->click();
    settle();
    EXPECT_EQ(model->privacyChecklist().size(), 2u);

    card->clearButton()->click();
    ASSERT_TRUE(card->clearConfirmation());
    button(*card->clearConfirmation(), "Clear")->click();
    settle();
    EXPECT_TRUE(model->privacyChecklist().empty()) << "also the app without a row";
    EXPECT_TRUE(card->emptyState()->isVisibleTo(card));
}

TEST_F(ChecklistCardTest, TheConfirmationGoesWithTheCard)
{
    model->addToPrivacyChecklist({"com.example.cam"});
    settle();
    card->clearButton()->click();
    // A QPointer turns null when its dialog is deleted, so it can be asked after the card is gone.
    // A plain pointer would dangle.
    QPointer<QDialog> confirmation = card->clearConfirmation();
    ASSERT_TRUE(confirmation);
    // The page that held the card is gone while the question is open.
    delete card;
    // Keeps TearDown from deleting the card a second time.
    card = nullptr;
    settle();
    // The dialog may be deleted or merely hidden; either will do, as long as the question is no
    // longer on screen.
    ASSERT_TRUE(!confirmation || !confirmation->isVisible());
    // If the dialog object still exists, its button is pressed anyway: with the card gone, that
    // must not clear the list.
    if (confirmation)
        if (QAbstractButton* clear = button(*confirmation, "Clear"))
            clear->click();
    settle();
    EXPECT_EQ(model->privacyChecklist(), std::vector<std::string>{"com.example.cam"});
}

TEST_F(ChecklistCardTest, TheDeviceWordFollowsTheDevice)
{
    DeviceCore::DeviceIdentity tablet;
    // The identity has to carry the selected device's udid, or the model wouldn't connect the iPad
    // with the card's device.
    tablet.udid = udid;
    tablet.name = "Tom's iPad";
    tablet.productType = "iPad13,4";
    model->setIdentities({{udid, tablet}});
    model->addToPrivacyChecklist({"com.example.cam"});
    settle();
    EXPECT_EQ(card->sendButton()->text(), "Send to iPad");
    card->sendButton()->click();
    ASSERT_TRUE(card->qrSheet());
    EXPECT_TRUE(label(*card->qrSheet(), "Open the checklist on the iPad"));
    // Closes the sheet before TearDown deletes the card.
    card->qrSheet()->accept();
}

} // namespace
} // namespace Sorrelby
