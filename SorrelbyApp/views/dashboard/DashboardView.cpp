/*
 * Shows a page of tiles built from the model and lets the user add, drag and reset them. Model
 * signals end in schedule(), which folds a burst of changes into one queued rebuild(); that keeps
 * the cards that would look the same, makes the others again and stores the placed rectangles in
 * m_state. Adding, resetting, dropping and switching the customizing mode go through animated(),
 * which changes the model, flushes the rebuild at once and then moves the tiles from their old
 * places to the new ones. Drag events over the grid area arrive in eventFilter(), where a
 * TileDropDelegate works on m_state and the marker is drawn from its drop spot.
 */
#include "SorrelbyApp/views/dashboard/DashboardView.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/apps/AppFilter.h"
#include "SorrelbyApp/views/dashboard/DashboardCards.h"
#include "SorrelbyApp/views/dashboard/DashboardDataScope.h"
#include "SorrelbyApp/views/dashboard/DashboardTileFrame.h"
#include "SorrelbyApp/views/dashboard/NumbersRow.h"
#include "SorrelbyApp/views/dashboard/TileCard.h"
#include "SorrelbyApp/views/dashboard/TileContentView.h"
#include "SorrelbyApp/views/widgets/AnimatedValue.h"
#include "SorrelbyApp/views/widgets/ContentUnavailableView.h"
#include "SorrelbyApp/views/widgets/DashboardCard.h"
#include "SorrelbyApp/views/widgets/MasonryLayout.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace Sorrelby {

namespace {

// One flag for the whole process: it governs the tile moves in animated() and the marker's easing,
// for each page alike.
bool animationsOn = true;

const MasonryLayout::Metrics gridMetrics{300, 520, 16};

// The accent capsule that shows where a dragged tile would land; it takes no clicks.
class DropMarker final : public QWidget {
public:
    explicit DropMarker(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName("dropMarker");
        m_opacity = new AnimatedValue(0, [this] { update(); }, this);
        m_y = new AnimatedValue(0, [this] { follow(); }, this);
        // An explicit hide keeps the marker hidden when the grid itself is shown; a later show()
        // is what reveals it.
        hide();
    }

    // Hides QWidget::show(), which is not virtual, so it must be called through a DropMarker
    // pointer. The vertical move eases only when the marker is already on screen; a marker that
    // has just appeared starts at its spot instead of sliding in from an old one.
    void show(const TileDropSpot& spot, bool animate)
    {
        m_x = spot.x;
        m_width = spot.width;
        if (animate && isVisible() && animationsOn)
            m_y->easeTo(spot.y, 120, QEasingCurve::OutQuad);
        else
            m_y->setValue(spot.y);
        if (animationsOn)
            m_opacity->easeTo(1, 120, QEasingCurve::OutQuad);
        else
            m_opacity->setValue(1);
        // Called outright because x and width are not animated: a spot in another column at the
        // same height must still move the marker.
        follow();
        QWidget::show();
        raise();
    }
    // Opacity goes back to 0 so that the next show() fades in from nothing.
    void clear()
    {
        m_opacity->setValue(0);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(m_opacity->value());
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Highlight));
        painter.drawRoundedRect(QRectF(rect()), 2, 2);
    }

private:
    // Centres a bar 4 pixels high on the animated y: for y = 120 the top is 118 and the bar covers
    // 118 to 122.
    void follow() { setGeometry(qRound(m_x), qRound(m_y->value() - 2), qRound(m_width), 4); }

    AnimatedValue* m_opacity;
    AnimatedValue* m_y;
    double m_x = 0;
    double m_width = 0;
};

// The banner's tinted rounded rectangle.
class Banner final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Highlight);
        fill.setAlphaF(0.08f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

QString tileTitle(DashboardTile tile)
{
    return QString::fromStdString(DashboardTiles::title(tile));
}

} // namespace

void DashboardView::setAnimationsEnabled(bool enabled)
{
    animationsOn = enabled;
}

bool DashboardView::animationsEnabled()
{
    return animationsOn;
}

QString DashboardView::toolbarTitle(bool customizing)
{
    return customizing ? "Done" : "Customize";
}

std::string DashboardView::toolbarSymbol(bool customizing)
{
    return customizing ? "checkmark" : "slider.horizontal.3";
}

// Builds the fixed skeleton once, in the order it stands on the page from top to bottom. The first
// rebuild() comes last because it uses nearly every widget made here.
DashboardView::DashboardView(AppModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setObjectName("dashboardView");
    setAccessibleName("Dashboard");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    // The content follows the viewport's width, so the grid is laid out again when the window gets
    // wider or narrower.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setBackgroundRole(QPalette::Window);
    outer->addWidget(m_scroll);
    m_content = new QWidget(m_scroll);
    m_content->setBackgroundRole(QPalette::Window);
    m_stack = new QVBoxLayout(m_content);
    m_stack->setContentsMargins(20, 20, 20, 20);
    m_stack->setSpacing(16);
    m_stack->setAlignment(Qt::AlignTop);

    m_banner = makeBanner();
    m_stack->addWidget(m_banner);
    // The row gets animated() as a callback, so its edits can move the tiles in the same way as
    // the page's own.
    m_numbers = new NumbersRow(m_model, [this](std::function<void()> edit) { animated(edit); }, m_content);
    m_stack->addWidget(m_numbers);

    // The grid's area holds the grid and the drop space below it; both take tile drops.
    m_gridArea = new QWidget(m_content);
    m_gridArea->setObjectName("dashboardTiles");
    m_gridArea->setAcceptDrops(true);
    m_gridArea->installEventFilter(this);
    auto* area = new QVBoxLayout(m_gridArea);
    // With no margins and the grid first, a point in the area has the same coordinates in the
    // grid. Drop positions therefore need no shift, and a y beyond the grid's height means the
    // space below it.
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(0);
    m_grid = new QWidget(m_gridArea);
    m_grid->setObjectName("tileGrid");
    m_masonry = new MasonryLayout(gridMetrics, m_grid);
    m_grid->installEventFilter(this);
    area->addWidget(m_grid);
    m_dropSpace = new QWidget(m_gridArea);
    m_dropSpace->setFixedHeight(80);
    area->addWidget(m_dropSpace);
    // A child of the grid but not an item of the masonry layout, so it can lie over the tiles and
    // set its own geometry.
    m_marker = new DropMarker(m_grid);
    m_stack->addWidget(m_gridArea);

    m_empty = new ContentUnavailableView(m_content);
    m_empty->set("square.dashed", "No tiles on the Dashboard", QString());
    auto* emptyBox = new QWidget(m_content);
    emptyBox->setObjectName("emptyState");
    auto* emptyLayout = new QVBoxLayout(emptyBox);
    emptyLayout->addWidget(m_empty);
    m_emptyButton = new QPushButton(QString::fromUtf8("Customize Dashboard\u2026"), emptyBox);
    // Changes the model directly, without animated(): the page follows on the next turn through
    // the model's signal and schedule().
    connect(m_emptyButton, &QPushButton::clicked, this, [this] { m_model.setIsCustomizingDashboard(true); });
    emptyLayout->addWidget(m_emptyButton, 0, Qt::AlignHCenter);
    m_empty = m_empty;
    m_stack->addWidget(emptyBox);
    m_stack->addStretch(1);
    m_scroll->setWidget(m_content);

    // Return presses the banner's Done while the page shows.
    m_return = new QShortcut(QKeySequence(Qt::Key_Return), this);
    m_return->setContext(Qt::WidgetWithChildrenShortcut);
    // Clicking the button rather than repeating its work keeps the key and the mouse on one path.
    connect(m_return, &QShortcut::activated, this, [this] {
        if (m_model.isCustomizingDashboard())
            m_done->click();
    });
    // The keypad's Enter is a different key from Return. Its signal is chained to m_return's, so
    // both run the same handler.
    auto* enter = new QShortcut(QKeySequence(Qt::Key_Enter), this);
    enter->setContext(Qt::WidgetWithChildrenShortcut);
    connect(enter, &QShortcut::activated, m_return, &QShortcut::activated);

    // Relative times stay current through one timer for the page.
    m_clock = new QTimer(this);
    m_clock->setInterval(30 * 1000);
    connect(m_clock, &QTimer::timeout, this, &DashboardView::refreshTimes);

    // schedule() takes no arguments, so signals with different parameters can all be connected to
    // it; what they carry is dropped and rebuild() reads the model afresh.
    const auto follow = [this](auto signal) { connect(&m_model, signal, this, &DashboardView::schedule); };
    follow(&AppModel::dashboardLayoutChanged);
    follow(&AppModel::isCustomizingDashboardChanged);
    follow(&AppModel::deviceInfoChanged);
    follow(&AppModel::overviewChanged);
    follow(&AppModel::lastScanChanged);
    follow(&AppModel::allRowsChanged);
    follow(&AppModel::appsChanged);
    follow(&AppModel::detailsChanged);
    follow(&AppModel::isReadingStorageDetailsChanged);
    follow(&AppModel::deletionRecordsChanged);
    follow(&AppModel::batteryChanged);
    follow(&AppModel::batteryReadingsChanged);
    follow(&AppModel::usageSummaryChanged);
    follow(&AppModel::trayChanged);
    follow(&AppModel::homeScreenMetricsChanged);
    follow(&AppModel::homeScreenStateChanged);
    follow(&AppModel::connectionStateChanged);
    rebuild();
}

DashboardView::~DashboardView() = default;

QWidget* DashboardView::makeBanner()
{
    auto* banner = new Banner(m_content);
    banner->setObjectName("customizingBanner");
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    auto* symbol = new QLabel(banner);
    const int side = QFontMetrics(font()).height();
    symbol->setPixmap(Symbols::pixmap("slider.horizontal.3", ViewStyle::secondaryText(palette()), side,
                                      devicePixelRatioF()));
    row->addWidget(symbol);
    auto* words = new QLabel(QString::fromUtf8("Drag a tile anywhere: into a column, between two tiles, or below the "
                                               "last one. Use \u2212 to remove one, or add any tile below."),
                             banner);
    ViewStyle::makePlain(*words);
    words->setWordWrap(true);
    words->setFont(ViewStyle::calloutFont(font()));
    row->addWidget(words, 1);
    m_numbersCheck = new QCheckBox("Numbers Row", banner);
    // The model takes a whole layout, so the handler edits a copy and hands it back. The
    // comparison keeps a toggle that matches the model from writing the same layout again.
    connect(m_numbersCheck, &QCheckBox::toggled, this, [this](bool on) {
        DashboardLayout layout = m_model.dashboardLayout();
        if (layout.showNumbers == on)
            return;
        layout.showNumbers = on;
        m_model.setDashboardLayout(layout);
    });
    row->addWidget(m_numbersCheck);
    m_reset = new QPushButton("Reset to Default", banner);
    connect(m_reset, &QPushButton::clicked, this, [this] { animated([this] { m_model.resetDashboard(); }); });
    row->addWidget(m_reset);
    m_done = new QPushButton("Done", banner);
    m_done->setDefault(true);
    connect(m_done, &QPushButton::clicked, this, [this] {
        // The mode is checked again when the edit runs, so a click outside customizing changes
        // nothing.
        animated([this] {
            if (m_model.isCustomizingDashboard())
                m_model.setIsCustomizingDashboard(false);
        });
    });
    row->addWidget(m_done);
    return banner;
}

// Runs the edit, then lets the tiles travel from their old rectangles to their new ones. Positions
// are remembered by tile and not by widget, so a tile whose frame was made again still moves. A
// tile the edit added has no old rectangle and appears in place. With animations off the rebuild
// stays queued as after any other change.
void DashboardView::animated(const std::function<void()>& edit)
{
    if (!animationsOn) {
        edit();
        return;
    }
    // The tiles spring from where they stood to where the edited layout puts them; the edit itself is one
    // change of the model either way.
    std::map<DashboardTile, QRect> before;
    for (const auto& [tile, frame] : m_frames)
        if (frame)
            before[tile] = frame->geometry();
    edit();
    // The edit's signals have only scheduled a rebuild. Running it now gives the frames their new
    // geometry; without it the comparison below would find old and new equal and nothing would
    // move.
    flush();
    for (const auto& [tile, frame] : m_frames) {
        const auto old = before.find(tile);
        if (!frame || old == before.end() || old->second == frame->geometry())
            continue;
        const QRect from = old->second;
        const QRect to = frame->geometry();
        DashboardTileFrame* moving = frame.data();
        // The value is read through the holder, filled once the animation exists.
        auto holder = std::make_shared<AnimatedValue*>(nullptr);
        // The animation is a child of the frame it moves, so it goes away together with the frame
        // and the raw pointer in the callback does not outlive it.
        auto* motion = new AnimatedValue(0, [moving, holder, from, to] {
            if (!*holder)
                return;
            // p runs from 0 at the old place to 1 at the new one. From x = 20 to x = 340, p = 0.25
            // gives 20 + 320 * 0.25 = 100. p is not clamped, so a value over 1 carries the tile
            // past its target.
            const double p = (*holder)->value();
            const auto mix = [p](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * p)); };
            moving->setGeometry(mix(from.x(), to.x()), mix(from.y(), to.y()), mix(from.width(), to.width()),
                                mix(from.height(), to.height()));
        }, moving);
        *holder = motion;
        // The layout has already put the frame at its target; it goes back to the start before the
        // spring begins, so it does not flash at the end position.
        moving->setGeometry(from);
        motion->springTo(1, Spring{0.5, 0.85});
    }
}

void DashboardView::toggleCustomizing()
{
    animated([this] { m_model.setIsCustomizingDashboard(!m_model.isCustomizingDashboard()); });
    // The drag is forgotten after the edit, whose rebuild may still have drawn the marker for the
    // old drop spot. The refresh below then clears it.
    m_state.draggingTile.reset();
    m_state.dropSpot.reset();
    refreshMarker(false);
}

// Asks for one rebuild on the next turn of the event loop. If three signals arrive in a row, the
// first queues the call and the other two return early.
void DashboardView::schedule()
{
    if (m_pending)
        return;
    m_pending = true;
    // flush() may have built the page before the queued call runs, so m_pending is checked again.
    // As the call is bound to this object, Qt drops it if the page is destroyed first.
    QMetaObject::invokeMethod(this, [this] {
        if (m_pending)
            rebuild();
    }, Qt::QueuedConnection);
}

// Does nothing when no change is waiting, so calling it twice builds once.
void DashboardView::flush()
{
    if (m_pending)
        rebuild();
}

void DashboardView::refreshTimes()
{
    // Only tiles whose lines carry a relative time are made again.
    for (const auto& [tile, frame] : m_frames) {
        if (!frame)
            continue;
        // A card without a TileContentView inside is passed over here; it plays no part in
        // deciding whether times need a refresh.
        auto* view = qobject_cast<TileContentView*>(frame->content()->findChild<TileContentView*>());
        if (!view)
            continue;
        const auto& content = view->content();
        const bool live = std::any_of(content.beside.begin(), content.beside.end(), [](const TileLine& l) { return l.live; })
                          || std::any_of(content.lines.begin(), content.lines.end(), [](const TileLine& l) { return l.live; });
        // One live line is enough, since a rebuild covers the whole page. The comparison in
        // rebuild() then keeps the cards whose text has not changed.
        if (live) {
            schedule();
            return;
        }
    }
}

QWidget* DashboardView::makeTile(DashboardTile tile, const PlainLook* look)
{
    if (look) {
        const TileCard& card = look->card;
        // Stays empty when the card has no action, and the card is then built with an empty
        // function.
        std::function<void()> action;
        if (card.action) {
            // The action is copied into the lambda because the look it comes from is moved into
            // m_looks and replaced by a later rebuild, while the card may live on.
            const auto run = card.action;
            action = [this, run] { run(m_model); };
        }
        auto* shown = new DashboardCard(card.title, card.actionTitle, action);
        if (look->content)
            shown->contentLayout()->addWidget(new TileContentView(m_model, *look->content, shown));
        return shown;
    }
    // A null result means there is no such card for this tile, and the title card below takes its
    // place.
    if (QWidget* own = DashboardCards::make(m_model, tile, nullptr))
        return own;
    // A card of its own that is not made yet: its title alone.
    return new DashboardCard(tileTitle(tile), QString(), {});
}

// Made anew by each rebuild while customizing, so its list matches the tiles the layout hides at
// that moment.
QWidget* DashboardView::makePalette()
{
    // The dashed palette of tiles to add, the grid's last child while customizing.
    auto* palette = new DashedBox(12, m_grid);
    palette->setObjectName("tilePalette");
    auto* stack = new QVBoxLayout(palette);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(10);
    auto* heading = new QWidget(palette);
    auto* headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(0, 0, 0, 0);
    headingRow->setSpacing(6);
    const QFont headline = ViewStyle::headlineFont(font());
    auto* plus = new QLabel(heading);
    plus->setPixmap(Symbols::pixmap("plus.circle", palette->palette().color(QPalette::WindowText),
                                    QFontMetrics(headline).height(), devicePixelRatioF()));
    headingRow->addWidget(plus);
    auto* title = new QLabel("Add a Tile", heading);
    title->setFont(headline);
    headingRow->addWidget(title);
    headingRow->addStretch(1);
    stack->addWidget(heading);
    const std::vector<DashboardTile> hidden = m_model.dashboardLayout().hiddenTiles();
    if (hidden.empty()) {
        auto* all = new QLabel("Every tile is on the Dashboard.", palette);
        all->setObjectName("everyTile");
        all->setFont(ViewStyle::calloutFont(font()));
        ViewStyle::setTextColor(*all, ViewStyle::secondaryText(this->palette()));
        stack->addWidget(all);
    }
    const QColor accent = this->palette().color(QPalette::Highlight);
    for (DashboardTile tile : hidden) {
        auto* button = new QPushButton(palette);
        button->setObjectName(QString::fromStdString("add-" + DashboardTiles::rawValue(tile)));
        button->setFlat(true);
        button->setAccessibleName("Add " + tileTitle(tile));
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet("QPushButton { border: none; text-align: left; padding: 0; }");
        auto* row = new QHBoxLayout(button);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        auto* symbol = new QLabel(button);
        symbol->setFixedWidth(18);
        symbol->setPixmap(Symbols::pixmap(DashboardTiles::symbol(tile), accent, 16, devicePixelRatioF()));
        row->addWidget(symbol, 0, Qt::AlignTop);
        auto* words = new QVBoxLayout;
        words->setSpacing(1);
        auto* name = new QLabel(tileTitle(tile), button);
        QFont callout = ViewStyle::calloutFont(font());
        callout.setWeight(QFont::Medium);
        name->setFont(callout);
        words->addWidget(name);
        auto* summary = new QLabel(QString::fromStdString(DashboardTiles::summary(tile)), button);
        summary->setWordWrap(true);
        summary->setFont(ViewStyle::captionFont(font()));
        ViewStyle::setTextColor(*summary, ViewStyle::secondaryText(this->palette()));
        words->addWidget(summary);
        row->addLayout(words, 1);
        auto* add = new QLabel(button);
        add->setPixmap(Symbols::pixmap("plus", accent, 14, devicePixelRatioF()));
        row->addWidget(add, 0, Qt::AlignTop);
        // The labels lie on top of the button and would otherwise take the mouse; with this
        // attribute clicks reach the button.
        for (QLabel* label : {symbol, name, summary, add})
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A push button sizes itself by its own text and icon, not by a layout put inside it, so
        // the height is worked out by hand: one line for the name, 1 pixel of spacing and two
        // lines of summary. With lines of 17 and 14 pixels that is 17 + 1 + 28 = 46.
        const int height = QFontMetrics(callout).height() + 1 + 2 * QFontMetrics(ViewStyle::captionFont(font())).height();
        button->setMinimumHeight(height);
        connect(button, &QPushButton::clicked, this, [this, tile] {
            animated([this, tile] {
                DashboardLayout layout = m_model.dashboardLayout();
                layout.add(tile);
                m_model.setDashboardLayout(layout);
            });
        });
        stack->addWidget(button);
    }
    return palette;
}

// Brings the page in line with the model. It works out a look for each plain card, empties the
// masonry layout while setting aside the frames that can stay, then fills it again in the layout's
// order. The grid is laid out before the function returns, because animated() reads the new
// geometry straight afterwards.
void DashboardView::rebuild()
{
    // Cleared first, so a model signal that arrives during the build schedules another one instead
    // of being lost.
    m_pending = false;
    ++m_rebuilds;
    // The tiles and figures share one pass over the rows.
    const DashboardDataScope shared(m_model);
    const bool customizing = m_model.isCustomizingDashboard();
    const DashboardLayout& layout = m_model.dashboardLayout();

    m_banner->setVisible(customizing);
    {
        // Without the blocker, copying the model's value into the check box would run the toggled
        // handler as if the user had clicked.
        const QSignalBlocker quiet(m_numbersCheck);
        m_numbersCheck->setChecked(layout.showNumbers);
    }
    m_numbers->setVisible(layout.showNumbers);
    if (layout.showNumbers)
        m_numbers->rebuild();

    // What each plain card shows now.
    const DeviceCore::Date now = m_model.clock()->now();
    // A tile for which TileCard::of() gives nothing gets no entry. Below, a missing entry stands
    // for a card of its own.
    std::map<DashboardTile, PlainLook> looks;
    for (DashboardTile tile : layout.tiles)
        if (std::optional<TileCard> card = TileCard::of(m_model, tile))
            looks.emplace(tile, PlainLook{std::move(*card), DashboardView::content(m_model, tile, now)});

    // The cards of their own follow the model by themselves and stay while their tile does (the software
    // update card asks for the feed each time it comes into view); a plain card stays while it would show
    // the same, and is made again otherwise. The Home Screen is drawn from the model, so its card is made
    // again each time.
    const auto unchanged = [&](DashboardTile tile) {
        const auto fresh = looks.find(tile);
        const auto before = m_looks.find(tile);
        if (fresh == looks.end())
            return true;
        if (before == m_looks.end())
            return false;
        const PlainLook& a = fresh->second;
        const PlainLook& b = before->second;
        // Two contents must look alike, and a Home Screen never counts as the same. If just one
        // side has content the cards differ; if neither has, they match.
        const bool sameContent = a.content && b.content ? a.content->looksLike(*b.content) && !a.content->homeScreen
                                                        : !a.content && !b.content;
        // Functions cannot be compared, so only the presence of an action is. A kept card goes on
        // running its earlier action, so an action that does something else must come with a
        // different title or action title.
        return sameContent && a.card.title == b.card.title && a.card.actionTitle == b.card.actionTitle
               && static_cast<bool>(a.card.action) == static_cast<bool>(b.card.action);
    };
    std::map<DashboardTile, QPointer<DashboardTileFrame>> kept;
    // takeAt() hands over the layout item but not the widget, so deleting the item leaves the
    // widget alive to be kept or retired.
    while (QLayoutItem* item = m_masonry->takeAt(0)) {
        QWidget* widget = item->widget();
        delete item;
        // The cast gives null for the palette, which is therefore never kept.
        auto* frame = qobject_cast<DashboardTileFrame*>(widget);
        const bool stays = frame && unchanged(frame->tile())
                           && std::find(layout.tiles.begin(), layout.tiles.end(), frame->tile()) != layout.tiles.end();
        // A click on a palette button can lead here while its clicked signal is still running, so
        // old widgets go to ViewStyle::retire() instead of being deleted on the spot.
        if (stays)
            kept[frame->tile()] = frame;
        else if (widget)
            ViewStyle::retire(widget, &m_model);
    }
    m_frames.clear();
    m_palette = nullptr;
    for (DashboardTile tile : layout.tiles) {
        // A tile listed twice in the layout gets one frame, at its first position.
        if (m_frames.count(tile))
            continue;
        DashboardTileFrame* frame = nullptr;
        if (const auto found = kept.find(tile); found != kept.end() && found->second) {
            // A kept frame already has its signals connected from the time it was made; connecting
            // outside the other branch would run the handlers twice.
            frame = found->second;
            frame->refreshChrome();
        } else {
            const auto look = looks.find(tile);
            frame = new DashboardTileFrame(m_model, m_state, tile,
                                           makeTile(tile, look == looks.end() ? nullptr : &look->second),
                                           [this](std::function<void()> edit) { animated(edit); }, m_grid);
            frame->setObjectName(QString::fromStdString("tile-" + DashboardTiles::rawValue(tile)));
            // The signal says only whether the marker should ease; the spot itself is read from
            // m_state.
            connect(frame, &DashboardTileFrame::dropSpotChanged, this, [this](bool moved) { refreshMarker(moved); });
            connect(frame, &DashboardTileFrame::draggingChanged, this, [this] {
                // Looks up the frames when the signal fires, so those made or removed since then
                // are accounted for. Each is repainted when a drag begins or ends.
                for (const auto& [shown, other] : m_frames)
                    if (other)
                        other->update();
            });
        }
        // Set on kept frames as well, since an edit may change nothing but a pin; nullopt clears
        // one left from before.
        const auto pin = layout.pins.find(tile);
        MasonryLayout::setColumnPin(*frame, pin == layout.pins.end() ? std::nullopt
                                                                      : std::optional<std::int64_t>(pin->second));
        m_masonry->addWidget(frame);
        // A new child widget counts as hidden until it is shown, and collectFrames() skips hidden
        // items, so this must come before the layout runs.
        frame->show();
        m_frames[tile] = frame;
    }
    if (customizing) {
        m_palette = makePalette();
        m_masonry->addWidget(m_palette);
    }
    // Moved only now: the comparison above needed the old looks and makeTile() the new ones. The
    // next rebuild compares against these.
    m_looks = std::move(looks);
    m_builtTiles = layout.tiles;
    m_dropSpace->setVisible(customizing);
    // Hides the box around the message, so the button goes with it. While customizing, the palette
    // is shown instead, even with no tiles.
    m_empty->parentWidget()->setVisible(layout.tiles.empty() && !customizing);
    // Frames made in this pass were stacked above the marker, so it is brought back to the top.
    m_marker->raise();
    m_masonry->invalidate();
    m_grid->updateGeometry();
    // Lays the grid out at once instead of waiting for a layout event; collectFrames() and
    // animated() both depend on the result.
    m_masonry->activate();
    collectFrames();
    refreshMarker(false);
    emit rebuilt();
}

// Copies the layout's rectangles into m_state, where drop handling finds them.
void DashboardView::collectFrames()
{
    // Where the layout put each tile, not where a moving tile is drawn at the moment.
    m_state.gridWidth = m_grid->width();
    const std::vector<QRect>& placed = m_masonry->placedFrames();
    std::size_t shown = 0;
    // placedFrames() is read as having one entry per item that is not empty, so it needs an index
    // of its own. With tiles A, B and C and B hidden, C is item 2 but placed[1]. The size check
    // ends the loop early when the layout has placed fewer items, or none yet.
    for (int i = 0; i < m_masonry->count() && shown < placed.size(); ++i) {
        QLayoutItem* item = m_masonry->itemAt(i);
        if (item->isEmpty())
            continue;
        if (auto* frame = qobject_cast<DashboardTileFrame*>(item->widget()))
            m_state.tileFrames[frame->tile()] = QRectF(placed[shown]);
        // Counts the palette too: it takes up a place in the list although no tile frame is stored
        // for it.
        ++shown;
    }
}

void DashboardView::refreshMarker(bool animate)
{
    // m_marker is a plain QWidget pointer because DropMarker is local to this source; the
    // constructor stores nothing else in it. The cast is needed to reach its own show() and
    // clear().
    auto* marker = static_cast<DropMarker*>(m_marker);
    if (m_state.dropSpot)
        marker->show(*m_state.dropSpot, animate);
    else
        marker->clear();
}

std::vector<DashboardTileFrame*> DashboardView::frames() const
{
    std::vector<DashboardTileFrame*> shown;
    // Walks the tiles as last built, because m_frames is a map and would give them in key order.
    for (DashboardTile tile : m_builtTiles)
        if (DashboardTileFrame* found = frame(tile))
            shown.push_back(found);
    return shown;
}

DashboardTileFrame* DashboardView::frame(DashboardTile tile) const
{
    const auto found = m_frames.find(tile);
    // Null both for a tile that is not shown and for a frame destroyed since, as the QPointer
    // clears itself.
    return found == m_frames.end() ? nullptr : found->second.data();
}

std::vector<QAbstractButton*> DashboardView::paletteButtons() const
{
    std::vector<QAbstractButton*> buttons;
    // There is no palette outside customizing, and the list is then empty.
    if (!m_palette)
        return buttons;
    for (QPushButton* button : m_palette->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        buttons.push_back(button);
    return buttons;
}

void DashboardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A repeated show event must not restart the timer, which would push the next refresh back by
    // up to 30 seconds.
    if (!m_shown) {
        m_shown = true;
        m_clock->start();
    }
}

void DashboardView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Minimizing the window also sends a hide event but leaves isVisible() true, so the timer goes
    // on running then.
    if (!isVisible()) {
        m_shown = false;
        m_clock->stop();
    }
}

bool DashboardView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        // Reads the placements once more on the next turn, when the rest of this event's work is
        // done. A resize also reads them at once, so a drag under way is measured against the new
        // width.
        QMetaObject::invokeMethod(this, [this] { collectFrames(); }, Qt::QueuedConnection);
        if (event->type() == QEvent::Resize)
            collectFrames();
    }
    // The delegate is made anew for each event, so whatever must last from one drag event to the
    // next lives in m_state. Returning true below keeps the handled drag events from the area
    // widget itself.
    if (watched == m_gridArea) {
        // The grid's own drop target, with the origin at the grid's corner.
        TileDropDelegate delegate(m_model, m_state, QPointF(0, 0));
        switch (event->type()) {
        case QEvent::DragEnter: {
            auto* enter = static_cast<QDragEnterEvent*>(event);
            // The drag carries its tile as text. Qt goes on to send moves and the drop to a widget
            // that accepted the enter event, so other content is turned away here.
            if (enter->mimeData()->hasText() && delegate.validate(enter->mimeData()->text())) {
                enter->setDropAction(Qt::MoveAction);
                enter->accept();
            } else {
                enter->ignore();
            }
            return true;
        }
        case QEvent::DragMove: {
            auto* move = static_cast<QDragMoveEvent*>(event);
            // Filled in by updated() and passed on as the marker's wish to ease; it stays false
            // when the text is not valid.
            bool moved = false;
            if (move->mimeData()->hasText() && delegate.validate(move->mimeData()->text())
                && delegate.updated(move->position(), &moved)) {
                move->setDropAction(Qt::MoveAction);
                move->accept();
            } else {
                move->ignore();
            }
            refreshMarker(moved);
            return true;
        }
        case QEvent::DragLeave:
            delegate.exited();
            refreshMarker(false);
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QString text = drop->mimeData()->hasText() ? drop->mimeData()->text() : QString();
            bool done = false;
            const QPointF at = drop->position();
            // Capturing by reference works because animated() runs the edit before it returns, so
            // done is set by the time it is read below.
            animated([&] { done = delegate.perform(at, text); });
            if (done) {
                drop->setDropAction(Qt::MoveAction);
                drop->accept();
            } else {
                drop->ignore();
            }
            // Runs after a refused drop as well, so the marker matches whatever drop spot
            // perform() left in m_state.
            refreshMarker(false);
            return true;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace Sorrelby
