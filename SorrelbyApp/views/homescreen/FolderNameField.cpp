/*
 * Runs the inherited handlers first, so returnPressed is emitted before Return or Enter is
 * accepted, and accepting stops the key from travelling on to the parent widget.
 */
#include "SorrelbyApp/views/homescreen/FolderNameField.h"

#include <QKeyEvent>

namespace Sorrelby {

FolderNameField::FolderNameField(QWidget* parent) : QLineEdit(parent)
{
    setPlaceholderText("Folder name");
    setAccessibleName("Folder name");
}

void FolderNameField::keyPressEvent(QKeyEvent* event)
{
    QLineEdit::keyPressEvent(event);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        event->accept();
}

void FolderNameField::showEvent(QShowEvent* event)
{
    QLineEdit::showEvent(event);
    setFocus();
}

} // namespace Sorrelby
