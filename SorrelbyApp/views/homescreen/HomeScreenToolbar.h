#pragma once
#include <QWidget>

class QAction;
class QActionGroup;
class QToolButton;

namespace Sorrelby {

class AppModel;

// The Home Screen page's group in the window's toolbar: the zoom, new widgets and folders, what a move
// onto a full page does, an iPad's larger icons, discarding or applying the edits, restoring a saved
// layout and the details pane. Every item acts on the model; it keeps no state.
class HomeScreenToolbar final : public QWidget {
    Q_OBJECT

public:
    explicit HomeScreenToolbar(AppModel& model, QWidget* parent = nullptr);

    QToolButton* zoomButton() const { return m_zoom; }
    QToolButton* addWidgetButton() const { return m_addWidget; }
    QToolButton* newFolderButton() const { return m_newFolder; }
    QToolButton* fullPagesButton() const { return m_fullPages; }
    QToolButton* largeIconsButton() const { return m_largeIcons; }
    QToolButton* discardButton() const { return m_discard; }
    QToolButton* applyButton() const { return m_apply; }
    QToolButton* restoreButton() const { return m_restore; }
    QToolButton* detailsButton() const { return m_details; }
    // The menus as they are made when they open.
    void fillZoomMenu();
    void fillFullPagesMenu();
    void fillRestoreMenu();

signals:
    void detailsToggled();

private:
    void refresh();

    AppModel& m_model;
    QToolButton* m_zoom;
    QToolButton* m_addWidget;
    QToolButton* m_newFolder;
    QToolButton* m_fullPages;
    QToolButton* m_largeIcons;
    QToolButton* m_discard;
    QToolButton* m_apply;
    QToolButton* m_restore;
    QToolButton* m_details;
};

} // namespace Sorrelby
