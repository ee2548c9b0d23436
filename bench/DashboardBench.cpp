// The Dashboard page of a real model with 5,000 apps, full device facts, 30 battery readings and 50
// removals, every tile and figure on it, in a window of 1280 × 900 with animations off, against plain Qt
// widgets showing the same texts and charts:
// - dashboard paint: the page's whole content rendered into an image, against a plain grid of one QFrame
//   per tile with QLabels of the same texts and a default QChartView per chart with the same series;
//   target ratio at most 2.0;
// - dashboard update: the store results assigned until the page is painted again, against the same
//   assignment updating only the plain grid from the same builders and painting it; target at most 2.0;
// - tile drag: 200 drag moves over the grid while customizing, each painted, against moving and painting
//   a plain 4-pt frame by the same steps; target at most 3.0.
// It prints one line per pair with the medians of the processor time in ms and the ratio.
#include "MedianReporter.h"
#include "SeededInventory.h"

#include "SorrelbyApp/views/dashboard/AppUsageCard.h"
#include "SorrelbyApp/views/dashboard/AppleAppsCard.h"
#include "SorrelbyApp/views/dashboard/BackgroundCard.h"
#include "SorrelbyApp/views/dashboard/BatteryHealthCardView.h"
#include "SorrelbyApp/views/dashboard/CellularCard.h"
#include "SorrelbyApp/views/dashboard/ConnectionsCard.h"
#include "SorrelbyApp/views/dashboard/DashboardView.h"
#include "SorrelbyApp/views/dashboard/MediaCard.h"
#include "SorrelbyApp/views/dashboard/OSUpdateCard.h"
#include "SorrelbyApp/views/dashboard/OffloadedCard.h"
#include "SorrelbyApp/views/dashboard/PowerCard.h"
#include "SorrelbyApp/views/dashboard/PrivacyCard.h"
#include "SorrelbyApp/views/dashboard/StabilityCard.h"
#include "SorrelbyApp/views/dashboard/TileCard.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/health/DeviceDetailsSnapshot.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDragMoveEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLineSeries>
#include <QMimeData>
#include <QPainter>
#include <QPieSeries>
#include <QScatterSeries>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Sorrelby;

namespace {

// The device info, the overview and the removal records all carry this identifier, so that they
// belong to one device.
constexpr const char* udid = "00008120-0000000000DA5H01";
const QSize window(1280, 900);
// dragPoint splits the moves over four columns, so this has to stay a multiple of 4; otherwise the
// last steps would land in a fifth column beyond the grid.
constexpr int dragMoves = 200;

using Builder = std::function<CardContent(const AppModel&, DeviceCore::Date)>;

// Counts the paint events a widget gets, to show that the steps are drawn.
class PaintCounter final : public QObject {
public:
    // The counter is a child of the widget it watches and goes with it at the latest. Deleting it
    // earlier also takes the event filter off.
    explicit PaintCounter(QWidget* watched) : QObject(watched) { watched->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        // False lets the event go on to the widget, which still paints as usual while being
        // counted.
        return false;
    }
};

// The builders of the cards of their own.
const std::map<DashboardTile, Builder>& cardBuilders()
{
    using T = DashboardTile;
    // Built once and then shared. plainTile looks here only for tiles that TileCard::of does not
    // cover.
    static const std::map<DashboardTile, Builder> builders = {
        {T::appUse, &AppUsageCard::content},       {T::battery, &BatteryHealthCardView::content},
        {T::power, &PowerCard::content},           {T::appleApps, &AppleAppsCard::content},
        {T::media, &MediaCard::content},           {T::cellular, &CellularCard::content},
        {T::connections, &ConnectionsCard::content}, {T::privacy, &PrivacyCard::content},
        {T::background, &BackgroundCard::content}, {T::offloaded, &OffloadedCard::content},
        {T::osUpdate, &OSUpdateCard::content},     {T::stability, &StabilityCard::content},
    };
    return builders;
}

// What one tile shows, from the same builders the page uses: its title, its texts and its chart's values.
struct PlainTile {
    QStringList texts;
    std::optional<TileRing> ring;
    std::optional<TileBars> bars;
    std::vector<std::pair<double, double>> points;
};

// Two sources are tried in turn: the tile's TileCard, then a builder from cardBuilders. A tile
// found in neither gives an empty PlainTile, which becomes a frame without labels or charts.
PlainTile plainTile(const AppModel& model, DashboardTile tile, DeviceCore::Date now)
{
    PlainTile plain;
    if (const std::optional<TileCard> card = TileCard::of(model, tile)) {
        plain.texts << card->title;
        // A card without content still returns its title, so its plain frame keeps one label.
        if (const std::optional<TileContent> content = DashboardView::content(model, tile, now)) {
            plain.texts << content->texts();
            plain.ring = content->ring;
            plain.bars = content->bars;
        }
        return plain;
    }
    if (const auto builder = cardBuilders().find(tile); builder != cardBuilders().end()) {
        const CardContent content = builder->second(model, now);
        plain.texts << content.title << content.texts();
        // With several chart lines in a card, the points of the last one stay, since each
        // assignment replaces the one before.
        for (const CardLine& line : content.lines)
            if (line.kind == CardLine::Kind::chart)
                plain.points = line.points;
    }
    return plain;
}

// One plain tile: a frame of labels and a default chart view where the tile draws a chart.
struct PlainFrame {
    // These pointers own nothing: the widgets belong to their Qt parents and the series to their
    // charts, so the struct can be copied into the map freely. A series pointer stays null where
    // the tile had no such chart when the frame was made.
    QFrame* frame = nullptr;
    std::vector<QLabel*> labels;
    QPieSeries* pie = nullptr;
    QHorizontalBarSeries* bars = nullptr;
    QLineSeries* line = nullptr;
    QScatterSeries* dots = nullptr;
};

// Serves both the first fill and the later updates, so each series is cleared before it is filled.
// The series made with the frame decide what is read: a frame with a pie needs a tile with a ring,
// and one with bars needs a tile with bars.
void fillSeries(PlainFrame& shown, const PlainTile& tile)
{
    if (shown.pie) {
        shown.pie->clear();
        for (const TileRing::Slice& slice : tile.ring->slices)
            shown.pie->append(slice.name, slice.value);
    }
    if (shown.bars) {
        shown.bars->clear();
        // The series takes ownership of the set on append, and its clear() deletes the sets of the
        // previous fill, so repeated updates don't pile them up.
        auto* set = new QBarSet(QString());
        for (const TileBars::Bar& bar : tile.bars->bars)
            set->append(bar.value);
        shown.bars->append(set);
    }
    if (shown.line) {
        shown.line->clear();
        shown.dots->clear();
        // The line and the dots get the same points, so that each dot sits on the line. The x
        // values are multiplied by 1000, turning 2 seconds into 2000 ms.
        for (const auto& [seconds, value] : tile.points) {
            shown.line->append(seconds * 1000.0, value);
            shown.dots->append(seconds * 1000.0, value);
        }
    }
}

QChartView* chartView(QChart* chart, QWidget* parent)
{
    // The view takes ownership of the chart, and with it of the series inside, so deleting the
    // frame frees the whole chain.
    auto* view = new QChartView(chart, parent);
    view->setMinimumHeight(120);
    return view;
}

PlainFrame makePlainFrame(const PlainTile& tile, QWidget* parent)
{
    PlainFrame shown;
    shown.frame = new QFrame(parent);
    shown.frame->setFrameShape(QFrame::StyledPanel);
    auto* stack = new QVBoxLayout(shown.frame);
    // One label per text, in the order of the texts; updatePlain relies on that order when it
    // writes new texts by index.
    for (const QString& text : tile.texts) {
        auto* label = new QLabel(text, shown.frame);
        label->setWordWrap(true);
        stack->addWidget(label);
        shown.labels.push_back(label);
    }
    if (tile.ring) {
        auto* chart = new QChart;
        shown.pie = new QPieSeries(chart);
        chart->addSeries(shown.pie);
        stack->addWidget(chartView(chart, shown.frame));
    }
    if (tile.bars) {
        auto* chart = new QChart;
        shown.bars = new QHorizontalBarSeries(chart);
        chart->addSeries(shown.bars);
        stack->addWidget(chartView(chart, shown.frame));
    }
    if (!tile.points.empty()) {
        auto* chart = new QChart;
        shown.line = new QLineSeries(chart);
        shown.dots = new QScatterSeries(chart);
        chart->addSeries(shown.line);
        chart->addSeries(shown.dots);
        chart->createDefaultAxes();
        stack->addWidget(chartView(chart, shown.frame));
    }
    // Comes last, because fillSeries only fills the series whose pointers have been set above.
    fillSeries(shown, tile);
    return shown;
}

// Name, product type, version and identifier repeat those in overview(), so that both sources
// describe the same device.
DeviceCore::DeviceInfo deviceInfo()
{
    DeviceCore::DeviceInfo info;
    info.udid = udid;
    info.name = "Bench Phone";
    info.productType = "iPhone15,2";
    info.productVersion = "17.5";
    info.deviceClass = "iPhone";
    info.link = "USB";
    info.isLocked = false;
    return info;
}

DeviceCore::DeviceOverview overview(DeviceCore::Date now)
{
    DeviceCore::DeviceOverview facts;
    facts.fetchedAt = now;
    auto& identity = facts.identity;
    identity.name = "Bench Phone";
    identity.productType = "iPhone15,2";
    identity.marketingName = "iPhone 14 Pro";
    identity.modelNumber = "MQ0G3";
    identity.hardwareModel = "D73AP";
    identity.regionInfo = "LL/A";
    identity.productVersion = "17.5";
    identity.buildVersion = "21F79";
    identity.activationState = "Activated";
    identity.serialNumber = "F2LXK0BENCH1";
    identity.udid = udid;
    identity.wifiAddress = "a4:83:e7:00:00:01";
    identity.bluetoothAddress = "a4:83:e7:00:00:02";
    identity.phoneNumber = "+1 (555) 010-0199";
    identity.iccid = "8901260000000000001";
    identity.imei = "350000000000001";
    identity.timeZone = "Europe/Berlin";
    identity.isLocked = false;
    // The sizes fit together: 240 GB for data and 14 GB for the system make 254 of the 256 GB, and
    // the 52 GB available stay below the total of 61 GB.
    facts.storage.totalDiskCapacity = 256'000'000'000;
    facts.storage.totalDataCapacity = 240'000'000'000;
    facts.storage.totalDataAvailable = 61'000'000'000;
    facts.storage.amountDataAvailable = 52'000'000'000;
    facts.storage.totalSystemCapacity = 14'000'000'000;
    facts.storage.amountDataReserved = 1'000'000'000;
    facts.battery.percent = 76;
    facts.battery.isCharging = true;
    facts.battery.isPluggedIn = true;
    facts.battery.fullyCharged = false;
    facts.backups.cloudEnabled = true;
    // Dates are set relative to the given time, here 3 and 40 days before it, so that the ages
    // shown don't depend on the day the bench runs.
    facts.backups.lastCloud = now.adding(-3 * 86400.0);
    facts.backups.lastLocal = now.adding(-40 * 86400.0);
    facts.backups.localEncrypted = true;
    facts.screen.width = 1179;
    facts.screen.height = 2556;
    facts.screen.scale = 3;
    return facts;
}

// The figures agree with each other and with the overview: 2200 of 2890 is about 76 %, the charge
// given in both places, and 2890 of the designed 3200 is about 90 %. The charger's 9 V at 2.22 A
// come to its 20 W.
DeviceCore::BatteryHealth battery()
{
    DeviceCore::BatteryHealth health;
    health.cycleCount = 412;
    health.designCapacity = 3200;
    health.fullChargeCapacity = 2890;
    health.remainingCapacity = 2200;
    health.chargePercent = 76;
    health.isCharging = true;
    health.externalConnected = true;
    health.fullyCharged = false;
    health.timeRemainingMinutes = 48;
    health.amperageMilliamps = 1800;
    health.voltageMillivolts = 4180;
    DeviceCore::BatteryHealth::Charger charger;
    charger.watts = 20;
    charger.description = "USB-C Power Adapter";
    charger.isWireless = false;
    charger.voltageMillivolts = 9000;
    charger.currentMilliamps = 2220;
    charger.notChargingReason = 0;
    charger.slowChargingReason = 0;
    charger.thermallyLimited = false;
    health.charger = charger;
    return health;
}

DeviceDetailsSnapshot details(DeviceCore::Date now)
{
    DeviceDetailsSnapshot snapshot;
    DeviceCore::StorageCategories categories;
    categories.fetchedAt = now;
    categories.photos = 41'000'000'000;
    categories.calendar = 120'000'000;
    categories.notes = 340'000'000;
    categories.voicemail = 15'000'000;
    categories.mediaCache = 2'100'000'000;
    categories.webAppCache = 600'000'000;
    snapshot.storageCategories = categories;
    std::vector<DeviceCore::BuiltInAppSize> builtIn;
    // Sizes grow with the index so that the apps differ: the app size runs from 20 MB to 107 MB
    // and the data size from 0 to 29 MB.
    for (int i = 0; i < 30; ++i) {
        DeviceCore::BuiltInAppSize app;
        app.bundleID = "com.apple.builtin" + std::to_string(i);
        app.name = "Built-in " + std::to_string(i);
        app.appSize = 20'000'000 + i * 3'000'000;
        app.dataSize = 1'000'000 * i;
        builtIn.push_back(app);
    }
    snapshot.builtInApps = builtIn;
    snapshot.builtInAppsAt = now;
    std::map<std::string, DeviceCore::MediaFolderSize> media;
    const char* folders[] = {"DCIM", "PhotoData", "Books", "Downloads", "Recordings", "Podcasts", "Purchases"};
    // Each folder is smaller than the one before: the first gets 7 GB and the last 1 GB, with the
    // counts shrinking in step. The LL suffix matters, since 7,000,000,000 doesn't fit a 32-bit
    // int.
    for (int i = 0; i < static_cast<int>(std::size(folders)); ++i)
        media[folders[i]] = DeviceCore::MediaFolderSize{1'000'000'000LL * (7 - i), 400 * (7 - i), 300 * (7 - i),
                                                        20 * (7 - i), false};
    snapshot.mediaFolders = media;
    snapshot.mediaMeasuredAt = now;
    snapshot.pairedWatches = 2;
    // Built from the same time as the overview set on the model, so the two hold equal facts.
    snapshot.lastOverview = overview(now);
    return snapshot;
}

// The order of the members matters. The root path is read from the folder, which has to exist
// first, and destruction runs backwards: the page goes before the model it was made from, and the
// temporary folder goes last.
struct Fixture {
    QTemporaryDir folder;
    std::filesystem::path root{folder.path().toStdString()};
    SeededInventory::Inventory inventory;
    AppRow::StoreResults otherStore;
    bool otherNext = true;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<DashboardView> page;
    std::unique_ptr<QScrollArea> plainScroll;
    QWidget* plain = nullptr;
    std::map<DashboardTile, PlainFrame> plainFrames;
    std::unique_ptr<QWidget> plainDrag;
    QFrame* plainMarker = nullptr;

    Fixture()
    {
        // Set before the page is made, so that no paint catches a tile halfway through an
        // animation.
        DashboardView::setAnimationsEnabled(false);
        model = SeededInventory::modelWith(inventory, root);
        // Nothing is fetched from the web here: the bench measures the page.
        for (auto& [bundleID, result] : inventory.store)
            if (auto listing = result.listing()) {
                listing->iconURL.reset();
                result = AppStoreMetadata::StoreLookupResult::listed(*listing);
            }
        // The assigned results alternate between these and a set with other prices.
        otherStore = inventory.store;
        // Counts only entries with a listing and changes the 1st, the 51st, the 101st and so on;
        // 5,000 listings would give 100 changed ones. An update thus touches some of the rows, not
        // the whole store.
        int changed = 0;
        for (auto& [bundleID, result] : otherStore)
            if (auto listing = result.listing(); listing && changed++ % 50 == 0) {
                // A paid app becomes free and another one gets a price, so the new value differs
                // from the old in both cases. The next line already reads the new price, which
                // keeps the text in step with it.
                listing->price = listing->price > 0 ? 0.0 : 0.99;
                listing->formattedPrice = listing->price > 0 ? "$0.99" : "Free";
                result = AppStoreMetadata::StoreLookupResult::listed(*listing);
            }
        model->setStore(inventory.store);

        // Taken from the model's clock rather than the system's, so that the ages the model works
        // out fit the dates set here.
        const DeviceCore::Date now = model->clock()->now();
        model->setDeviceInfo(deviceInfo());
        model->setOverview(overview(now));
        model->setBattery(battery());
        model->setWifiSyncEnabled(true);
        model->setLastScan(now.adding(-600));
        model->setDetails(details(now));
        std::vector<BatteryReading> readings;
        // One reading a day, from 30 days ago to yesterday. The first is 94.0 at 380 cycles, the
        // last 94 - 4.35 - 0.2 = 89.45 at 409 cycles; the day % 4 term makes the line uneven
        // instead of straight.
        for (int day = 0; day < 30; ++day)
            readings.push_back({now.adding((day - 30) * 86400.0), 94.0 - day * 0.15 - (day % 4) * 0.2, 380 + day});
        model->setBatteryReadings(readings);
        std::vector<DeletionRecord> removals;
        for (int i = 0; i < 50; ++i) {
            // The step of 97 spreads the removals over the inventory. The highest index is 49 * 97
            // = 4753, so the inventory needs at least 4,754 apps.
            const DeviceCore::InstalledApp& app = inventory.apps[static_cast<std::size_t>(i * 97)];
            removals.emplace_back(now.adding(-3600.0 * (i + 1)), udid, "Bench Phone", app.bundleID,
                                  app.displayName.value_or("App"), app.appSize, app.dataSize, std::string("Games"),
                                  std::nullopt, i % 2 == 0);
        }
        model->setDeletionRecords(removals);
        model->setDashboardLayout(
            DashboardLayout(DashboardTiles::allCases(), DashboardNumbers::allCases(), true));

        // Both views are made after the model has its data, so that each tile has its content from
        // the first build. The labels and charts of the plain grid are laid out only here and
        // never added later.
        makePage();
        makePlain();
        plainDrag = std::make_unique<QWidget>();
        plainDrag->resize(window);
        plainMarker = new QFrame(plainDrag.get());
        plainMarker->setAutoFillBackground(true);
        plainMarker->setBackgroundRole(QPalette::Highlight);
        plainMarker->setGeometry(0, 0, 300, 4);
        plainDrag->show();
        settle();
    }

    static void settle()
    {
        // Handling one event can post others, such as a new layout followed by a paint, so several
        // rounds are run instead of one.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }

    void makePage()
    {
        // Does nothing while a page exists. The drag benchmarks call it because BM_PlainUpdate
        // lets the page go.
        if (page)
            return;
        page = std::make_unique<DashboardView>(*model);
        page->resize(window);
        page->show();
        settle();
        page->flush();
        settle();
    }

    // The widget inside the scroll area, at its full height, so that rendering it covers the tiles
    // scrolled out of view too. It needs a living page.
    QWidget* content() const { return page->findChild<QScrollArea*>()->widget(); }

    void makePlain()
    {
        plainScroll = std::make_unique<QScrollArea>();
        plainScroll->setWidgetResizable(true);
        plain = new QWidget;
        auto* grid = new QGridLayout(plain);
        const DeviceCore::Date now = model->clock()->now();
        int index = 0;
        for (DashboardTile tile : DashboardTiles::allCases()) {
            PlainFrame shown = makePlainFrame(plainTile(*model, tile, now), plain);
            // Four tiles to a row: index 5 lands in row 1, column 1, both counted from 0.
            grid->addWidget(shown.frame, index / 4, index % 4, Qt::AlignTop);
            plainFrames[tile] = shown;
            ++index;
        }
        plainScroll->setWidget(plain);
        plainScroll->resize(window);
        plainScroll->show();
        settle();
    }

    // The plain grid made current from the builders, as the page's rebuild is.
    void updatePlain()
    {
        const DeviceCore::Date now = model->clock()->now();
        for (auto& [tile, shown] : plainFrames) {
            const PlainTile made = plainTile(*model, tile, now);
            // Labels are reused, not made anew. Texts beyond the number of labels are left out,
            // and labels beyond the number of texts keep what they showed.
            const std::size_t count = std::min<std::size_t>(shown.labels.size(), made.texts.size());
            for (std::size_t i = 0; i < count; ++i)
                shown.labels[i]->setText(made.texts[static_cast<qsizetype>(i)]);
            fillSeries(shown, made);
        }
    }

    void assignStore()
    {
        // Switching between the two sets makes each assignment a real change. The flag lives on
        // across benchmarks: after the 5 * 3 = 15 assignments of BM_DashboardUpdate, the plain
        // update starts with the other set and still changes something.
        model->setStore(otherNext ? otherStore : inventory.store);
        otherNext = !otherNext;
    }
};

// Made on first use and let go before the application object.
std::unique_ptr<Fixture>& fixtureSlot()
{
    static std::unique_ptr<Fixture> instance;
    return instance;
}

Fixture& fixture()
{
    // Whichever benchmark runs first builds the fixture, before its timed loop, so the setup
    // doesn't count in the measured time.
    if (!fixtureSlot())
        fixtureSlot() = std::make_unique<Fixture>();
    return *fixtureSlot();
}

// The widget's whole area painted into an image.
QImage rendered(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Child widgets are painted along with the widget. Allocating and clearing the image is part
    // of the measured time, for the page and the plain grid alike.
    widget.render(&image);
    return image;
}

void BM_DashboardPaint(benchmark::State& state)
{
    Fixture& f = fixture();
    QWidget* content = f.content();
    for (auto _ : state)
        benchmark::DoNotOptimize(rendered(*content));
    // Reported for both paint benchmarks, so that a difference in the painted area can be seen
    // beside the times.
    state.counters["height"] = content->height();
}
BENCHMARK(BM_DashboardPaint)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(3);

void BM_PlainPaint(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(rendered(*f.plain));
    state.counters["height"] = f.plain->height();
}
BENCHMARK(BM_PlainPaint)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(3);

// The store results assigned, until the page has rebuilt what reads them and painted its viewport.
void BM_DashboardUpdate(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        f.assignStore();
        // The order matters: the queued events are delivered first, then the page is flushed, and
        // only then painted, so that the paint shows the new results. repaint() draws at once
        // instead of queuing, which keeps the drawing inside the measured time.
        Fixture::settle();
        f.page->flush();
        f.page->repaint();
    }
    state.counters["rebuilds"] = f.page->rebuilds();
}
BENCHMARK(BM_DashboardUpdate)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(3);

void BM_PlainUpdate(benchmark::State& state)
{
    Fixture& f = fixture();
    // Only the plain grid follows the model here.
    f.page.reset();
    for (auto _ : state) {
        f.assignStore();
        Fixture::settle();
        f.updatePlain();
        f.plainScroll->viewport()->repaint();
    }
}
BENCHMARK(BM_PlainUpdate)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(3);

// The grid point of drag move `step`: down each column in turn.
QPointF dragPoint(int step, double width, double height)
{
    // With 200 moves each column gets 50. On a grid of 1200 by 900, step 0 is at (150, 9), step 51
    // at (450, 27) and step 199 at (1050, 891): the middle of a column, and half a step in from
    // the top and bottom.
    const int perColumn = dragMoves / 4;
    const double column = width / 4;
    return {column * (step / perColumn) + column / 2, height * (step % perColumn + 0.5) / perColumn};
}

void BM_TileDrag(benchmark::State& state)
{
    Fixture& f = fixture();
    f.makePage();
    f.model->setIsCustomizingDashboard(true);
    Fixture::settle();
    // Switching to customizing changes the page, so the rebuild and its layout are finished before
    // the grid's size is read and the timing starts.
    f.page->flush();
    Fixture::settle();
    QWidget* area = f.page->grid()->parentWidget();
    const double width = f.page->grid()->width();
    const double height = f.page->grid()->height();
    // The drag events only point to this data, so it has to outlive the loop.
    QMimeData data;
    data.setText(TileDropDelegate::payload(DashboardTile::battery));
    QWidget* marker = f.page->marker();
    auto* painted = new PaintCounter(marker);
    for (auto _ : state) {
        // No real drag is started here, so the page's drag state is set by hand on each pass,
        // before the enter event.
        f.page->state().draggingTile = DashboardTile::battery;
        // Qt passes drag moves on to the widget that accepted the enter event, so the moves below
        // need this one first.
        QDragEnterEvent enter(QPoint(1, 1), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(area, &enter);
        for (int step = 0; step < dragMoves; ++step) {
            // Read before the move is sent, because handling the move can shift the marker and its
            // old place has to be painted over as well.
            const QRect before = marker->geometry();
            QDragMoveEvent move(dragPoint(step, width, height).toPoint(), Qt::MoveAction, &data, Qt::LeftButton,
                                Qt::NoModifier);
            QCoreApplication::sendEvent(area, &move);
            // Where the marker was and where it is now, painted at once.
            f.page->grid()->repaint(QRegion(before) + marker->geometry());
        }
        // Ends the drag, so that the next pass enters afresh.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(area, &leave);
        QCoreApplication::processEvents();
    }
    state.counters["paints"] = painted->paints;
    // The marker outlives this run; without the delete, each repetition would leave one more
    // filter on it and slow down the later ones.
    delete painted;
    // Puts the model back to its normal state for whatever runs next.
    f.model->setIsCustomizingDashboard(false);
}
BENCHMARK(BM_TileDrag)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(1);

void BM_PlainDrag(benchmark::State& state)
{
    Fixture& f = fixture();
    // The page is needed only for its grid size: with the same width and height, dragPoint gives
    // the same steps as in BM_TileDrag.
    f.makePage();
    const double width = f.page->grid()->width();
    const double height = f.page->grid()->height();
    auto* painted = new PaintCounter(f.plainMarker);
    for (auto _ : state) {
        for (int step = 0; step < dragMoves; ++step) {
            const QPointF at = dragPoint(step, width, height);
            const QRect before = f.plainMarker->geometry();
            // Taking off an eighth of the width moves the marker from the middle of its column to
            // the left edge: 150 becomes 0 on a width of 1200. The remainder keeps it inside the
            // window when the grid is taller, so a y of 1000 becomes 100.
            f.plainMarker->move(static_cast<int>(at.x() - width / 8), static_cast<int>(at.y()) % window.height());
            f.plainDrag->repaint(QRegion(before) + f.plainMarker->geometry());
        }
    }
    state.counters["paints"] = painted->paints;
    delete painted;
}
BENCHMARK(BM_PlainDrag)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before the application object is made, since Qt picks its platform plugin
    // there. The bench then runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    struct Line {
        const char* label;
        const char* ours;
        const char* plain;
        double target;
    };
    // The names have to match the benchmark functions, because the medians are looked up by them.
    // The targets are only printed: a ratio above its target doesn't change the exit code.
    const Line lines[] = {
        {"dashboard paint:", "BM_DashboardPaint", "BM_PlainPaint", 2.0},
        {"dashboard update:", "BM_DashboardUpdate", "BM_PlainUpdate", 2.0},
        {"tile drag:", "BM_TileDrag", "BM_PlainDrag", 3.0},
    };
    for (const Line& line : lines) {
        // A filter on the command line can leave out one half of a pair; the pair is then skipped,
        // as operator[] would insert 0 and the ratio would mean nothing.
        if (!reporter.medians.count(line.ours) || !reporter.medians.count(line.plain))
            continue;
        const double ours = reporter.medians[line.ours];
        const double plain = reporter.medians[line.plain];
        std::printf("%s %.2f ms against %.2f ms, ratio %.2f (target <= %.1f)\n", line.label, ours, plain, ours / plain,
                    line.target);
    }
    // Writes the results out before the teardown begins.
    std::fflush(stdout);
    fixtureSlot().reset();
    benchmark::Shutdown();
    return 0;
}
