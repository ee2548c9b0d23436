#pragma once
#include "SorrelbyApp/model/core/Page.h"

#include <QObject>
#include <QString>

#include <map>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;

namespace Sorrelby {

class AppModel;
class SorrelbyScene;

// The application's menu commands: one set of actions, put into every main window's menu bar, whose
// titles and enabled states follow the model.
class MenuCommands final : public QObject {
    Q_OBJECT

public:
    MenuCommands(AppModel& model, SorrelbyScene& scene);

    // File, View, Window and Help, with the shared actions.
    void fillMenuBar(QMenuBar& bar);

    // "Connect to " + the selected device's remembered name (or "Device") + " Now".
    static QString connectTitle(const std::optional<std::string>& name);

    // File.
    QAction* newWindow;
    QAction* lookForDevices;
    QAction* connectNow;
    QAction* scan;
    QAction* addSelectedToBin;
    QAction* showSelectedOnHomeScreen;
    QAction* toggleBin;
    QAction* uninstallSelected;
    QAction* deletionHistory;
    QAction* exportCSV;
    QAction* manageStoredData;
    QAction* settings;
    QAction* closeWindow;
    QAction* quit;
    // View.
    std::map<Page, QAction*> pages;
    QAction* zoomIn;
    QAction* zoomOut;
    QAction* fitToWindow;
    // Window.
    QAction* duoPreview;
    QAction* storedData;
    // Help.
    QAction* userGuide;
    QAction* support;
    QAction* setupGuide;
    QAction* showTips;
    QAction* checkForUpdates;
    QAction* acknowledgements;
    QAction* about;

    // Every action, for the tests' look-ups by title.
    const std::vector<QAction*>& all() const { return m_all; }

private:
    QAction* make(const QString& title);
    void refresh();
    void fillWindowMenu(QMenu& menu);

    AppModel& m_model;
    SorrelbyScene& m_scene;
    std::vector<QAction*> m_all;
};

} // namespace Sorrelby
