#pragma once
#include "SorrelbyApp/views/onboarding/GuideParts.h"
#include "SorrelbyApp/views/shell/SheetPresenter.h"

#include "SorrelbyApp/model/core/Page.h"

#include "DeviceCore/models/ConnectionState.h"
#include "DeviceCore/models/DeviceOverview.h"
#include "DeviceCore/models/ScanProgress.h"
#include "DeviceCore/plist/Date.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace Sorrelby {

class AppModel;

// The setup guide: seven steps from what Sorrelby does to where to start, a list of them on the left and
// the shown step's page on the right, which follows the connection, the Wi-Fi setting, the backups and the
// first scan as they happen. However it is left, it ends in the model's `finishSetupGuide`.
class SetupGuideView final : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 760;
    static constexpr int sheetHeight = 540;

    enum class Step { welcome, connect, wifi, backup, settings, scan, start };
    static const std::vector<Step>& allSteps();
    static QString title(Step step);
    static std::string symbol(Step step);
    // The step shown for an index: welcome outside 0 to 6.
    static Step stepAt(int index);
    // "Next", "Next (or skip)" on the steps one may well skip, "Done" on the last.
    static QString forwardTitle(Step step);

    // A step is done while what it asks for holds: the device ready, seen over Wi-Fi, backed up within
    // seven days (to a computer or to iCloud), scanned. The other steps are never done.
    static bool isDone(Step step, const AppModel& model, DeviceCore::Date now);
    static bool backupIsRecent(const std::optional<DeviceCore::DeviceOverview>& overview, DeviceCore::Date now);
    bool isDone(Step step) const;

    // The sentence and mark of each page's status row.
    struct Status {
        QString sentence;
        GuideParts::Mark mark = GuideParts::Mark::neither;
        bool operator==(const Status&) const = default;
    };
    static Status connectStatus(const DeviceCore::ConnectionState& state, bool devicesListed,
                                const std::string& osName);
    static Status wifiStatus(std::optional<bool> enabled, bool ready, const std::string& deviceWord);
    static Status backupStatus(const std::optional<DeviceCore::DeviceOverview>& overview, DeviceCore::Date now);
    struct ScanFacts {
        bool scanning = false;
        std::optional<DeviceCore::ScanProgress> progress;
        bool scanned = false;
        std::size_t apps = 0;
        std::optional<std::string> name;
        bool ready = false;
    };
    static Status scanStatus(const ScanFacts& facts);
    static ScanFacts scanFacts(const AppModel& model);
    // Whether the settings page shows the iPad's icon-size choice: an iPad is selected or remembered.
    static bool showsPadSection(const AppModel& model);

    SetupGuideView(AppModel& model, QWidget* parent);

    // The presenter's slot: shown while the model's `showSetupGuide` holds; a close from the window while it
    // still holds finishes the guide.
    static SheetPresenter::Sheet sheet(AppModel& model);

    int step() const { return m_step; }
    Step shownStep() const { return stepAt(m_step); }
    void setStep(int step);
    // Finishes the guide, then shows `goTo` (the insights page on its privacy tab) and closes the sheet.
    void finish(std::optional<Page> goTo);

    const std::vector<QAbstractButton*>& stepButtons() const { return m_stepButtons; }
    // The symbol the step list shows for `step`: the green check once it is done.
    QString stepSymbol(Step step) const;
    QLabel* headerLabel() const { return m_header; }
    QPushButton* closeButton() const { return m_close; }
    QPushButton* backButton() const { return m_back; }
    QPushButton* forwardButton() const { return m_forward; }
    // The shown page and its live parts, none where the page has no such part.
    QWidget* page() const { return m_page; }
    StatusRow* statusRow() const { return m_status; }
    QPushButton* lookForDevicesButton() const { return m_lookForDevices; }
    QPushButton* scanNowButton() const { return m_scanNow; }
    QCheckBox* largeIconsToggle() const { return m_largeIcons; }
    const std::vector<ChoiceCard*>& choiceCards() const { return m_choices; }

protected:
    void reject() override;

private:
    void refresh();
    void refreshSteps();
    QString pageKey() const;
    QWidget* makePage(Step step);
    void addWelcome(QVBoxLayout& page);
    void addConnect(QVBoxLayout& page);
    void addWifi(QVBoxLayout& page);
    void addBackup(QVBoxLayout& page);
    void addSettings(QVBoxLayout& page);
    void addScan(QVBoxLayout& page);
    void addStart(QVBoxLayout& page);
    StatusRow* addStatus(QVBoxLayout& page, const Status& status);
    QPushButton* addButton(QVBoxLayout& page, const QString& title);

    AppModel& m_model;
    int m_step = 0;
    QString m_pageKey;
    std::vector<QAbstractButton*> m_stepButtons;
    QLabel* m_headerIcon;
    QLabel* m_header;
    QScrollArea* m_scroll;
    QVBoxLayout* m_pageColumn;
    QPushButton* m_close;
    QPushButton* m_back;
    QPushButton* m_forward;
    QPointer<QWidget> m_page;
    StatusRow* m_status = nullptr;
    QPushButton* m_lookForDevices = nullptr;
    QPushButton* m_scanNow = nullptr;
    QCheckBox* m_largeIcons = nullptr;
    std::vector<ChoiceCard*> m_choices;
};

} // namespace Sorrelby
