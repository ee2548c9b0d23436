#pragma once
#include "SorrelbyApp/model/apps/AppRow.h"
#include "SorrelbyApp/model/homescreen/NewFolderRequest.h"
#include "SorrelbyApp/views/homescreen/FolderNameField.h"
#include "SorrelbyApp/views/shell/SheetPresenter.h"

#include "DeviceCore/homescreen/HomeScreenLayout.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace Sorrelby {

class AppModel;
class ElidedLabel;

// Names a folder before the model makes it on the edited Home Screen: for two apps dropped on each other
// only the name, for the New Folder command also its apps and its page. The sheet edits its own copy of
// the request and hands it over on Create.
class NewFolderSheet final : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 440;
    static constexpr int listMinimumHeight = 220;
    static constexpr const char* newFolderName = "New Folder";

    static QString title(const NewFolderRequest& request);
    // The line under the name of a dropped folder.
    static QString explanation(bool wasSuggested, const std::string& deviceWord);
    // The line under a chosen folder's app list.
    static QString countLine(std::size_t chosen, const std::string& deviceWord);
    // "Page 1" … "Page P" (P at least 1) valued 0 … P − 1, then "A new page" valued the number of pages.
    static std::vector<std::pair<QString, std::int64_t>> pageChoices(std::size_t pages);

    // The name shown for an app: its name on the Home Screen, else its row's display or bundle name, else
    // the bundle ID.
    static std::string appName(const std::string& bundleID, const std::optional<DeviceCore::HomeScreenLayout>& layout,
                               const std::unordered_map<std::string, AppRow>& rows);
    // The apps offered for a chosen folder: every app of the Home Screen except those in the Dock, by name in
    // the user's locale without regard to case, kept when the name or bundle ID contains `search`.
    static std::vector<std::string> candidates(const std::optional<DeviceCore::HomeScreenLayout>& layout,
                                               const std::unordered_map<std::string, AppRow>& rows,
                                               const QString& search);

    NewFolderSheet(NewFolderRequest request, AppModel& model, QWidget* parent = nullptr);

    // Shown while the model holds a request.
    static SheetPresenter::Sheet sheet(AppModel& model);

    const NewFolderRequest& request() const { return m_request; }
    QLabel* titleLabel() const { return m_title; }
    QLineEdit* nameField() const { return m_name; }
    // The explanation of a dropped folder, or the count of a chosen one.
    QLabel* noteLabel() const { return m_note; }
    QComboBox* pagePicker() const { return m_page; }
    QLineEdit* searchField() const { return m_search; }
    QScrollArea* list() const { return m_list; }
    // The apps listed now, in their order, and the tick of one of them.
    std::vector<std::string> listedApps() const;
    QCheckBox* tick(const std::string& bundleID) const;
    // The names of the two apps of a dropped folder, target first.
    QStringList droppedNames() const;
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* createButton() const { return m_create; }

    // Create Folder: does nothing for a chosen folder without apps.
    void create();

public slots:
    // Escape and the window's close: nothing is made.
    void reject() override;

private:
    struct Row {
        std::string bundleID;
        QCheckBox* tick;
    };

    bool chosen() const { return !m_request.dropped(); }
    void rebuildList();
    void refresh();

    NewFolderRequest m_request;
    AppModel& m_model;
    const bool m_wasSuggested;
    QLabel* m_title;
    FolderNameField* m_name;
    QLabel* m_note;
    QComboBox* m_page = nullptr;
    QLineEdit* m_search = nullptr;
    QScrollArea* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
    std::vector<Row> m_listed;
    std::vector<std::pair<std::string, QString>> m_shown; // the rows' apps and names
    bool m_listBuilt = false;
    std::vector<ElidedLabel*> m_droppedNames;
    QPushButton* m_cancel;
    QPushButton* m_create;
};

} // namespace Sorrelby
