/*
 * Tests the media card twice over: first as plain content built from folder sizes written into the
 * model, then as a live widget over a simulated phone. The content tests cover labels, the choice
 * between introduction, rows and control, and the wording of counts. The device tests click the
 * real buttons and use the phone's gate to hold the folder walk at a known step, so that stopping
 * and timing out happen at a fixed point. After each change they drain the event queue before
 * looking at the widgets, since the card follows the model through events.
 */
#include "SorrelbyApp/views/dashboard/MediaCard.h"

#include "SorrelbyApp/model/HealthTestSupport.h"
#include "SorrelbyApp/model/text/ByteText.h"
#include "SorrelbyApp/views/dashboard/DeviceCardTestSupport.h"
#include "SorrelbyApp/views/widgets/DashboardCard.h"

#include <QLabel>
#include <QPushButton>

#include <chrono>
#include <thread>

namespace Sorrelby {
namespace {

using C = CardLine::Colour;
using K = CardLine::Kind;
using DeviceCore::MediaFolderSize;

class MediaCardTest : public ViewTest::ModelWidgetTest {
protected:
    CardContent content() const { return MediaCard::content(*model, model->clock()->now()); }

    void measured(std::map<std::string, MediaFolderSize> folders, bool dated = true)
    {
        // Starts from an empty snapshot on each call, so it carries these folders and nothing from
        // an earlier call.
        DeviceDetailsSnapshot details;
        details.mediaFolders = std::move(folders);
        if (dated)
            details.mediaMeasuredAt = DeviceCore::Date::fromUnix(1714555800);
        model->setDetails(details);
    }
};

MediaFolderSize folder(std::int64_t bytes, int photos = 0, int videos = 0, bool truncated = false)
{
    MediaFolderSize size;
    size.bytes = bytes;
    // The file count is just photos plus videos, so a folder made from bytes alone reports 0
    // files, which the tooltips below rely on.
    size.files = photos + videos;
    size.photos = photos;
    size.videos = videos;
    size.truncated = truncated;
    return size;
}

QString bytes(std::int64_t count)
{
    return QString::fromStdString(ByteText::string(count));
}

TEST_F(MediaCardTest, FolderLabels)
{
    // Four names have a label of their own. Any other comes back unchanged, and the match is
    // case-sensitive: "dcim" is not taken for "DCIM".
    const std::pair<const char*, const char*> cases[] = {
        {"DCIM", "Camera Roll originals"},
        {"iTunes_Control", "Music and videos synced from a computer"},
        {"Recordings", "Voice Memos (older)"},
        {"CloudAssets", "iCloud shared albums"},
        {"Photos", "Photos"},
        {"dcim", "dcim"},
    };
    for (const auto& [name, label] : cases)
        EXPECT_EQ(MediaCard::folderLabel(name), label) << name;
}

TEST_F(MediaCardTest, StatesOfTheMainPartAndTheControl)
{
    // One state of the model and what the card must make of it: `introduction` tells whether the
    // first line is the explanation, `control` and `title` describe the last line.
    struct Case {
        const char* name;
        std::optional<std::map<std::string, MediaFolderSize>> folders;
        bool dated;
        bool measuring;
        bool introduction;
        K control;
        const char* title;
    };
    const std::map<std::string, MediaFolderSize> books = {{"Books", folder(5000)}};
    // A running measurement always gives the progress line and no introduction. Otherwise the
    // title follows the folders and the introduction follows the date, so folders without a date
    // get the introduction together with "Measure Again".
    const Case cases[] = {
        {"never measured", std::nullopt, false, false, true, K::button, "Measure Media"},
        {"first measurement running", std::nullopt, false, true, false, K::progress, "Stop"},
        {"measured", books, true, false, false, K::button, "Measure Again"},
        {"measuring again", books, true, true, false, K::progress, "Stop"},
        {"folders without a date", books, false, false, true, K::button, "Measure Again"},
    };
    for (const Case& c : cases) {
        DeviceDetailsSnapshot details;
        details.mediaFolders = c.folders;
        if (c.dated)
            details.mediaMeasuredAt = DeviceCore::Date::fromUnix(1714555800);
        model->setDetails(details);
        model->setIsMeasuringMedia(c.measuring);
        const CardContent card = content();
        EXPECT_EQ(card.title, "Media Folders");
        EXPECT_FALSE(card.action);
        EXPECT_EQ(card.lines.front().text.startsWith("Counts photos"), c.introduction) << c.name;
        const CardLine& control = card.lines.back();
        EXPECT_EQ(control.kind, c.control) << c.name;
        // A progress line keeps its button's title apart, because its text is the "Measuring
        // media" sentence; a plain button's text is its title.
        EXPECT_EQ(control.kind == K::progress ? control.buttonTitle : control.text, c.title) << c.name;
        if (control.kind == K::progress)
            EXPECT_EQ(control.text, "Measuring media\u2026");
        else
            EXPECT_FALSE(control.enabled) << "no device is ready";
        // The one "Books" folder makes a row only when it is dated.
        EXPECT_EQ(DeviceCardTest::rowTexts(card).size(), c.dated ? 1u : 0u) << c.name;
    }
    // The model still holds the undated folders of the last case, hence no rows. The error has to
    // stand directly above the control, as the second line from the end.
    model->setIsMeasuringMedia(false);
    model->setMediaError(std::string("Measuring stopped before it finished (x). Nothing was saved; try again."));
    const CardContent failed = content();
    // The size is unsigned, so without this check subtracting 2 from a shorter list would wrap
    // around to a huge index.
    ASSERT_GE(failed.lines.size(), 2u);
    EXPECT_EQ(failed.lines[failed.lines.size() - 2].colour, C::orange);
    EXPECT_EQ(DeviceCardTest::rowTexts(failed).size(), 0u);
}

TEST_F(MediaCardTest, RowsLargestFirstEightShownAndTheCameraRollLine)
{
    std::map<std::string, MediaFolderSize> folders;
    // Folder1 to Folder12 hold 1000 to 12000 bytes. Largest first and cut at eight, that leaves
    // Folder12 down to Folder5.
    for (int n = 1; n <= 12; ++n)
        folders["Folder" + std::to_string(n)] = folder(n * 1000);
    folders["Empty"] = folder(0);
    // No bytes, so no row, yet its one photo and one video must still reach the Camera Roll line,
    // in the singular.
    folders["DCIM"] = folder(0, 1, 1);
    measured(folders);
    CardContent card = content();
    const std::vector<QString> rows = DeviceCardTest::rowTexts(card);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows.front(), "Folder12");
    EXPECT_EQ(rows.back(), "Folder5");
    // Refers into `card`, so it must not be used once `card` is assigned again below.
    const CardLine& largest = card.lines.front();
    // The largest folder sets the scale, so its own bar is full.
    EXPECT_EQ(largest.bar->value, largest.bar->scale);
    EXPECT_EQ(largest.value, bytes(12000));
    EXPECT_EQ(largest.toolTip, "/Folder12: 0 files");
    EXPECT_TRUE(DeviceCardTest::line(card, "Camera Roll on the iPhone: 1 photo, 1 video. With iCloud Photos, most "
                                           "originals live in iCloud and only recent ones are here."))
        << card.texts().join("\n").toStdString();
    EXPECT_TRUE(card.texts().filter("Measured ").size() == 1);

    // A count cut short is only a lower bound, which the card must say in three places: "≥" before
    // the size, "at least" before the photos, and a note in the tooltip. "Other" would have room
    // among the eight rows here, so its absence shows that empty folders are dropped and not just
    // crowded out.
    measured({{"DCIM", folder(4096, 1200, 0, true)}, {"Other", folder(0)}});
    card = content();
    ASSERT_EQ(DeviceCardTest::rowTexts(card), std::vector<QString>{"Camera Roll originals"});
    EXPECT_EQ(card.lines.front().value, "\u2265 " + bytes(4096));
    // Formats 1200 through QLocale as the expected text does, so the test does not depend on the
    // machine's thousands separator.
    EXPECT_EQ(card.lines.front().toolTip, "/DCIM: " + QLocale().toString(1200) + " files (stopped counting at the limit)");
    EXPECT_TRUE(DeviceCardTest::line(card, "Camera Roll on the iPhone: at least " + QLocale().toString(1200)
                                               + " photos, 0 videos. With iCloud Photos, most originals live in "
                                                 "iCloud and only recent ones are here."));

    // With nothing but an empty folder the card still says when it was measured, but without DCIM
    // there is no Camera Roll line.
    measured({{"Books", folder(0)}});
    card = content();
    EXPECT_TRUE(DeviceCardTest::rowTexts(card).empty());
    EXPECT_EQ(card.texts().filter("Camera Roll").size(), 0);
    EXPECT_EQ(card.texts().filter("Measured ").size(), 1);
}

// The card over the model of a simulated phone.
class MediaCardOnDevice : public HealthTesting::HealthTest {
protected:
    std::unique_ptr<MediaCard> card;
    // Names the step at which the gate stops the simulated phone: reading this one folder during
    // the walk.
    static constexpr const char* walk = "AFC readDirectory /DCIM/100APPLE";

    void show()
    {
        card = std::make_unique<MediaCard>(*model);
        card->show();
        drainEvents();
    }

    QPushButton* button(const QString& title) const
    {
        // Passes over buttons that are hidden within the card and returns null without a match.
        // The tests ask again after each change instead of keeping an old pointer, as the card may
        // have rebuilt its widgets.
        for (QPushButton* each : card->findChildren<QPushButton*>())
            if (each->isVisibleTo(card.get()) && each->text() == title)
                return each;
        return nullptr;
    }

    bool shows(const QString& text) const
    {
        // Compares the full text, so a sentence shortened to fit its label is still found.
        for (QLabel* label : card->findChildren<QLabel*>())
            if (label->isVisibleTo(card.get()) && DeviceCardTest::fullText(*label) == text)
                return true;
        return false;
    }

    void TearDown() override
    {
        // The card is built over *model, so it has to go before the base fixture takes its own
        // parts down.
        card.reset();
        HealthTest::TearDown();
    }
};

TEST_F(MediaCardOnDevice, MeasureThenStopWhileTheWalkIsHeld)
{
    addPhone();
    connect();
    show();
    QPushButton* measure = button("Measure Media");
    ASSERT_TRUE(measure);
    ASSERT_TRUE(measure->isEnabled());
    // The hold must be in place before the click, or the walk could pass this step unnoticed.
    // heldAt() then makes sure that the measurement is really under way when Stop is pressed.
    phone.gate->hold(walk);
    measure->click();
    ASSERT_TRUE(ModelTest::heldAt(*phone.gate, walk));
    drainEvents();
    EXPECT_TRUE(shows("Measuring media\u2026"));
    QPushButton* stop = button("Stop");
    ASSERT_TRUE(stop);

    // Counted before the click, so that only connections closed from here on satisfy the wait
    // below.
    const std::size_t closedBefore = phone.gate->closed("lockdown");
    stop->click();
    // Checked before any events are drained: the click itself must end the measurement in the
    // model, and the card catches up afterwards.
    EXPECT_FALSE(model->isMeasuringMedia()) << "at once";
    drainEvents();
    ASSERT_TRUE(button("Measure Media")) << "nothing was saved";
    EXPECT_FALSE(shows("Measuring media\u2026"));
    for (QLabel* label : card->findChildren<QLabel*>())
        EXPECT_FALSE(label->isVisibleTo(card.get()) && DeviceCardTest::fullText(*label).startsWith("Measuring stopped"));
    EXPECT_FALSE(model->details().mediaFolders);
    // The walk is still held during this wait, so the connection has to close without the phone
    // ever answering. The gate is opened only after that.
    EXPECT_TRUE(ModelTest::eventually([&] { return phone.gate->closed("lockdown") > closedBefore; }))
        << "the side connection closes";
    phone.gate->open(walk);
}

TEST_F(MediaCardOnDevice, AReadTimeoutShowsTheOrangeSentence)
{
    addPhone();
    connect({5, 5, 5, 5, 0.3});
    show();
    // The walk stays held until the end of the test, so the read gets no answer and the
    // measurement must fail by itself.
    phone.gate->hold(walk);
    button("Measure Media")->click();
    ASSERT_TRUE(ModelTest::eventually([&] { return model->mediaError().has_value(); }));
    drainEvents();
    // Only the fixed beginning and end are compared; the reason between the brackets is left open.
    const QString sentence = QString::fromStdString(*model->mediaError());
    EXPECT_TRUE(sentence.startsWith("Measuring stopped before it finished ("));
    EXPECT_TRUE(sentence.endsWith("). Nothing was saved; try again."));
    EXPECT_TRUE(shows(sentence));
    const CardLine* line = DeviceCardTest::line(card->built(), sentence);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->colour, C::orange);
    EXPECT_TRUE(button("Measure Media"));
    phone.gate->open(walk);
}

TEST_F(MediaCardOnDevice, ADetachDisablesTheButton)
{
    addPhone();
    connect();
    show();
    // Shows that the button was enabled first, so that finding it disabled later is the work of
    // the detach.
    ASSERT_TRUE(button("Measure Media")->isEnabled());
    sim.simulator.removeDevice(phone.muxID);
    ASSERT_TRUE(ModelTest::eventually([&] { return !model->connectionState().isReady(); }));
    drainEvents();
    // The button must stay in place under the same title and only lose its enabled state.
    ASSERT_TRUE(button("Measure Media"));
    EXPECT_FALSE(button("Measure Media")->isEnabled());
}

} // namespace
} // namespace Sorrelby
