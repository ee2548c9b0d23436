#pragma once
#include "SorrelbyApp/model/homescreen/FolderRenameRequest.h"
#include "SorrelbyApp/views/homescreen/FolderNameField.h"
#include "SorrelbyApp/views/shell/SheetPresenter.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Sorrelby {

class AppModel;

// Gives a folder of the edited Home Screen a new name. The sheet edits its own copy of the request; the
// model trims the name, refuses a blank one and reports either on the status line.
class FolderRenameSheet final : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 360;

    // Whether the Rename button is offered for that text: something besides whitespace and newlines.
    static bool canRename(const QString& name);

    FolderRenameSheet(FolderRenameRequest request, AppModel& model, QWidget* parent = nullptr);

    // Shown while the model holds a request.
    static SheetPresenter::Sheet sheet(AppModel& model);

    const FolderRenameRequest& request() const { return m_request; }
    QLabel* titleLabel() const { return m_title; }
    QLineEdit* nameField() const { return m_name; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* renameButton() const { return m_rename; }

    // Hands the name as it stands to the model, blank or not.
    void rename();

public slots:
    // Escape and the window's close: the folder keeps its name.
    void reject() override;

private:
    FolderRenameRequest m_request;
    AppModel& m_model;
    QLabel* m_title;
    FolderNameField* m_name;
    QPushButton* m_cancel;
    QPushButton* m_rename;
};

} // namespace Sorrelby
