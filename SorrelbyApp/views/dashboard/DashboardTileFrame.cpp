/*
 * Wraps a tile's card and makes it editable while the model's customizing flag is set: a veil lies
 * over the card, the remove button and drag handle lie over the veil, and the frame paints its own
 * border. Menu, button and accessibility edits all go by title through run, which changes a copy
 * of the layout and sets it back on the model. A drag records its tile in the page's state, the
 * frame under the pointer answers through a delegate built on that same state, and signals tell
 * the page what to redraw.
 */
#include "SorrelbyApp/views/dashboard/DashboardTileFrame.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Sorrelby {

namespace {

// The content at 85 % opacity over the page: the page's colour laid over it at 15 %. A graphics effect would
// do the same, but draws its widget out of place when the page is rendered at another pixel ratio.
class Veil final : public QWidget {
public:
    explicit Veil(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Hidden until refreshChrome finds the customizing mode on.
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor page = palette().color(QPalette::Window);
        page.setAlphaF(0.15f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(page);
        // Inside the frame's border, which stays at full strength.
        painter.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 9, 9);
    }
};

// These titles are also the keys that run compares with, so a menu item or accessibility action
// has to use the constants to have any effect.
const QString moveEarlier = "Move Earlier";
const QString moveLater = "Move Later";
const QString moveToTop = "Move to Top";
const QString removeTile = "Remove from Dashboard";
const QString customize = QString::fromUtf8("Customize Dashboard\u2026");

QString tileTitle(DashboardTile tile)
{
    return QString::fromStdString(DashboardTiles::title(tile));
}

// The three named actions, never animated.
class TileFrameAccessible : public QAccessibleWidget {
public:
    TileFrameAccessible(DashboardTileFrame* frame, AppModel& model)
        : QAccessibleWidget(frame, QAccessible::Grouping), model_(model)
    {
    }

    QStringList actionNames() const override { return DashboardTileFrame::accessibilityActions(); }
    void doAction(const QString& name) override
    {
        DashboardTileFrame::run(model_, static_cast<DashboardTileFrame*>(widget())->tile(), name);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    AppModel& model_;
};

// The frames by widget, for the accessibility factory, which is handed only the object.
std::map<const QObject*, AppModel*>& frameModels()
{
    static std::map<const QObject*, AppModel*> models;
    return models;
}

QAccessibleInterface* accessibleFrame(const QString& className, QObject* object)
{
    // Qt asks the factory about objects of other classes too; null leaves those to the other
    // factories.
    if (className != QLatin1String("Sorrelby::DashboardTileFrame"))
        return nullptr;
    const auto found = frameModels().find(object);
    if (found == frameModels().end())
        return nullptr;
    return new TileFrameAccessible(static_cast<DashboardTileFrame*>(object), *found->second);
}

} // namespace

QIcon DashboardTileFrame::removeIcon(int side, qreal ratio)
{
    // The pixmap is sized in pixels but painted in points: side 24 at ratio 2 makes 48 pixels,
    // while the coordinates below still run to 24.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ViewStyle::color(ViewStyle::Tint::red));
    painter.drawEllipse(QRectF(0.5, 0.5, side - 1, side - 1));
    painter.setBrush(Qt::white);
    // An eighth of the side, but at least 2 points: side 24 gives a bar 3 thick and 12 long, and
    // below side 16 the thickness stays at 2.
    const double bar = std::max(2.0, side / 8.0);
    painter.drawRoundedRect(QRectF(side * 0.25, (side - bar) / 2, side * 0.5, bar), bar / 2, bar / 2);
    return QIcon(pixmap);
}

std::vector<DashboardTileFrame::MenuItem> DashboardTileFrame::menuItems(const DashboardLayout& layout, DashboardTile tile)
{
    // In a list of A, B, C, A can only move later, C can move earlier or to the top, and B can do
    // all three. A tile alone in the list is both first and last, so no move is enabled.
    const bool first = !layout.tiles.empty() && layout.tiles.front() == tile;
    const bool last = !layout.tiles.empty() && layout.tiles.back() == tile;
    return {{moveEarlier, !first}, {moveLater, !last}, {moveToTop, !first}, {QString(), true},
            {removeTile, true},    {customize, true}};
}

bool DashboardTileFrame::run(AppModel& model, DashboardTile tile, const QString& title)
{
    DashboardLayout layout = model.dashboardLayout();
    // The target for the top is the tile now in front. The empty list is tested first because
    // front() on it is undefined.
    if (title == moveEarlier)
        layout.nudge(tile, -1);
    else if (title == moveLater)
        layout.nudge(tile, 1);
    else if (title == moveToTop)
        layout.move(tile, layout.tiles.empty() ? std::nullopt : std::optional(layout.tiles.front()));
    else if (title == removeTile)
        layout.remove(tile);
    else if (title == customize) {
        // This switches the mode and leaves the layout alone, so it returns before the layout is
        // set.
        model.setIsCustomizingDashboard(true);
        return true;
    } else
        return false;
    model.setDashboardLayout(layout);
    return true;
}

// A subset of the menu: run would also accept the other titles, but they are not offered to
// assistive tools.
QStringList DashboardTileFrame::accessibilityActions()
{
    return {moveEarlier, moveLater, removeTile};
}

QPixmap DashboardTileFrame::dragPreview(const QString& title, const std::string& symbol, const QPalette& palette,
                                        qreal ratio)
{
    QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    const int side = metrics.height();
    // A title 80 wide in a font 16 high gives 10 + 16 + 6 + 80 + 10 = 122 by 36 points. The
    // offsets used for drawing below must match these paddings.
    const QSize size(10 + side + 6 + metrics.horizontalAdvance(title) + 10, 10 + side + 10);
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor material = palette.color(QPalette::Window);
    material.setAlphaF(0.85f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(material);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 8, 8);
    painter.drawPixmap(QPoint(10, 10), Symbols::pixmap(symbol, palette.color(QPalette::WindowText), side, ratio));
    painter.setPen(palette.color(QPalette::WindowText));
    painter.setFont(font);
    // drawText clips to its rectangle, so one point is added to the measured width.
    painter.drawText(QRect(10 + side + 6, 10, metrics.horizontalAdvance(title) + 1, side), Qt::AlignVCenter, title);
    return pixmap;
}

DashboardTileFrame::DashboardTileFrame(AppModel& model, DashboardPageState& state, DashboardTile tile, QWidget* content,
                                       std::function<void(std::function<void()>)> animate, QWidget* parent)
    : QWidget(parent), model_(model), state_(state), tile_(tile), content_(content), animate_(std::move(animate))
{
    // The static's initialiser runs once, with the first frame, and the factory then serves every
    // later frame.
    static const bool factory = [] {
        QAccessible::installFactory(accessibleFrame);
        return true;
    }();
    (void)factory;
    frameModels()[this] = &model_;
    // Without this the map would keep the address of a deleted frame, which a later object could
    // be given. By the time the signal comes only the QObject part is left, so the pointer serves
    // as a key and nothing more.
    connect(this, &QObject::destroyed, [this] { frameModels().erase(this); });

    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The frame owns the card from here on, and deletes it along with itself.
    content_->setParent(this);
    layout->addWidget(content_);
    // The veil and the chrome stay out of the layout so that they can overlap the card;
    // resizeEvent has to place them.
    dim_ = new Veil(this);

    chrome_ = new QWidget(this);
    chrome_->setObjectName("tileChrome");
    auto* row = new QHBoxLayout(chrome_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    remove_ = new QToolButton(chrome_);
    remove_->setObjectName("removeTile");
    remove_->setAutoRaise(true);
    const int big = QFontMetrics(ViewStyle::title3Font(font())).height() + 4;
    remove_->setIcon(removeIcon(big, devicePixelRatioF()));
    remove_->setIconSize(QSize(big, big));
    remove_->setToolTip(ViewStyle::plainToolTip("Remove " + tileTitle(tile_) + " from the Dashboard"));
    remove_->setAccessibleName("Remove " + tileTitle(tile_));
    connect(remove_, &QToolButton::clicked, this, [this] {
        animate_([this] { run(model_, tile_, removeTile); });
    });
    row->addWidget(remove_);
    row->addStretch(1);
    auto* handle = new QLabel(chrome_);
    handle->setObjectName("dragHandle");
    const int handleSide = QFontMetrics(ViewStyle::title3Font(font())).height();
    handle->setPixmap(Symbols::pixmap("line.3.horizontal", ViewStyle::secondaryText(palette()), handleSide,
                                      devicePixelRatioF()));
    handle->setToolTip("Drag to move");
    row->addWidget(handle);
    setAccessibleName(tileTitle(tile_));
    // Comes last because it uses both the veil and the chrome.
    refreshChrome();
}

void DashboardTileFrame::refreshChrome()
{
    const bool customizing = model_.isCustomizingDashboard();
    dim_->setVisible(customizing);
    if (customizing)
        dim_->raise();
    // Presses on the dimmed content reach the frame, which drags the tile.
    content_->setAttribute(Qt::WA_TransparentForMouseEvents, customizing);
    chrome_->setVisible(customizing);
    // Raised after the veil, which would otherwise cover the button and the handle.
    if (customizing)
        chrome_->raise();
    // The border is painted by the frame itself, so showing or hiding the children is not enough
    // to refresh it.
    update();
}

void DashboardTileFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Shifted up and left, so the remove button sits on the tile's corner; the frame draws no clip there.
    dim_->setGeometry(rect());
    const int height = chrome_->sizeHint().height();
    chrome_->setGeometry(-2, -2, width() + 4, height);
}

void DashboardTileFrame::paintEvent(QPaintEvent*)
{
    if (!model_.isCustomizingDashboard())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dragged = state_.draggingTile == tile_;
    QColor accent = palette().color(QPalette::Highlight);
    accent.setAlphaF(dragged ? 0.9f : 0.35f);
    const double line = dragged ? 3 : 1.5;
    painter.setPen(QPen(accent, line));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the box moves in by half the line. For a dragged tile the
    // line is 3, the inset 1.5 and the radius 10.5, which puts the outer edge at the widget's edge
    // with a radius of 12.
    const QRectF box = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    painter.drawRoundedRect(box, 12 - line / 2, 12 - line / 2);
}

void DashboardTileFrame::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    for (const MenuItem& item : menuItems(model_.dashboardLayout(), tile_)) {
        if (item.title.isEmpty()) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(item.title);
        action->setEnabled(item.enabled);
        // Copied because the list of items is gone after the loop, while the action fires later,
        // inside exec.
        const QString title = item.title;
        connect(action, &QAction::triggered, this, [this, title] {
            // Opening the customizing mode moves no tile, so it runs without the animation.
            if (title == customize)
                run(model_, tile_, title);
            else
                animate_([this, title] { run(model_, tile_, title); });
        });
    }
    menu.exec(event->globalPos());
}

void DashboardTileFrame::mousePressEvent(QMouseEvent* event)
{
    // Each press sets this anew, so pressing another button while the left one is held calls off
    // the pending drag.
    pressing_ = event->button() == Qt::LeftButton;
    pressed_ = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void DashboardTileFrame::mouseMoveEvent(QMouseEvent* event)
{
    // The two distances are added: with a threshold of 10, moving 6 across and 4 down is enough.
    if (pressing_ && model_.isCustomizingDashboard()
        && (event->position().toPoint() - pressed_).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before the drag, so that moves arriving afterwards don't start a second one from
        // the same press.
        pressing_ = false;
        startDrag();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void DashboardTileFrame::startDrag()
{
    // Set before the signal, because the borders redrawn in answer to it read this value.
    state_.draggingTile = tile_;
    emit draggingChanged();
    auto* data = new QMimeData;
    data->setText(TileDropDelegate::payload(tile_));
    // Both objects have to be on the heap: the drag takes over the data, and Qt deletes the drag
    // when it is done.
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(dragPreview(tileTitle(tile_), DashboardTiles::symbol(tile_), palette(), devicePixelRatioF()));
    // The drag runs its own event loop, in which a drop can rebuild the grid and delete this frame; the
    // page's state outlives it.
    const QPointer<DashboardTileFrame> alive(this);
    // Taken while the frame is certain to exist, since the member can't be read once the frame is
    // deleted.
    DashboardPageState& state = state_;
    drag->exec(Qt::MoveAction);
    // However the drag ended, on a tile, elsewhere or cancelled, no tile is dragged any more.
    state.draggingTile.reset();
    state.dropSpot.reset();
    if (!alive)
        return;
    emit dropSpotChanged(false);
    emit draggingChanged();
}

TileDropDelegate DashboardTileFrame::delegate() const
{
    // Gives the delegate the tile's top-left corner as the page's state records it, or the zero
    // point when none is recorded. Delegates are made for each call, so whatever must last from
    // one event to the next has to live in the state.
    const auto frame = state_.tileFrames.find(tile_);
    return TileDropDelegate(model_, state_, frame == state_.tileFrames.end() ? QPointF() : frame->second.topLeft());
}

void DashboardTileFrame::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasText() && delegate().validate(event->mimeData()->text())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void DashboardTileFrame::dragMoveEvent(QDragMoveEvent* event)
{
    bool moved = false;
    // The order matters: updated runs only for a payload that validate has accepted, and a refused
    // one leaves moved false.
    if (event->mimeData()->hasText() && delegate().validate(event->mimeData()->text())
        && delegate().updated(event->position(), &moved)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
    // Sent for a refused move too, so the page can bring its marker up to date either way.
    emit dropSpotChanged(moved);
}

void DashboardTileFrame::dragLeaveEvent(QDragLeaveEvent* event)
{
    // The delegate goes first, so that the page sees the result when the signal arrives.
    delegate().exited();
    emit dropSpotChanged(false);
    QWidget::dragLeaveEvent(event);
}

void DashboardTileFrame::dropEvent(QDropEvent* event)
{
    const QString text = event->mimeData()->hasText() ? event->mimeData()->text() : QString();
    const QPointF at = event->position();
    bool done = false;
    // The result is read on the next line, so animate_ has to run the edit before it returns.
    // Putting it off would leave done false and the lambda holding references to locals that have
    // ended.
    animate_([&] { done = delegate().perform(at, text); });
    if (done) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
    // Both signals follow a refused drop as well as a completed one.
    emit dropSpotChanged(false);
    emit draggingChanged();
}

} // namespace Sorrelby
