#pragma once
#include "SorrelbyApp/model/dashboard/DashboardLayout.h"
#include "SorrelbyApp/views/dashboard/TileDropDelegate.h"

#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QToolButton;

namespace Sorrelby {

class AppModel;

// The wrapper around each tile's card: dimmed with editing chrome while customizing, a drag source and a
// drop target for rearranging, with a context menu and accessibility actions to move and remove the tile.
class DashboardTileFrame : public QWidget {
    Q_OBJECT
public:
    struct MenuItem {
        QString title; // empty for a separator
        bool enabled = true;
    };
    // The context menu, enabled by the tile's place in the layout's list (not its column).
    static std::vector<MenuItem> menuItems(const DashboardLayout& layout, DashboardTile tile);
    // Runs a menu item or an accessibility action of that title; whether it named one.
    static bool run(AppModel& model, DashboardTile tile, const QString& title);
    // The named accessibility actions.
    static QStringList accessibilityActions();

    // A drag preview: the title and the symbol on a translucent rounded rectangle, at `ratio`.
    static QPixmap dragPreview(const QString& title, const std::string& symbol, const QPalette& palette, qreal ratio);
    // The remove button's icon: a white minus on a red disc, `side` points wide, at `ratio`.
    static QIcon removeIcon(int side, qreal ratio);

    // `state` is the page's, which outlives the frame; `animate` runs an edit inside the page's animation.
    DashboardTileFrame(AppModel& model, DashboardPageState& state, DashboardTile tile, QWidget* content,
                       std::function<void(std::function<void()>)> animate, QWidget* parent = nullptr);

    DashboardTile tile() const { return tile_; }
    QWidget* content() const { return content_; }
    // Follows the customizing mode and the dragged tile.
    void refreshChrome();

signals:
    // The page shows the drop marker and animates it when the spot moved.
    void dropSpotChanged(bool moved);
    // A tile drag began or ended here; the page redraws every frame's border.
    void draggingChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    TileDropDelegate delegate() const;
    void startDrag();

    AppModel& model_;
    DashboardPageState& state_;
    DashboardTile tile_;
    QWidget* content_;
    std::function<void(std::function<void()>)> animate_;
    QWidget* dim_ = nullptr;
    QWidget* chrome_ = nullptr;
    QToolButton* remove_ = nullptr;
    QPoint pressed_;
    bool pressing_ = false;
};

} // namespace Sorrelby
