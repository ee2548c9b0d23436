#pragma once
#include <QWidget>

class QButtonGroup;
class QToolButton;

namespace Sorrelby {

class AppModel;

// The Apps page's group in the window's toolbar: scan or stop, list or grid, the grid's sort order, the
// filter, putting the selection in the Recycle Bin and showing the details pane.
class AppsToolbar final : public QWidget {
    Q_OBJECT

public:
    explicit AppsToolbar(AppModel& model, QWidget* parent = nullptr);

    QToolButton* scanButton() const { return m_scan; }
    QToolButton* stopButton() const { return m_stop; }
    QToolButton* listButton() const { return m_list; }
    QToolButton* gridButton() const { return m_grid; }
    QToolButton* sortButton() const { return m_sort; }
    QToolButton* filterButton() const { return m_filter; }
    QToolButton* addToBinButton() const { return m_addToBin; }
    QToolButton* detailsButton() const { return m_details; }

signals:
    // The Details button: the window flips its wish for the details pane.
    void detailsToggled();

private:
    void refresh();
    // The menus are made afresh from the model each time they open.
    void fillSortMenu();
    void fillFilterMenu();

    AppModel& m_model;
    QToolButton* m_stop;
    QToolButton* m_scan;
    QToolButton* m_list;
    QToolButton* m_grid;
    QButtonGroup* m_layouts;
    QToolButton* m_sort;
    QToolButton* m_filter;
    QToolButton* m_addToBin;
    QToolButton* m_details;
};

} // namespace Sorrelby
