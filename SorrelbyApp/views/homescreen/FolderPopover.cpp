/*
 * Draws an open folder as a panel inside the window and handles the mouse on its tiles. Presenting
 * a changed item lays out each folder page into tiles, hands them to the existing grids or builds
 * new rows, and then positions the panel at its anchor. A grid keeps its own copy of the tiles and
 * finds the one under the pointer by its cell; clicks, drags, drops and menus start from that
 * tile. The panel never hides itself: an application-wide event filter calls the dismissed
 * callback and leaves the rest to its owner.
 */
#include "SorrelbyApp/views/homescreen/FolderPopover.h"

#include "SorrelbyApp/views/homescreen/HomeScreenDrop.h"
#include "SorrelbyApp/views/homescreen/HomeScreenDropTarget.h"
#include "SorrelbyApp/views/homescreen/HomeScreenTileMenu.h"
#include "SorrelbyApp/views/homescreen/PaintKit.h"
#include "SorrelbyApp/views/homescreen/PhoneScreenLayout.h"
#include "SorrelbyApp/views/homescreen/PhoneScreenView.h"
#include "SorrelbyApp/views/widgets/FittingLabel.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/stores/IconStore.h"

#include <algorithm>

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace Sorrelby {

const QColor FolderPopover::background = QColor::fromRgbF(0.25f, 0.27f, 0.33f);

namespace {

constexpr int margin = 16;
constexpr int spacing = 12;
// Kept clear between the popover and the window's edges.
constexpr int edge = 8;
// A folder's page is drawn at most this many columns wide.
constexpr std::int64_t maxColumns = 12;

QColor secondary() { return QColor::fromRgbF(1, 1, 1, 0.6f); }

} // namespace

FolderPageGrid::FolderPageGrid(AppModel& model, IconStore* icons, QWidget* parent)
    : QWidget(parent), m_model(model), m_icons(icons)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* drops = new HomeScreenDropTarget(*this, [this] { return m_model.isEditingHomeScreen(); },
                                           [this](const QStringList& strings, QPointF at) { return takeDrop(strings, at); });
    // This only asks for a tile under the pointer; takeDrop makes the final decision and can still
    // refuse, for instance on a tile of kind other.
    drops->accepts = [this](const QStringList&, QPointF at) { return tileAt(at).has_value(); };
    drops->hovering = [this](bool hovering, QPointF at) {
        std::optional<std::size_t> ring;
        if (const auto index = hovering ? tileAt(at) : std::nullopt; index && m_tiles[*index].kind == ItemTile::Kind::app)
            ring = index;
        // Hovering reports that stay on the same tile leave the ring equal, so they cause no
        // repaint.
        if (ring != m_ring) {
            m_ring = ring;
            update();
        }
    };
}

// The ring is an index into the old tiles and is cleared with them. A press in progress survives,
// because m_pressed holds a copy of its tile rather than an index.
void FolderPageGrid::setTiles(std::vector<ItemTile::Layout> tiles, QSizeF size)
{
    m_tiles = std::move(tiles);
    m_ring.reset();
    // A size that rounds to 0 by 0 becomes 1 by 1. With a fixed size policy the layout goes by
    // sizeHint, so updateGeometry has to announce the new value.
    m_size = size.toSize().expandedTo(QSize(1, 1));
    updateGeometry();
    resize(m_size);
    update();
}

// Gives the first tile whose cell holds the point, or nothing in the gaps between cells.
std::optional<std::size_t> FolderPageGrid::tileAt(QPointF point) const
{
    for (std::size_t i = 0; i < m_tiles.size(); ++i)
        if (m_tiles[i].cell.contains(point))
            return i;
    return std::nullopt;
}

// A context that no tile has gives the point (0, 0).
QPointF FolderPageGrid::centreOf(const TileContext& context) const
{
    for (const auto& tile : m_tiles)
        if (tile.context == context)
            return tile.cell.center();
    return {};
}

// Outside editing only an app the model can bag may be dragged; while editing, every app tile may.
// The text carries the bundle ID, and the caller takes over the returned object.
QMimeData* FolderPageGrid::dragData(QPointF point) const
{
    const auto index = tileAt(point);
    if (!index || m_tiles[*index].kind != ItemTile::Kind::app)
        return nullptr;
    const std::string& id = m_tiles[*index].app->bundleID;
    if (!m_model.isEditingHomeScreen() && !m_model.canBag(id))
        return nullptr;
    auto* data = new QMimeData;
    data->setText(QString::fromStdString(id));
    return data;
}

// Translates the tile under the point into a drop target, and only the first string is routed.
// True means that a drop was performed, false that the model was left alone.
bool FolderPageGrid::takeDrop(const QStringList& strings, QPointF point)
{
    if (!m_model.isEditingHomeScreen() || strings.isEmpty())
        return false;
    const auto index = tileAt(point);
    if (!index)
        return false;
    const ItemTile::Layout& tile = m_tiles[*index];
    HomeScreenDrop::Target target;
    target.context = tile.context;
    target.cellWidth = tile.cell.width();
    switch (tile.kind) {
    case ItemTile::Kind::app:
        target.kind = HomeScreenDrop::Target::Kind::appTile;
        target.bundleID = tile.app->bundleID;
        break;
    case ItemTile::Kind::folder: target.kind = HomeScreenDrop::Target::Kind::folderTile; break;
    case ItemTile::Kind::widget:
        target.kind = HomeScreenDrop::Target::Kind::widgetTile;
        target.widgetID = tile.widgetID;
        break;
    case ItemTile::Kind::other: return false;
    }
    // The last argument is the distance from the cell's left edge: a drop at x 130 on a cell
    // starting at 100 passes 30, to be read against the target's cellWidth.
    const HomeScreenDrop drop = HomeScreenDrop::route(strings.front().toStdString(), target, point.x() - tile.cell.left());
    if (drop.kind == HomeScreenDrop::Kind::refuse)
        return false;
    // This grid may be let go while the model changes: nothing of it is touched afterwards.
    HomeScreenDrop::perform(m_model, drop);
    return true;
}

void FolderPageGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    PaintKit kit;
    kit.icons = m_icons.data();
    kit.loader = &ImageLoader::shared();
    kit.palette = palette();
    // White text suits the dark panel; only this local copy of the palette is changed.
    kit.palette.setColor(QPalette::WindowText, Qt::white);
    for (const ItemTile::Layout& tile : m_tiles)
        ItemTile::paint(painter, tile, kit);
    if (m_ring && *m_ring < m_tiles.size())
        ItemTile::paintDropRing(painter, m_tiles[*m_ring]);
}

// Remembers the position for a possible drag and the tile for a possible click. Other buttons and
// the gaps between tiles are ignored, which lets the event go on to the parent.
void FolderPageGrid::mousePressEvent(QMouseEvent* event)
{
    m_press.reset();
    m_pressed.reset();
    const auto index = event->button() == Qt::LeftButton ? tileAt(event->position()) : std::nullopt;
    if (!index) {
        event->ignore();
        return;
    }
    m_press = event->position();
    m_pressed = m_tiles[*index];
}

void FolderPageGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_press || !(event->buttons() & Qt::LeftButton))
        return;
    // Below the system's drag distance the press can still become a click. The distance adds both
    // axes, so 6 across and 5 down count as 11.
    if ((event->position() - *m_press).manhattanLength() < QApplication::startDragDistance())
        return;
    const QPointF from = *m_press;
    // Both are cleared before the drag is tried, so the release is not taken for a click and
    // further moves start no second drag. A tile that yields no drag data loses its click as well.
    m_press.reset();
    m_pressed.reset();
    if (QMimeData* data = dragData(from)) {
        // dragData has just found an app tile at this same point, so tileAt has a value here. The
        // tile is copied because the drag may outlast m_tiles.
        const ItemTile::Layout tile = m_tiles[*tileAt(from)];
        // The picture is sized in device pixels: a 60 by 80 cell on a screen of ratio 2 needs 120
        // by 160. Shifting by the cell's corner lets the tile paint at its usual coordinates.
        QPixmap picture(tile.cell.size().toSize() * devicePixelRatioF());
        picture.setDevicePixelRatio(devicePixelRatioF());
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.translate(-tile.cell.topLeft());
        painter.setRenderHint(QPainter::Antialiasing);
        PaintKit kit;
        kit.icons = m_icons.data();
        kit.loader = &ImageLoader::shared();
        kit.palette = palette();
        ItemTile::paint(painter, tile, kit);
        painter.end();
        // The drop may take the app out of this folder and let this grid go.
        PhoneScreenView::startDrag(*this, data, picture);
    }
}

void FolderPageGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed) {
        event->ignore();
        return;
    }
    // The tile is copied and the press cleared before the click is passed on, since the click may
    // change the model and with it this grid.
    const ItemTile::Layout tile = *m_pressed;
    m_press.reset();
    m_pressed.reset();
    if (m_doubleClick) {
        m_doubleClick = false;
        return;
    }
    if (tile.kind == ItemTile::Kind::app)
        HomeScreenTileMenu::clickApp(m_model, tile.app->bundleID, event->modifiers());
}

// Qt delivers press, release, double click, release. The first release has already clicked the
// app, so the flag makes the second one do nothing. m_pressed is set so that the second release
// gets far enough to clear the flag, and m_press stays empty, so no drag starts.
void FolderPageGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!tileAt(event->position())) {
        event->ignore();
        return;
    }
    m_doubleClick = true;
    m_pressed = m_tiles[*tileAt(event->position())];
}

void FolderPageGrid::contextMenuEvent(QContextMenuEvent* event)
{
    const auto index = tileAt(event->pos());
    if (!index || m_tiles[*index].kind != ItemTile::Kind::app) {
        event->ignore();
        return;
    }
    const ItemTile::Layout& tile = m_tiles[*index];
    // A null menu means there is nothing to show. popup returns at once, so this handler ends
    // while the menu is still open.
    if (QMenu* menu = HomeScreenTileMenu::build(m_model, HomeScreenTileMenu::forApp(m_model, tile.app->bundleID, tile.context, true),
                                                browserLinkOpener(), this))
        menu->popup(event->globalPos());
}

FolderPopover::FolderPopover(AppModel& model, IconStore* icons, QWidget& window)
    : QFrame(&window), m_model(model), m_icons(icons)
{
    setAttribute(Qt::WA_StyledBackground, false);
    auto* outer = new QVBoxLayout(this);
    // The strip at the top stays free of the scroll area, as paintEvent draws the arrow there.
    outer->setContentsMargins(0, arrowHeight, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet("QScrollArea { background: transparent; }");
    outer->addWidget(m_scroll);
    // Presses elsewhere in the window never reach this widget, so the filter sits on the
    // application to see them.
    qApp->installEventFilter(this);
}

FolderPopover::~FolderPopover() { qApp->removeEventFilter(this); }

void FolderPopover::present(const OpenFolderItem& item, const QRect& anchor, bool refill)
{
    // An equal item without refill is only moved. Editing mode is not part of the item, so a
    // change of it needs refill; m_filled makes the first call build the content that place()
    // reads.
    if (refill || !m_filled || !(item == m_item)) {
        m_item = item;
        fill();
    }
    m_anchor = anchor;
    place();
    show();
    raise();
}

// All pages are laid out before any widget is touched; the result then goes either into the grids
// already there or into newly built rows.
void FolderPopover::fill()
{
    const bool editing = m_model.isEditingHomeScreen();
    const TileContext& at = m_item.context;
    PhoneScreenFields fields;
    fields.interactive = true;
    const PhoneScreenFacts facts = PhoneScreenFacts::from(m_model, fields, m_icons.data());
    // The device's figure is drawn as it is within reason; a nonsense one would make a grid too wide to draw.
    const std::int64_t columns = std::clamp<std::int64_t>(m_model.activeMetrics().folderColumns, 1, maxColumns);
    const auto& pages = m_item.folder.pages;
    std::vector<std::pair<std::vector<ItemTile::Layout>, QSizeF>> laidOut;
    for (std::size_t n = 0; n < pages.size(); ++n) {
        const auto folderPage = static_cast<std::int64_t>(n);
        // A dock folder has no page number, hence nullopt. Here at.index is the folder's own
        // place, and k counts the tiles within one of its pages.
        const auto contextOf = [&](std::int64_t k) {
            if (at.kind == TileContext::Kind::dock)
                return TileContext::folder(std::nullopt, at.index, folderPage, k);
            if (at.kind == TileContext::Kind::page)
                return TileContext::folder(at.page, at.index, folderPage, k);
            return TileContext::onPage(0, k);
        };
        QSizeF size;
        std::vector<ItemTile::Layout> tiles = PhoneScreenLayout::folderPage(facts, pages[n], contextOf, columns, &size);
        // The grid is all columns wide even when the page holds few apps.
        const double width = static_cast<double>(columns) * PhoneScreenLayout::folderCell.width() +
                             static_cast<double>(columns - 1) * PhoneScreenLayout::folderGap.width();
        // Four columns take four cell widths and three gaps. The height is at least one cell, so a
        // page without apps keeps room as well.
        size.setWidth(width);
        size.setHeight(std::max(size.height(), PhoneScreenLayout::folderCell.height()));
        laidOut.emplace_back(std::move(tiles), size);
    }

    // The same panel with other tiles (a pick, an icon arrived, the clock's minute): its grids are kept,
    // so that a press, a drag or a menu on one of them goes on.
    const Shape shape{m_item.folder.name, at, pages.size(), editing};
    // Shape includes the number of pages, so an equal shape guarantees one grid for each laid-out
    // page and the indices match.
    if (m_content && shape == m_shape) {
        for (std::size_t n = 0; n < laidOut.size(); ++n)
            m_grids[n]->setTiles(std::move(laidOut[n].first), laidOut[n].second);
        return;
    }
    m_shape = shape;

    // The old content may be dispatching the drop that changed the folder: it is let go, not deleted.
    if (m_content)
        ViewStyle::retire(m_scroll->takeWidget(), &m_model);
    // These lists point into the content just let go, so they are emptied before the new rows are
    // added.
    m_captions.clear();
    m_grids.clear();
    m_filled = true;
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    m_rows = new QVBoxLayout(m_content);
    m_rows->setContentsMargins(margin, margin, margin, margin);
    m_rows->setSpacing(spacing);
    // Keeps the content from shrinking below its rows, so a short panel scrolls instead of
    // squeezing the grids.
    m_rows->setSizeConstraint(QLayout::SetMinimumSize);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    // The folder's name comes from the device: too long for the panel, it is shortened rather than let
    // widen the panel past its grid.
    auto* title = new FittingLabel(nullptr, false);
    title->setFullText(ViewStyle::fromUtf8(m_item.folder.name));
    m_title = title;
    QFont headline = m_title->font();
    headline.setBold(true);
    headline.setPointSizeF(headline.pointSizeF() * 1.15);
    m_title->setFont(headline);
    ViewStyle::setTextColor(*m_title, Qt::white);
    titleRow->addWidget(m_title);
    // Only a folder in the dock or on a page can be named in a rename request. The button is
    // created in any case and merely hidden.
    const bool placed = at.kind == TileContext::Kind::dock || at.kind == TileContext::Kind::page;
    m_pencil = new QToolButton;
    m_pencil->setAutoRaise(true);
    m_pencil->setIcon(Symbols::icon("pencil", Qt::white));
    m_pencil->setToolTip("Rename this folder");
    m_pencil->setAccessibleName("Rename this folder");
    m_pencil->setVisible(editing && placed);
    const std::optional<std::int64_t> page = at.kind == TileContext::Kind::dock ? std::nullopt : at.page;
    const std::int64_t index = at.index;
    const std::string name = m_item.folder.name;
    QPointer<AppModel> owner(&m_model);
    // Works on copied values and a guarded model pointer. The copies cannot go stale, because name
    // and context belong to Shape and a change in either builds a new button.
    connect(m_pencil, &QToolButton::clicked, this, [owner, page, index, name] {
        if (owner)
            owner->setPendingFolderRename(FolderRenameRequest(page, index, name));
    });
    titleRow->addWidget(m_pencil);
    titleRow->addStretch(1);
    m_rows->addLayout(titleRow);

    for (std::size_t n = 0; n < laidOut.size(); ++n) {
        // A single page needs no caption, so m_captions can be empty while m_grids is not.
        if (pages.size() >= 2) {
            auto* caption = new QLabel(QStringLiteral("Page %1").arg(n + 1));
            ViewStyle::makePlain(*caption);
            ViewStyle::setTextColor(*caption, secondary());
            QFont small = caption->font();
            small.setPointSizeF(small.pointSizeF() * 0.85);
            caption->setFont(small);
            m_captions.push_back(caption);
            m_rows->addWidget(caption);
        }
        auto* grid = new FolderPageGrid(m_model, m_icons.data());
        grid->setTiles(std::move(laidOut[n].first), laidOut[n].second);
        m_grids.push_back(grid);
        m_rows->addWidget(grid);
    }
    m_hint = new QLabel("Drag apps in or out; drop on a page to take them out.");
    ViewStyle::makePlain(*m_hint);
    ViewStyle::setTextColor(*m_hint, secondary());
    QFont small = m_hint->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_hint->setFont(small);
    m_hint->setWordWrap(true);
    m_hint->setVisible(editing);
    m_rows->addWidget(m_hint);
    // The scroll area now owns the content. It would delete a widget it still held, which is why
    // the old one was taken out first.
    m_scroll->setWidget(m_content);
    // setWidget switches the automatic background on, which would cover the panel's dark colour,
    // so it is switched off again.
    m_content->setAutoFillBackground(false);
}

void FolderPopover::place()
{
    QWidget* window = parentWidget();
    if (!window)
        return;
    const QSize content = m_content->sizeHint();
    const int width = std::min(content.width(), std::max(window->width() - 2 * edge, 1));
    // The top goes no lower than 85 above the window's bottom, which leaves room for the arrow, 60
    // of content and the margins: at most 715 in a window 800 high.
    const int top = std::min(m_anchor.bottom() + 2, std::max(window->height() - 2 * edge - arrowHeight - 60, edge));
    // With the top at 302 in a window 800 high, 490 remain; content of 600 is cut to that height
    // and gets a scroll bar.
    const int room = std::max(window->height() - top - edge, 1);
    const int height = std::min(content.height() + arrowHeight, room);
    int left = m_anchor.center().x() - width / 2;
    // For an anchor centred at 40, a panel 300 wide in a window of 400 would start at -110 and is
    // moved to 8; the arrow then sits at 32, still under the anchor. The inner max keeps the upper
    // limit from falling below the lower one, which std::clamp requires.
    left = std::clamp(left, edge, std::max(edge, window->width() - edge - width));
    setGeometry(left, top, width, height);
    m_scroll->setVerticalScrollBarPolicy(content.height() + arrowHeight > room ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_arrowX = std::clamp(m_anchor.center().x() - left, 16, std::max(16, width - 16));
    update();
}

void FolderPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, arrowHeight, width(), height() - arrowHeight), 12, 12);
    QPainterPath arrow;
    // The arrow's base reaches half a point into the panel, so the united path is filled as one
    // shape without a seam.
    arrow.moveTo(m_arrowX - arrowHeight, arrowHeight + 0.5);
    arrow.lineTo(m_arrowX, 0);
    arrow.lineTo(m_arrowX + arrowHeight, arrowHeight + 0.5);
    arrow.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawPath(shape.united(arrow));
}

// Returning false lets an event go on to its receiver, so a press that dismisses the panel still
// acts on what it hit. Escape is consumed. Nothing of the popover is read after dismissed has been
// called.
bool FolderPopover::eventFilter(QObject* watched, QEvent* event)
{
    // The filter stays installed while the panel is hidden. The type check also has to come before
    // the cast, as an application filter sees objects that are not widgets.
    if (!isVisible() || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    // A sheet or another window keeps its own keys and clicks; a menu opened from a tile is no press outside.
    if (widget->window() != window())
        return false;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (dismissed)
            dismissed();
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        const bool inside = widget == this || isAncestorOf(widget);
        if (!inside && !(onOwnTile && onOwnTile(global)) && dismissed)
            dismissed();
    }
    return false;
}

} // namespace Sorrelby
