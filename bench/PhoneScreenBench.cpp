// The drawn Home Screen of a real model, 24 apps on its first page and 4 in the Dock, each with a 180 × 180
// icon and a wallpaper in a temporary store, drawn at 440 points and pixel ratio 2, against a plain
// QPainter that draws the same wallpaper and the 28 icons (scaled once) at the same rectangles:
// - steady frame: a repaint while the located app pulses, the pulse advanced 1/60 s each time; target
//   ratio at most 1.5;
// - changed frame: the Home Screen selection moved to the next app, the view's rebuild and the repaint;
//   target at most 4.0.
// Both drawings must stay under 16.7 ms a frame. The view's and the plain frames are taken in turns and
// timed one by one (the thread's processor time); it prints one line per case with the medians in ms,
// their ratio and whether the target holds.
#include "SeededInventory.h"

#include "SorrelbyApp/views/homescreen/PhoneScreenView.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/stores/IconStore.h"

#include "DeviceCore/homescreen/HomeScreenState.h"

#include <QApplication>
#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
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
// Pairs of frames measured, after a few untimed ones.
constexpr int steadyFrames = 2000;
constexpr int changedFrames = 1000;
constexpr int warmUp = 30;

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

// The processor time of the calling thread, in ms.
double threadMilliseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double quantile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

// The view's and the plain frames taken in turns, which one first alternating, so that a change of the
// machine's load falls on both alike; `between` runs untimed after each pair.
struct Pairs {
    std::vector<double> view;
    std::vector<double> plain;
    std::vector<double> ratios;
};

template <typename View, typename Plain, typename Between>
Pairs interleaved(int frames, View&& view, Plain&& plain, Between&& between)
{
    Pairs pairs;
    const auto timed = [](auto& frame) {
        const double start = threadMilliseconds();
        frame();
        return threadMilliseconds() - start;
    };
    for (int i = -warmUp; i < frames; ++i) {
        double ours = 0;
        double theirs = 0;
        if (i % 2) {
            theirs = timed(plain);
            ours = timed(view);
        } else {
            ours = timed(view);
            theirs = timed(plain);
        }
        between();
        if (i < 0)
            continue;
        pairs.view.push_back(ours);
        pairs.plain.push_back(theirs);
        pairs.ratios.push_back(ours / std::max(theirs, 1e-6));
    }
    return pairs;
}

void report(const char* label, const Pairs& pairs, double target)
{
    const double ours = quantile(pairs.view, 0.5);
    const double plain = quantile(pairs.plain, 0.5);
    const double ratio = ours / plain;
    std::printf("%s view %.3f ms, plain %.3f ms, ratio %.2f (target <= %.1f: %s); %zu interleaved pairs, "
                "middle half of the pairs' ratios %.2f-%.2f\n",
                label, ours, plain, ratio, target, ratio <= target ? "holds" : "MISSED", pairs.view.size(),
                quantile(pairs.ratios, 0.25), quantile(pairs.ratios, 0.75));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Drawn at pixel ratio 2, as on a high-density screen.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication application(argc, argv);
    Fixture& f = fixture();

    // The steady frame: the located app pulses, the pulse advanced 1/60 s a frame.
    f.model->setHighlightedBundleID(appID(5));
    Fixture::settle();
    int frame = 0;
    const Pairs steady = interleaved(
        steadyFrames,
        [&] {
            f.view->setPulseTime(frame++ * 1000 / 60);
            f.view->repaint();
        },
        [&] { f.plain->repaint(); }, [] {});
    f.model->setHighlightedBundleID(std::nullopt);
    Fixture::settle();

    // The changed frame: the selection moved to the next app, the view's rebuild (which it posts for the
    // end of the turn) and the frame.
    const Pairs changed = interleaved(
        changedFrames,
        [&] {
            f.model->setHomeScreenSelection(appID(f.next));
            f.next = (f.next + 1) % 24;
            QCoreApplication::sendPostedEvents(f.view.get(), QEvent::MetaCall);
            f.view->repaint();
        },
        [&] { f.plain->repaint(); }, [] { Fixture::settle(); });

    report("steady frame:", steady, 1.5);
    report("changed frame:", changed, 4.0);
    std::printf("slowest of the middle 90 %%: steady %.3f ms, changed %.3f ms (a frame has 16.7 ms)\n",
                quantile(steady.view, 0.95), quantile(changed.view, 0.95));
    std::fflush(stdout);
    fixtureSlot().reset();
    return 0;
}
