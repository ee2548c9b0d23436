/*
 * Drives a SheetPresenter with a fake model value and checks when a dialog is made, kept, moved or
 * closed. FakeRun stands for the model: its changed signal reaches the presenter through the watch
 * function that sheetFor supplies, and the presenter then reads identity to decide which dialog a
 * slot needs. Closing goes the other way, from the dialog through the sheet's closed function back
 * to FakeRun, which may refuse while it runs. Signals and closes are handled synchronously, so the
 * tests can look at the slot right after a change.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/views/shell/SheetPresenter.h"

#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QWindow>

namespace Sorrelby {
namespace {

// What a test slot shows: a value with an identity, and a run that may still be going.
class FakeRun final : public QObject {
    Q_OBJECT
public:
    std::optional<std::string> identity;
    bool running = false;
    std::string progress;
    int dismissals = 0;

    void set(std::optional<std::string> value, bool stillRunning = false)
    {
        // Both fields are stored before the signal goes out, because the slots read them back from
        // the run while changed is being emitted.
        identity = std::move(value);
        running = stillRunning;
        emit changed();
    }
    // The model's dismiss operation: keeps a run that is still going.
    void dismiss()
    {
        // Counted even when the run refuses, so a test can tell a close that was asked for and
        // turned down from one that never arrived.
        ++dismissals;
        if (!running)
            set(std::nullopt);
    }

signals:
    void changed();
};

// Builds the functions that tie one slot to a run. With twoWay, closing the dialog clears the
// value outright; without it, closing only asks dismiss(), which keeps a run that is still going.
// The functions hold run and made by reference, so both must outlive any use of the sheet.
SheetPresenter::Sheet sheetFor(FakeRun& run, int& made, bool twoWay)
{
    SheetPresenter::Sheet sheet;
    sheet.identity = [&run] { return run.identity; };
    sheet.make = [&run, &made](QWidget* parent) {
        ++made;
        auto* dialog = new QDialog(parent);
        auto* label = new QLabel(dialog);
        label->setObjectName("progress");
        // The label is the connection's context, so the connection ends with the dialog. The text
        // is filled at a changed signal, so a test has to store progress before it calls set().
        QObject::connect(&run, &FakeRun::changed, label, [&run, label] { label->setText(QString::fromStdString(run.progress)); });
        return dialog;
    };
    if (twoWay)
        sheet.closed = [&run] { run.set(std::nullopt); };
    else
        sheet.closed = [&run] { run.dismiss(); };
    sheet.keepsOpen = [&run] { return run.running; };
    // Tying the connection to the given context lets the presenter end its watching by destroying
    // that object.
    sheet.watch = [&run](QObject* context, std::function<void()> changed) {
        QObject::connect(&run, &FakeRun::changed, context, changed);
    };
    return sheet;
}

void pressEscape(QWidget* widget)
{
    // Sent straight to the widget, so neither focus nor an active window is needed, and handled
    // before sendEvent returns. QDialog answers Escape with reject().
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

void closeByWindowManager(QWidget* widget)
{
    // What the close button of the window's frame does.
    ASSERT_TRUE(widget->windowHandle());
    widget->windowHandle()->close();
}

class SheetPresenterTest : public ::testing::Test {
protected:
    QWidget window;
    QWidget other;
    QWidget* presenting = &window;
    // The function reads presenting at each call, so a test can change the window later. Both
    // windows are declared earlier and so outlive the presenter.
    SheetPresenter presenter{[this] { return presenting; }};
    FakeRun run;
    int made = 0;

    void SetUp() override
    {
        window.show();
        other.show();
    }
};

// A slot that was never plugged has no functions to call, and refreshing it has to be harmless.
TEST_F(SheetPresenterTest, AnEmptySlotNeverPresents)
{
    for (std::size_t i = 0; i < SheetPresenter::slotCount; ++i) {
        const auto slot = static_cast<SheetPresenter::Slot>(i);
        EXPECT_FALSE(presenter.isPlugged(slot));
        presenter.refresh(slot);
        EXPECT_EQ(presenter.dialog(slot), nullptr);
    }
    EXPECT_EQ(SheetPresenter::viewName(SheetPresenter::Slot::setupGuide), "SetupGuideView");
    EXPECT_EQ(SheetPresenter::viewName(SheetPresenter::Slot::uninstallProgress), "UninstallProgressSheet");
}

TEST_F(SheetPresenterTest, ARunningRunSurvivesEscapeAndTheCloseButtonAndClosesWhenTheModelClearsIt)
{
    presenter.plug(SheetPresenter::Slot::uninstallProgress, sheetFor(run, made, false));
    EXPECT_EQ(presenter.dialog(SheetPresenter::Slot::uninstallProgress), nullptr);
    run.set("run-1", true);
    // A guarded pointer, because the dialog is deleted during the test and the last check waits
    // for it to become null.
    QPointer<QDialog> dialog = presenter.dialog(SheetPresenter::Slot::uninstallProgress);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->parentWidget(), &window);

    pressEscape(dialog);
    closeByWindowManager(dialog);
    // One dismissal from Escape and one from the frame's close button: both reached the model, and
    // it kept the run.
    EXPECT_EQ(run.dismissals, 2);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(run.identity, "run-1");

    // Progress of the same run redraws the open sheet; no second sheet is made.
    run.progress = "Removing app…";
    run.set("run-1", true);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(dialog->findChild<QLabel*>("progress")->text(), "Removing app…");

    // Finished: now a close from the window ends it.
    run.set("run-1", false);
    EXPECT_TRUE(dialog->isVisible());
    pressEscape(dialog);
    EXPECT_FALSE(run.identity);
    EXPECT_EQ(presenter.dialog(SheetPresenter::Slot::uninstallProgress), nullptr);
    // The presenter has let go of the dialog already, but its deletion may need a turn of the
    // event loop.
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return dialog.isNull(); }, 2));
}

TEST_F(SheetPresenterTest, AValueOfAnotherIdentityReplacesTheSheet)
{
    presenter.plug(SheetPresenter::Slot::documents, sheetFor(run, made, true));
    run.set("row-a");
    QDialog* first = presenter.dialog(SheetPresenter::Slot::documents);
    ASSERT_NE(first, nullptr);
    run.set("row-b");
    QDialog* second = presenter.dialog(SheetPresenter::Slot::documents);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(made, 2);
    // The old dialog is still read here, which relies on its deletion being put off until events
    // run again.
    EXPECT_FALSE(first->isVisible());
}

TEST_F(SheetPresenterTest, ATwoWaySheetClosedFromTheWindowClearsItsValue)
{
    presenter.plug(SheetPresenter::Slot::aiAssist, sheetFor(run, made, true));
    run.set("row");
    QDialog* dialog = presenter.dialog(SheetPresenter::Slot::aiAssist);
    ASSERT_NE(dialog, nullptr);
    closeByWindowManager(dialog);
    EXPECT_FALSE(run.identity);
    EXPECT_EQ(presenter.dialog(SheetPresenter::Slot::aiAssist), nullptr);
    // The sheet's own buttons close it through the dialog's result just the same.
    run.set("row");
    presenter.dialog(SheetPresenter::Slot::aiAssist)->reject();
    EXPECT_FALSE(run.identity);
}

// windowClosing() takes the window that is closing and another one to move to, or null, and
// answers whether the close may go ahead. The three calls cover a running sheet with nowhere to
// go, a running sheet that moves, and a finished one.
TEST_F(SheetPresenterTest, ClosingTheWindowMovesARunningSheetOrKeepsTheWindow)
{
    presenter.plug(SheetPresenter::Slot::exportProgress, sheetFor(run, made, false));
    run.set("export", true);
    QPointer<QDialog> dialog = presenter.dialog(SheetPresenter::Slot::exportProgress);
    ASSERT_TRUE(dialog);
    // The last window can't go while the run goes.
    EXPECT_FALSE(presenter.windowClosing(&window, nullptr));
    EXPECT_TRUE(dialog->isVisible());
    // With another window the sheet moves there.
    EXPECT_TRUE(presenter.windowClosing(&window, &other));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->parentWidget(), &other);
    EXPECT_TRUE(dialog->isVisible());
    // Still 1, so the open dialog was given a new parent and not made a second time.
    EXPECT_EQ(made, 1);
    // A finished run's sheet closes with its last window.
    run.set("export", false);
    EXPECT_TRUE(presenter.windowClosing(&other, nullptr));
    EXPECT_FALSE(run.identity);
}

TEST_F(SheetPresenterTest, WithoutAWindowNothingIsShownUntilOneComes)
{
    presenting = nullptr;
    presenter.plug(SheetPresenter::Slot::acknowledgements, sheetFor(run, made, true));
    run.set("shown");
    EXPECT_EQ(presenter.dialog(SheetPresenter::Slot::acknowledgements), nullptr);
    presenting = &other;
    // The run doesn't change when a window appears, so no changed signal comes and the presenter
    // has to be asked to look again.
    presenter.refreshAll();
    ASSERT_NE(presenter.dialog(SheetPresenter::Slot::acknowledgements), nullptr);
    EXPECT_EQ(presenter.dialog(SheetPresenter::Slot::acknowledgements)->parentWidget(), &other);
}

} // namespace
} // namespace Sorrelby

#include "SheetPresenterTest.moc"
