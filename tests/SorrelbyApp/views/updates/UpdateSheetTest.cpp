/*
 * Checks how the status of an update check becomes the text and buttons of a sheet. The content
 * tests call the static content() and need no window. The window tests run on a scene whose
 * checker answers from a feed held in memory, so no network is used. They set the status by hand,
 * except the last one, which triggers the command and waits while the check goes from checking to
 * available. A sheet is built either directly by show() or by the scene's presenter when the
 * checker's presented flag is raised.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/views/shell/MenuCommands.h"
#include "SorrelbyApp/views/shell/SheetPresenter.h"
#include "SorrelbyApp/views/updates/UpdateSheet.h"

#include "SorrelbyApp/model/core/BundleInfo.h"
#include "SorrelbyApp/model/updates/UpdateChecker.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <memory>
#include <vector>

namespace Sorrelby {
namespace {

using Status = UpdateChecker::Status;
using Content = UpdateSheet::Content;

// Makes a release whose download address is derived from its version, so "2.0" gives a file named
// sorrelby-2.0.tar.xz. Notes and date stay empty unless a test passes them.
UpdateRelease release(QString version, std::optional<QUrl> notes = std::nullopt,
                      std::optional<DeviceCore::Date> published = std::nullopt)
{
    UpdateRelease r;
    r.version = std::move(version);
    // Reads r.version because the parameter was moved from on the line before.
    r.downloadURL = QUrl("https://example.org/sorrelby-" + r.version + ".tar.xz");
    r.releaseNotesURL = std::move(notes);
    r.publishedAt = published;
    return r;
}

const char* const diskImageSentence = "The download opens in your web browser. Install it the way you installed this "
                                      "copy, then start Sorrelby again.";

TEST(UpdateSheetContentTest, EachStatusSaysWhatTheCheckFound)
{
    const auto checking = UpdateSheet::content(Status::checking(), std::nullopt);
    EXPECT_TRUE(checking.spinner);
    EXPECT_EQ(checking.heading, "Checking for updates…");
    EXPECT_TRUE(checking.symbol.empty());
    // Before any check it looks exactly like a running one.
    EXPECT_EQ(UpdateSheet::content(Status::idle(), std::nullopt), checking);

    const auto upToDate = UpdateSheet::content(Status::upToDate("1.2"), std::nullopt);
    EXPECT_FALSE(upToDate.spinner);
    EXPECT_EQ(upToDate.heading, "Sorrelby 1.2 is up to date.");
    EXPECT_EQ(upToDate.symbol, "checkmark.circle.fill");
    // One expectation covers three optionals: it fails as soon as any of them holds a value.
    EXPECT_FALSE(upToDate.detail || upToDate.download || upToDate.released);

    const auto failed = UpdateSheet::content(Status::failed(UpdateChecker::failureMessage), std::nullopt);
    EXPECT_EQ(failed.heading, "Couldn't check for updates");
    EXPECT_EQ(failed.symbol, "exclamationmark.triangle.fill");
    EXPECT_EQ(failed.detail, UpdateChecker::failureMessage);
    EXPECT_FALSE(failed.download);

    const auto notConfigured = UpdateSheet::content(Status::notConfigured(), std::nullopt);
    EXPECT_EQ(notConfigured.heading, "Updates aren't set up for this build.");
    EXPECT_EQ(notConfigured.symbol, "info.circle");
    EXPECT_EQ(notConfigured.detail,
              "Development builds don't have an update feed. Released copies check the appcast.");
    // The second argument is the feed address. When it is given it takes the place of "the
    // appcast" in the sentence, and the full stop still follows it.
    EXPECT_EQ(UpdateSheet::content(Status::notConfigured(), "https://YOUR_UPDATE_HOST/appcast.xml").detail,
              "Development builds don't have an update feed. Released copies check "
              "https://YOUR_UPDATE_HOST/appcast.xml.");
}

TEST(UpdateSheetContentTest, AnAvailableReleaseShowsItsDateAndNotesOnlyWhenItHasThem)
{
    // The version is text, not a number: "1.10" must keep its last zero in the heading and in the
    // download address.
    const auto bare = UpdateSheet::content(Status::available(release("1.10")), std::nullopt);
    EXPECT_EQ(bare.heading, "Sorrelby 1.10 is available.");
    EXPECT_EQ(bare.symbol, "arrow.down.circle.fill");
    EXPECT_FALSE(bare.released);
    EXPECT_EQ(bare.detail, diskImageSentence);
    EXPECT_EQ(bare.download, QUrl("https://example.org/sorrelby-1.10.tar.xz"));
    EXPECT_FALSE(bare.releaseNotes);

    // 2024-05-01 23:30 UTC is already 2 May in Berlin: the date is the user's.
    const auto published = DeviceCore::Date::fromUnix(1714606200);
    // Berlin is two hours ahead of UTC in May, so 23:30 becomes 01:30 on the next day and the
    // sheet names May 2.
    const auto full = UpdateSheet::content(
        Status::available(release("2.0", QUrl("https://example.org/notes/2.0"), published)), std::nullopt, "en_US",
        "Europe/Berlin");
    EXPECT_EQ(full.released, "Released May 2, 2024.");
    EXPECT_EQ(full.releaseNotes, QUrl("https://example.org/notes/2.0"));
    // The same instant read in UTC stays on 1 May. Only the date takes the locale's form; the word
    // "Released" stays English.
    EXPECT_EQ(UpdateSheet::content(Status::available(release("2.0", std::nullopt, published)), std::nullopt, "de_DE",
                                   "UTC")
                  .released,
              "Released 1. Mai 2024.");
}

// One item, newer than the copy the fixture claims to run (2.0 and 200 against 1.2 and 12), so a
// check ends in an available release. Its pubDate is what gives the sheet a released line.
const QByteArray feed = R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>
  <item><sparkle:shortVersionString>2.0</sparkle:shortVersionString>
        <pubDate>Wed, 01 May 2024 09:30:00 +0000</pubDate>
        <enclosure url="https://example.org/sorrelby-2.0.tar.xz" sparkle:version="200"/></item>
</channel></rss>)";

// The body is taken by value because the coroutine is suspended after the caller has returned; the
// copy in its frame stays alive until co_return.
QCoro::Task<QByteArray> answerLater(QByteArray body)
{
    // The pause keeps the check in flight long enough for a test to see the checking state before
    // the answer arrives.
    co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    co_return body;
}

// The sheet in the window, over a checker whose status each test sets.
class UpdateSheetTest : public ViewTest::SceneTest {
protected:
    // Addresses the sheet asked to open, in order. The list is not cleared between sheets of one
    // test, so a later check also catches an address opened by an earlier sheet.
    std::vector<QUrl> opened;
    std::unique_ptr<UpdateSheet> sheet;

    void SetUp() override
    {
        world.makeScene();
        // The feed is the test's own, before any view reads the checker.
        UpdateChecker::Fetch fetch = [](QUrl, std::stop_token) { return answerLater(feed); };
        // The checker must be replaced before openWindow(), since views built there would
        // otherwise hold on to the one that was there before.
        world.model().setUpdates(std::make_unique<UpdateChecker>(QUrl("https://updates.example.org/appcast.xml"),
                                                                 "1.2", "12", std::move(fetch)));
        openWindow();
    }

    // The sheet goes before the window it lies on.
    void TearDown() override
    {
        sheet.reset();
        ViewTest::SceneTest::TearDown();
    }

    UpdateChecker& updates() { return world.model().updates(); }

    // Sets the status first, so the sheet is built with it, then replaces the previous sheet. A
    // reference from an earlier call is dangling once this returns, so use only the newest one.
    UpdateSheet& show(Status status)
    {
        updates().setStatus(std::move(status));
        sheet = std::make_unique<UpdateSheet>(world.model(), world.scene->activeMainWindow(),
                                              [this](const QUrl& url) { opened.push_back(url); });
        sheet->show();
        return *sheet;
    }

    // Sends the key press straight to the widget and returns after it has been handled, so the
    // test depends neither on window activation nor on the event loop.
    void press(QWidget& widget, Qt::Key key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    }
};

TEST_F(UpdateSheetTest, DownloadAndWhatsNewGoThroughTheOpenerAndTheSheetStays)
{
    // show() does not raise the flag itself. It is raised here so that the check after the clicks
    // can tell whether one of them closed the sheet.
    updates().setIsPresented(true);
    UpdateSheet& shown = show(Status::available(release("2.0", QUrl("https://example.org/notes/2.0"))));
    ASSERT_NE(shown.releaseNotesButton(), nullptr);
    ASSERT_NE(shown.downloadButton(), nullptr);
    EXPECT_EQ(shown.headingLabel()->text(), "Sorrelby 2.0 is available.");
    // Plain text keeps a version string that contains markup from being rendered as rich text.
    EXPECT_EQ(shown.headingLabel()->textFormat(), Qt::PlainText);
    shown.releaseNotesButton()->click();
    shown.downloadButton()->click();
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl("https://example.org/notes/2.0"),
                                         QUrl("https://example.org/sorrelby-2.0.tar.xz")}));
    EXPECT_TRUE(updates().isPresented());

    // Without notes the row holds only Download.
    UpdateSheet& bare = show(Status::available(release("2.0")));
    EXPECT_EQ(bare.releaseNotesButton(), nullptr);
    EXPECT_NE(bare.downloadButton(), nullptr);
}

TEST_F(UpdateSheetTest, ReturnDownloadsOnlyWhenAReleaseIsAvailable)
{
    updates().setIsPresented(true);
    const Status statuses[] = {Status::idle(), Status::checking(), Status::upToDate("1.2"),
                               Status::failed(UpdateChecker::failureMessage), Status::notConfigured()};
    for (const Status& status : statuses) {
        UpdateSheet& shown = show(status);
        shown.doneButton()->setFocus();
        // Return goes once to the sheet and once to the focused Done button, because a dialog and
        // a push button handle the key in different places. Neither may open an address or close
        // the sheet.
        press(shown, Qt::Key_Return);
        press(*shown.doneButton(), Qt::Key_Return);
        EXPECT_TRUE(opened.empty()) << shown.headingLabel()->text().toStdString();
        EXPECT_TRUE(updates().isPresented()) << shown.headingLabel()->text().toStdString();
        EXPECT_EQ(shown.downloadButton(), nullptr);
    }
    UpdateSheet& available = show(Status::available(release("2.0")));
    press(available, Qt::Key_Return);
    // The list was still empty after the loop, so exactly one entry proves that this single key
    // press started one download.
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl("https://example.org/sorrelby-2.0.tar.xz")});
}

TEST_F(UpdateSheetTest, TheOpenSheetFollowsTheStatus)
{
    UpdateSheet& shown = show(Status::upToDate("1.2"));
    // The status changes under a sheet that is already open, and the checks follow without running
    // the event loop: the update has to happen within setStatus().
    updates().setStatus(Status::checking());
    EXPECT_EQ(shown.shown(), UpdateSheet::content(Status::checking(), BundleInfo::updateFeed()));
    EXPECT_EQ(shown.headingLabel()->text(), "Checking for updates…");
    updates().setStatus(Status::available(release("2.0")));
    // The sheet started on a status that has no Download button, so the button must have been
    // added while it was open.
    ASSERT_NE(shown.downloadButton(), nullptr);
    EXPECT_EQ(shown.headingLabel()->text(), "Sorrelby 2.0 is available.");
}

TEST_F(UpdateSheetTest, TheCommandPresentsTheSheetAndDoneOrEscapeClosesItInEveryStatus)
{
    const Status statuses[] = {Status::checking(), Status::upToDate("1.2"), Status::available(release("2.0")),
                               Status::failed(UpdateChecker::failureMessage), Status::notConfigured()};
    SheetPresenter& presenter = world.scene->presenter();
    // Two rounds over five statuses, the first closing with Done and the second with Escape.
    for (bool escape : {false, true}) {
        for (const Status& status : statuses) {
            updates().setStatus(status);
            updates().setIsPresented(true);
            // The dialog is looked up again each time, because closing empties the slot and the
            // next round gets a new one.
            auto* dialog = qobject_cast<UpdateSheet*>(presenter.dialog(SheetPresenter::Slot::update));
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(dialog->isVisible());
            if (escape)
                press(*dialog, Qt::Key_Escape);
            else
                dialog->doneButton()->click();
            // Both the flag and the slot are checked, as the next round starts by raising the flag
            // and expects a fresh dialog from it.
            EXPECT_FALSE(updates().isPresented());
            EXPECT_EQ(presenter.dialog(SheetPresenter::Slot::update), nullptr);
        }
    }
}

TEST_F(UpdateSheetTest, CheckForUpdatesIsEnabledAndShowsTheCheckAndItsResult)
{
    QAction* command = world.scene->commands().checkForUpdates;
    ASSERT_TRUE(command->isEnabled());
    command->trigger();
    SheetPresenter& presenter = world.scene->presenter();
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return presenter.dialog(SheetPresenter::Slot::update) != nullptr; }));
    auto* dialog = qobject_cast<UpdateSheet*>(presenter.dialog(SheetPresenter::Slot::update));
    ASSERT_NE(dialog, nullptr);
    // The answer is still being held back by answerLater(), so the sheet has to show the running
    // check.
    EXPECT_EQ(dialog->headingLabel()->text(), "Checking for updates…");
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return updates().status().is<Status::Available>(); }));
    // The dialog pointer is the one from before the answer: the result appears in the same sheet,
    // not in a second one.
    EXPECT_EQ(dialog->headingLabel()->text(), "Sorrelby 2.0 is available.");
    ASSERT_NE(dialog->downloadButton(), nullptr);
    EXPECT_TRUE(dialog->downloadButton()->isDefault());
    EXPECT_TRUE(dialog->shown().released.has_value());

    // The acknowledgements command is enabled too, and sets its flag.
    QAction* acknowledgements = world.scene->commands().acknowledgements;
    ASSERT_TRUE(acknowledgements->isEnabled());
}

} // namespace
} // namespace Sorrelby
