#pragma once
#include "SorrelbyApp/views/shell/SheetPresenter.h"
#include "SorrelbyApp/views/widgets/LinkOpener.h"

#include "SorrelbyApp/model/health/DeviceDetailsSnapshot.h"
#include "SorrelbyApp/model/uninstall/UninstallRequest.h"

#include "DeviceCore/models/DeviceInfo.h"
#include "DeviceCore/models/DeviceOverview.h"

#include <QDialog>
#include <QString>

#include <optional>
#include <set>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace Sorrelby {

class AppModel;
class BackupAdvice;
class DeletionBlockedNotice;
class ImageLoader;
class ReviewRow;
class SubscriptionReminder;

// The first confirmation of every uninstall: what will be removed and skipped, the space freed, the
// warnings to tick off and the facts that matter before deleting. It changes nothing itself: Cancel drops
// the request, the main button hands it to the model. Its only state is the set of ticked apps.
class UninstallConfirmationSheet final : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 540;
    static constexpr int listMinimumHeight = 120;
    static constexpr int listMaximumHeight = 320;
    static constexpr const char* tickHint = "Tick each warning to confirm you've taken care of it.";
    static constexpr const char* watchText =
        "An Apple Watch is paired: deleting an iPhone app also removes its Watch app.";

    static QString title(const UninstallRequest& request);
    static QString freedSpaceLine(const UninstallRequest& request, const std::string& deviceWord);
    // A single plain app (or a single finance app that can be downloaded again) gets no list.
    static bool showsList(const UninstallRequest& request);
    static QString skippedText(const UninstallRequest::Item& item);
    static QString mainButtonLabel(const UninstallRequest& request);
    static bool canProceed(const UninstallRequest& request, const std::set<std::string>& acknowledged);
    static QString closingText(const std::string& deviceWord);

    // The notices the device facts call for below the list.
    struct Notices {
        std::optional<DeviceCore::ManagementInfo> blocked; // the management facts, when they block deleting
        std::optional<DeviceCore::DeviceOverview::Backups> backups;
        std::vector<std::string> sharing; // the allowed apps that share documents
        bool watch = false;
        std::vector<std::string> subscriptions; // the allowed apps that sell in-app purchases
        std::string deviceWord;
        bool operator==(const Notices&) const = default;
    };
    static Notices notices(const UninstallRequest& request, const DeviceDetailsSnapshot& details,
                           const std::optional<DeviceCore::DeviceOverview>& overview,
                           const std::optional<DeviceCore::DeviceInfo>& deviceInfo, const std::string& deviceWord);

    UninstallConfirmationSheet(UninstallRequest request, AppModel& model, ImageLoader& loader, LinkOpener opener,
                               QWidget* parent = nullptr);

    // The presenter's slot 1: shown while the model holds a pending request, keyed by the request.
    static SheetPresenter::Sheet sheet(AppModel& model, LinkOpener opener = browserLinkOpener());

    const UninstallRequest& request() const { return m_request; }
    const std::set<std::string>& acknowledged() const { return m_acknowledged; }
    const Notices& shownNotices() const { return m_notices; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* freedLabel() const { return m_freed; }
    // None while the request gets no list.
    QScrollArea* list() const { return m_list; }
    const std::vector<ReviewRow*>& reviewRows() const { return m_rows; }
    QWidget* tickHintRow() const { return m_hint; }
    DeletionBlockedNotice* blockedNotice() const { return m_blocked; }
    BackupAdvice* backupAdvice() const { return m_backups; }
    QWidget* watchRow() const { return m_watch; }
    SubscriptionReminder* subscriptionReminder() const { return m_subscriptions; }
    QLabel* closingLabel() const { return m_closing; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* mainButton() const { return m_main; }

public slots:
    // Escape and the window's close: the request is dropped.
    void reject() override;

private:
    void refresh();
    void rebuildNotices();
    void setAcknowledged(const std::string& bundleID, bool ticked);
    QScrollArea* makeList(ImageLoader& loader);

    UninstallRequest m_request;
    AppModel& m_model;
    LinkOpener m_opener;
    std::set<std::string> m_acknowledged;
    Notices m_notices;
    bool m_noticesBuilt = false;
    QVBoxLayout* m_body;
    QLabel* m_title;
    QLabel* m_freed;
    QScrollArea* m_list = nullptr;
    std::vector<ReviewRow*> m_rows;
    QWidget* m_hint = nullptr;
    QWidget* m_facts = nullptr;
    DeletionBlockedNotice* m_blocked = nullptr;
    BackupAdvice* m_backups = nullptr;
    QWidget* m_watch = nullptr;
    SubscriptionReminder* m_subscriptions = nullptr;
    QLabel* m_closing = nullptr;
    QPushButton* m_cancel;
    QPushButton* m_main;
};

} // namespace Sorrelby
