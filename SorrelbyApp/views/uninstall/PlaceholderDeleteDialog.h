#pragma once
#include "SorrelbyApp/views/shell/SheetPresenter.h"

#include "SorrelbyApp/model/uninstall/PlaceholderDeleteRequest.h"

#include <QDialog>

#include <optional>

class QLabel;
class QPushButton;

namespace Sorrelby {

class AppModel;

// Asks before the Home Screen icons of apps that are not downloaded are deleted from the device. It
// presents the request that was pending when it opened; "Delete" confirms exactly that request.
class PlaceholderDeleteDialog final : public QDialog {
    Q_OBJECT

public:
    PlaceholderDeleteDialog(AppModel& model, QWidget* parent);

    // The presenter's slot: shown while the model's `pendingPlaceholderDelete` is set.
    static SheetPresenter::Sheet sheet(AppModel& model);

    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    AppModel& m_model;
    std::optional<PlaceholderDeleteRequest> m_request;
    QLabel* m_title;
    QLabel* m_message;
    QPushButton* m_delete;
    QPushButton* m_cancel;
};

} // namespace Sorrelby
