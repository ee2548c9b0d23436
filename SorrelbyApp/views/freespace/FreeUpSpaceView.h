#pragma once
#include "SorrelbyApp/model/apps/AppRow.h"
#include "SorrelbyApp/model/apps/UsageSummary.h"
#include "SorrelbyApp/model/freespace/FreeUpSpacePlan.h"
#include "SorrelbyApp/model/health/OSUpdateFeed.h"
#include "SorrelbyApp/views/widgets/CoalescedRefresh.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QScrollArea>
#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace Sorrelby {

class AppModel;
class CameraRollVideos;
class MaybeDeleteTrialCard;
class OnDeviceStepsView;
class SuggestionRow;

// The Free Up Space page: how much should be free, which apps could go to get there (the plan's own
// pick, or the owner's ticks), and the ways on: the Recycle Bin or a two-week folder on the device. Every
// figure is worked out from the model on each drawing; only the target and the ticks are the page's own.
class FreeUpSpaceView final : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int contentWidth = 820;
    static constexpr int shownSuggestions = 60;
    static constexpr int shownNames = 8;
    static constexpr double gigabyte = 1'000'000'000;
    // A typed target is kept within this many gigabytes, so that its byte count always fits.
    static constexpr double largestTarget = 1'000'000;
    static constexpr double stepperMinimum = 1;
    static constexpr double stepperMaximum = 500;
    static constexpr int presets[] = {5, 10, 20, 50};
    static constexpr const char* folderNote = "In two weeks Sorrelby shows which you opened.";

    // The page's own state, afresh each time the page is made.
    struct Ticks {
        double targetGB = 10;
        std::set<std::string> ticked; // the owner's ticks, used while `customized`
        bool customized = false;
        std::optional<int> staged; // apps the last bin action really put in the Recycle Bin

        // What is shown ticked: the owner's ticks, else the plan's pick.
        std::set<std::string> selection(const FreeUpSpacePlan& plan) const;
        // A new target, typed or stepped: one that is no finite number keeps the last; the rest is kept
        // within 0 to `largestTarget`. A real change drops the owner's ticks and the bin's confirmation.
        void setTarget(double gigabytes);
        // The Recycle Bin changed: the ticks follow the plan again; the confirmation stays.
        void trayChanged();
        // A tick or untick by the owner, starting from what is shown now.
        void toggle(const std::string& bundleID, bool on, const FreeUpSpacePlan& plan);
        // The bin action, after the bin gained `added` apps.
        void binned(std::size_t added);
        bool operator==(const Ticks&) const = default;
    };

    // The plan's target in bytes, the fraction dropped.
    static std::int64_t targetBytes(double gigabytes);
    // The stepper's next value, kept within 1 to 500; the same value at a bound.
    static double stepped(double gigabytes, int direction);
    // The sum of the selected suggestions' bytes; selected apps that are no suggestion count nothing.
    static std::int64_t tickedTotal(const FreeUpSpacePlan& plan, const std::set<std::string>& selection);

    struct Header {
        std::optional<QString> connectHint; // without an overview, in place of the figures
        QString freeNow;
        std::optional<QString> purgeable;
        std::optional<QString> updateHint;
        bool operator==(const Header&) const = default;
    };
    static constexpr const char* purgeableHelp =
        "Space iOS clears by itself when it needs room (caches, downloaded iCloud files). It may cover part of "
        "what you need without deleting anything.";
    static Header header(const FreeUpSpacePlan& plan, bool hasOverview, const OSUpdateStatus& update,
                         const std::string& osName, const std::string& deviceWord);

    // A sentence with its symbol and colour; no tint: the primary text colour.
    struct Line {
        QString text;
        std::string symbol;
        std::optional<ViewStyle::Tint> tint;
        bool operator==(const Line&) const = default;
    };
    static std::optional<Line> coverage(const FreeUpSpacePlan& plan, bool hasOverview, std::int64_t tickedTotal,
                                        const std::string& deviceWord);
    static std::optional<QString> usageNote(const FreeUpSpacePlan& plan, const std::optional<UsageSummary>& usage,
                                            const std::string& deviceWord);
    // Whole days from `from` to `to`, rounded up, at least 1.
    static std::int64_t watchedDays(DeviceCore::Date from, DeviceCore::Date to);

    struct Actions {
        QString binTitle;
        bool binEnabled = false;
        QString folderHelp;
        bool folderEnabled = false;
        std::optional<QString> staged;
        bool operator==(const Actions&) const = default;
    };
    static constexpr const char* binHelp = "Nothing is deleted yet: the Recycle Bin is where you review and confirm.";
    static constexpr const char* noSuggestion =
        "No app qualifies: every app is either used, can't be downloaded again, or carries a warning.";
    static Actions actions(std::size_t selected, bool ready, bool homeScreenKnown, std::optional<int> staged,
                           const std::string& deviceWord);
    static bool showsSuggestions(const FreeUpSpacePlan& plan);
    // "and 2 smaller ones" past the rows shown; none when every suggestion has a row.
    static std::optional<QString> moreLine(const FreeUpSpacePlan& plan);

    static QString reasonLine(const FreeUpSpacePlan::Suggestion& suggestion);
    static std::optional<QString> dataNote(const AppRow& row);

    struct SkippedBlock {
        QString heading;
        QString names;
        bool operator==(const SkippedBlock&) const = default;
    };
    static QString skippedTitle(const FreeUpSpacePlan& plan);
    static std::vector<SkippedBlock> skippedBlocks(const FreeUpSpacePlan& plan);

    explicit FreeUpSpaceView(AppModel& model, QWidget* parent = nullptr);
    ~FreeUpSpaceView() override;

    // The plan and the page's state as last drawn.
    const FreeUpSpacePlan& plan() const { return m_plan; }
    const Ticks& ticks() const { return m_ticks; }

    QLineEdit* targetField() const { return m_field; }
    QToolButton* stepDown() const { return m_down; }
    QToolButton* stepUp() const { return m_up; }
    const std::vector<QPushButton*>& presetButtons() const { return m_presets; }
    QLabel* headerHint() const { return m_connect; }
    QLabel* freeLabel() const { return m_free; }
    QLabel* purgeableLabel() const { return m_purgeable; }
    QLabel* updateLabel() const { return m_update; }
    QLabel* coverageLabel() const { return m_coverage; }
    QLabel* coverageSymbol() const { return m_coverageIcon; }
    QLabel* usageLabel() const { return m_usage; }
    QWidget* suggestionsBox() const { return m_box; }
    QLabel* stagedLabel() const { return m_staged; }
    QPushButton* reviewBinButton() const { return m_review; }
    QPushButton* folderButton() const { return m_folder; }
    QPushButton* binButton() const { return m_bin; }
    QLabel* noSuggestionLabel() const { return m_none; }
    const std::vector<SuggestionRow*>& rows() const { return m_rows; }
    QLabel* moreLabel() const { return m_more; }
    QToolButton* skippedToggle() const { return m_skippedToggle; }
    QWidget* skippedContent() const { return m_skippedContent; }
    MaybeDeleteTrialCard* trialCard() const { return m_trial; }
    CameraRollVideos* videosCard() const { return m_videos; }
    OnDeviceStepsView* stepsCard() const { return m_steps; }

private:
    FreeUpSpacePlan makePlan() const;
    void setTarget(double gigabytes);
    void commitTyped();
    void putInBin();
    void tryInFolder();
    void refreshNow();
    void rebuildRows();
    void rebuildSkipped();

    AppModel& m_model;
    Ticks m_ticks;
    FreeUpSpacePlan m_plan;
    bool m_drawn = false;
    CoalescedRefresh m_redraw{this, [this] { refreshNow(); }};
    bool m_binning = false;
    std::vector<FreeUpSpacePlan::Suggestion> m_rowsShown;
    std::vector<FreeUpSpacePlan::Skipped> m_skippedShown;
    QLabel* m_connect;
    QWidget* m_figures;
    QLabel* m_freeIcon;
    QLabel* m_free;
    QWidget* m_purgeableRow;
    QLabel* m_purgeable;
    QLabel* m_update;
    QLineEdit* m_field;
    QToolButton* m_down;
    QToolButton* m_up;
    std::vector<QPushButton*> m_presets;
    QWidget* m_coverageRow;
    QLabel* m_coverageIcon;
    QLabel* m_coverage;
    QLabel* m_usage;
    MaybeDeleteTrialCard* m_trial;
    QWidget* m_box;
    QLabel* m_stagedIcon;
    QLabel* m_staged;
    QPushButton* m_review;
    QPushButton* m_folder;
    QPushButton* m_bin;
    QLabel* m_none;
    QVBoxLayout* m_rowsLayout;
    std::vector<SuggestionRow*> m_rows;
    QLabel* m_more;
    QToolButton* m_skippedToggle;
    QWidget* m_skippedContent;
    QVBoxLayout* m_skippedLayout;
    CameraRollVideos* m_videos;
    OnDeviceStepsView* m_steps;
};

// One suggested app: its tick, icon, name, reason and size. A click anywhere but on the tick opens the
// app on the Apps page.
class SuggestionRow final : public QWidget {
    Q_OBJECT
public:
    SuggestionRow(const FreeUpSpacePlan::Suggestion& suggestion, AppModel& model, QWidget* parent = nullptr);

    const std::string& bundleID() const { return m_bundleID; }
    QCheckBox* tick() const { return m_tick; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* reasonLabel() const { return m_reason; }
    QLabel* dataNoteLabel() const { return m_dataNote; }
    QLabel* sizeLabel() const { return m_size; }

signals:
    void clicked();
    void tickChanged(bool on);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::string m_bundleID;
    bool m_pressed = false;
    QCheckBox* m_tick;
    QLabel* m_name;
    QLabel* m_reason;
    QLabel* m_dataNote;
    QLabel* m_size;
};

} // namespace Sorrelby
