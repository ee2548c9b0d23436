/*
 * Asks about the model's pending delete request and confirms it on Delete. The dialog copies the
 * request when it is made, so later changes in the model alter neither its texts nor what gets
 * confirmed. sheet() keys the dialog by the request's id and clears the pending request once it is
 * closed.
 */
#include "SorrelbyApp/views/uninstall/PlaceholderDeleteDialog.h"

#include "SorrelbyApp/views/widgets/ViewStyle.h"
#include "SorrelbyApp/views/widgets/WarningDialog.h"

#include "SorrelbyApp/model/AppModel.h"

#include <QLabel>
#include <QPushButton>

namespace Sorrelby {

// If no request is pending at this moment, both labels stay empty and Delete merely accepts the
// dialog without calling the model.
PlaceholderDeleteDialog::PlaceholderDeleteDialog(AppModel& model, QWidget* parent)
    : QDialog(parent), m_model(model), m_request(model.pendingPlaceholderDelete()), m_title(new QLabel(this)),
      m_message(new QLabel(this)), m_delete(new QPushButton("Delete", this)), m_cancel(new QPushButton("Cancel", this))
{
    setWindowTitle("Delete Icons");
    // The names come from the device's Home Screen: shown as they are, never as markup.
    m_title->setText(m_request ? ViewStyle::fromUtf8(m_request->title()) : QString());
    m_message->setText(m_request ? ViewStyle::fromUtf8(m_request->message(model.deviceWord())) : QString());
    layOutWarningDialog(*this, *m_title, *m_message, *m_delete, *m_cancel, 380);

    connect(m_delete, &QPushButton::clicked, this, [this] {
        if (m_request)
            m_model.confirmDeleteNotDownloaded(*m_request);
        accept();
    });
    // Cancel does not touch the model here; clearing the pending request is left to the `closed`
    // function set in sheet().
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

SheetPresenter::Sheet PlaceholderDeleteDialog::sheet(AppModel& model)
{
    SheetPresenter::Sheet sheet;
    sheet.identity = [&model]() -> std::optional<std::string> {
        if (const auto& request = model.pendingPlaceholderDelete())
            return request->id.toString(QUuid::WithoutBraces).toStdString();
        return std::nullopt;
    };
    sheet.make = [&model](QWidget* parent) { return new PlaceholderDeleteDialog(model, parent); };
    sheet.closed = [&model] { model.setPendingPlaceholderDelete(std::nullopt); };
    sheet.watch = [&model](QObject* context, std::function<void()> changed) {
        QObject::connect(&model, &AppModel::pendingPlaceholderDeleteChanged, context, changed);
    };
    return sheet;
}

} // namespace Sorrelby
