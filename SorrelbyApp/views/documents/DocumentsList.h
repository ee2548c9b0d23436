#pragma once
#include "SorrelbyApp/model/apps/AppRow.h"

#include "DeviceCore/session/DeviceSession.h"

#include <QString>
#include <QTreeView>
#include <QWidget>

#include <set>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace Sorrelby {

class AppModel;
class DocumentsTreeModel;

// The browser of one app's shared Documents folder: the failure, empty, reading or "Show Files" state,
// or the count line with "Tick All" and the tree whose folders are read as they open. Everything it shows
// and changes is the model's: the listings, the open folders and the ticks.
class DocumentsList final : public QWidget {
    Q_OBJECT

public:
    using Entry = DeviceCore::DeviceSession::DocumentEntry;
    enum class State { failed, empty, listed, reading, notRead };

    // The tree, which draws its folders' chevrons itself.
    class Tree final : public QTreeView {
    public:
        explicit Tree(QWidget* parent = nullptr);

    protected:
        void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    };

    // "3 items · 1.2 MB".
    static QString summary(const std::vector<Entry>& entries);
    // Whether every top-level entry is ticked (never for none).
    static bool allTicked(const AppModel& model, const std::string& bundleID);

    DocumentsList(AppRow row, AppModel& model, QWidget* parent = nullptr);

    // The tree's height follows its open lines within these limits; more lines scroll inside.
    void setTreeHeights(int minimum, int maximum);

    State state() const { return m_state; }
    Tree* tree() const { return m_tree; }
    DocumentsTreeModel* treeModel() const { return m_treeModel; }
    QLabel* summaryLabel() const { return m_summary; }
    QPushButton* tickAllButton() const { return m_tickAll; }
    QPushButton* refreshButton() const { return m_refresh; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* tryAgainButton() const { return m_tryAgain; }
    QLabel* emptyLabel() const { return m_empty; }
    QWidget* readingRow() const { return m_reading; }
    QPushButton* showFilesButton() const { return m_showFiles; }

    // "Tick All" or "Untick All" on the top level only.
    void tickAll();

private:
    void follow();
    void followTicks();
    void followExpansion();
    void expand(const QModelIndex& index, bool open);
    void fitTree();

    AppRow m_row;
    AppModel& m_model;
    State m_state = State::notRead;
    DocumentsTreeModel* m_treeModel;
    QWidget* m_failure;
    QLabel* m_error;
    QPushButton* m_tryAgain;
    QLabel* m_empty;
    QWidget* m_header;
    QLabel* m_summary;
    QPushButton* m_tickAll;
    QPushButton* m_refresh;
    Tree* m_tree;
    QWidget* m_reading;
    QPushButton* m_showFiles;
    int m_minimumTree = 0;
    int m_maximumTree = 320;
    bool m_syncing = false;
    std::set<std::string> m_ticks; // this app's ticks as last drawn
};

} // namespace Sorrelby
