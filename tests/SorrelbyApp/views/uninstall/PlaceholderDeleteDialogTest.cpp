/*
 * Checks the dialog that asks before icons of apps that aren't downloaded are deleted. The dialog
 * is never built by hand: a SheetPresenter has its sheet plugged into a slot, and setting a
 * pending request on the model makes the dialog appear there. The tests answer it by button or
 * key, then read from the model whether the request is gone and whether a message was left, which
 * tells a confirmation from a refusal.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/views/shell/SheetPresenter.h"
#include "SorrelbyApp/views/uninstall/PlaceholderDeleteDialog.h"

#include "SorrelbyApp/model/AppModel.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>

namespace Sorrelby {
namespace {

// The presenter is declared after the window its callback returns, so it is destroyed first.
class PlaceholderDeleteDialogTest : public ViewTest::ModelWidgetTest {
protected:
    QWidget window;
    SheetPresenter presenter{[this]() -> QWidget* { return &window; }};

    void SetUp() override
    {
        window.show();
        presenter.plug(SheetPresenter::Slot::placeholderDeleteConfirmation, PlaceholderDeleteDialog::sheet(*model));
    }

    // Null while the slot holds no dialog, which the tests use to see it come and go.
    PlaceholderDeleteDialog* shown()
    {
        return qobject_cast<PlaceholderDeleteDialog*>(presenter.dialog(SheetPresenter::Slot::placeholderDeleteConfirmation));
    }

    // A device that blocks deleting apps, so that a confirmation leaves a sentence to read and no run.
    void blockDeleting()
    {
        DeviceDetailsSnapshot details;
        details.management = DeviceCore::ManagementInfo{};
        details.management->appDeletionBlocked = true;
        model->setDetails(details);
    }
};

TEST_F(PlaceholderDeleteDialogTest, ShowsTheRequestAndDeleteConfirmsIt)
{
    EXPECT_EQ(shown(), nullptr);
    // Two items give the plural title, and the first name holds markup characters to show that the
    // message prints them literally.
    const PlaceholderDeleteRequest request({{"com.example.a", "<b>X & Y</b>"}, {"com.example.b", "Z"}});
    model->setPendingPlaceholderDelete(request);
    PlaceholderDeleteDialog* dialog = shown();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), "Delete 2 icons for apps that aren't downloaded?");
    EXPECT_EQ(dialog->messageLabel()->text(), QString::fromStdString(request.message("iPhone")));
    EXPECT_TRUE(dialog->messageLabel()->text().startsWith("<b>X & Y</b>, Z aren't on this iPhone"));
    EXPECT_EQ(dialog->messageLabel()->textFormat(), Qt::PlainText) << "a name from the device is no markup";
    EXPECT_FALSE(dialog->deleteButton()->isDefault());
    EXPECT_EQ(dialog->cancelButton()->text(), "Cancel");

    blockDeleting();
    dialog->deleteButton()->click();
    EXPECT_FALSE(model->pendingPlaceholderDelete());
    // With deletion blocked, this sentence is the trace that a confirmation leaves, so it proves
    // that the button really confirmed.
    EXPECT_EQ(model->homeScreenApplyMessage(), "The iPhone isn't allowing apps to be deleted (Screen Time or a profile).");
    // The dialog may outlast the click that answers it, so the event loop runs until the slot is
    // empty.
    ModelTest::pumpUntil([&] { return shown() == nullptr; });
    EXPECT_EQ(shown(), nullptr);
}

TEST_F(PlaceholderDeleteDialogTest, EscapeReturnAndCancelOnlyDecline)
{
    // Blocked here too: had one of the three ways confirmed by mistake, a message would appear and
    // the check for none would fail.
    blockDeleting();
    const PlaceholderDeleteRequest one(std::vector<PlaceholderDeleteRequest::Item>{{"com.example.a", "X"}});
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        model->setPendingPlaceholderDelete(one);
        PlaceholderDeleteDialog* dialog = shown();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->titleLabel()->text(), "Delete the X icon?");
        if (way == 0)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else if (way == 1)
            QTest::keyClick(dialog, Qt::Key_Return); // the default button is Cancel
        else
            dialog->cancelButton()->click();
        EXPECT_FALSE(model->pendingPlaceholderDelete());
        EXPECT_FALSE(model->homeScreenApplyMessage()) << "nothing was confirmed";
        // Waits for the old dialog to go, or the next round's shown() could return it instead of
        // the new one.
        ModelTest::pumpUntil([&] { return shown() == nullptr; });
    }
}

} // namespace
} // namespace Sorrelby
