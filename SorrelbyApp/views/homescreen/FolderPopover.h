#pragma once
#include "SorrelbyApp/views/homescreen/ItemTile.h"
#include "SorrelbyApp/views/homescreen/TileContext.h"

#include "SorrelbyApp/model/homescreen/FolderRef.h"

#include "DeviceCore/homescreen/HomeScreenLayout.h"

#include <QFrame>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QMimeData;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace Sorrelby {

class AppModel;
class HomeScreenDropTarget;
class IconStore;

// The folder a drawing shows open: where it stands, what it holds, its tile's context and its icon in
// the screen's coordinates.
struct OpenFolderItem {
    FolderRef ref;
    DeviceCore::HomeScreenLayout::Folder folder;
    TileContext context;
    QRectF rect;

    bool operator==(const OpenFolderItem&) const = default;
};

// One page of an open folder: its tiles, drawn by the same code as the phone's, taking the same drags,
// drops, clicks and menus.
class FolderPageGrid final : public QWidget {
    Q_OBJECT

public:
    FolderPageGrid(AppModel& model, IconStore* icons, QWidget* parent = nullptr);

    void setTiles(std::vector<ItemTile::Layout> tiles, QSizeF size);
    const std::vector<ItemTile::Layout>& tiles() const { return m_tiles; }
    QPointF centreOf(const TileContext& context) const;

    QMimeData* dragData(QPointF point) const;
    bool takeDrop(const QStringList& strings, QPointF point);

    // The app tile showing its drop ring while a drag hovers over it.
    std::optional<std::size_t> ringTile() const { return m_ring; }

    QSize sizeHint() const override { return m_size; }
    QSize minimumSizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::optional<std::size_t> tileAt(QPointF point) const;

    AppModel& m_model;
    QPointer<IconStore> m_icons;
    std::vector<ItemTile::Layout> m_tiles;
    QSize m_size;
    std::optional<QPointF> m_press;
    std::optional<ItemTile::Layout> m_pressed;
    bool m_doubleClick = false;
    std::optional<std::size_t> m_ring;
};

// An open folder as a dark panel below its tile, with an arrow: a frame inside the window rather than a
// popup, so that a drag from it onto the page under it is not fought by a pointer grab.
class FolderPopover final : public QFrame {
    Q_OBJECT

public:
    FolderPopover(AppModel& model, IconStore* icons, QWidget& window);
    ~FolderPopover() override;

    // Shows the folder, pointing at `anchor` (in the window's coordinates); `refill` reads the model again.
    void present(const OpenFolderItem& item, const QRect& anchor, bool refill);
    // Called for Escape, or a press outside the popover that is not on `ownTile` (in global coordinates).
    std::function<void()> dismissed;
    std::function<bool(QPoint global)> onOwnTile;

    const OpenFolderItem& item() const { return m_item; }
    QLabel* title() const { return m_title; }
    QToolButton* pencil() const { return m_pencil; }
    QLabel* hint() const { return m_hint; }
    std::vector<QLabel*> captions() const { return m_captions; }
    std::vector<FolderPageGrid*> grids() const { return m_grids; }

    static constexpr int arrowHeight = 9;
    static const QColor background;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();
    void place();

    // What the panel's rows are made for; their tiles may change without it.
    struct Shape {
        std::string name;
        TileContext context;
        std::size_t pages = 0;
        bool editing = false;
        bool operator==(const Shape&) const = default;
    };

    AppModel& m_model;
    QPointer<IconStore> m_icons;
    OpenFolderItem m_item;
    Shape m_shape;
    bool m_filled = false;
    QRect m_anchor;
    int m_arrowX = 0;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_pencil = nullptr;
    QLabel* m_hint = nullptr;
    std::vector<QLabel*> m_captions;
    std::vector<FolderPageGrid*> m_grids;
};

} // namespace Sorrelby
