#pragma once
#include "SorrelbyApp/views/widgets/LinkOpener.h"

#include "SorrelbyApp/model/health/BackupAge.h"

#include "DeviceCore/models/DeviceOverview.h"
#include "DeviceCore/models/ManagementInfo.h"
#include "DeviceCore/plist/Date.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace Sorrelby {

// The warnings of the uninstall confirmation about what removing the apps can't take back or can't do.
// None of them reads or changes the model; the only action among them is the subscriptions link.
namespace UninstallNotices {

// The first three names joined by ", ", then " and <n> more" when there are more.
QString shortList(const std::vector<std::string>& names);

} // namespace UninstallNotices

// Deleting an app does not cancel its subscriptions: which apps sell in-app purchases, and a link to the
// page where the account's subscriptions are managed.
class SubscriptionReminder final : public QWidget {
    Q_OBJECT

public:
    // The App Store's web host; the page is on its "/account/subscriptions".
    static constexpr const char* appStoreWebHost = "apps.apple.com";
    static QUrl subscriptionsURL();
    static QString text(const std::vector<std::string>& apps);
    static QString accountText(const std::string& deviceWord);

    SubscriptionReminder(std::vector<std::string> apps, std::string deviceWord, LinkOpener opener,
                         QWidget* parent = nullptr);

    QLabel* textLabel() const { return m_text; }
    QPushButton* linkButton() const { return m_link; }

private:
    QLabel* m_text;
    QPushButton* m_link;
};

// The device does not allow deleting apps now: who manages it, or where the owner changes the setting.
class DeletionBlockedNotice final : public QWidget {
    Q_OBJECT

public:
    static QString headline(const std::string& deviceWord);
    static QString guidance(const std::optional<DeviceCore::ManagementInfo>& management, const std::string& deviceWord);

    DeletionBlockedNotice(std::optional<DeviceCore::ManagementInfo> management, std::string deviceWord,
                          QWidget* parent = nullptr);

    QLabel* headlineLabel() const { return m_headline; }
    QLabel* guidanceLabel() const { return m_guidance; }

private:
    QLabel* m_headline;
    QLabel* m_guidance;
};

// How old the last backups are, whether to back up first, and which apps share documents to export.
class BackupAdvice final : public QWidget {
    Q_OBJECT

public:
    static constexpr int staleAfterDays = 7;
    struct Content {
        bool advised = false; // a backup before deleting is advisable
        std::string symbol;
        QString text;
        std::optional<QString> sharing; // the apps that share documents, when any
        bool operator==(const Content&) const = default;
    };
    static Content content(const DeviceCore::DeviceOverview::Backups& backups, const std::vector<std::string>& sharing,
                           const std::string& deviceWord, DeviceCore::Date now);

    BackupAdvice(const DeviceCore::DeviceOverview::Backups& backups, const std::vector<std::string>& sharing,
                 const std::string& deviceWord, DeviceCore::Date now, QWidget* parent = nullptr);

    const Content& shown() const { return m_content; }

private:
    Content m_content;
};

} // namespace Sorrelby
