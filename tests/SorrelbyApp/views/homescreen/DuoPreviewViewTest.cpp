/*
 * Exercises a preview that draws one sample home screen twice, folded and unfolded, with a
 * separate model behind each drawing. The tests build the preview, let queued events run and then
 * read sizes, contents and storage paths through its accessors. One test compares snapshots of the
 * settings, data and cache folders around two previews. Another offers a simulated device and
 * checks that the preview sends it no request.
 */
#include "SorrelbyApp/views/homescreen/DuoPreviewView.h"

#include "SorrelbyApp/views/homescreen/PhoneScreenView.h"

#include "SorrelbyApp/model/core/UserDefaults.h"
#include "SorrelbyApp/model/stores/IconStore.h"

#include "SorrelbyApp/views/ViewsTestSupport.h"

#include <QDirIterator>
#include <QSlider>

#include <cstdlib>
#include <set>

namespace Sorrelby {
namespace {

// Every file under a folder, with its size and time.
std::set<std::string> filesUnder(const QString& folder)
{
    // Each entry is "path|size|modified time in ms", so comparing two sets notices a file that was
    // added, removed, resized or rewritten at the same length. A folder that does not exist gives
    // an empty set.
    std::set<std::string> files;
    QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo info = entries.fileInfo();
        files.insert(info.filePath().toStdString() + "|" + std::to_string(info.size()) + "|" +
                     std::to_string(info.lastModified().toMSecsSinceEpoch()));
    }
    return files;
}

class DuoPreviewViewTest : public ModelTest::TaskTest {
protected:
    void SetUp() override
    {
        ModelTest::TaskTest::SetUp();
        // The setting is static, so made here it already holds for the drawings a preview builds
        // in its constructor.
        PhoneScreenView::setAnimationsEnabled(false);
    }
    void TearDown() override
    {
        // Queued events run while the base fixture's state still stands; the base tear-down comes
        // last.
        Sorrelby::drainEvents();
        ModelTest::TaskTest::TearDown();
    }
};

TEST_F(DuoPreviewViewTest, DrawsTheSampleFoldedAndUnfoldedAtTheChosenSize)
{
    DuoPreviewView preview;
    Sorrelby::drainEvents();
    EXPECT_EQ(preview.windowTitle(), "iPhone Duo Preview");
    EXPECT_EQ(preview.size(), QSize(1500, 900));
    ASSERT_TRUE(preview.closedDrawing());
    ASSERT_TRUE(preview.openDrawing());
    // The widths are the scale times the screen widths 466 and 951: at 0.9 that is 419.4 and
    // 855.9, at 0.5 it is 233 and 475.5.
    const struct {
        double scale;
        double closed;
        double open;
    } sizes[] = {{0.9, 419.4, 855.9}, {0.5, 233, 475.5}, {1.4, 652.4, 1331.4}};
    for (const auto& each : sizes) {
        preview.setScale(each.scale);
        Sorrelby::drainEvents();
        EXPECT_NEAR(preview.closedDrawing()->fields().width, each.closed, 1e-9);
        EXPECT_NEAR(preview.openDrawing()->fields().width, each.open, 1e-9);
    }
    // The slider's ends are the scale's.
    preview.slider()->setValue(preview.slider()->minimum());
    // The loop left the scale at 1.4, so 0.5 here can only come from the slider. No events are
    // drained in between: the scale has to change within setValue().
    EXPECT_NEAR(preview.scale(), 0.5, 1e-9);
    preview.slider()->setValue(preview.slider()->maximum());
    EXPECT_NEAR(preview.scale(), 1.4, 1e-9);

    for (PhoneScreenView* drawing : {preview.closedDrawing(), preview.openDrawing()}) {
        EXPECT_EQ(drawing->fields().pageCount, 2);
        EXPECT_EQ(drawing->fields().pageIndex, 0);
        EXPECT_FALSE(drawing->fields().interactive);
        // A fatal check, because front() and back() below are undefined on an empty list.
        ASSERT_EQ(drawing->fields().items.size(), 20u);
        EXPECT_EQ(drawing->fields().items.front().asApp()->name, "Photos");
        EXPECT_EQ(drawing->fields().items.back().asApp()->name, "Tips");
        EXPECT_EQ(drawing->fields().dock.size(), 4u);
    }
    // Folded: the side column. Unfolded: the Today panel on the left.
    EXPECT_TRUE(preview.closedDrawing()->scene().sideStatus);
    EXPECT_FALSE(preview.closedDrawing()->scene().today);
    EXPECT_TRUE(preview.openDrawing()->scene().today);
    EXPECT_TRUE(preview.openDrawing()->scene().sideDock);
    // The geometry is in the phone's own units, so these widths stay 466 and 951 although the
    // preview now stands at scale 1.4.
    EXPECT_EQ(preview.closedDrawing()->facts().geometry.screenWidth, 466);
    EXPECT_EQ(preview.openDrawing()->facts().geometry.screenWidth, 951);
}

TEST_F(DuoPreviewViewTest, EveryPreviewHasFoldersOfItsOwnAndTheOneSuite)
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    // Taken before the first preview exists. The config folder is narrowed to the app's own
    // subfolder, while data and cache are compared whole.
    const auto before = std::make_tuple(filesUnder(data), filesUnder(cache), filesUnder(config + "/com.varnholt.sorrelby"));
    const std::filesystem::path standard = UserDefaults::standardFile();
    std::set<std::string> folders;
    std::set<std::string> suites;
    // Two previews one after the other, with two models each, should give four icon folders but a
    // single settings file.
    for (int i = 0; i < 2; ++i) {
        DuoPreviewView preview;
        Sorrelby::drainEvents();
        for (AppModel* model : {&preview.closedModel(), &preview.openModel()}) {
            const std::string root = model->iconStore()->root().string();
            // rfind() with position 0 can match only at the start, so this is a "starts with"
            // test.
            EXPECT_EQ(root.rfind((std::filesystem::path(QDir::tempPath().toStdString()) / "SorrelbyDuoPreview-").string(), 0), 0u) << root;
            // A new upper-case identifier.
            const QString id = QString::fromStdString(root).section("SorrelbyDuoPreview-", 1);
            // A UUID without braces is 32 hex digits and 4 hyphens, 36 characters. section() keeps
            // all that follows the prefix, so a further path component would fail here too.
            EXPECT_EQ(id.size(), 36);
            EXPECT_EQ(id, id.toUpper());
            folders.insert(root);
            suites.insert(model->defaults()->file().string());
        }
        // Both models must hold the same defaults object, not merely equal settings.
        EXPECT_EQ(preview.closedModel().defaults(), preview.openModel().defaults());
    }
    EXPECT_EQ(folders.size(), 4u);
    ASSERT_EQ(suites.size(), 1u);
    EXPECT_EQ(*suites.begin(), (standard.parent_path() / "SorrelbyDuoPreview.json").string());
    // Nothing of the user's changed; the preview's own settings file is the only new one.
    std::set<std::string> settings = filesUnder(config + "/com.varnholt.sorrelby");
    // An entry also carries size and time, so the file is found by part of its text rather than by
    // equality.
    std::erase_if(settings, [](const std::string& file) { return file.find("SorrelbyDuoPreview.json") != std::string::npos; });
    EXPECT_EQ(filesUnder(data), std::get<0>(before));
    EXPECT_EQ(filesUnder(cache), std::get<1>(before));
    std::set<std::string> earlier = std::get<2>(before);
    // The earlier snapshot is filtered as well: the preview's file may already have existed, with
    // another size or time.
    std::erase_if(earlier, [](const std::string& file) { return file.find("SorrelbyDuoPreview.json") != std::string::npos; });
    EXPECT_EQ(settings, earlier);
}

TEST_F(DuoPreviewViewTest, LooksForNoDevice)
{
    DeviceSim::TemporarySocketPath socket;
    DeviceSim::DeviceSimulator simulator;
    simulator.start(socket.path());
    // The device is on offer before the preview is built, so a preview that looked for one would
    // leave a trace in the counts.
    simulator.addDevice(ViewTest::profileDevice("iphone-full.json"));
    // The variable belongs to the whole process, so its value is kept and put back once the
    // preview is destroyed at the end of the inner block.
    const QByteArray previous = qgetenv("SORRELBY_USBMUXD_SOCKET");
    qputenv("SORRELBY_USBMUXD_SOCKET", QByteArray::fromStdString(socket.path()));
    {
        DuoPreviewView preview;
        preview.show();
        // The condition is never true, so events are pumped for the full time limit, giving
        // delayed or timed lookups a chance to show.
        ModelTest::pumpUntil([] { return false; }, 0.3);
        EXPECT_EQ(simulator.listenerCount(), 0u);
        EXPECT_EQ(simulator.requestCount("Listen"), 0u);
        EXPECT_EQ(simulator.requestCount("ListDevices"), 0u);
        EXPECT_EQ(simulator.requestCount("Connect"), 0u);
    }
    // qgetenv() returns an empty array for an unset variable and for an empty one, so both end up
    // unset.
    if (previous.isEmpty())
        qunsetenv("SORRELBY_USBMUXD_SOCKET");
    else
        qputenv("SORRELBY_USBMUXD_SOCKET", previous);
}

} // namespace
} // namespace Sorrelby
