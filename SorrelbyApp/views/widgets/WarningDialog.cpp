#include "SorrelbyApp/views/widgets/WarningDialog.h"

#include "SorrelbyApp/views/widgets/FittingLabel.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Sorrelby {

void layOutWarningDialog(QDialog& dialog, QLabel& title, QLabel& message, QPushButton& destructive,
                         QPushButton& cancel, int messageWidth)
{
    for (QLabel* label : {&title, &message}) {
        ViewStyle::makePlain(*label);
        label->setWordWrap(true);
    }
    QFont heading = dialog.font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.1);
    title.setFont(heading);

    auto* icon = new QLabel(&dialog);
    icon->setPixmap(Symbols::icon("exclamationmark.triangle.fill").pixmap(QSize(40, 40), dialog.devicePixelRatioF()));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    texts->addWidget(&title);
    texts->addWidget(&message);
    auto* body = new QHBoxLayout;
    body->setSpacing(16);
    body->addWidget(icon, 0, Qt::AlignTop);
    body->addLayout(texts, 1);

    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(&destructive, QDialogButtonBox::DestructiveRole);
    buttons->addButton(&cancel, QDialogButtonBox::RejectRole);
    destructive.setAutoDefault(false);
    cancel.setDefault(true);
    auto* column = new QVBoxLayout(&dialog);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(18);
    column->addLayout(body);
    column->addWidget(buttons);
    message.setFixedWidth(messageWidth);
    // A word too long to wrap, such as a device's name, is shortened with "…" to the message's width, the
    // whole text kept as tooltip (shown as it is) and accessible name; the title never widens the window past
    // the screen and the message and buttons with it.
    for (QLabel* label : {&title, &message}) {
        const QString whole = label->text();
        const QString shown = FittingLabel::shortenedWords(whole, QFontMetrics(label->font()), messageWidth);
        if (shown != whole) {
            label->setText(shown);
            label->setToolTip(ViewStyle::plainToolTip(whole));
            label->setAccessibleName(whole);
        }
    }
    title.setMaximumWidth(messageWidth);
}

} // namespace Sorrelby
