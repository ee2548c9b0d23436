#pragma once
#include "SorrelbyApp/views/apps/AppTable.h"
#include "SorrelbyApp/views/apps/AppsPageBars.h"

#include <QPointer>
#include <QWidget>

#include <set>
#include <string>
#include <vector>

class QMenu;
class QStackedWidget;
class QVBoxLayout;

namespace Sorrelby {

class AppGridView;
class AppListOverlay;
class AppModel;
class AppTableModel;
class ImageLoader;
class NoticeBar;
class NotDownloadedBar;
class StatusBar;

// The Apps page: the bars that apply (the way back, the Home Screen icons of apps that are not
// downloaded, the store notice), the apps as a table or an icon grid, and the status bar, all from the
// model; it keeps nothing of its own.
class AppTableView final : public QWidget {
    Q_OBJECT

public:
    explicit AppTableView(AppModel& model, QWidget* parent = nullptr);
    AppTableView(AppModel& model, ImageLoader& loader, LinkOpener opener, QWidget* parent = nullptr);

    AppTableModel* rows() const { return m_rows; }
    AppTable* table() const { return m_table; }
    AppGridView* grid() const { return m_grid; }
    AppListOverlay* overlay() const { return m_overlay; }
    BackBar* backBar() const { return m_back; }
    NotDownloadedBar* notDownloadedBar() const { return m_notDownloaded; }
    NoticeBar* storeNotice() const { return m_notice; }
    StatusBar* statusBar() const { return m_status; }
    // The parts stacked from the top that are not hidden: the bars shown, the list and the status bar.
    std::vector<QWidget*> shownParts() const;

    // The app menu for these apps (the selection when empty) at the global position; returns the menu
    // shown, which deletes itself when closed.
    QMenu* showMenu(std::set<std::string> target, const QPoint& globalPosition);

private:
    void refreshLayout();
    void refreshBack();
    void refreshBars();

    AppModel& m_model;
    ImageLoader& m_loader;
    LinkOpener m_opener;
    QVBoxLayout* m_column;
    QPointer<BackBar> m_back;
    NotDownloadedBar* m_notDownloaded;
    NoticeBar* m_notice;
    AppTableModel* m_rows;
    QStackedWidget* m_lists;
    AppTable* m_table;
    AppGridView* m_grid;
    AppListOverlay* m_overlay;
    StatusBar* m_status;
};

} // namespace Sorrelby
