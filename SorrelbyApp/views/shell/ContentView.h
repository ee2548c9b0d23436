#pragma once
#include "DeviceCore/models/DeviceInfo.h"

#include <QMainWindow>
#include <QString>

#include <map>
#include <optional>
#include <string>

class QAction;
class QLineEdit;
class QSplitter;
class QToolBar;
class QToolButton;

namespace Sorrelby {

class AppDetailView;
class AppModel;
class AppsToolbar;
class HomeScreenToolbar;
class ConnectionBadge;
class DetailColumn;
class SidebarView;
class SorrelbyScene;
class TipsOverlay;
class TipsPlace;
class ToastView;

// A main window: the sidebar of devices, the detail column and the details pane side by side, the
// connection badge and the Apps page's controls in the toolbar, and the toast over it all. It owns no
// application state: only whether the user wants the details pane and which sidebar sections are open.
class ContentView final : public QMainWindow {
    Q_OBJECT

public:
    explicit ContentView(SorrelbyScene& scene);
    ~ContentView() override;

    // "<name> · <osName> <version>", then " · Wi-Fi" for a network link; empty without a device.
    static QString subtitle(const std::optional<DeviceCore::DeviceInfo>& info, const std::string& osName);
    // "Sorrelby", or "<subtitle> — Sorrelby".
    static QString title(const QString& subtitle);
    // The title as the window shows it.
    QString displayTitle() const { return m_displayTitle; }

    // The user's wish for the details pane, and whether the pane shows now.
    bool showInspector() const { return m_showInspector; }
    bool isInspectorShown() const;
    // What the Details button does: flips the wish.
    void toggleInspector();
    // What closing the pane by the user does: on the Apps page it turns the wish off.
    void inspectorClosedByUser();

    std::map<std::string, bool>& expanded() { return m_expanded; }

    SidebarView* sidebar() const { return m_sidebar; }
    DetailColumn* detail() const { return m_detail; }
    QWidget* inspector() const { return m_inspector; }
    AppDetailView* details() const { return m_details; }
    QToolButton* inspectorCloseButton() const { return m_inspectorClose; }
    QSplitter* splitter() const { return m_splitter; }
    ConnectionBadge* badge() const { return m_badge; }
    AppsToolbar* appsToolbar() const { return m_appsToolbar; }
    HomeScreenToolbar* homeScreenToolbar() const { return m_homeScreenToolbar; }
    // Where a page's own toolbar group stands while the page shows.
    QWidget* pageGroup() const { return m_pageGroup; }
    QAction* pageGroupAction() const { return m_pageGroupAction; }
    // The Dashboard's Customize / Done button.
    QAction* customizeAction() const { return m_customizeAction; }
    QLineEdit* searchField() const { return m_search; }
    // The Overview page's switch that masks or shows identifiers.
    QAction* identifiersAction() const { return m_identifiersAction; }
    bool showsAppsControls() const;
    ToastView* toast() const { return m_toast; }
    // The tips' tour while it shows.
    TipsOverlay* tips() const;
    bool isClosing() const { return m_closing; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void refreshTitle();
    void refreshBadge();
    void refreshInspector();
    void refreshPageControls();
    void refreshSearch();
    void refreshIdentifiersAction();

    SorrelbyScene& m_scene;
    AppModel& m_model;
    bool m_showInspector = true;
    std::map<std::string, bool> m_expanded;
    bool m_started = false;
    bool m_closing = false;
    QString m_displayTitle;

    QToolBar* m_toolbar;
    ConnectionBadge* m_badge;
    AppsToolbar* m_appsToolbar;
    QAction* m_appsToolbarAction;
    HomeScreenToolbar* m_homeScreenToolbar;
    QAction* m_homeScreenToolbarAction;
    QWidget* m_pageGroup;
    QAction* m_pageGroupAction;
    QAction* m_identifiersAction;
    QAction* m_customizeAction = nullptr;
    QLineEdit* m_search;
    QAction* m_searchAction;
    QSplitter* m_splitter;
    SidebarView* m_sidebar;
    DetailColumn* m_detail;
    QWidget* m_inspector;
    AppDetailView* m_details = nullptr;
    QToolButton* m_inspectorClose;
    ToastView* m_toast;
    TipsPlace* m_tips;
};

} // namespace Sorrelby
