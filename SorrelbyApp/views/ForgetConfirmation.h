#pragma once
#include "SorrelbyApp/views/SheetPresenter.h"

#include <QMessageBox>

namespace Sorrelby {

class AppModel;

// Asks before a remembered device and everything kept for it are forgotten.
class ForgetConfirmation final : public QMessageBox {
    Q_OBJECT

public:
    ForgetConfirmation(AppModel& model, QWidget* parent);

    static QString title(const std::optional<std::string>& name);
    static QString message();

    // The presenter's slot: shown while the model's `pendingForget` is set.
    static SheetPresenter::Sheet sheet(AppModel& model);

    QAbstractButton* forgetButton() const { return m_forget; }

private:
    AppModel& m_model;
    QAbstractButton* m_forget;
};

} // namespace Sorrelby
