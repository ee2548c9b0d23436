#pragma once
#include "SorrelbyApp/views/checkup/CheckUpCard.h"

#include "DeviceCore/models/CameraRollItem.h"

#include "SorrelbyApp/views/widgets/CoalescedRefresh.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace Sorrelby {

class AppModel;
class Spinner;

// The largest videos kept on the device itself, the ten biggest listed, each copied to a folder here on
// request so that the owner can then delete them in Photos. The card never deletes anything.
class CameraRollVideos final : public CheckUpCard {
    Q_OBJECT
public:
    static constexpr int shownVideos = 10;

    struct Row {
        DeviceCore::CameraRollItem item;
        QString name;
        std::optional<QString> date;
        QString size;
        bool operator==(const Row&) const = default;
    };
    struct Content {
        QString title;
        QString buttonTitle;
        bool buttonEnabled = false;
        bool spinning = false;
        std::optional<QString> invitation; // before a listing
        std::optional<QString> summary;    // a listing with videos
        std::vector<Row> rows;
        std::optional<QString> copyAllTitle;
        std::optional<QString> deleteNote;
        std::optional<QString> noVideos; // a listing without videos
        std::optional<QString> message;
        bool operator==(const Content&) const = default;
    };
    static Content content(const std::optional<std::vector<DeviceCore::CameraRollItem>>& listing, bool reading,
                           const std::optional<std::string>& message, bool ready, const std::string& deviceWord);

    explicit CameraRollVideos(AppModel& model, QWidget* parent = nullptr);

    const Content& shown() const { return m_content; }
    QLabel* titleText() const { return m_title; }
    QPushButton* findButton() const { return m_find; }
    Spinner* spinner() const { return m_spinner; }
    QLabel* invitationLabel() const { return m_invitation; }
    QLabel* summaryLabel() const { return m_summary; }
    // One "Copy…" button per row shown, in order.
    const std::vector<QPushButton*>& copyButtons() const { return m_copyButtons; }
    QPushButton* copyAllButton() const { return m_copyAll; }
    QLabel* noVideosLabel() const { return m_noVideos; }
    QLabel* messageLabel() const { return m_message; }

private:
    void refresh();
    void rebuildRows();

    AppModel& m_model;
    Content m_content;
    bool m_built = false;
    CoalescedRefresh m_redraw{this, [this] { refresh(); }};
    QLabel* m_title;
    Spinner* m_spinner;
    QPushButton* m_find;
    QLabel* m_invitation;
    QLabel* m_summary;
    QVBoxLayout* m_rowsLayout;
    std::vector<QWidget*> m_rows;
    std::vector<QPushButton*> m_copyButtons;
    QPushButton* m_copyAll;
    QLabel* m_note;
    QLabel* m_noVideos;
    QLabel* m_message;
};

} // namespace Sorrelby
