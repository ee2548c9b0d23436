#pragma once
#include "SorrelbyApp/views/sharing/HTMLQRSheet.h"
#include "SorrelbyApp/views/shell/SheetPresenter.h"

#include "SorrelbyApp/model/apps/AppRow.h"
#include "SorrelbyApp/model/sharing/LocalShareServer.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <string>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace Sorrelby {

class AppModel;
class ImageLoader;

// One app's privacy: what it can ask for, what the imported report saw it do and where in Settings to take
// its access back, with the way onto the Privacy Checklist and to the phone. Follows the checklist's writes,
// so that the button gives way to "On the Privacy Checklist" at once.
class PrivacyStepsSheet final : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 540;

    PrivacyStepsSheet(AppRow row, AppModel& model, QWidget* parent = nullptr);
    PrivacyStepsSheet(AppRow row, AppModel& model, ImageLoader& loader, LocalShareServer::AddressProvider address,
                      QWidget* parent = nullptr);

    // The presenter's slot: shown while the model holds a row, keyed by its bundle identifier.
    static SheetPresenter::Sheet sheet(AppModel& model);

    // The page sent to the phone: this app's steps and what the report shows of it.
    std::string page() const;
    // "Open <name>'s steps on the iPhone".
    QString sendTitle() const;

    const AppRow& row() const { return m_row; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* summaryLabel() const { return m_summary; }
    QWidget* reportLines() const { return m_report; }
    QWidget* stepList() const { return m_steps; }
    QLabel* noteLabel() const { return m_note; }
    QLabel* nothingLabel() const { return m_nothing; }
    QPushButton* addButton() const { return m_add; }
    QWidget* onChecklistLabel() const { return m_onChecklist; }
    QPushButton* sendButton() const { return m_send; }
    QPushButton* doneButton() const { return m_done; }
    // The sheet that sends the page to the phone, while it is open.
    HTMLQRSheet* qrSheet() const { return m_qr.data(); }

private:
    void refresh();
    void send();

    AppRow m_row;
    AppModel& m_model;
    LocalShareServer::AddressProvider m_address;
    QLabel* m_name;
    QLabel* m_summary;
    QWidget* m_report;
    QVBoxLayout* m_reportColumn;
    QWidget* m_steps;
    QVBoxLayout* m_stepsColumn;
    QLabel* m_note;
    QLabel* m_nothing;
    QPushButton* m_add;
    QWidget* m_onChecklist;
    QPushButton* m_send;
    QPushButton* m_done;
    QPointer<HTMLQRSheet> m_qr;
};

} // namespace Sorrelby
