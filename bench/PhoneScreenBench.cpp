// The drawn Home Screen of a real model, 24 apps on its first page and 4 in the Dock, each with a 180 × 180
// icon and a wallpaper in a temporary store, drawn at 440 points and pixel ratio 2, against a plain
// QPainter that draws the same wallpaper and the 28 icons (scaled once) at the same rectangles:
// - steady frame: a repaint while the located app pulses, the pulse advanced 1/60 s each time; target
//   ratio at most 1.5;
// - changed frame: the Home Screen selection moved to the next app, the view's rebuild and the repaint;
//   target at most 4.0.
// Both drawings must stay under 16.7 ms a frame. It prints one line per pair with the medians of the
// processor time in ms and the ratio.
#include "MedianReporter.h"
#include "SeededInventory.h"

#include "SorrelbyApp/views/homescreen/PhoneScreenView.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/stores/IconStore.h"

#include "DeviceCore/homescreen/HomeScreenState.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Sorrelby;
using DeviceCore::Plist;
using DeviceCore::PlistArray;
using DeviceCore::PlistDictionary;

namespace {

constexpr const char* udid = "00008120-0000000000PH0NE5";
constexpr double ratio = 2;
constexpr int frames = 600;

DeviceCore::Bytes png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return DeviceCore::Bytes(bytes.begin(), bytes.end());
}

QImage icon(int index)
{
    QImage image(180, 180, QImage::Format_ARGB32);
    image.fill(QColor::fromHsv((index * 37) % 360, 180, 220));
    return image;
}

QImage wallpaper()
{
    QImage image(440, 956, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, 956);
    gradient.setColorAt(0, QColor(40, 90, 200));
    gradient.setColorAt(1, QColor(120, 40, 160));
    painter.fillRect(image.rect(), gradient);
    return image;
}

std::string appID(int index) { return "com.example.bench" + std::to_string(index); }

// The plain drawing: the wallpaper and the icons, nothing else.
class PlainPhone final : public QWidget {
public:
    QPixmap background;
    std::vector<std::pair<QRectF, QPixmap>> icons;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawPixmap(QPointF(0, 0), background);
        for (const auto& [rect, pixmap] : icons)
            painter.drawPixmap(rect, pixmap, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
    }
};

struct Fixture {
    QTemporaryDir folder;
    std::filesystem::path root{folder.path().toStdString()};
    std::unique_ptr<AppModel> model;
    std::unique_ptr<PhoneScreenView> view;
    std::unique_ptr<PlainPhone> plain;
    int next = 0;

    Fixture()
    {
        model = SeededInventory::detachedModel(root);
        std::vector<DeviceCore::InstalledApp> apps;
        std::map<std::string, DeviceCore::Bytes> icons;
        PlistArray dock;
        PlistArray page;
        for (int i = 0; i < 28; ++i) {
            DeviceCore::InstalledApp app;
            app.bundleID = appID(i);
            app.displayName = "Bench " + std::to_string(i);
            apps.push_back(app);
            icons.emplace(app.bundleID, png(icon(i)));
            const Plist entry = PlistDictionary{{"bundleIdentifier", app.bundleID}, {"displayName", *app.displayName}};
            (i < 24 ? page : dock).push_back(entry);
        }
        model->setApps(apps);
        model->iconStore()->activate(udid);
        model->iconStore()->store(icons, {});
        model->iconStore()->storeWallpaper(png(wallpaper()));
        model->setHomeScreenState(DeviceCore::HomeScreenState::fromRaw(PlistArray{Plist(dock), Plist(page)}));
        const auto layout = model->homeScreen();

        view = std::make_unique<PhoneScreenView>(*model, model->iconStore().get());
        view->setItems(layout->pages.front());
        view->setDock(layout->dock);
        view->setPageCount(1);
        view->setDrawnWidth(440);
        view->setInteractive(true);
        view->show();
        settle();

        // The plain drawing at the same rectangles, its pixmaps scaled once.
        plain = std::make_unique<PlainPhone>();
        plain->resize(view->size());
        const PhoneScreenScene& scene = view->scene();
        QPixmap background((QSizeF(view->size()) * ratio).toSize());
        background.setDevicePixelRatio(ratio);
        {
            QPainter painter(&background);
            painter.drawImage(QRectF(scene.screenOrigin, scene.screen), wallpaper());
        }
        plain->background = background;
        for (std::size_t i = 0; i < scene.tiles.size(); ++i) {
            const QRectF rect = scene.tiles[i].iconRect().translated(scene.screenOrigin);
            QPixmap scaled = QPixmap::fromImage(icon(static_cast<int>(i)).scaled((rect.size() * ratio).toSize(), Qt::IgnoreAspectRatio,
                                                                                 Qt::SmoothTransformation));
            scaled.setDevicePixelRatio(ratio);
            plain->icons.emplace_back(rect, scaled);
        }
        plain->show();
        settle();
    }

    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
};

std::unique_ptr<Fixture>& fixtureSlot()
{
    static std::unique_ptr<Fixture> fixture;
    return fixture;
}

Fixture& fixture()
{
    if (!fixtureSlot())
        fixtureSlot() = std::make_unique<Fixture>();
    return *fixtureSlot();
}

void BM_SteadyFrame(benchmark::State& state)
{
    Fixture& f = fixture();
    f.model->setHighlightedBundleID(appID(5));
    Fixture::settle();
    int frame = 0;
    for (auto _ : state) {
        f.view->setPulseTime(frame++ * 1000 / 60);
        f.view->repaint();
    }
    f.model->setHighlightedBundleID(std::nullopt);
    Fixture::settle();
}
BENCHMARK(BM_SteadyFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(frames);

void BM_PlainSteadyFrame(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state)
        f.plain->repaint();
}
BENCHMARK(BM_PlainSteadyFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(frames);

void BM_ChangedFrame(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        f.model->setHomeScreenSelection(appID(f.next));
        f.next = (f.next + 1) % 24;
        // The view's rebuild, which it posts for the end of the turn, then the frame.
        QCoreApplication::sendPostedEvents(f.view.get(), QEvent::MetaCall);
        f.view->repaint();
        state.PauseTiming();
        Fixture::settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ChangedFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(100);

void BM_PlainChangedFrame(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        f.plain->repaint();
        state.PauseTiming();
        Fixture::settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlainChangedFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(100);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Drawn at pixel ratio 2, as on a high-density screen.
    qputenv("QT_SCALE_FACTOR", "2");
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
    const Line lines[] = {
        {"steady frame:", "BM_SteadyFrame", "BM_PlainSteadyFrame", 1.5},
        {"changed frame:", "BM_ChangedFrame", "BM_PlainChangedFrame", 4.0},
    };
    for (const Line& line : lines) {
        if (!reporter.medians.count(line.ours) || !reporter.medians.count(line.plain))
            continue;
        const double ours = reporter.medians[line.ours];
        const double plain = reporter.medians[line.plain];
        std::printf("%s view %.3f ms, plain %.3f ms, ratio %.2f (target <= %.1f)\n", line.label, ours, plain,
                    ours / plain, line.target);
    }
    std::fflush(stdout);
    fixtureSlot().reset();
    benchmark::Shutdown();
    return 0;
}
