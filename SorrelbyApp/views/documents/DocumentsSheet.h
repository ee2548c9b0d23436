#pragma once
#include "SorrelbyApp/views/shell/SheetPresenter.h"

#include "SorrelbyApp/model/apps/AppRow.h"

#include <QDialog>
#include <QString>

#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace Sorrelby {

class AppModel;
class DocumentsList;
class DocumentsSplitSummary;
class ImageLoader;
class PrivateDataNote;

// One app's shared Documents folder in a sheet: its header, the split of its data, the tree with its
// ticks, the help for data it keeps to itself, and "Export All…", "Delete Selected…" and "Done". The row
// is the one the sheet opened with; the folder follows the model.
class DocumentsSheet final : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 560;
    static constexpr int treeMinimumHeight = 220;
    static constexpr int treeMaximumHeight = 420;

    static QString title(const AppRow& row);
    static QString subtitle(const AppRow& row, const std::string& deviceWord);
    // Whether the action row acts: a ready device and no unfinished uninstall run.
    static bool actionsEnabled(const AppModel& model);
    // Whether "Export…" acts: as above, and the app's folder was not refused at its last reading, which
    // an export would only meet again.
    static bool canExport(const AppModel& model, const std::string& bundleID);
    // Whether "Delete Selected…" acts: as "Export…", and a tick on an entry the model lists for the app.
    static bool canDeleteSelected(const AppModel& model, const std::string& bundleID);

    DocumentsSheet(AppRow row, AppModel& model, ImageLoader& loader, QWidget* parent = nullptr);

    // The presenter's slot: shown while the model holds a documents row, keyed by its app; Escape and the
    // window's close always clear it.
    static SheetPresenter::Sheet sheet(AppModel& model);

    const AppRow& row() const { return m_row; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    DocumentsSplitSummary* splitSummary() const { return m_split; }
    DocumentsList* list() const { return m_list; }
    PrivateDataNote* privateDataNote() const { return m_note; }
    QPushButton* exportButton() const { return m_export; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* doneButton() const { return m_done; }

public slots:
    void reject() override;

private:
    void follow();

    AppRow m_row;
    AppModel& m_model;
    QLabel* m_title;
    QLabel* m_subtitle;
    DocumentsSplitSummary* m_split;
    DocumentsList* m_list;
    PrivateDataNote* m_note;
    QPushButton* m_export;
    QPushButton* m_delete;
    QPushButton* m_done;
};

} // namespace Sorrelby
