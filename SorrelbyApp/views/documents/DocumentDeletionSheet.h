#pragma once
#include "SorrelbyApp/views/shell/SheetPresenter.h"

#include "SorrelbyApp/model/documents/DocumentDeletionRun.h"

#include <QDialog>
#include <QString>

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace Sorrelby {

class AppModel;
class ImageLoader;
class Spinner;

// The deletion of an app's ticked documents: the question naming what goes, then deleting, then the
// outcome. While the device deletes, neither a key nor the window's close ends it.
class DocumentDeletionSheet final : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 460;
    static constexpr std::size_t listedEntries = 8;

    enum class Phase { asking, deleting, deleted, failed };
    static Phase phase(const DocumentDeletionRun& run);
    static QString title(const DocumentDeletionRun& run);
    // "Delete 2 Items".
    static QString deleteLabel(std::size_t count);
    static QString warning(const DocumentDeletionRun& run, const std::string& deviceWord);
    // The lines of the question: the first entries, then "and 3 more" when there are more.
    static std::optional<QString> moreLine(std::size_t count);
    static constexpr const char* deletedText = "Deleted. The app's size is measured again so the table stays honest.";

    DocumentDeletionSheet(DocumentDeletionRun run, AppModel& model, ImageLoader& loader, QWidget* parent = nullptr);

    // The presenter's slot: shown while the model holds a deletion, keyed by it; a close from the window
    // only asks the model, which keeps a deletion that runs.
    static SheetPresenter::Sheet sheet(AppModel& model);

    const DocumentDeletionRun& run() const { return m_run; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    Spinner* spinner() const { return m_spinner; }
    // The entry lines shown while asking, the "and … more" line last when there is one.
    const std::vector<QWidget*>& entryLines() const { return m_lines; }
    QWidget* warningRow() const { return m_warning; }
    QWidget* failureRow() const { return m_failure; }
    QWidget* deletedRow() const { return m_deleted; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* doneButton() const { return m_done; }

public slots:
    void reject() override;

private:
    void follow();
    void draw();

    DocumentDeletionRun m_run;
    AppModel& m_model;
    QLabel* m_title;
    QLabel* m_subtitle;
    Spinner* m_spinner;
    QWidget* m_question;
    std::vector<QWidget*> m_lines;
    QWidget* m_warning;
    QVBoxLayout* m_outcome;
    QWidget* m_failure = nullptr;
    QWidget* m_deleted;
    QPushButton* m_cancel;
    QPushButton* m_delete;
    QPushButton* m_done;
};

} // namespace Sorrelby
