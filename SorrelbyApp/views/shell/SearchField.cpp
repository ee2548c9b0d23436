/*
 * Claims the word- and line-deleting keys at the ShortcutOverride stage: accepting that event
 * makes Qt send the key to the field as ordinary typing instead of firing a matching shortcut.
 */
#include "SorrelbyApp/views/shell/SearchField.h"

#include <QKeyEvent>

namespace Sorrelby {

SearchField::SearchField(QWidget* parent) : QLineEdit(parent) {}

bool SearchField::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::DeleteEndOfWord) || key->matches(QKeySequence::DeleteStartOfWord) ||
            key->matches(QKeySequence::DeleteEndOfLine)) {
            key->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

} // namespace Sorrelby
