#pragma once
#include <QString>

class QWidget;

namespace Sorrelby {

// How a step the owner asked for and that failed is told: a warning with what failed and, beneath, the
// system's own reason, modal on `parent`'s window (on the whole application without one). Returns once the
// owner has closed it.
void showFailureAlert(QWidget* parent, const QString& text, const QString& reason);

} // namespace Sorrelby
