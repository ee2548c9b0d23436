#pragma once
#include "SorrelbyApp/views/homescreen/FolderPopover.h"
#include "SorrelbyApp/views/homescreen/HomeScreenDrop.h"
#include "SorrelbyApp/views/homescreen/HomeScreenTileMenu.h"
#include "SorrelbyApp/views/homescreen/HomeTileFrame.h"
#include "SorrelbyApp/views/homescreen/Material.h"
#include "SorrelbyApp/views/homescreen/PhoneScreenLayout.h"
#include "SorrelbyApp/views/widgets/LinkOpener.h"

#include "SorrelbyApp/model/core/TaskHandle.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QMenu;
class QMimeData;
class QPainter;
class QVariantAnimation;

namespace Sorrelby {

class AppModel;
class IconStore;
class HomeScreenDropTarget;
class ImageLoader;
struct PaintKit;

// The one drawing of a device's Home Screen: a page (or an open foldable's spread) with its wallpaper,
// status bar or side column, page dots, Dock and bezel, at any width. Read-only on the dashboard, the
// overview and the preview; interactive in the editor. It keeps no state of the model's: it reads its
// facts again whenever something they come from changes, at most once per turn of the event loop, and
// paints the picture once into a pixmap that it reuses until the facts, its size or pixel ratio or a
// loaded icon change; only the pulse of a located app is drawn over it frame by frame.
class PhoneScreenView final : public QWidget {
    Q_OBJECT

public:
    using Item = DeviceCore::HomeScreenLayout::Item;

    PhoneScreenView(AppModel& model, IconStore* icons, QWidget* parent = nullptr);
    ~PhoneScreenView() override;

    void setItems(std::vector<Item> items);
    void setDock(std::vector<Item> dock);
    void setPageIndex(std::int64_t index);
    void setPageCount(std::int64_t count);
    // The screen's width in points, without the bezel.
    void setDrawnWidth(double width);
    void setInteractive(bool interactive);
    void setLeftItems(std::optional<std::vector<Item>> items);
    void setLeftPageIndex(std::optional<std::int64_t> index);
    // Called with a page number when the user picks a page through its dot.
    std::function<void(std::int64_t)> onSelectPage;

    const PhoneScreenFields& fields() const { return m_fields; }
    const PhoneScreenFacts& facts() const { return m_facts; }
    const PhoneScreenScene& scene() const { return m_scene; }
    // The app tiles the editor's marquee may pick, in the view's coordinates.
    const std::vector<HomeTileFrame>& appTileFrames() const { return m_scene.tileFrames; }

    // How often the facts were read, and the still picture painted whole or only where tiles changed.
    int rebuilds() const { return m_rebuilds; }
    int staticPaints() const { return m_staticPaints; }
    int partialPaints() const { return m_partialPaints; }
    const Material& material() const { return m_material; }
    // The still picture at a pixel ratio, painted again only when something it shows changed.
    const QPixmap& stillPicture(qreal ratio);
    // The scale the pulsing tiles are drawn at now; 1.12 with animations off.
    double pulseScale() const;
    bool isPulsing() const;
    // Moves the running pulse to this point of its cycle (benchmarks step it frame by frame).
    void setPulseTime(int milliseconds);

    // Off in tests and screenshots: a located app is drawn at its largest and never moves.
    static void setAnimationsEnabled(bool enabled);
    static bool animationsEnabled();

    // Paints a whole scene (the still picture; with `skipPulsing` without the pulsing tiles), or with `area`
    // (in the drawing's coordinates, the painter clipped to it) only what reaches into it.
    // The wallpaper comes from the kit's material, prepared for the scene's screen.
    static void paintScene(QPainter& painter, const PhoneScreenScene& scene, const PaintKit& kit, bool skipPulsing,
                           const std::optional<QRectF>& area = std::nullopt);

    // Starts a drag of `data` (which it takes) from `source` with the tile's picture; QDrag::exec by
    // default. Tests put their own, which may deliver the drop before it returns, as QDrag::exec does.
    using DragStarter = std::function<void(QWidget& source, QMimeData* data, const QPixmap& picture)>;
    static void setDragStarter(DragStarter starter);
    static void startDrag(QWidget& source, QMimeData* data, const QPixmap& picture);

    // The text a drag from this point of the view offers; null where nothing may be dragged now.
    QMimeData* dragData(QPointF point) const;
    // What a drop there would be aimed at, with the x within the tile; none where nothing takes drops.
    std::optional<HomeScreenDrop::Target> dropTargetAt(QPointF point, double* x = nullptr) const;
    // Routes and performs a drop; whether it was taken.
    bool takeDrop(const QStringList& strings, QPointF point);
    // The menu of the tile at that point, described and built; none where a tile has nothing to offer.
    HomeScreenTileMenu::Entries menuEntries(QPointF point) const;
    QMenu* menuAt(QPointF point);
    // Opens a store page from a tile's menu.
    LinkOpener openLink = browserLinkOpener();

    // The accessible default action of an element (in the order PhoneScreenAccessibility lists them):
    // what a plain click does, and on a dot the page switch even for the current page.
    bool hasDefaultAction(std::size_t element) const;
    void doDefaultAction(std::size_t element);
    // The help tag at a point: a page dot's; none elsewhere.
    QString helpTag(QPointF point) const;

    // The folder this drawing shows open, when it is the drawing the folder was opened on and the folder
    // is still where it was recorded. Setting none closes it there; any other value is ignored.
    std::optional<OpenFolderItem> openFolderItem() const;
    void setOpenFolderItem(const std::optional<OpenFolderItem>& item);
    FolderPopover* popover() const { return m_popover.data(); }

    // The app tile showing its drop ring while a drag hovers over it.
    std::optional<std::size_t> ringTile() const { return m_ring; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void appTileFramesChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();
    std::optional<std::vector<QRectF>> changedTiles(PhoneScreenScene& scene, const PhoneScreenFacts& facts);
    void repaintStill(QRectF area);
    void followModel();
    void updatePulse();
    void updateClock();
    PaintKit kit() const;
    void setUpDrops();
    void hoverDrop(bool hovering, QPointF at);
    bool dropsOn() const;
    std::optional<std::size_t> tileAt(QPointF point) const;
    std::optional<std::int64_t> dotAt(QPointF point) const;
    QPixmap tilePicture(const ItemTile::Layout& tile) const;
    void click(const ItemTile::Layout& tile, Qt::KeyboardModifiers modifiers);
    void toggleFolder(const TileContext& context);
    void updatePopover(bool refill);
    void followAncestors();
    bool eventFilter(QObject* watched, QEvent* event) override;
    std::string folderName(const TileContext& context) const;

    AppModel& m_model;
    QPointer<IconStore> m_icons;
    ImageLoader& m_loader;
    PhoneScreenFields m_fields;
    PhoneScreenFacts m_facts;
    PhoneScreenScene m_scene;
    bool m_rebuildPending = false;
    int m_rebuilds = 0;
    // The still picture and what it was painted for.
    QPixmap m_static;
    bool m_staticValid = false;
    QSize m_staticSize;
    qreal m_staticRatio = 0;
    int m_staticPaints = 0;
    int m_partialPaints = 0;
    // Where tiles changed since the still picture was painted, one part per tile, in the drawing's
    // coordinates; painted again alone when nothing else changed. Past a few, the picture is painted whole.
    static constexpr std::size_t maximumDirtyParts = 8;
    std::vector<QRectF> m_staticDirty;
    bool m_staticSkipsPulsing = false;
    Material m_material;
    QVariantAnimation* m_pulse = nullptr;
    // Re-armed at each minute's start while a clock is drawn.
    std::optional<TaskHandle> m_clock;
    // A press on a tile or dot, until its release or its drag.
    struct Press {
        QPointF at;
        std::optional<ItemTile::Layout> tile;
        std::optional<std::int64_t> dot;
    };
    std::optional<Press> m_press;
    bool m_doubleClick = false;
    HomeScreenDropTarget* m_drops = nullptr;
    std::optional<std::size_t> m_ring;
    QPointer<FolderPopover> m_popover;
    std::vector<QPointer<QWidget>> m_ancestors;
};

} // namespace Sorrelby
