#pragma once

class QDialog;
class QLabel;
class QPushButton;

namespace Sorrelby {

// The look every confirmation of a step that can't be undone shares: a warning sign beside a bold title
// and its message, shown as plain text, with the destructive button and Cancel below. Cancel is the
// default, so that Return never destroys anything.
void layOutWarningDialog(QDialog& dialog, QLabel& title, QLabel& message, QPushButton& destructive,
                         QPushButton& cancel, int messageWidth);

} // namespace Sorrelby
