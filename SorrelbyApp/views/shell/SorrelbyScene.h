#pragma once
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace Sorrelby {

class AppModel;
class ContentView;
class MenuCommands;
class SheetPresenter;

// The application's windows around its one model: any number of main windows, the single windows
// opened by identifier, the shared menu commands and the one sheet presenter. Lives on the GUI thread
// for the whole process.
class SorrelbyScene final : public QObject {
    Q_OBJECT

public:
    using ModelFactory = std::function<std::unique_ptr<AppModel>()>;

    static constexpr const char* duoPreviewID = "duo-preview";
    static constexpr const char* storedDataID = "stored-data";
    static constexpr const char* settingsID = "settings";

    // Records how the model is built; builds neither it nor any window.
    explicit SorrelbyScene(ModelFactory makeModel);
    SorrelbyScene();
    ~SorrelbyScene() override;

    // The one model, built on the first read, on the GUI thread.
    AppModel& model();
    bool hasModel() const { return m_model != nullptr; }
    // How many times the model was built (once).
    int modelBuilds() const { return m_modelBuilds; }

    MenuCommands& commands();
    SheetPresenter& presenter();

    // A new main window, shown.
    ContentView* newMainWindow();
    std::vector<ContentView*> mainWindows() const;
    // The main window in front, else the first one.
    ContentView* activeMainWindow() const;
    // The single window with that identifier, made on first open and brought to the front after.
    QWidget* openWindow(const std::string& identifier);
    QWidget* singleWindow(const std::string& identifier) const;

    void showAbout();
    void quit();

    // After the scene is gone: lets the model's tasks, told to stop, run out (at most `seconds`).
    static void letTasksEnd(double seconds);

private:
    friend class ContentView;
    void mainWindowClosing(ContentView* window);

    ModelFactory m_makeModel;
    std::unique_ptr<AppModel> m_model;
    int m_modelBuilds = 0;
    MenuCommands* m_commands = nullptr;
    SheetPresenter* m_presenter = nullptr;
    std::vector<QPointer<ContentView>> m_mainWindows;
    std::map<std::string, QPointer<QWidget>> m_singleWindows;
};

} // namespace Sorrelby
