#pragma once
#include "SorrelbyApp/views/shell/SheetPresenter.h"
#include "SorrelbyApp/views/widgets/LinkOpener.h"

#include "SorrelbyApp/model/apps/AIAssist.h"
#include "SorrelbyApp/model/apps/AppRow.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace Sorrelby {

class AppModel;
class ImageLoader;

// The question about one app for an outside AI assistant: what will be asked, what is sent, the two
// services that open it in the browser and a button that copies it. The question follows the model's
// topic while the sheet is open.
class AIAssistSheet final : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 520;
    static constexpr int promptHeight = 110;

    // The question for the row on the topic.
    static std::string prompt(const AppRow& row, const AIAssist::Topic& topic);
    static QString heading(const AppRow& row, const AIAssist::Topic& topic);

    AIAssistSheet(AppRow row, AppModel& model, QWidget* parent = nullptr);
    AIAssistSheet(AppRow row, AppModel& model, ImageLoader& loader, LinkOpener opener, QWidget* parent = nullptr);

    // The presenter's slot 8: shown while the model holds a row, keyed by its bundle identifier.
    static SheetPresenter::Sheet sheet(AppModel& model, LinkOpener opener = browserLinkOpener());

    const AppRow& row() const { return m_row; }
    bool copied() const { return m_copied; }
    QLabel* headingLabel() const { return m_heading; }
    QLabel* kindLabel() const { return m_kind; }
    QLabel* guidanceLabel() const { return m_guidance; }
    QPlainTextEdit* promptView() const { return m_prompt; }
    const std::vector<QPushButton*>& destinationButtons() const { return m_destinations; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* doneButton() const { return m_done; }

private:
    void refresh();
    void open(const AIAssist::Destination& destination);
    void copy();

    AppRow m_row;
    AppModel& m_model;
    LinkOpener m_opener;
    bool m_copied = false;
    QLabel* m_heading;
    QLabel* m_kind;
    QLabel* m_guidance;
    QPlainTextEdit* m_prompt;
    std::vector<QPushButton*> m_destinations;
    QPushButton* m_copy;
    QPushButton* m_done;
};

} // namespace Sorrelby
