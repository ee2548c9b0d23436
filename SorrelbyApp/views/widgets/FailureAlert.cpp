/*
 * Blocks the caller in a nested event loop until a warning box with a single OK button is closed.
 */
#include "SorrelbyApp/views/widgets/FailureAlert.h"

#include <QMessageBox>

namespace Sorrelby {

void showFailureAlert(QWidget* parent, const QString& text, const QString& reason)
{
    QMessageBox alert(QMessageBox::Warning, QString(), text, QMessageBox::Ok, parent);
    alert.setInformativeText(reason);
    alert.setWindowModality(Qt::WindowModal);
    alert.exec();
}

} // namespace Sorrelby
