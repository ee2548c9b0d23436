#pragma once
#include "SorrelbyApp/model/apps/AppRow.h"
#include "SorrelbyApp/model/dashboard/DashboardNumber.h"
#include "SorrelbyApp/model/dashboard/DashboardTile.h"
#include "SorrelbyApp/views/dashboard/TileCard.h"
#include "SorrelbyApp/views/dashboard/TileContent.h"
#include "SorrelbyApp/views/dashboard/TileDropDelegate.h"

#include "DeviceCore/plist/Date.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QShortcut;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace Sorrelby {

class AppModel;
class ContentUnavailableView;
class DashboardTileFrame;
class MasonryLayout;
class NumbersRow;

// The Dashboard page: an optional customizing banner, the numbers row, the grid of tiles in masonry
// columns and the empty state. Every tile's content is rebuilt from the model when something it reads
// changes, at most once per turn of the event loop; painting only reads what was built.
class DashboardView final : public QWidget {
    Q_OBJECT

public:
    explicit DashboardView(AppModel& model, QWidget* parent = nullptr);
    ~DashboardView() override;

    // Off in tests and screenshots: every edit lands at once.
    static void setAnimationsEnabled(bool enabled);
    static bool animationsEnabled();

    // The page's own tiles, from the model at `now`.
    static TileContent deviceTile(const AppModel& model, DeviceCore::Date now);
    static TileContent storageTile(const AppModel& model);
    static TileContent sharedFilesTile(const AppModel& model, const std::vector<AppRow>& rows);
    static TileContent categoriesTile(const AppModel& model);
    static TileContent largestTile(const AppModel& model);
    static TileContent priceTile(const AppModel& model);
    static TileContent listingTile(const AppModel& model);
    static TileContent flagsTile(const AppModel& model);
    static TileContent backupsTile(const AppModel& model, DeviceCore::Date now);
    static TileContent recentDeletionsTile(const AppModel& model, DeviceCore::Date now);
    // The content of a tile the page draws in a plain card; none for a card of its own.
    static std::optional<TileContent> content(const AppModel& model, DashboardTile tile, DeviceCore::Date now);

    // The toolbar's button: "Customize" or "Done".
    static QString toolbarTitle(bool customizing);
    static std::string toolbarSymbol(bool customizing);
    // What the toolbar button does: flips the mode, then forgets any drag.
    void toggleCustomizing();

    const DashboardPageState& state() const { return m_state; }
    DashboardPageState& state() { return m_state; }
    QWidget* grid() const { return m_grid; }
    QWidget* banner() const { return m_banner; }
    NumbersRow* numbersRow() const { return m_numbers; }
    QWidget* tilePalette() const { return m_palette; }
    ContentUnavailableView* emptyState() const { return m_empty; }
    QPushButton* emptyStateButton() const { return m_emptyButton; }
    QPushButton* doneButton() const { return m_done; }
    QPushButton* resetButton() const { return m_reset; }
    QCheckBox* numbersCheck() const { return m_numbersCheck; }
    QWidget* marker() const { return m_marker; }
    // The shown tile frames, in the layout's order.
    std::vector<DashboardTileFrame*> frames() const;
    DashboardTileFrame* frame(DashboardTile tile) const;
    // The palette's add buttons, in their order.
    std::vector<QAbstractButton*> paletteButtons() const;
    // How often the tiles were built.
    int rebuilds() const { return m_rebuilds; }
    // Makes the relative times again, as the page timer does.
    void refreshTimes();
    // Shows the marker for the page state's drop spot, as a drag over the grid does.
    void refreshMarkerForPicture() { refreshMarker(false); }
    // Builds now what a signal asked for (tests do not wait for the event loop).
    void flush();

    // Runs an edit of the dashboard inside the page's animation, or at once with animations off.
    void animated(const std::function<void()>& edit);

signals:
    void rebuilt();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void schedule();
    void rebuild();
    void rebuildNumbers();
    void refreshMarker(bool animate);
    void collectFrames();
    // What a plain card shows: its title row and its content.
    struct PlainLook {
        TileCard card;
        std::optional<TileContent> content;
    };
    // A plain card from its look; a card of its own without one.
    QWidget* makeTile(DashboardTile tile, const PlainLook* look);
    QWidget* makePalette();
    QWidget* makeBanner();

    AppModel& m_model;
    DashboardPageState m_state;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_stack = nullptr;
    QWidget* m_banner = nullptr;
    QCheckBox* m_numbersCheck = nullptr;
    QPushButton* m_reset = nullptr;
    QPushButton* m_done = nullptr;
    QShortcut* m_return = nullptr;
    NumbersRow* m_numbers = nullptr;
    QWidget* m_gridArea = nullptr;
    QWidget* m_grid = nullptr;
    MasonryLayout* m_masonry = nullptr;
    QWidget* m_dropSpace = nullptr;
    QWidget* m_palette = nullptr;
    QWidget* m_marker = nullptr;
    ContentUnavailableView* m_empty = nullptr;
    QPushButton* m_emptyButton = nullptr;
    QTimer* m_clock = nullptr;
    std::map<DashboardTile, QPointer<DashboardTileFrame>> m_frames;
    std::vector<DashboardTile> m_builtTiles;
    std::map<DashboardTile, PlainLook> m_looks; // of the plain cards shown
    bool m_pending = false;
    bool m_shown = false;
    int m_rebuilds = 0;
};

} // namespace Sorrelby
