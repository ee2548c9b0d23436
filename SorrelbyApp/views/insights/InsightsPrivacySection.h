#pragma once
#include "SorrelbyApp/model/apps/AppRow.h"

#include <QString>
#include <QWidget>

#include <set>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QVBoxLayout;

namespace Sorrelby {

class AppModel;
class ChecklistCard;
class DashboardCard;
class ImageLoader;
class NoticeBar;
class PrivacyReportCard;

// The Insights page's Privacy tab: what Sorrelby can and cannot do about app permissions, the two
// permission cards, the App Privacy Report, the Privacy Checklist, the apps that can reach the most (ticked
// onto the checklist) and where on the phone these settings really change. It never changes the device.
class InsightsPrivacySection final : public QWidget {
    Q_OBJECT

public:
    static constexpr int shownLimit = 25;

    // The rows with at least one privacy step, highest reach first, then by name in plain string order;
    // ties keep the rows' order.
    static std::vector<AppRow> rankedRows(const std::vector<AppRow>& rows, const std::string& deviceWord);

    InsightsPrivacySection(AppModel& model, QWidget* parent = nullptr);
    InsightsPrivacySection(AppModel& model, ImageLoader& loader, QWidget* parent = nullptr);

    const std::set<std::string>& selected() const { return m_selected; }
    // The ranked apps shown, in order.
    const std::vector<std::string>& shownIDs() const { return m_shown; }

    PrivacyReportCard* reportCard() const { return m_reportCard; }
    ChecklistCard* checklistCard() const { return m_checklistCard; }
    DashboardCard* rankingCard() const { return m_ranking; }
    DashboardCard* settingsCard() const { return m_settings; }
    NoticeBar* notice() const { return m_notice; }
    // The ranking card's one sentence when it has no list; none otherwise.
    QLabel* rankingMessage() const;
    QPushButton* addButton() const { return m_add; }
    QPushButton* selectButton() const { return m_select; }
    // "Show All n" / "Show Fewer"; none with 25 or fewer ranked apps.
    QPushButton* showAllButton() const;
    QCheckBox* tickBox(const std::string& bundleID) const;
    QPushButton* nameButton(const std::string& bundleID) const;
    QWidget* row(const std::string& bundleID) const;
    // The row's menu as a right-click opens it; owned by the caller.
    QMenu* rowMenu(const std::string& bundleID) const;

    void redrawNow();

private:
    std::set<std::string> checklistSet() const;
    std::set<std::string> pending() const;
    void redrawLater();

    AppModel& m_model;
    ImageLoader& m_loader;
    bool m_pendingRedraw = false;
    std::set<std::string> m_selected;
    bool m_showAll = false;
    std::vector<AppRow> m_ranked;
    std::vector<std::string> m_shown;

    NoticeBar* m_notice;
    PrivacyReportCard* m_reportCard;
    ChecklistCard* m_checklistCard;
    DashboardCard* m_ranking;
    QLabel* m_message;
    QWidget* m_list;
    QPushButton* m_add;
    QPushButton* m_select;
    QVBoxLayout* m_rows;
    QPushButton* m_showAllButton;
    DashboardCard* m_settings;
    QVBoxLayout* m_settingsBody;
};

} // namespace Sorrelby
