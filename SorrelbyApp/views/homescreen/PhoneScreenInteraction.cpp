// The interactive half of the drawn phone: drags from its tiles, drops on its tiles, pages, dots and Dock,
// and clicks. Every change is a request to the model; the drawing follows once the model changed.
#include "SorrelbyApp/views/homescreen/PhoneScreenView.h"

#include "SorrelbyApp/views/homescreen/HomeScreenDropTarget.h"
#include "SorrelbyApp/views/homescreen/HomeScreenTileMenu.h"
#include "SorrelbyApp/views/homescreen/PaintKit.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace Sorrelby {

namespace {

// Made at first use and shared by all views. While it is empty, startDrag() runs a real drag.
PhoneScreenView::DragStarter& dragStarter()
{
    static PhoneScreenView::DragStarter starter;
    return starter;
}

} // namespace

void PhoneScreenView::setDragStarter(DragStarter starter) { dragStarter() = std::move(starter); }

// A starter that is set takes over the whole drag, the data included. Otherwise the QDrag owns the
// data, and exec() returns only after the drag has ended, with events handled meanwhile, so
// callers must expect the model and the views to have changed.
void PhoneScreenView::startDrag(QWidget& source, QMimeData* data, const QPixmap& picture)
{
    if (dragStarter()) {
        dragStarter()(source, data, picture);
        return;
    }
    auto* drag = new QDrag(&source);
    drag->setMimeData(data);
    if (!picture.isNull()) {
        drag->setPixmap(picture);
        // The hot spot is in logical units: a picture 240 pixels wide at a ratio of 2 is held at
        // 60, its middle.
        drag->setHotSpot(QPoint(static_cast<int>(picture.width() / picture.devicePixelRatio() / 2),
                                static_cast<int>(picture.height() / picture.devicePixelRatio() / 2)));
    }
    // The data only names the item and the move is a request to the model, so the source has
    // nothing to remove afterwards and copying is enough.
    drag->exec(Qt::CopyAction);
}

void PhoneScreenView::setUpDrops()
{
    m_drops = new HomeScreenDropTarget(*this, [this] { return dropsOn(); },
                                       [this](const QStringList& strings, QPointF at) { return takeDrop(strings, at); });
    // Uses the same target and the same route as takeDrop(), so that a place refused while
    // hovering is also refused on release.
    m_drops->accepts = [this](const QStringList& strings, QPointF at) {
        double x = 0;
        const auto target = dropTargetAt(at, &x);
        return target && HomeScreenDrop::route(strings.front().toStdString(), *target, x).kind != HomeScreenDrop::Kind::refuse;
    };
    m_drops->hovering = [this](bool hovering, QPointF at) { hoverDrop(hovering, at); };
}

// Asked again at the drop itself, so a drag still under way when editing ends changes nothing.
bool PhoneScreenView::dropsOn() const { return m_fields.interactive && m_model.isEditingHomeScreen(); }

std::optional<std::size_t> PhoneScreenView::tileAt(QPointF point) const
{
    // Points arrive in view coordinates, while the scene's rectangles count from the screen's
    // origin.
    const QPointF at = point - m_scene.screenOrigin;
    // The Dock's tiles are drawn last, over anything a page might reach into.
    for (std::size_t i = m_scene.tiles.size(); i-- > 0;)
        if (m_scene.tiles[i].cell.contains(at))
            return i;
    return std::nullopt;
}

// Gives the page the dot stands for, not the dot's position in the list.
std::optional<std::int64_t> PhoneScreenView::dotAt(QPointF point) const
{
    const QPointF at = point - m_scene.screenOrigin;
    for (const PhoneScreenScene::Dot& dot : m_scene.dots)
        if (dot.clickArea.contains(at))
            return dot.page;
    return std::nullopt;
}

// The order of the tests matters: a tile lies on a page or in the Dock, so it has to be tried
// before the area around it. The distance from the tile's left edge is written to x only when a
// tile is hit, so callers set x to 0 beforehand.
std::optional<HomeScreenDrop::Target> PhoneScreenView::dropTargetAt(QPointF point, double* x) const
{
    using Kind = HomeScreenDrop::Target::Kind;
    if (!dropsOn())
        return std::nullopt;
    const QPointF at = point - m_scene.screenOrigin;
    if (const auto index = tileAt(point)) {
        const ItemTile::Layout& tile = m_scene.tiles[*index];
        HomeScreenDrop::Target target;
        target.context = tile.context;
        target.cellWidth = tile.cell.width();
        if (x)
            *x = at.x() - tile.cell.left();
        switch (tile.kind) {
        case ItemTile::Kind::app:
            target.kind = Kind::appTile;
            target.bundleID = tile.app->bundleID;
            return target;
        case ItemTile::Kind::folder: target.kind = Kind::folderTile; return target;
        case ItemTile::Kind::widget:
            target.kind = Kind::widgetTile;
            target.widgetID = tile.widgetID;
            return target;
        case ItemTile::Kind::other: break; // takes nothing: the page under it does
        }
    }
    // Starts afresh, so that the context and width of a tile that takes nothing do not carry over.
    HomeScreenDrop::Target target;
    if (m_scene.pageGrid.contains(at)) {
        target.page = m_fields.pageIndex;
        return target;
    }
    if (m_scene.leftGrid && m_fields.leftPageIndex && m_scene.leftGrid->contains(at)) {
        target.page = *m_fields.leftPageIndex;
        return target;
    }
    if (const auto dot = dotAt(point)) {
        target.page = *dot;
        return target;
    }
    if (m_scene.dockGlass.rect.contains(at)) {
        target.kind = Kind::dock;
        return target;
    }
    return std::nullopt;
}

// True once the drop was handed to the model. False means that nothing was sent: no editing, no
// string, no target under the point, or a refusal by route().
bool PhoneScreenView::takeDrop(const QStringList& strings, QPointF point)
{
    // A model change not drawn yet would have the drop aimed at a place that moved.
    if (m_rebuildPending)
        rebuild();
    if (!dropsOn() || strings.isEmpty())
        return false;
    double x = 0;
    const auto target = dropTargetAt(point, &x);
    if (!target)
        return false;
    const HomeScreenDrop drop = HomeScreenDrop::route(strings.front().toStdString(), *target, x);
    if (drop.kind == HomeScreenDrop::Kind::refuse)
        return false;
    HomeScreenDrop::perform(m_model, drop);
    // Drawn at once: a folder the drop emptied lets its popover go now, not after the drag.
    if (m_rebuildPending)
        rebuild();
    return true;
}

// Only app tiles get the ring; folders, widgets and empty places clear it. It repaints only when
// the ring moves to another tile or goes away.
void PhoneScreenView::hoverDrop(bool hovering, QPointF at)
{
    std::optional<std::size_t> ring;
    if (hovering)
        if (const auto index = tileAt(at); index && m_scene.tiles[*index].kind == ItemTile::Kind::app)
            ring = index;
    if (ring == m_ring)
        return;
    m_ring = ring;
    update();
}

// Null means that no drag starts; otherwise the caller takes over the returned object. The payload
// is text that names the item: a bundle ID, a folder's page and index, or a prefixed widget ID.
QMimeData* PhoneScreenView::dragData(QPointF point) const
{
    if (!m_fields.interactive)
        return nullptr;
    const auto index = tileAt(point);
    if (!index)
        return nullptr;
    const ItemTile::Layout& tile = m_scene.tiles[*index];
    const bool editing = m_model.isEditingHomeScreen();
    std::string payload;
    switch (tile.kind) {
    case ItemTile::Kind::app:
        // Outside editing an app can still be dragged if the model can bag it; folders and widgets
        // need editing.
        if (editing || m_model.canBag(tile.app->bundleID))
            payload = tile.app->bundleID;
        break;
    case ItemTile::Kind::folder:
        // The payload is built from a page number, so a folder in the Dock yields none and cannot
        // be dragged.
        if (editing && tile.context.kind == TileContext::Kind::page && tile.context.page)
            payload = AppModel::folderPayload(*tile.context.page, tile.context.index);
        break;
    case ItemTile::Kind::widget:
        if (editing && tile.widgetID)
            payload = std::string(AppModel::widgetDragPrefix) + *tile.widgetID;
        break;
    case ItemTile::Kind::other: break;
    }
    if (payload.empty())
        return nullptr;
    auto* data = new QMimeData;
    data->setText(QString::fromStdString(payload));
    return data;
}

QPixmap PhoneScreenView::tilePicture(const ItemTile::Layout& tile) const
{
    const qreal ratio = devicePixelRatioF();
    // At least 1 by 1, because a painter cannot begin on an empty pixmap. At a ratio of 2 a tile
    // of 60 by 80 gets 120 by 160 pixels but still measures 60 by 80.
    const QSize size = tile.cell.size().toSize().expandedTo(QSize(1, 1));
    QPixmap picture(size * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // The tile paints itself at its place in the scene, so the painter is shifted to bring that
    // corner to 0, 0.
    painter.translate(-tile.cell.topLeft());
    ItemTile::paint(painter, tile, kit());
    return picture;
}

// Only remembers what was pressed. Moving far enough turns the press into a drag, releasing it
// before that into a click.
void PhoneScreenView::mousePressEvent(QMouseEvent* event)
{
    // The press has to be matched with what the model holds now, not with a drawing about to be
    // replaced.
    if (m_rebuildPending)
        rebuild();
    m_press.reset();
    // A read-only drawing takes no clicks, and a press on no tile is the parent's (the editor's marquee).
    if (!m_fields.interactive || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPointF at = event->position();
    if (const auto index = tileAt(at)) {
        // The tile's layout is copied, not referred to by index, so a rebuild before the release
        // does not turn it into another tile.
        m_press = Press{at, m_scene.tiles[*index], std::nullopt};
    } else if (const auto dot = dotAt(at)) {
        m_press = Press{at, std::nullopt, dot};
    } else {
        event->ignore();
        return;
    }
    event->accept();
}

void PhoneScreenView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_press || !m_press->tile || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    // The distance is the sum of both directions: with a threshold of 10, moving 6 across and 4
    // down starts a drag.
    if ((event->position() - m_press->at).manhattanLength() < QApplication::startDragDistance())
        return;
    const Press press = *m_press;
    // Cleared before the drag, so that no later release counts as a click, even when the tile
    // turns out not to be draggable.
    m_press.reset();
    // Taken where the press began, since the pointer may already have left that tile.
    QMimeData* data = dragData(press.at);
    if (!data)
        return;
    QPointer<PhoneScreenView> self(this);
    startDrag(*this, data, tilePicture(*press.tile));
    // The drop may have changed the model, or let this drawing go: nothing of the press is kept.
    if (self)
        self->m_ring.reset();
}

// Acts on what was pressed without looking at where the button was released. The press is cleared
// first, because a click can change the model. A press on the dot of the page already shown does
// nothing.
void PhoneScreenView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_press || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const Press press = *m_press;
    m_press.reset();
    // The release that ends a double click is no second click.
    if (m_doubleClick) {
        // Qt sends press, release, double click, release. The first release has already clicked,
        // so this one only takes the flag down.
        m_doubleClick = false;
        return;
    }
    if (press.tile)
        click(*press.tile, event->modifiers());
    else if (press.dot && *press.dot != m_fields.pageIndex && onSelectPage)
        onSelectPage(*press.dot);
}

void PhoneScreenView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!m_fields.interactive || (!tileAt(event->position()) && !dotAt(event->position()))) {
        event->ignore();
        return;
    }
    m_doubleClick = true;
    // A press with neither tile nor dot: it lets the coming release get past its first test and
    // reach the flag, and it cannot start a drag. Without it the flag would stay up and swallow a
    // later click.
    m_press = Press{event->position(), std::nullopt, std::nullopt};
}

// Modifiers matter for apps only. A folder opens or closes, a widget with an ID becomes the
// selected one, and other tiles do nothing.
void PhoneScreenView::click(const ItemTile::Layout& tile, Qt::KeyboardModifiers modifiers)
{
    if (!m_fields.interactive)
        return;
    switch (tile.kind) {
    case ItemTile::Kind::app: {
        HomeScreenTileMenu::clickApp(m_model, tile.app->bundleID, modifiers);
        break;
    }
    case ItemTile::Kind::folder: toggleFolder(tile.context); break;
    case ItemTile::Kind::widget:
        if (tile.widgetID)
            m_model.setSelectedWidgetID(tile.widgetID);
        break;
    case ItemTile::Kind::other: break;
    }
}

// The page index names this phone; openFolderItem() compares the same number with the model's
// openFolderPhone().
void PhoneScreenView::toggleFolder(const TileContext& context)
{
    if (m_fields.interactive)
        HomeScreenTileMenu::toggleFolder(m_model, context, static_cast<int>(m_fields.pageIndex));
}

// Looks in the drawing's own items, in the Dock, the page or the left page according to the
// context. Empty when the context belongs elsewhere, the index is out of range or the item there
// is no folder.
std::string PhoneScreenView::folderName(const TileContext& context) const
{
    const std::vector<Item>* items = nullptr;
    if (context.kind == TileContext::Kind::dock)
        items = &m_fields.dock;
    else if (context.page == m_fields.pageIndex)
        items = &m_fields.items;
    else if (m_fields.leftItems && context.page == m_fields.leftPageIndex)
        items = &*m_fields.leftItems;
    if (!items || context.index < 0 || static_cast<std::size_t>(context.index) >= items->size())
        return {};
    const auto* folder = (*items)[static_cast<std::size_t>(context.index)].asFolder();
    return folder ? folder->name : std::string();
}

// Empty for a read-only drawing, a point on no tile, and a tile of the last kind.
HomeScreenTileMenu::Entries PhoneScreenView::menuEntries(QPointF point) const
{
    const auto index = tileAt(point);
    if (!index || !m_fields.interactive)
        return {};
    const ItemTile::Layout& tile = m_scene.tiles[*index];
    switch (tile.kind) {
    case ItemTile::Kind::app: return HomeScreenTileMenu::forApp(m_model, tile.app->bundleID, tile.context, true);
    case ItemTile::Kind::folder:
        return HomeScreenTileMenu::forFolder(m_model, folderName(tile.context), tile.context, true,
                                             static_cast<int>(m_fields.pageIndex));
    case ItemTile::Kind::widget: return HomeScreenTileMenu::forWidget(m_model, tile.context, true);
    case ItemTile::Kind::other: break;
    }
    return {};
}

QMenu* PhoneScreenView::menuAt(QPointF point)
{
    // Brings the tiles up to date first, so that the entries belong to the item now under the
    // pointer.
    if (m_rebuildPending)
        rebuild();
    return HomeScreenTileMenu::build(m_model, menuEntries(point), openLink, this);
}

void PhoneScreenView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = menuAt(event->pos());
    if (!menu) {
        event->ignore();
        return;
    }
    // Returns at once, so nothing here runs after a menu command that might have let the view go.
    menu->popup(event->globalPos());
}

namespace {

// An element's tile or dot: the Today panel comes first, then the tiles, then the dots.
struct ElementRef {
    // At most one of the two is set; neither is for the Today panel or an index past the end.
    const ItemTile::Layout* tile = nullptr;
    const PhoneScreenScene::Dot* dot = nullptr;
};

// Undoes the numbering of PhoneScreenAccessibility::elements(). With a Today panel and 5 tiles, 0
// is the panel, 1 to 5 are the tiles and 6 is the first dot: 6 less 1 is 5, less 5 tiles is 0. The
// pointers lead into the scene and must not be kept beyond its next rebuild.
ElementRef elementOf(const PhoneScreenScene& scene, std::size_t element)
{
    std::size_t index = element;
    if (scene.today) {
        if (index == 0)
            return {};
        --index;
    }
    if (index < scene.tiles.size())
        return {&scene.tiles[index], nullptr};
    index -= scene.tiles.size();
    if (index < scene.dots.size())
        return {nullptr, &scene.dots[index]};
    return {};
}

} // namespace

// Dots, apps and folders that are not themselves inside a folder can be pressed. Widgets cannot,
// though a mouse click selects them.
bool PhoneScreenView::hasDefaultAction(std::size_t element) const
{
    if (!m_fields.interactive)
        return false;
    const ElementRef ref = elementOf(m_scene, element);
    if (ref.dot)
        return true;
    return ref.tile && (ref.tile->kind == ItemTile::Kind::app ||
                        (ref.tile->kind == ItemTile::Kind::folder && ref.tile->context.kind != TileContext::Kind::folder));
}

void PhoneScreenView::doDefaultAction(std::size_t element)
{
    // A client may press after the scene has changed, so the index is checked again. Past this
    // point there is a dot or a tile, and a tile is an app or a folder, which the last branch
    // relies on.
    if (!hasDefaultAction(element))
        return;
    const ElementRef ref = elementOf(m_scene, element);
    if (ref.dot) {
        // Unlike a mouse click, this also reports the page already shown.
        if (onSelectPage)
            onSelectPage(ref.dot->page);
        return;
    }
    if (ref.tile->kind == ItemTile::Kind::app)
        m_model.selectFromHomeScreen(ref.tile->app->bundleID);
    else
        toggleFolder(ref.tile->context);
}

QString PhoneScreenView::helpTag(QPointF point) const
{
    if (!m_fields.interactive)
        return {};
    const auto dot = dotAt(point);
    if (!dot)
        return {};
    // Pages count from 0 but are shown from 1: the dot of page 3 reads "page 4".
    const QString page = QString::number(*dot + 1);
    if (m_model.isEditingHomeScreen())
        return "Click to show page " + page + "; drop an app here to move it there";
    return *dot == m_fields.pageIndex ? QString() : "Show page " + page;
}

bool PhoneScreenView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tag = helpTag(help->pos());
        if (tag.isEmpty()) {
            // Takes away a tip left over from a dot nearby; ignoring the event then lets the
            // parent offer its own.
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tag, this);
        }
        return true;
    }
    // The base class goes first, so that the popover is updated after the widget has handled the
    // change.
    const bool handled = QWidget::event(event);
    // A drawing made while its folder was open, or another page of the window brought in front of it.
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide || event->type() == QEvent::ParentChange)
        updatePopover(false);
    return handled;
}

// The folder must be found three times: in this drawing's items, in the model's layout as it is
// now, and among the drawn tiles. Its contents come from the model and its rectangle from the
// tile; if one is missing, nothing is open here.
std::optional<OpenFolderItem> PhoneScreenView::openFolderItem() const
{
    const auto& open = m_model.openFolder();
    // Drawings can share one model, so only the phone whose page index the model names answers for
    // the open folder.
    if (!m_fields.interactive || !open || m_model.openFolderPhone() != m_fields.pageIndex)
        return std::nullopt;
    const TileContext context = open->page ? TileContext::onPage(*open->page, open->index) : TileContext::dock(open->index);
    const std::vector<Item>* items = nullptr;
    if (!open->page)
        items = &m_fields.dock;
    else if (m_fields.leftItems && m_fields.leftPageIndex == open->page)
        items = &*m_fields.leftItems;
    else if (m_fields.pageIndex == *open->page)
        items = &m_fields.items;
    if (!items || open->index < 0 || static_cast<std::size_t>(open->index) >= items->size())
        return std::nullopt;
    const auto* folder = (*items)[static_cast<std::size_t>(open->index)].asFolder();
    if (!folder)
        return std::nullopt;
    // The model may have moved on before the caller gives this drawing its new items (a drop that took
    // the last app out): a folder no longer there shows nothing, and one still there shows what it holds now.
    const auto layout = m_model.homeScreen();
    // An open folder without a page is in the Dock. The page number is checked against the current
    // layout, which may have fewer pages than the drawing.
    const std::vector<Item>* now = !layout ? nullptr
                                   : !open->page ? &layout->dock
                                   : *open->page >= 0 && static_cast<std::size_t>(*open->page) < layout->pages.size()
                                       ? &layout->pages[static_cast<std::size_t>(*open->page)]
                                       : nullptr;
    if (!now || static_cast<std::size_t>(open->index) >= now->size() || !(*now)[static_cast<std::size_t>(open->index)].asFolder())
        return std::nullopt;
    folder = (*now)[static_cast<std::size_t>(open->index)].asFolder();
    // The drawn tile is where the folder is placed now; a hidden one is not drawn and shows nothing.
    for (const ItemTile::Layout& tile : m_scene.tiles)
        if (tile.context == context && tile.kind == ItemTile::Kind::folder) {
            // Relative to the screen's origin, which updatePopover() adds. In the Dock the whole
            // cell is the anchor, on a page only the icon.
            const QRectF rect = context.kind == TileContext::Kind::dock ? tile.cell : tile.iconRect();
            return OpenFolderItem{*open, *folder, context, rect};
        }
    return std::nullopt;
}

void PhoneScreenView::setOpenFolderItem(const std::optional<OpenFolderItem>& item)
{
    // Only closing goes through here; a value passed in changes nothing. The model must still name
    // this phone, so that a late dismissal does not close a folder since opened on another one.
    if (!item && m_model.openFolderPhone() == m_fields.pageIndex && m_model.openFolder())
        m_model.setOpenFolder(std::nullopt);
}

// Brings the popover in line with openFolderItem(): lets it go, makes it or places it anew. A
// popover just made is always filled, whatever the caller asked for.
void PhoneScreenView::updatePopover(bool refill)
{
    const std::optional<OpenFolderItem> item = openFolderItem();
    QWidget* top = window();
    // A view that is its own window has no parent to hold the popover. Visibility is measured up
    // to the window, so a window not yet shown does not count as hiding the view.
    if (!item || top == this || !isVisibleTo(top)) {
        if (m_popover) {
            // Its own drag may still be running: it is let go, not deleted now.
            ViewStyle::retire(m_popover.data(), &m_model);
            m_popover.clear();
        }
        return;
    }
    // The view has moved to another window, while the popover still belongs to the old one.
    if (m_popover && m_popover->parentWidget() != top) {
        ViewStyle::retire(m_popover.data(), &m_model);
        m_popover.clear();
    }
    if (!m_popover) {
        m_popover = new FolderPopover(m_model, m_icons.data(), *top);
        // A popover let go may outlast this view, so its callbacks hold a pointer that becomes
        // null with the view.
        QPointer<PhoneScreenView> self(this);
        m_popover->dismissed = [self] {
            if (self)
                self->setOpenFolderItem(std::nullopt);
        };
        m_popover->onOwnTile = [self](QPoint global) {
            if (!self)
                return false;
            const auto open = self->openFolderItem();
            // Compares the tile's context with the open folder's at each call, because tile
            // numbers may change with a rebuild.
            const auto index = self->tileAt(self->mapFromGlobal(global));
            return open && index && self->m_scene.tiles[*index].context == open->context;
        };
        followAncestors();
        refill = true;
    }
    const QRectF inView = item->rect.translated(m_scene.screenOrigin);
    // From the view's coordinates to the window's, since the popover is a child of the window.
    const QRect anchor(mapTo(top, inView.topLeft().toPoint()), inView.size().toSize());
    m_popover->present(*item, anchor, refill);
}

// Drops the filters of the old chain before following the new one, as the view may have been given
// another parent. The pointers become null for ancestors already destroyed, which are skipped.
void PhoneScreenView::followAncestors()
{
    for (const QPointer<QWidget>& each : m_ancestors)
        if (each)
            each->removeEventFilter(this);
    m_ancestors.clear();
    // A scrolled canvas moves a parent, not this drawing: the popover follows every one up to the window.
    for (QWidget* each = this; each; each = each->parentWidget()) {
        // The view itself comes first and the window last, so a resize of either is noticed too.
        each->installEventFilter(this);
        m_ancestors.emplace_back(each);
        if (each->isWindow())
            break;
    }
}

bool PhoneScreenView::eventFilter(QObject* watched, QEvent* event)
{
    // Only the place has changed, so the popover is moved without being refilled. Its own moves
    // are left out, as answering them would place it again. The event itself goes on to the base
    // class.
    if (m_popover && (event->type() == QEvent::Move || event->type() == QEvent::Resize) && watched != m_popover.data())
        updatePopover(false);
    return QWidget::eventFilter(watched, event);
}

} // namespace Sorrelby
