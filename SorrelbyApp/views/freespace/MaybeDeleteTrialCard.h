#pragma once
#include "SorrelbyApp/model/apps/AppRow.h"
#include "SorrelbyApp/model/freespace/MaybeDeleteTrial.h"

#include "DeviceCore/homescreen/HomeScreenState.h"

#include "SorrelbyApp/views/widgets/CoalescedRefresh.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <set>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace Sorrelby {

class AppModel;
class CheckUpCard;

// The running two-week "Maybe Delete" trial of the selected device: which of its apps were opened since it
// started, and what to do next. Shows nothing without a trial (only the model's last message, if any).
class MaybeDeleteTrialCard final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* showHelp = "Open the Home Screen page and the folder, with its apps highlighted";

    struct Content {
        std::optional<QString> notice; // the model's message while there is no trial
        bool card = false;
        QString heading;
        QString status;
        std::optional<QString> message;
        std::optional<QString> opened;   // with reports
        std::optional<QString> unopened; // with reports
        std::optional<QString> noReport; // without
        QString binTitle;
        bool binEnabled = false;
        std::set<std::string> unopenedIDs;
        QString endHelp;
        bool showEnabled = false;
        QString putBackHelp;
        bool putBackEnabled = false;
        QString note;
        bool operator==(const Content&) const = default;
    };
    static Content content(const std::optional<MaybeDeleteTrial>& trial, const std::optional<std::string>& message,
                           const std::set<std::string>& opened, bool hasReports, const std::vector<AppRow>& rows,
                           const std::string& deviceWord, DeviceCore::Date now, bool homeScreenKnown, bool ready);

    explicit MaybeDeleteTrialCard(AppModel& model, QWidget* parent = nullptr);

    const Content& shown() const { return m_content; }
    QLabel* noticeLabel() const { return m_notice; }
    QWidget* card() const;
    QLabel* headingLabel() const { return m_heading; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* messageLabel() const { return m_message; }
    QLabel* openedLabel() const { return m_opened; }
    QLabel* unopenedLabel() const { return m_unopened; }
    QLabel* noReportLabel() const { return m_noReport; }
    QPushButton* binButton() const { return m_bin; }
    QPushButton* endButton() const { return m_end; }
    QPushButton* showButton() const { return m_show; }
    QPushButton* putBackButton() const { return m_putBack; }

    // The first of the trial's apps that the layout shown holds; none when none is on it.
    static std::optional<std::string> firstOnLayout(const MaybeDeleteTrial& trial,
                                                    const std::optional<DeviceCore::HomeScreenState>& state);

private:
    void refresh();
    void showFolder();

    AppModel& m_model;
    Content m_content;
    bool m_built = false;
    CoalescedRefresh m_redraw{this, [this] { refresh(); }};
    QLabel* m_notice;
    QWidget* m_noticeRow;
    CheckUpCard* m_card;
    QLabel* m_heading;
    QLabel* m_status;
    QLabel* m_message;
    QLabel* m_opened;
    QLabel* m_unopened;
    QLabel* m_noReport;
    QPushButton* m_bin;
    QPushButton* m_end;
    QPushButton* m_show;
    QPushButton* m_putBack;
    QLabel* m_note;
};

} // namespace Sorrelby
