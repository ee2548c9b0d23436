#include "SorrelbyApp/views/homescreen/PhoneScreenView.h"

#include "SorrelbyApp/views/homescreen/AppTile.h"
#include "SorrelbyApp/views/homescreen/DockGlass.h"
#include "SorrelbyApp/views/homescreen/PaintKit.h"
#include "SorrelbyApp/views/homescreen/PhoneScreenAccessibility.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/core/ModelClock.h"
#include "SorrelbyApp/model/core/Tasks.h"
#include "SorrelbyApp/model/stores/IconStore.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace Sorrelby {

namespace {

bool g_animations = true;

// One pulse: up to its largest and back, each way half a second, easing in and out.
constexpr int pulseMs = 1000;
// The most pixels the still picture takes: a 1400-point iPad at ratio 3 fits.
constexpr double maximumPixels = 64.0 * 1024 * 1024;

// Wakes the drawing at the start of every minute of the model's clock, until the handle is cancelled.
QCoro::Task<> tickMinutes(QPointer<PhoneScreenView> view, std::shared_ptr<ModelClock> clock, std::function<void()> tick,
                          TaskHandle handle)
{
    while (view && !handle.isCancelled()) {
        const double now = clock->now().unixSeconds();
        const double wait = 60 - std::fmod(now, 60.0);
        co_await clock->sleep(wait, handle);
        if (!view || handle.isCancelled())
            co_return;
        tick();
    }
}

// The screen's rounded shape, in the screen's coordinates.
QPainterPath screenShape(const PhoneScreenScene& scene)
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), scene.screen), scene.screenCorner, scene.screenCorner);
    return shape;
}

// Whether a rectangle (in the screen's coordinates) lies inside the screen's shape, away from its
// softened edge: there the shape's clip changes no pixel.
bool insideShape(const PhoneScreenScene& scene, const QRectF& rect)
{
    const double edge = 2;
    const double corner = std::max(scene.screenCorner, 0.0) + edge;
    const QRectF screen(QPointF(0, 0), scene.screen);
    return screen.adjusted(edge, corner, -edge, -corner).contains(rect) ||
           screen.adjusted(corner, edge, -corner, -edge).contains(rect);
}

} // namespace

void PhoneScreenView::setAnimationsEnabled(bool enabled) { g_animations = enabled; }

bool PhoneScreenView::animationsEnabled() { return g_animations; }

PhoneScreenView::PhoneScreenView(AppModel& model, IconStore* icons, QWidget* parent)
    : QWidget(parent), m_model(model), m_icons(icons), m_loader(ImageLoader::shared())
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    PhoneScreenAccessibility::install();
    setUpDrops();
    followModel();
    rebuild();
}

PhoneScreenView::~PhoneScreenView()
{
    delete m_popover.data();
    if (m_clock)
        m_clock->cancel();
}

void PhoneScreenView::updateClock()
{
    const bool wanted = m_scene.statusBar || m_scene.sideStatus;
    if (wanted == m_clock.has_value())
        return;
    if (!wanted) {
        m_clock->cancel();
        m_clock.reset();
        return;
    }
    QPointer<PhoneScreenView> self(this);
    std::shared_ptr<ModelClock> clock = m_model.clock();
    std::function<void()> tick = [self] {
        if (self)
            self->scheduleRebuild();
    };
    m_clock = spawn([self, clock, tick](TaskHandle handle) { return tickMinutes(self, clock, tick, handle); });
}

void PhoneScreenView::followModel()
{
    // Everything the facts read.
    const auto follow = [this](auto signal) { connect(&m_model, signal, this, &PhoneScreenView::scheduleRebuild); };
    follow(&AppModel::deviceInfoChanged);
    follow(&AppModel::selectedUDIDChanged);
    follow(&AppModel::identitiesChanged);
    follow(&AppModel::homeScreenMetricsChanged);
    follow(&AppModel::homeScreenPoseChanged);
    follow(&AppModel::homeScreenLargeIconsChanged);
    follow(&AppModel::homeScreenStateChanged);
    follow(&AppModel::editedHomeScreenChanged);
    follow(&AppModel::offlineScanDateChanged);
    follow(&AppModel::trayChanged);
    follow(&AppModel::appsChanged);
    follow(&AppModel::installedIDsChanged);
    follow(&AppModel::builtInIDsChanged);
    follow(&AppModel::lastScanChanged);
    follow(&AppModel::scanPhaseChanged);
    follow(&AppModel::rowsByIDChanged);
    follow(&AppModel::selectionChanged);
    follow(&AppModel::homeScreenSelectionChanged);
    follow(&AppModel::highlightedBundleIDChanged);
    follow(&AppModel::homeScreenPickingChanged);
    follow(&AppModel::selectedWidgetIDChanged);
    follow(&AppModel::openFolderChanged);
    follow(&AppModel::openFolderPhoneChanged);
    if (m_icons)
        connect(m_icons.data(), &IconStore::versionChanged, this, &PhoneScreenView::scheduleRebuild);
    // A web image that stands in for a missing icon arrived: the still picture is painted again.
    connect(&m_loader, &ImageLoader::finished, this, [this](const QString& address) {
        for (const auto& [id, fallback] : m_facts.fallbacks)
            if (QString::fromStdString(fallback) == address) {
                m_staticValid = false;
                update();
                return;
            }
    });
}

void PhoneScreenView::setItems(std::vector<Item> items)
{
    if (items == m_fields.items)
        return;
    m_fields.items = std::move(items);
    scheduleRebuild();
}

void PhoneScreenView::setDock(std::vector<Item> dock)
{
    if (dock == m_fields.dock)
        return;
    m_fields.dock = std::move(dock);
    scheduleRebuild();
}

void PhoneScreenView::setPageIndex(std::int64_t index)
{
    if (index == m_fields.pageIndex)
        return;
    m_fields.pageIndex = index;
    scheduleRebuild();
}

void PhoneScreenView::setPageCount(std::int64_t count)
{
    if (count == m_fields.pageCount)
        return;
    m_fields.pageCount = count;
    scheduleRebuild();
}

void PhoneScreenView::setDrawnWidth(double width)
{
    if (width == m_fields.width)
        return;
    m_fields.width = width;
    scheduleRebuild();
}

void PhoneScreenView::setInteractive(bool interactive)
{
    if (interactive == m_fields.interactive)
        return;
    m_fields.interactive = interactive;
    scheduleRebuild();
}

void PhoneScreenView::setLeftItems(std::optional<std::vector<Item>> items)
{
    if (items == m_fields.leftItems)
        return;
    m_fields.leftItems = std::move(items);
    scheduleRebuild();
}

void PhoneScreenView::setLeftPageIndex(std::optional<std::int64_t> index)
{
    if (index == m_fields.leftPageIndex)
        return;
    m_fields.leftPageIndex = index;
    scheduleRebuild();
}

void PhoneScreenView::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QMetaObject::invokeMethod(this, &PhoneScreenView::rebuild, Qt::QueuedConnection);
}

void PhoneScreenView::rebuild()
{
    m_rebuildPending = false;
    ++m_rebuilds;
    PhoneScreenFacts facts = PhoneScreenFacts::from(m_model, m_fields, m_icons.data());
    if (facts == m_facts && m_rebuilds > 1) {
        updatePopover(true);
        return;
    }
    const QSize before = sizeHint();
    PhoneScreenScene scene = PhoneScreenLayout::layout(facts);
    // A click or a pick changes a tile or two: only their part of the still picture is painted again.
    const std::optional<std::vector<QRectF>> changed = m_staticValid ? changedTiles(scene, facts) : std::nullopt;
    m_facts = std::move(facts);
    const bool framesChanged = scene.tileFrames != m_scene.tileFrames;
    m_scene = std::move(scene);
    if (changed && m_staticDirty.size() + changed->size() <= maximumDirtyParts)
        m_staticDirty.insert(m_staticDirty.end(), changed->begin(), changed->end());
    else
        m_staticValid = false;
    m_ring.reset();
    setAccessibleName(m_scene.accessibleLabel);
    if (sizeHint() != before) {
        updateGeometry();
        resize(sizeHint());
    }
    updatePulse();
    updateClock();
    update();
    updatePopover(true);
    if (framesChanged)
        emit appTileFramesChanged();
}

std::optional<std::vector<QRectF>> PhoneScreenView::changedTiles(PhoneScreenScene& scene, const PhoneScreenFacts& facts)
{
    // What tiles draw besides their layouts: the stored icons, the listings' pictures and the wallpaper.
    if (facts.iconVersion != m_facts.iconVersion || facts.fallbacks != m_facts.fallbacks ||
        facts.hasWallpaper != m_facts.hasWallpaper || facts.wallpaperTopIsLight != m_facts.wallpaperTopIsLight ||
        scene.tiles.size() != m_scene.tiles.size())
        return std::nullopt;
    // Everything but the tiles as it was.
    std::vector<ItemTile::Layout> tiles;
    std::vector<ItemTile::Layout> shown;
    tiles.swap(scene.tiles);
    shown.swap(m_scene.tiles);
    const bool same = scene == m_scene;
    tiles.swap(scene.tiles);
    shown.swap(m_scene.tiles);
    if (!same)
        return std::nullopt;
    // Each tile's part alone, and only inside the screen's shape: painting a part clipped to it as well as to
    // the shape blends the shape's softened edges differently from a whole painting.
    std::vector<QRectF> changed;
    for (std::size_t i = 0; i < scene.tiles.size(); ++i) {
        if (scene.tiles[i] == m_scene.tiles[i])
            continue;
        const QRectF part = ItemTile::reach(m_scene.tiles[i]) | ItemTile::reach(scene.tiles[i]);
        // Widened by what rounding the part to whole pixels may add.
        if (!insideShape(scene, part.adjusted(-2, -2, 2, 2)))
            return std::nullopt;
        changed.push_back(part.translated(scene.screenOrigin));
    }
    return changed;
}

QSize PhoneScreenView::sizeHint() const
{
    return QSize(static_cast<int>(std::ceil(m_scene.size.width())), static_cast<int>(std::ceil(m_scene.size.height())));
}

PaintKit PhoneScreenView::kit() const
{
    PaintKit kit;
    kit.icons = m_icons.data();
    kit.loader = &m_loader;
    kit.material = &m_material;
    kit.palette = palette();
    // An icon's placeholder stands on the wallpaper, not on the window: light in either appearance.
    kit.palette.setColor(QPalette::WindowText, Qt::white);
    return kit;
}

bool PhoneScreenView::isPulsing() const { return m_pulse != nullptr; }

void PhoneScreenView::setPulseTime(int milliseconds)
{
    if (m_pulse)
        m_pulse->setCurrentTime(milliseconds % pulseMs);
}

double PhoneScreenView::pulseScale() const
{
    if (!m_pulse)
        return AppTile::pulseScale;
    const double t = m_pulse->currentValue().toDouble();
    const double there = t < 0.5 ? 2 * t : 2 - 2 * t;
    return 1 + (AppTile::pulseScale - 1) * QEasingCurve(QEasingCurve::InOutSine).valueForProgress(there);
}

void PhoneScreenView::updatePulse()
{
    const bool wanted = g_animations && !m_scene.pulsingTiles().empty();
    if (wanted == (m_pulse != nullptr))
        return;
    if (!wanted) {
        delete m_pulse;
        m_pulse = nullptr;
        return;
    }
    m_pulse = new QVariantAnimation(this);
    m_pulse->setStartValue(0.0);
    m_pulse->setEndValue(1.0);
    m_pulse->setDuration(pulseMs);
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    m_pulse->start();
}

void PhoneScreenView::paintScene(QPainter& painter, const PhoneScreenScene& scene, const PaintKit& kit, bool skipPulsing,
                                 const std::optional<QRectF>& area)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(scene.screenOrigin);
    const std::optional<QRectF> part = area ? std::optional<QRectF>(area->translated(-scene.screenOrigin)) : std::nullopt;
    // Dots of many pages, long captions and the pulse may reach past the screen's edge: the screen clips them.
    // A part wholly inside the screen's shape needs no clip, nor the bezel.
    const bool inside = part && insideShape(scene, *part);
    painter.save();
    if (!inside)
        painter.setClipPath(screenShape(scene), Qt::IntersectClip);
    if (kit.material)
        kit.material->paintScreen(painter);
    if (scene.today)
        TodayViewPanel::paint(painter, *scene.today, kit);
    if (scene.statusBar)
        DeviceStatusBar::paint(painter, *scene.statusBar);
    if (scene.sideStatus)
        SideStatusColumn::paint(painter, *scene.sideStatus);
    if (scene.search)
        SideSearchButton::paint(painter, *scene.search, kit);
    const auto paintTiles = [&](bool dock) {
        for (const ItemTile::Layout& tile : scene.tiles)
            if ((tile.context.kind == TileContext::Kind::dock) == dock && !(skipPulsing && tile.pulses) &&
                (!part || ItemTile::reach(tile).intersects(*part)))
                ItemTile::paint(painter, tile, kit);
    };
    paintTiles(false);
    // The dots with a faint shadow around each.
    painter.setPen(Qt::NoPen);
    for (const PhoneScreenScene::Dot& dot : scene.dots) {
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.15f));
        painter.drawEllipse(dot.circle.adjusted(-0.75, -0.75, 0.75, 0.75));
        painter.setBrush(dot.current ? QColor(Qt::white) : QColor::fromRgbF(1, 1, 1, 0.45f));
        painter.drawEllipse(dot.circle);
    }
    DockGlass::paint(painter, scene.dockGlass, kit);
    paintTiles(true);
    painter.restore();
    // The bezel lies wholly outside the screen.
    if (!inside) {
        painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.88f), scene.bezel));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(scene.bezelRect, scene.bezelCorner, scene.bezelCorner);
    }
    painter.restore();
}

void PhoneScreenView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The badges take the palette's accent.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        m_staticValid = false;
        update();
    }
}

const QPixmap& PhoneScreenView::stillPicture(qreal ratio)
{
    // A drawing too large for memory at the device's ratio is painted coarser and scaled up.
    const double area = m_scene.size.width() * m_scene.size.height();
    if (area > 0 && area * ratio * ratio > maximumPixels)
        ratio = std::sqrt(maximumPixels / area);
    const QSize pixels(static_cast<int>(std::ceil(m_scene.size.width() * ratio)),
                       static_cast<int>(std::ceil(m_scene.size.height() * ratio)));
    const bool kept = m_staticValid && m_staticSize == pixels && m_staticRatio == ratio;
    if (kept && m_staticDirty.empty())
        return m_static;
    const std::optional<QImage> wallpaper = m_icons && m_scene.wallpaper ? m_icons->wallpaper() : std::nullopt;
    // Opaque throughout: the margin shows the window's background, and copying the picture is a plain copy.
    const QColor background = palette().color(QPalette::Window);
    const int blurs = m_material.blurs();
    m_material.prepare(wallpaper, m_scene.screen, ratio, m_scene.screenCorner, background);
    if (kept && m_material.blurs() == blurs && m_staticSkipsPulsing == (m_pulse != nullptr)) {
        for (const QRectF& part : m_staticDirty)
            repaintStill(part);
        m_staticDirty.clear();
        ++m_partialPaints;
        return m_static;
    }
    m_static = QPixmap(pixels.expandedTo(QSize(1, 1)));
    m_static.setDevicePixelRatio(ratio);
    m_static.fill(background);
    QPainter still(&m_static);
    paintScene(still, m_scene, kit(), m_pulse != nullptr);
    still.end();
    m_staticValid = true;
    m_staticDirty.clear();
    m_staticSkipsPulsing = m_pulse != nullptr;
    m_staticSize = pixels;
    m_staticRatio = ratio;
    ++m_staticPaints;
    return m_static;
}

void PhoneScreenView::repaintStill(QRectF area)
{
    // On whole pixels, so that what lies inside is painted as a whole picture would paint it.
    const qreal ratio = m_staticRatio;
    const QRect pixels = QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect() & QRect(QPoint(0, 0), m_staticSize);
    if (pixels.isEmpty())
        return;
    area = QRectF(QPointF(pixels.topLeft()) / ratio, QSizeF(pixels.size()) / ratio);
    QPainter still(&m_static);
    still.setClipRect(area);
    still.fillRect(area, palette().color(QPalette::Window));
    // A tile that reaches into the part by a rounded pixel is painted too.
    paintScene(still, m_scene, kit(), m_staticSkipsPulsing, area.adjusted(-1, -1, 1, 1));
}

void PhoneScreenView::paintEvent(QPaintEvent*)
{
    const QPixmap& still = stillPicture(devicePixelRatioF());
    QPainter painter(this);
    painter.drawPixmap(QPointF(0, 0), still);
    const bool ring = m_ring && *m_ring < m_scene.tiles.size();
    if (!ring && !m_pulse)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(m_scene.screenOrigin);
    const double scale = m_pulse ? pulseScale() : 1.0;
    const std::vector<std::size_t> pulsing = m_pulse ? m_scene.pulsingTiles() : std::vector<std::size_t>();
    // Clipped to the screen only when something drawn over the picture may reach past its edge.
    bool inside = !ring || insideShape(m_scene, ItemTile::reach(m_scene.tiles[*m_ring]));
    for (const std::size_t index : pulsing)
        inside = inside && insideShape(m_scene, ItemTile::reach(m_scene.tiles[index], scale));
    if (!inside)
        painter.setClipPath(screenShape(m_scene));
    if (ring)
        ItemTile::paintDropRing(painter, m_scene.tiles[*m_ring]);
    const PaintKit drawing = kit();
    for (const std::size_t index : pulsing)
        ItemTile::paint(painter, m_scene.tiles[index], drawing, scale);
}

} // namespace Sorrelby
