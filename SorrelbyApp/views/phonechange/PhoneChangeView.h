#pragma once
#include "SorrelbyApp/views/sharing/HTMLQRSheet.h"
#include "SorrelbyApp/views/sharing/ShareMenu.h"

#include "SorrelbyApp/model/phonechange/HandOnChecklist.h"
#include "SorrelbyApp/model/phonechange/NewPhoneCheck.h"
#include "SorrelbyApp/model/sharing/LocalShareServer.h"
#include "SorrelbyApp/views/widgets/CoalescedRefresh.h"

#include "DeviceCore/models/SetupInfo.h"
#include "DeviceCore/plist/Date.h"

#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QLabel;
class QMenu;
class QVBoxLayout;

namespace Sorrelby {

class AppModel;

// The Phone Change page: setting up this device compares another device's newest saved scan with the apps
// here and sends what is missing to the phone; handing this device on shows the checklist. The comparison
// lives in the page; everything else is made afresh from the model whenever what it reads changes.
class PhoneChangeView final : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int contentWidth = 820;
    static constexpr int shownAppNames = 12;
    static constexpr const char* cannotCheckNote = "Not visible to a computer";
    static constexpr const char* otherDevice = "the other device";

    // The texts and choices, from the model's values.
    static QString modeTitle(int mode, const QString& deviceWord);
    static QString connectHint(const QString& deviceWord);
    static QString compareTitle(bool comparing, bool hasResult);
    static bool compareEnabled(bool comparing, bool hasApps);
    static QString scanFirst(const QString& deviceWord);
    static std::optional<QString> restoreLine(const std::optional<DeviceCore::SetupInfo>& setup,
                                              const std::string& locale = {}, const std::string& timeZone = {});
    static QString deviceEntry(const std::string& name, DeviceCore::Date scanned, const std::string& locale = {},
                               const std::string& timeZone = {});
    static QString headline(int missing, const std::string& oldName, const QString& deviceWord);
    static QString sendTitle(const QString& deviceWord);
    static QString sendHelp(const QString& deviceWord);
    static QString scannedCaption(const std::string& oldName, DeviceCore::Date scanned, const std::string& locale = {},
                                  const std::string& timeZone = {});
    static QString allHere(const std::string& oldName);
    static QString sheetTitle(const QString& deviceWord);
    // "Apps from <old name>.html", safe for the disk.
    static std::string shareFileName(const std::string& oldName);
    static QString onlyHereCaption(int count, const QString& deviceWord, const std::string& oldName);
    static QString handOnIntro(const QString& deviceWord);
    // The first twelve names, then ", and <n> more".
    static QString appNames(const std::vector<std::string>& names);
    static const char* statusSymbol(HandOnItem::Status status);
    // The device offered by that UDID, else the first offered; none when none is offered.
    static std::optional<std::string> effectiveUDID(const std::optional<std::string>& chosen,
                                                    const std::vector<std::string>& offered);
    static std::optional<std::string> deviceClass(const AppModel& model);

    explicit PhoneChangeView(AppModel& model, QWidget* parent = nullptr);
    ~PhoneChangeView() override;

    // Where the served page and the shared file go; tests give their own.
    void setShareAddress(LocalShareServer::AddressProvider address) { m_address = std::move(address); }
    void setShareTargets(ShareMenu::FileOpener opener, std::optional<std::filesystem::path> exportsFolder);

    int mode() const { return m_mode; }
    void setMode(int mode);
    bool comparing() const { return m_comparing; }
    const std::optional<NewPhoneCheck>& check() const { return m_check; }
    // Chooses the device to compare with (an offered UDID).
    void chooseDevice(const std::string& udid);
    void compare();
    void sendList();
    HTMLQRSheet* qrSheet() const { return m_qr; }

    QLabel* titleLabel() const { return m_title; }
    QPushButton* modeButton(int mode) const;
    QComboBox* devicePicker() const { return m_picker; }
    QPushButton* compareButton() const { return m_compare; }
    QWidget* content() const { return m_content; }
    // The checklist as last drawn (mode 1).
    const std::vector<HandOnItem>& checklist() const { return m_checklist; }

private:
    friend struct PhoneChangeComparison;
    void scheduleRefresh();
    void refreshNow();
    void selectionChanged();
    void comparisonEnded(std::uint64_t request, std::optional<NewPhoneCheck> check);
    void fillSetup(QVBoxLayout& column);
    void fillResults(QVBoxLayout& column, const NewPhoneCheck& check);
    void fillHandOn(QVBoxLayout& column);

    AppModel& m_model;
    LocalShareServer::AddressProvider m_address = LocalShareServer::defaultAddress();
    ShareMenu::FileOpener m_opener = ShareMenu::defaultOpener();
    std::optional<std::filesystem::path> m_exportsFolder;
    int m_mode = 0;
    std::optional<std::string> m_otherUDID;
    std::optional<NewPhoneCheck> m_check;
    bool m_comparing = false;
    // A redraw put off while the "Compare with" list was open.
    bool m_missedRedraw = false;
    std::uint64_t m_request = 0;
    CoalescedRefresh m_redraw{this, [this] { refreshNow(); }};
    std::vector<HandOnItem> m_checklist;
    QPointer<HTMLQRSheet> m_qr;
    QLabel* m_title;
    QButtonGroup* m_modes;
    QWidget* m_modeRow;
    QPointer<QComboBox> m_picker;
    QPointer<QMenu> m_shareMenu;
    QPointer<QPushButton> m_compare;
    QPointer<QWidget> m_content;
    QVBoxLayout* m_stack;
};

} // namespace Sorrelby
