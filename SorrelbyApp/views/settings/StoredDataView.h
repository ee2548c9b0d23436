#pragma once
#include "SorrelbyApp/model/stores/ScanRecord.h"
#include "SorrelbyApp/model/stores/ScanRetention.h"
#include "SorrelbyApp/model/stores/StoredDataItem.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace Sorrelby {

class AppModel;

// The Stored Data window: what Sorrelby keeps on this computer and how much, clearing what can be fetched
// again, how saved scans are thinned out, and the saved scans of one device to delete from. Every figure
// is read from the model afresh; every change is one model operation after a confirmation.
class StoredDataView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int defaultWidth = 700;
    static constexpr int defaultHeight = 780;
    static constexpr int minimumWidth = 620;
    static constexpr int minimumHeight = 560;
    // The average scan size never reads below this.
    static constexpr std::int64_t averageScanFloor = 60000;

    // The periods "Delete Older Than" offers, the label in lower case.
    struct Period {
        int days;
        const char* label;
    };
    static const std::vector<Period>& periods();

    // The destructive action waiting for its confirmation.
    struct PendingAction {
        struct DeleteSelected {
            int count;
            bool operator==(const DeleteSelected&) const = default;
        };
        struct OlderThan {
            int days;
            std::string label;
            bool operator==(const OlderThan&) const = default;
        };
        struct Clear {
            StoredDataItem::Kind kind;
            bool operator==(const Clear&) const = default;
        };
        struct DeleteAll {
            bool operator==(const DeleteAll&) const = default;
        };
        struct Thin {
            bool operator==(const Thin&) const = default;
        };
        std::variant<DeleteSelected, OlderThan, Clear, DeleteAll, Thin> value;

        std::string id() const;
        bool operator==(const PendingAction&) const = default;
    };
    struct Confirmation {
        QString title;
        QString button;
        QString message;
    };
    static Confirmation confirmation(const PendingAction& pending);

    // The window's figures, from the measured items, the saved scans of every device with scans, the
    // recent rate of scanning and the retention preset.
    struct Figures {
        std::int64_t savedBytes = 0;
        std::int64_t copyBytes = 0;
        long long roundedRate = 1;
        int estimatedCount = 0;
        std::int64_t averageScanBytes = averageScanFloor;
        std::int64_t fullBytes = 0;
        std::int64_t dailyGrowthBytes = 0;
    };
    static Figures figures(const std::vector<StoredDataItem>& items,
                           const std::vector<std::vector<ScanInfo>>& scansOfEachDevice, double scansPerDay,
                           ScanRetention::Preset preset);

    static QString heading(const Figures& figures);
    static QString rateText(const Figures& figures);
    // The grey full-size line, or the orange growth line of "Keep everything".
    static QString retentionLine(const Figures& figures, ScanRetention::Preset preset);
    static QString filesText(int count);
    static QString scansText(int count, std::int64_t bytes);
    static QString selectedText(int count, std::int64_t bytes);
    static QString emptyText(bool anyDeviceHasScans);
    // `path` with the home folder written "~".
    static QString shortened(const std::filesystem::path& path, const QString& home);
    static QString footnote(const std::filesystem::path& support, const std::filesystem::path& caches,
                            const QString& home);

    explicit StoredDataView(AppModel& model, QWidget* parent = nullptr);
    ~StoredDataView() override;

    // The device whose saved scans show, and the scans selected among them.
    const std::optional<std::string>& udid() const { return m_udid; }
    const std::set<std::filesystem::path>& selection() const { return m_selection; }
    const std::optional<PendingAction>& pending() const { return m_pending; }
    // The confirmation on show while an action is pending.
    QDialog* confirmationDialog() const { return m_dialog; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

    // Asks to confirm `action`.
    void ask(const PendingAction& action);

    QLabel* headingLabel() const { return m_heading; }
    QLabel* retentionLabel() const { return m_retentionLine; }
    QLabel* rateLabel() const { return m_rate; }
    QLabel* summaryLabel() const { return m_summary; }
    QLabel* scansLabel() const { return m_scansText; }
    QLabel* selectedLabel() const { return m_selectedText; }
    QLabel* emptyLabel() const { return m_empty; }
    QLabel* footnoteLabel() const { return m_footnote; }
    QComboBox* devicePicker() const { return m_picker; }
    QListWidget* scanList() const { return m_list; }
    QPushButton* deleteSelectedButton() const { return m_deleteSelected; }
    QPushButton* olderThanMenu() const { return m_olderThan; }
    QPushButton* deleteAllButton() const { return m_deleteAll; }
    QPushButton* thinButton() const { return m_thin; }
    // The segment of each preset, and the Clear… button of each kind that has one.
    QToolButton* presetButton(ScanRetention::Preset preset) const;
    QPushButton* clearButton(StoredDataItem::Kind kind) const;
    // The size shown in a kind's row.
    QString sizeText(StoredDataItem::Kind kind) const;
    QLabel* sizeLabel(StoredDataItem::Kind kind) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void chooseDevice();
    void refresh();
    void refreshSelection();
    std::vector<ScanInfo> shownScans() const;
    void carryOut(const PendingAction& action);
    QWidget* buildItems(const std::vector<StoredDataItem>& items);

    AppModel& m_model;
    std::optional<std::string> m_udid;
    std::set<std::filesystem::path> m_selection;
    std::optional<PendingAction> m_pending;

    QScrollArea* m_scroll;
    QLabel* m_heading = nullptr;
    QVBoxLayout* m_itemsColumn = nullptr;
    QWidget* m_items = nullptr;
    std::vector<std::pair<StoredDataItem::Kind, QPushButton*>> m_clearButtons;
    std::vector<std::pair<StoredDataItem::Kind, QLabel*>> m_sizeLabels;
    QLabel* m_rate = nullptr;
    std::vector<std::pair<ScanRetention::Preset, QToolButton*>> m_presets;
    QLabel* m_summary = nullptr;
    QLabel* m_retentionLine = nullptr;
    QPushButton* m_thin = nullptr;
    QComboBox* m_picker = nullptr;
    QWidget* m_scansPart = nullptr;
    QLabel* m_scansText = nullptr;
    QListWidget* m_list = nullptr;
    QPushButton* m_deleteSelected = nullptr;
    QPushButton* m_olderThan = nullptr;
    QPushButton* m_deleteAll = nullptr;
    QLabel* m_selectedText = nullptr;
    QLabel* m_empty = nullptr;
    QLabel* m_footnote = nullptr;
    QPointer<QDialog> m_dialog;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_refreshing = false;
    bool m_stale = true;
};

} // namespace Sorrelby
