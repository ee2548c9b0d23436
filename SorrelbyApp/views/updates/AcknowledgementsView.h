#pragma once
#include "SorrelbyApp/views/shell/SheetPresenter.h"

#include <QDialog>
#include <QString>

#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;

namespace Sorrelby {

class AppModel;

// What Sorrelby is built on and where its outside information comes from, with the licence notice of
// every third-party component in the program.
class AcknowledgementsView final : public QDialog {
    Q_OBJECT

public:
    AcknowledgementsView(AppModel& model, QWidget* parent);

    // The paragraphs above the list, in order.
    static std::vector<QString> paragraphs();

    // The presenter's slot: shown while the model's `showAcknowledgements` holds.
    static SheetPresenter::Sheet sheet(AppModel& model);

    QLabel* headingLabel() const { return m_heading; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QPushButton* doneButton() const { return m_done; }
    // The labels of the paragraphs and of the entries' notices.
    const std::vector<QLabel*>& paragraphLabels() const { return m_paragraphs; }
    const std::vector<QLabel*>& noticeLabels() const { return m_notices; }

private:
    AppModel& m_model;
    QLabel* m_heading;
    QScrollArea* m_scroll;
    QPushButton* m_done;
    std::vector<QLabel*> m_paragraphs;
    std::vector<QLabel*> m_notices;
};

} // namespace Sorrelby
