/*
 * Checks that a confirmation dialog copes with a title far wider than itself. Two factories build
 * the dialog, one through layOutWarningDialog directly and one through ForgetConfirmation fed from
 * the model, and a shared loop opens each and measures its labels and buttons. The measurements
 * need a laid-out window, so they come after the wait for the dialog to become visible.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/views/shell/ForgetConfirmation.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"
#include "SorrelbyApp/views/widgets/WarningDialog.h"

#include "SorrelbyApp/model/AppModel.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <functional>

namespace Sorrelby {
namespace {

class WarningDialogTest : public ViewTest::ModelWidgetTest {};

// A title with a word longer than the message's width, such as a device's name, keeps the confirmation its
// own width: the word is shortened with "…" (the whole title its tooltip, shown as it is, and its accessible
// name), the message stays whole and both buttons stay inside the window and on the screen.
TEST_F(WarningDialogTest, ALongWordInTheTitleLeavesTheMessageAndTheButtonsInSight)
{
    // 412 characters without a space: 12 with markup and an entity, which show whether the name is
    // treated as plain text, then 400 wide letters that word wrapping cannot break at a space.
    const std::string longName = "Anna<b>&amp;" + std::string(400, 'W');
    struct Case {
        const char* what;
        std::function<QDialog*(QWidget&)> make;
    };
    const Case cases[] = {
        {"the helper",
         [&](QWidget& parent) -> QDialog* {
             auto* dialog = new QDialog(&parent);
             auto* title = new QLabel(QString::fromStdString("Clear " + longName + "?"), dialog);
             auto* message = new QLabel("Icons and wallpapers are copied from the device again on the next scan.", dialog);
             layOutWarningDialog(*dialog, *title, *message, *new QPushButton("Clear", dialog),
                                 *new QPushButton("Cancel", dialog), 360);
             return dialog;
         }},
        {"Forget Device",
         [&](QWidget& parent) -> QDialog* {
             DeviceCore::DeviceIdentity identity;
             identity.udid = "LONG";
             identity.name = longName;
             // The dialog's constructor takes no device, so the name has to be in the model before
             // the dialog is built.
             model->setPendingForget(identity);
             return new ForgetConfirmation(*model, &parent);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget parent;
        parent.show();
        QDialog* dialog = c.make(parent);
        dialog->open();
        ASSERT_TRUE(ViewTest::pumpUntil([&] { return dialog->isVisible(); }, 5));
        const QRect screen = dialog->screen()->geometry();
        EXPECT_LE(dialog->width(), screen.width());
        const auto labels = dialog->findChildren<QLabel*>();
        const auto shortened = std::find_if(labels.begin(), labels.end(), [](const QLabel* label) {
            return label->text().contains(QChar(0x2026)) && label->toolTip().contains("Anna");
        });
        // The iterator is dereferenced below, so a missing shortened label must end the test here.
        ASSERT_NE(shortened, labels.end());
        EXPECT_TRUE((*shortened)->accessibleName().contains(QString::fromStdString(longName)));
        EXPECT_EQ((*shortened)->toolTip(), ViewStyle::plainToolTip((*shortened)->accessibleName()));
        for (QLabel* label : labels) {
            if (!label->wordWrap())
                continue;
            // heightForWidth gives the height the wrapped text needs at the label's present width;
            // a smaller label would cut off lines of the message.
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().left(40).toStdString();
        }
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            // A button's own geometry is relative to its parent widget, so its corner is mapped to
            // the dialog here and to the screen below before the rectangles are compared.
            EXPECT_TRUE(dialog->rect().contains(QRect(button->mapTo(dialog, QPoint(0, 0)), button->size())))
                << button->text().toStdString();
            EXPECT_TRUE(screen.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())))
                << button->text().toStdString();
        }
        dialog->reject();
    }
}

} // namespace
} // namespace Sorrelby
