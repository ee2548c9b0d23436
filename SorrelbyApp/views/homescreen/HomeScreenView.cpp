/*
 * Shows the device's Home Screen pages side by side on a scrolling canvas, with notices above, an
 * inspector beside and a bar below, or a reading or empty page when there is no layout. Model
 * signals are gathered into one queued refresh, which picks the page to show and then fits the
 * existing columns to the layout. Tile frames are kept in the content widget's coordinates, and
 * the marquee tests itself against them to choose the selection. An event filter on the viewport,
 * the content and the columns handles zooming, resizing, moved frames and the marquee. A request
 * to locate an app waits until the canvas is visible and has a size.
 */
#include "SorrelbyApp/views/homescreen/HomeScreenView.h"

#include "SorrelbyApp/views/homescreen/FoldPoseSwitch.h"
#include "SorrelbyApp/views/homescreen/HomeScreenBottomBar.h"
#include "SorrelbyApp/views/homescreen/HomeScreenDetail.h"
#include "SorrelbyApp/views/homescreen/NewPageDropZone.h"
#include "SorrelbyApp/views/homescreen/PhoneScreenView.h"
#include "SorrelbyApp/views/widgets/ContentUnavailableView.h"
#include "SorrelbyApp/views/widgets/NoticeBar.h"
#include "SorrelbyApp/views/widgets/Spinner.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace Sorrelby {

namespace {

// A press that no tile takes becomes a marquee only after this much movement.
constexpr double marqueeStart = 6;

// The marquee over the canvas content: accent at 15 % with a 1-px accent line inside its edge.
class MarqueeOverlay final : public QWidget {
public:
    // Shares the view's rectangle instead of holding a copy, so the view changes its own member
    // and calls update() to have the marquee redrawn.
    MarqueeOverlay(const std::optional<QRectF>& rect, QWidget* parent) : QWidget(parent), m_rect(rect)
    {
        // The overlay covers the whole content, so without this it would take the presses meant
        // for the tiles and for the content beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_rect)
            return;
        QPainter painter(this);
        QColor fill = palette().color(QPalette::Highlight);
        fill.setAlphaF(0.15);
        painter.fillRect(*m_rect, fill);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        // A 1-px pen is centred on its path, so the path moves in by half a pixel. A left edge at
        // 10 gives a line centred at 10.5, which covers 10 to 11 and stays within the fill.
        painter.drawRect(m_rect->adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    // Refers to the view's optional, so it must not be used once the view is gone; empty means no
    // marquee is drawn.
    const std::optional<QRectF>& m_rect;
};

} // namespace

// Several widgets are made without a parent and get one when they join a layout, the stack or the
// scroll area. The members that start as null need a container that only the body builds, so
// nothing may use them before then. The first refresh comes last, when every part exists.
HomeScreenView::HomeScreenView(AppModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_notices(new QVBoxLayout), m_stack(new QStackedWidget(this)),
      m_scroll(new QScrollArea), m_content(new QWidget), m_row(new QHBoxLayout), m_caption(new QLabel), m_zone(nullptr),
      m_reading(new QWidget), m_readingLabel(new QLabel("Reading the Home Screen…")), m_empty(new ContentUnavailableView),
      m_bar(new HomeScreenBottomBar(model)), m_splitter(new QSplitter(Qt::Horizontal, this)),
      m_inspectorColumn(new QWidget), m_inspector(nullptr), m_inlineSwitchBox(nullptr), m_inlineSwitch(nullptr),
      m_floatingSwitch(nullptr), m_marqueeOverlay(nullptr)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The content area, with the notices along its top, beside the inspector; the bar under both.
    auto* area = new QWidget;
    auto* areaColumn = new QVBoxLayout(area);
    areaColumn->setContentsMargins(0, 0, 0, 0);
    areaColumn->setSpacing(0);
    m_notices->setContentsMargins(0, 0, 0, 0);
    m_notices->setSpacing(0);
    areaColumn->addLayout(m_notices);
    m_stack->setParent(area);
    areaColumn->addWidget(m_stack, 1);
    // Keeps the user from dragging either pane shut; the inspector is hidden through
    // setShowInspector() instead.
    m_splitter->setChildrenCollapsible(false);
    m_splitter->addWidget(area);
    m_inspectorColumn->setMinimumWidth(inspectorMinimum);
    m_inspectorColumn->setMaximumWidth(inspectorMaximum);
    {
        auto* inspector = new QHBoxLayout(m_inspectorColumn);
        inspector->setContentsMargins(0, 0, 0, 0);
        inspector->setSpacing(0);
        auto* divider = new QFrame(m_inspectorColumn);
        divider->setFrameShape(QFrame::VLine);
        divider->setFrameShadow(QFrame::Plain);
        divider->setForegroundRole(QPalette::Mid);
        inspector->addWidget(divider);
        m_inspector = new HomeScreenDetail(m_model, m_inspectorColumn);
        inspector->addWidget(m_inspector, 1);
    }
    m_splitter->addWidget(m_inspectorColumn);
    // When the window grows, the extra width goes to the canvas and the inspector keeps its own.
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    // The first number is only a starting share: the splitter spreads these sizes over the width
    // it really has.
    m_splitter->setSizes({1000, inspectorIdeal});
    column->addWidget(m_splitter, 1);
    column->addWidget(m_bar);

    // The canvas.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(16, 16, 16, 16);
    content->setSpacing(8);
    m_row->setSpacing(24);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_zone = new NewPageDropZone(m_model, 180, m_content);
    // The zone and the stretch stay at the end of the row, because refreshColumns() inserts each
    // new column in front of them.
    m_row->addWidget(m_zone, 0, Qt::AlignTop);
    m_row->addStretch(1);
    content->addLayout(m_row);
    // The fold switch under the pages, centred in one page's width.
    m_inlineSwitchBox = new QWidget(m_content);
    auto* switchRow = new QHBoxLayout(m_inlineSwitchBox);
    switchRow->setContentsMargins(0, 0, 0, 0);
    m_inlineSwitch = new FoldPoseSwitch(FoldPoseSwitch::modelBinding(m_model), m_inlineSwitchBox);
    switchRow->addWidget(m_inlineSwitch, 0, Qt::AlignHCenter);
    content->addWidget(m_inlineSwitchBox, 0, Qt::AlignLeft);
    ViewStyle::makePlain(*m_caption);
    m_caption->setFont(ViewStyle::captionFont(font()));
    ViewStyle::setTextColor(*m_caption, ViewStyle::tertiaryText(palette()));
    content->addWidget(m_caption, 0, Qt::AlignLeft);
    content->addStretch(1);
    m_scroll->setWidget(m_content);
    // The content's events drive the marquee, while the viewport's bring resizes, wheel turns and
    // pinches.
    m_content->installEventFilter(this);
    m_scroll->viewport()->installEventFilter(this);
    // As a child of the content, the overlay shares its coordinates with the marquee and the tile
    // frames and scrolls along with them.
    m_marqueeOverlay = new MarqueeOverlay(m_marquee, m_content);
    m_stack->addWidget(m_scroll);
    // Zoomed in, the switch floats over the canvas's bottom edge and stays there while it scrolls.
    m_floatingSwitch = new FoldPoseSwitch(FoldPoseSwitch::modelBinding(m_model), m_scroll);
    auto* shadow = new QGraphicsDropShadowEffect(m_floatingSwitch);
    shadow->setColor(QColor(0, 0, 0, 89));
    shadow->setBlurRadius(6);
    shadow->setOffset(0, 2);
    m_floatingSwitch->setGraphicsEffect(shadow);

    auto* reading = new QVBoxLayout(m_reading);
    reading->setContentsMargins(40, 40, 40, 40);
    reading->addStretch(1);
    reading->addWidget(new Spinner(Spinner::Size::large, m_reading), 0, Qt::AlignHCenter);
    ViewStyle::makePlain(*m_readingLabel);
    ViewStyle::setTextColor(*m_readingLabel, ViewStyle::secondaryText(palette()));
    reading->addWidget(m_readingLabel, 0, Qt::AlignHCenter);
    reading->addStretch(1);
    m_stack->addWidget(m_reading);
    m_stack->addWidget(m_empty);

    // These signals don't refresh directly, since one change in the model can raise several of
    // them in a row.
    const auto follow = [this](auto signal) { connect(&m_model, signal, this, &HomeScreenView::scheduleRefresh); };
    follow(&AppModel::homeScreenStateChanged);
    follow(&AppModel::editedHomeScreenChanged);
    follow(&AppModel::offlineScanDateChanged);
    follow(&AppModel::scanPhaseChanged);
    follow(&AppModel::deviceInfoChanged);
    follow(&AppModel::selectedUDIDChanged);
    follow(&AppModel::identitiesChanged);
    follow(&AppModel::homeScreenMetricsChanged);
    follow(&AppModel::homeScreenPoseChanged);
    follow(&AppModel::homeScreenZoomChanged);
    follow(&AppModel::homeScreenApplyMessageChanged);
    // Locate scrolls for a new request only, never for the one standing when the page opens.
    m_locateToken = m_model.locateToken();
    // A new token marks the request as pending and tries it at once. If the canvas isn't ready,
    // the request stays pending and a later show or resize takes it up.
    connect(&m_model, &AppModel::locateTokenChanged, this, [this] {
        if (m_model.locateToken() == m_locateToken)
            return;
        m_locateToken = m_model.locateToken();
        m_locatePending = true;
        locateWhenShown();
    });
    refresh();
}

// Read from the stack itself, so it can't disagree with what is on show.
HomeScreenView::Content HomeScreenView::content() const
{
    if (m_stack->currentWidget() == m_scroll)
        return Content::canvas;
    return m_stack->currentWidget() == m_reading ? Content::reading : Content::empty;
}

QString HomeScreenView::readingText() const { return m_readingLabel->text(); }

std::vector<PhoneScreenView*> HomeScreenView::phones() const
{
    std::vector<PhoneScreenView*> phones;
    for (const auto& each : m_columns)
        phones.push_back(each.phone);
    return phones;
}

QStringList HomeScreenView::columnLabels() const
{
    QStringList labels;
    for (const auto& each : m_columns)
        labels << each.label->text();
    return labels;
}

// Asks isHidden() and not isVisible(), so the text is still returned while the view as a whole is
// off screen.
QString HomeScreenView::caption() const { return m_caption->isHidden() ? QString() : m_caption->text(); }

// Collects the bars from the layout in their order from top to bottom. The layout is the only
// record of them, and refreshNotices() relies on this order to match bars to texts by index.
std::vector<NoticeBar*> HomeScreenView::notices() const
{
    std::vector<NoticeBar*> bars;
    for (int i = 0; i < m_notices->count(); ++i)
        if (auto* bar = qobject_cast<NoticeBar*>(m_notices->itemAt(i)->widget()))
            bars.push_back(bar);
    return bars;
}

// Merges the signals of one turn of the event loop into a single refresh. The queued call checks
// the flag again because locateWhenShown() may have refreshed directly in the meantime, which
// clears the flag and leaves nothing to do.
void HomeScreenView::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QMetaObject::invokeMethod(this, [this] {
        if (m_refreshPending)
            refresh();
    }, Qt::QueuedConnection);
}

// Measures the viewport and not the content, so the page width follows the space that can be seen.
// This is why a resize of the viewport has to schedule a refresh.
HomeScreenPageLayout::Inputs HomeScreenView::layoutInputs() const
{
    HomeScreenPageLayout::Inputs inputs;
    const QSize area = m_scroll->viewport()->size();
    inputs.width = area.width();
    inputs.height = area.height();
    inputs.active = m_model.activeMetrics();
    inputs.deviceWord = m_model.deviceWord();
    inputs.device = m_model.homeScreenMetrics();
    inputs.zoom = m_model.homeScreenZoom();
    return inputs;
}

// A layout takes precedence over the scan phase, so a known Home Screen stays on show during a new
// scan. The reading page appears only when there is no layout and a scan is under way.
void HomeScreenView::refresh()
{
    // Cleared first, so a signal raised during the refresh can queue another one.
    m_refreshPending = false;
    refreshNotices();
    const auto layout = m_model.homeScreen();
    m_bar->setVisible(layout.has_value());
    if (!layout)
        m_floatingSwitch->hide();
    if (layout) {
        // The canvas must be current before the columns are refreshed, because refreshFoldSwitch()
        // shows the floating switch only then.
        m_stack->setCurrentWidget(m_scroll);
        refreshColumns();
    } else if (m_model.scanPhase() != AppModel::ScanPhase::idle) {
        m_stack->setCurrentWidget(m_reading);
    } else {
        m_empty->set("square.grid.3x3", "Home Screen Not Read Yet",
                     "Scan the " + ViewStyle::fromUtf8(m_model.deviceWord()) + " to see its Home Screen.");
        m_stack->setCurrentWidget(m_empty);
    }
}

// Matches the bars to the texts by position and reuses those that exist: the model's notes come
// first and the message about applying last. The lists of texts and symbols grow together and must
// stay the same length.
void HomeScreenView::refreshNotices()
{
    QStringList wanted;
    std::vector<std::string> symbols;
    for (const std::string& note : m_model.homeScreenNotes()) {
        wanted << ViewStyle::fromUtf8(note);
        symbols.push_back("iphone.gen3.radiowaves.left.and.right");
    }
    if (const auto& message = m_model.homeScreenApplyMessage()) {
        wanted << ViewStyle::fromUtf8(*message);
        symbols.push_back("info.circle");
    }
    std::vector<NoticeBar*> bars = notices();
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        if (i < bars.size()) {
            bars[i]->setText(wanted[static_cast<int>(i)]);
            bars[i]->setSymbol(symbols[i]);
        } else {
            m_notices->addWidget(new NoticeBar(wanted[static_cast<int>(i)], symbols[i], this));
        }
    }
    // Removes the bars left over. With three bars and one text, bar 0 is set anew and bars 1 and 2
    // are deleted.
    for (std::size_t i = symbols.size(); i < bars.size(); ++i) {
        m_notices->removeWidget(bars[i]);
        delete bars[i];
    }
}

// Needs a layout, which it reads without a check; refresh() calls it only when there is one.
// Columns are reused by index, so only the difference in page count is created or deleted, and the
// loop below must set everything that depends on the page.
void HomeScreenView::refreshColumns()
{
    const auto layout = m_model.homeScreen();
    const HomeScreenPageLayout::Inputs inputs = layoutInputs();
    m_pageWidth = HomeScreenPageLayout::pageWidth(inputs);
    const bool spreads = HomeScreenPageLayout::showsOpenSpreads(inputs);
    const std::size_t count = layout->pages.size();
    while (m_columns.size() > count) {
        // The box owns the phone and the label, so deleting it removes the whole column.
        delete m_columns.back().box;
        m_columns.pop_back();
    }
    while (m_columns.size() < count) {
        Column made;
        made.box = new QWidget(m_content);
        auto* box = new QVBoxLayout(made.box);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(6);
        made.phone = new PhoneScreenView(m_model, m_model.iconStore().get(), made.box);
        made.phone->setInteractive(true);
        // Choosing a page in one phone records it in the model and brings that page's column into
        // view.
        made.phone->onSelectPage = [this](std::int64_t page) {
            m_model.setHomeScreenVisiblePage(static_cast<int>(page));
            scrollToColumn(page);
        };
        connect(made.phone, &PhoneScreenView::appTileFramesChanged, this, &HomeScreenView::collectTileFrames);
        // The frames are kept in the content's coordinates, so they follow the columns' places too.
        made.box->installEventFilter(this);
        // Both are watched because either can move alone: the box within the row, the phone within
        // its box.
        made.phone->installEventFilter(this);
        box->addWidget(made.phone, 0, Qt::AlignHCenter);
        made.label = new QLabel(made.box);
        ViewStyle::makePlain(*made.label);
        made.label->setFont(ViewStyle::calloutFont(font()));
        ViewStyle::setTextColor(*made.label, ViewStyle::secondaryText(palette()));
        box->addWidget(made.label, 0, Qt::AlignHCenter);
        box->addStretch(1);
        // The number of columns so far is the index just after the last one, which puts the new
        // box before the drop zone.
        m_row->insertWidget(static_cast<int>(m_columns.size()), made.box, 0, Qt::AlignTop);
        m_columns.push_back(made);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const auto index = static_cast<std::int64_t>(i);
        PhoneScreenView& phone = *m_columns[i].phone;
        phone.setItems(layout->pages[i]);
        phone.setDock(layout->dock);
        phone.setPageIndex(index);
        phone.setPageCount(static_cast<std::int64_t>(count));
        phone.setDrawnWidth(m_pageWidth);
        // In a spread, a column shows the page before its own on the left: column 2 pairs pages 1
        // and 2. Column 0 has no earlier page, and the left side is cleared explicitly because a
        // reused phone may still hold one.
        if (spreads && i >= 1) {
            phone.setLeftItems(layout->pages[i - 1]);
            phone.setLeftPageIndex(index - 1);
        } else {
            phone.setLeftItems(std::nullopt);
            phone.setLeftPageIndex(std::nullopt);
        }
        m_columns[i].label->setText(ViewStyle::fromUtf8(HomeScreenPageLayout::columnLabel(index, spreads)));
    }
    // Comes after the page width is set above, since the inline switch's box takes that width.
    refreshFoldSwitch();
    m_zone->setZoneWidth(m_pageWidth);
    m_zone->setVisible(m_model.isEditingHomeScreen());
    m_caption->setText(ViewStyle::fromUtf8(HomeScreenPageLayout::caption(
        static_cast<std::int64_t>(layout->allBundleIDs().size()), layout->folderCount(), m_model.isEditingHomeScreen())));
    // Covers tiles that changed without their column moving. Columns that the layout moves later
    // report it through the event filter.
    collectTileFrames();
}

void HomeScreenView::setShowInspector(bool shown)
{
    if (shown == m_showInspector)
        return;
    m_showInspector = shown;
    m_inspectorColumn->setVisible(shown);
    // A pane that comes back narrower than its minimum gets the ideal width, and the canvas takes
    // the rest, or 0 if the window is narrower than that.
    if (shown && m_splitter->sizes().value(1) < inspectorMinimum) {
        const int total = m_splitter->width();
        m_splitter->setSizes({std::max(0, total - inspectorIdeal), inspectorIdeal});
    }
}

// Decides afresh which of the two switches shows, the one under the pages or the one over the
// canvas, or neither. Placing comes last so that it uses the size hint as it is after both have
// refreshed.
void HomeScreenView::refreshFoldSwitch()
{
    const HomeScreenPageLayout::SwitchPlace place = HomeScreenPageLayout::switchPlace(layoutInputs());
    // Rounds to whole pixels and keeps at least 1: a page width of 246.6 gives a box of 247.
    m_inlineSwitchBox->setFixedWidth(std::max(1, static_cast<int>(std::lround(m_pageWidth))));
    m_inlineSwitchBox->setVisible(place == HomeScreenPageLayout::SwitchPlace::inline_);
    m_floatingSwitch->setVisible(place == HomeScreenPageLayout::SwitchPlace::floating &&
                                 m_stack->currentWidget() == m_scroll);
    m_inlineSwitch->refresh();
    m_floatingSwitch->refresh();
    placeFloatingSwitch();
}

// The viewport's geometry is in the scroll area's coordinates, which are also those of the switch,
// its child, so no mapping is needed.
void HomeScreenView::placeFloatingSwitch()
{
    const QSize size = m_floatingSwitch->sizeHint();
    const QRect viewport = m_scroll->viewport()->geometry();
    // QRect's bottom() is the last row inside, hence the + 1 before the gap of 10. With a viewport
    // from 0 to 600 high and a switch of 30, the top is 599 + 1 − 10 − 30 = 560.
    m_floatingSwitch->setGeometry(viewport.center().x() - size.width() / 2, viewport.bottom() + 1 - 10 - size.height(),
                                  size.width(), size.height());
    m_floatingSwitch->raise();
}

// Rebuilds the list from nothing. Each phone reports frames in its own coordinates, and adding the
// phone's offset within the content makes them comparable with the marquee.
void HomeScreenView::collectTileFrames()
{
    m_tileFrames.clear();
    for (const auto& each : m_columns) {
        const QPoint offset = each.phone->mapTo(m_content, QPoint(0, 0));
        for (const HomeTileFrame& frame : each.phone->appTileFrames())
            m_tileFrames.push_back({frame.id, frame.rect.translated(offset)});
    }
}

// Centres a column in the viewport as far as the scroll range allows. An index outside the columns
// is ignored.
void HomeScreenView::scrollToColumn(std::int64_t column)
{
    if (column < 0 || static_cast<std::size_t>(column) >= m_columns.size())
        return;
    // A column that was just added may not have its place yet, so the layout is settled before its
    // geometry is read.
    m_content->layout()->activate();
    const QRect box = m_columns[static_cast<std::size_t>(column)].box->geometry();
    QScrollBar* bar = m_scroll->horizontalScrollBar();
    // A column centred at 900 in a viewport 800 wide asks for 900 − 400 = 500; if the bar ends at
    // 450, it stops there.
    const int target = std::clamp(box.center().x() - m_scroll->viewport()->width() / 2, bar->minimum(), bar->maximum());
    if (!PhoneScreenView::animationsEnabled()) {
        bar->setValue(target);
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(bar->value());
    animation->setEndValue(target);
    animation->setDuration(250);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation, &QVariantAnimation::valueChanged, bar, [bar](const QVariant& value) { bar->setValue(value.toInt()); });
    // The animation deletes itself when it ends, and the view owns it in case it goes first.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Scrolls to the column of the highlighted app. It does nothing without a highlight or a layout,
// or when the app isn't in the layout.
void HomeScreenView::locate()
{
    const auto& id = m_model.highlightedBundleID();
    const auto layout = m_model.homeScreen();
    if (!id || !layout)
        return;
    const auto location = layout->location(*id);
    if (!location)
        return;
    // A container that has no page leads to the first column.
    scrollToColumn(location->container().page.value_or(0));
}

// Called from the token's signal, from showing and from resizing. Returning early keeps the
// request pending, so the next of these events tries again.
void HomeScreenView::locateWhenShown()
{
    if (!m_locatePending || !isVisible() || m_scroll->viewport()->size().isEmpty())
        return;
    // The columns follow the model first.
    if (m_refreshPending)
        refresh();
    m_locatePending = false;
    locate();
}

void HomeScreenView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Queued, so the scroll is worked out after the show event has been handled and not in the
    // middle of it.
    if (m_locatePending)
        QMetaObject::invokeMethod(this, &HomeScreenView::locateWhenShown, Qt::QueuedConnection);
}

// Multiplies the zoom and holds it within the model's limits; at a limit, a further step makes no
// call to the model.
void HomeScreenView::zoomBy(double factor)
{
    const double next = std::clamp(m_model.homeScreenZoom() * factor, AppModel::homeScreenZoomMinimum, AppModel::homeScreenZoomMaximum);
    if (next != m_model.homeScreenZoom())
        m_model.setHomeScreenZoom(next);
}

// Returning true consumes the event. What isn't a zoom or part of a marquee goes on to its usual
// handler, so a plain wheel turn still scrolls.
bool HomeScreenView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->viewport()) {
        // Moves the floating switch at once, because the refresh scheduled below runs later and
        // only when there is a layout.
        if (event->type() == QEvent::Resize)
            placeFloatingSwitch();
        if (event->type() == QEvent::Resize && m_model.homeScreen())
            scheduleRefresh();
        if (event->type() == QEvent::Resize && m_locatePending)
            QMetaObject::invokeMethod(this, &HomeScreenView::locateWhenShown, Qt::QueuedConnection);
        if (event->type() == QEvent::Wheel) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            if (wheel->modifiers() & Qt::ControlModifier) {
                // One notch of a common wheel is 120. A finer device may send 60, which is half a
                // step and a factor of 1.1^0.5, about 1.049.
                const double steps = wheel->angleDelta().y() / 120.0;
                if (steps != 0)
                    zoomBy(std::pow(1.1, steps));
                // Consumed even when there is no vertical turn, so the canvas doesn't scroll while
                // Control is held.
                return true;
            }
        }
        if (event->type() == QEvent::NativeGesture) {
            auto* gesture = static_cast<QNativeGestureEvent*>(event);
            if (gesture->gestureType() == Qt::ZoomNativeGesture) {
                // The gesture's value is the change since its last event; the factor runs from the start.
                if (!m_pinchStart)
                    m_pinchStart = m_model.homeScreenZoom();
                // Starting from 1.5, two changes of 0.1 give 1.1 × 1.1 = 1.21 and a zoom of 1.815.
                // The running factor isn't clamped, so a pinch that went past a limit must come
                // back by as much before the zoom moves again.
                m_pinchFactor *= 1 + gesture->value();
                const double base = *m_pinchStart;
                const double next = std::clamp(base * m_pinchFactor, AppModel::homeScreenZoomMinimum,
                                               AppModel::homeScreenZoomMaximum);
                if (next != m_model.homeScreenZoom())
                    m_model.setHomeScreenZoom(next);
                return true;
            }
            if (gesture->gestureType() == Qt::EndNativeGesture) {
                // The next pinch then starts from the zoom in force at that time.
                m_pinchStart.reset();
                m_pinchFactor = 1;
                return true;
            }
        }
    }
    // Scrolling moves the content itself, but the frames are relative to it and stay right, so its
    // moves are left out.
    if (event->type() == QEvent::Move && watched != m_content)
        collectTileFrames();
    if (watched == m_content) {
        if (event->type() == QEvent::Resize)
            m_marqueeOverlay->setGeometry(m_content->rect());
        if (marqueeEvent(event))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// A press stores the starting point, enough movement sets the base selection and opens the
// marquee, and the release clears all three values. A click that doesn't travel far enough leaves
// the selection as it was.
bool HomeScreenView::marqueeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton)
            return false;
        m_pressAt = press->position();
        press->accept();
        return true;
    }
    case QEvent::MouseMove: {
        auto* move = static_cast<QMouseEvent*>(event);
        // Moves without a stored press, or after the left button has gone up, aren't part of a
        // marquee.
        if (!m_pressAt || !(move->buttons() & Qt::LeftButton))
            return false;
        const QPointF at = move->position();
        if (!m_marqueeBase) {
            if (QLineF(*m_pressAt, at).length() < marqueeStart)
                return true;
            // Shift or Control counts at the moment the marquee starts: the selection of that time
            // becomes the base and stays fixed for the whole drag. Without them the base is empty.
            const bool keep = move->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
            m_marqueeBase = keep ? m_model.selection() : std::set<std::string>();
        }
        // Takes the smaller coordinates as the corner so that the size is positive in every
        // direction. A drag from (100, 80) to (40, 120) gives a rectangle at (40, 80), 60 wide and
        // 40 high.
        m_marquee = QRectF(QPointF(std::min(m_pressAt->x(), at.x()), std::min(m_pressAt->y(), at.y())),
                           QSizeF(std::abs(at.x() - m_pressAt->x()), std::abs(at.y() - m_pressAt->y())));
        // Counted anew on each move, so a tile the marquee has left is no longer a hit. Touching
        // part of a tile is enough, and the set holds an app once even if several phones draw it.
        std::set<std::string> hits;
        for (const HomeTileFrame& frame : m_tileFrames)
            if (frame.rect.intersects(*m_marquee))
                hits.insert(frame.id);
        m_model.selectHomeScreenApps(hits, *m_marqueeBase);
        // Columns added since the overlay was made lie above it, so it is brought to the front
        // before it is redrawn.
        m_marqueeOverlay->raise();
        m_marqueeOverlay->update();
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!m_pressAt)
            return false;
        m_pressAt.reset();
        m_marquee.reset();
        m_marqueeBase.reset();
        // With the rectangle gone, this repaint wipes the marquee off the canvas.
        m_marqueeOverlay->update();
        return true;
    default:
        return false;
    }
}

} // namespace Sorrelby
