#pragma once
#include "SorrelbyApp/views/shell/SheetPresenter.h"

#include <QDialog>

#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace Sorrelby {

class AppModel;

// Asks before a remembered device and everything kept for it are forgotten.
class ForgetConfirmation final : public QDialog {
    Q_OBJECT

public:
    ForgetConfirmation(AppModel& model, QWidget* parent);

    static QString title(const std::optional<std::string>& name);
    static QString message();

    // The presenter's slot: shown while the model's `pendingForget` is set.
    static SheetPresenter::Sheet sheet(AppModel& model);

    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }
    QPushButton* forgetButton() const { return m_forget; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    AppModel& m_model;
    QLabel* m_title;
    QLabel* m_message;
    QPushButton* m_forget;
    QPushButton* m_cancel;
};

} // namespace Sorrelby
