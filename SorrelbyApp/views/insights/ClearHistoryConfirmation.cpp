/*
 * Puts the question, and on Clear has the model forget the deletion history before the dialog
 * closes as accepted. Cancel, or closing the window, leaves the history as it is.
 */
#include "SorrelbyApp/views/insights/ClearHistoryConfirmation.h"

#include "SorrelbyApp/views/widgets/ViewStyle.h"
#include "SorrelbyApp/views/widgets/WarningDialog.h"

#include "SorrelbyApp/model/AppModel.h"

#include <QLabel>
#include <QPushButton>

namespace Sorrelby {

QString ClearHistoryConfirmation::title()
{
    return "Clear the deletion history?";
}

// Static and fed with the device word, so the wording can be had without a dialog.
QString ClearHistoryConfirmation::message(const std::string& deviceWord)
{
    return "This only forgets the list. Nothing on the " + ViewStyle::fromUtf8(deviceWord) + " changes.";
}

ClearHistoryConfirmation::ClearHistoryConfirmation(AppModel& model, QWidget* parent)
    : QDialog(parent), m_model(model), m_title(new QLabel(title(), this)),
      m_message(new QLabel(message(model.deviceWord()), this)), m_clear(new QPushButton("Clear", this)),
      m_cancel(new QPushButton("Cancel", this))
{
    setWindowTitle("Clear Deletion History");
    layOutWarningDialog(*this, *m_title, *m_message, *m_clear, *m_cancel, 340);
    connect(m_clear, &QPushButton::clicked, this, [this] {
        // Cleared before accept, so whoever reacts to the accepted signal finds the history
        // already empty.
        m_model.clearHistory();
        accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

} // namespace Sorrelby
