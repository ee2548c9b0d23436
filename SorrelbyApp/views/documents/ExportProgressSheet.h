#pragma once
#include "SorrelbyApp/views/sharing/ShareMenu.h"
#include "SorrelbyApp/views/shell/SheetPresenter.h"

#include "SorrelbyApp/model/documents/DocumentExportRun.h"

#include <QDialog>
#include <QString>

#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace Sorrelby {

class AppModel;
class ElidedLabel;
class ImageLoader;
class Spinner;

// The copy of an app's shared documents to the computer: counts that grow while it runs, then the
// outcome with "Show in Folder" after a success. It can't be closed before the copy has ended.
class ExportProgressSheet final : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 460;

    static QString title(const DocumentExportRun& run);
    // "37 files · 4.2 MB · 2 links skipped".
    static QString counts(const DocumentExportRun& run);

    ExportProgressSheet(DocumentExportRun run, AppModel& model, ImageLoader& loader, ShareMenu::FileOpener opener,
                        QWidget* parent = nullptr);

    // The presenter's slot: shown while the model holds an export run, keyed by the run; a close from the
    // window only asks the model, which keeps a run that still goes. "Show in Folder" hands `opener` the
    // chosen folder, where the new one lies.
    static SheetPresenter::Sheet sheet(AppModel& model, ShareMenu::FileOpener opener = ShareMenu::defaultOpener());

    const DocumentExportRun& run() const { return m_run; }
    QLabel* titleLabel() const { return m_title; }
    Spinner* spinner() const { return m_spinner; }
    QWidget* errorRow() const { return m_errorRow; }
    QLabel* countsLabel() const { return m_counts; }
    ElidedLabel* currentLabel() const { return m_current; }
    QLabel* destinationLabel() const { return m_destination; }
    QPushButton* showInFolderButton() const { return m_show; }
    QPushButton* doneButton() const { return m_done; }

public slots:
    void reject() override;

private:
    void follow();
    void draw();

    DocumentExportRun m_run;
    AppModel& m_model;
    ShareMenu::FileOpener m_opener;
    QLabel* m_title;
    QLabel* m_name;
    Spinner* m_spinner;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_errorRow = nullptr;
    QLabel* m_counts;
    ElidedLabel* m_current;
    QLabel* m_destination;
    QPushButton* m_show;
    QPushButton* m_done;
};

} // namespace Sorrelby
