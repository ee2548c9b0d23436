/*
 * Takes the setup guide through a first launch with a simulated phone, from an empty device list
 * to a finished first scan. The fixture opens the window with bare arguments and looks the guide
 * up through the scene's sheet presenter; the tests then plug phones in, click the guide's own
 * buttons and read its status row. Device work runs through the event loop, so the tests poll with
 * time limits instead of checking at once. What finishing leaves behind is read from the stored
 * settings, and one test closes the app and opens it again to see that the guide stays away.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/views/onboarding/SetupGuideView.h"
#include "SorrelbyApp/views/shell/SheetPresenter.h"
#include "SorrelbyApp/views/widgets/Spinner.h"

#include "DeviceCore/lockdown/DeviceError.h"

#include <QPushButton>
#include <QRegularExpression>

namespace Sorrelby {
namespace {

using Step = SetupGuideView::Step;
using ViewTest::phoneName;
using ViewTest::profileDevice;
using ViewTest::pumpUntil;

// A first run (no "setup.done", no switch that keeps the guide away) against the simulated phone.
class FirstRunTest : public ViewTest::SceneTest {
protected:
    AppModel& model() { return world.model(); }

    // Asks the presenter anew on each call and gives null when there is no scene or no guide in
    // its slot, so a null result is how the tests see that the guide has closed.
    SetupGuideView* guide() const
    {
        if (!world.scene)
            return nullptr;
        return qobject_cast<SetupGuideView*>(world.scene->presenter().dialog(SheetPresenter::Slot::setupGuide));
    }

    // Can be called again after world.close() for a second launch. It waits until the first look
    // for devices is over, so that a test starts from a settled device list.
    ContentView& firstRun()
    {
        world.arguments = {"sorrelby"};
        ContentView& window = openWindow();
        pumpUntil([&] { return !model().isLookingForDevices(); }, 10);
        return window;
    }

    // Fetches the guide and its row again on each poll, because either may be absent while events
    // run. The sentence must match in full.
    bool shows(const QString& sentence, double seconds = 20)
    {
        return pumpUntil([&] { return guide() && guide()->statusRow() && guide()->statusRow()->sentence() == sentence; },
                         seconds);
    }
};

TEST_F(FirstRunTest, TheGuideFollowsThePhoneFromThePlugToTheFirstScanAndIsDoneForGood)
{
    firstRun();
    SetupGuideView* shown = guide();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->shownStep(), Step::welcome);
    EXPECT_TRUE(shown->backButton()->isHidden());
    EXPECT_EQ(shown->forwardButton()->text(), "Next");
    EXPECT_FALSE(model().showTips());
    QTest::keyClick(shown, Qt::Key_Return);
    ASSERT_EQ(shown->shownStep(), Step::connect);

    // Nothing attached yet.
    ASSERT_TRUE(shows("No iPhone or iPad found yet. Plug one in."));
    EXPECT_TRUE(shown->statusRow()->spinner());
    ASSERT_TRUE(shown->lookForDevicesButton());
    shown->lookForDevicesButton()->click();
    EXPECT_TRUE(pumpUntil([&] { return !model().isLookingForDevices(); }, 10));

    // Keeps the row's sentence at each change of connection state, since a passing one such as
    // "Connecting…" could be gone before a poll reads it. Qt calls directly connected slots in the
    // order they were connected, so this one runs after those connected to the signal earlier.
    QStringList seen;
    QObject::connect(&model(), &AppModel::connectionStateChanged, shown,
                     [&] { seen << shown->statusRow()->sentence(); });
    world.simulator.addDevice(profileDevice("iphone-full.json"));
    ASSERT_TRUE(becomesReady());
    const QString connected = "Connected to " + QString(phoneName) + " (iPhone, iOS 17.5.1).";
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(seen.contains("Connecting\u2026")) << seen.join(" | ").toStdString();
    // If "Connecting…" were missing its index would be -1 and could pass here, which is why its
    // presence is checked first. If the connected sentence were missing, lastIndexOf would give -1
    // and this check would fail.
    EXPECT_LT(seen.indexOf("Connecting\u2026"), seen.lastIndexOf(connected));
    EXPECT_EQ(shown->statusRow()->sentence(), connected);
    EXPECT_EQ(shown->statusRow()->symbol(), "checkmark.circle.fill");
    EXPECT_EQ(shown->stepSymbol(Step::connect), "checkmark.circle.fill");
    EXPECT_FALSE(shown->lookForDevicesButton());

    // The phone is set to be seen over Wi-Fi; its backups come with the overview.
    shown->forwardButton()->click();
    ASSERT_EQ(shown->shownStep(), Step::wifi);
    EXPECT_TRUE(shows("This iPhone is set to be seen over Wi-Fi."));
    EXPECT_EQ(shown->stepSymbol(Step::wifi), "checkmark.circle.fill");
    shown->forwardButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return model().overview().has_value(); }, 20));
    const QString backups = shown->statusRow()->sentence();
    EXPECT_TRUE(backups.startsWith("Last backup to a computer: ")) << backups.toStdString();
    EXPECT_TRUE(backups.contains(". Last iCloud backup: ")) << backups.toStdString();

    // The scan that follows connecting, then one asked for with Scan Now.
    shown->stepButtons()[static_cast<std::size_t>(Step::scan)]->click();
    // An idle phase alone would also be true before the scan has begun, so a finished scan must be
    // recorded as well.
    ASSERT_TRUE(pumpUntil([&] { return model().lastScan() && model().scanPhase() == AppModel::ScanPhase::idle; }, 60));
    const QString done = "Done: " + QString::number(model().apps().size()) + " apps on " + QString(phoneName) + ".";
    EXPECT_EQ(shown->statusRow()->sentence(), done);
    EXPECT_FALSE(shown->scanNowButton());
    // Forgetting the scan while the phone stays connected brings back "Ready to scan." and its
    // button. It also keeps the later wait from being met at once by the first scan's result.
    model().setLastScan(std::nullopt);
    ASSERT_TRUE(shows("Ready to scan."));
    ASSERT_TRUE(shown->scanNowButton());
    EXPECT_EQ(shown->scanNowButton()->text(), "Scan Now");
    QStringList scanning;
    QObject::connect(&model(), &AppModel::scanProgressChanged, shown,
                     [&] { scanning << shown->statusRow()->sentence(); });
    shown->scanNowButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return model().lastScan() && model().scanPhase() == AppModel::ScanPhase::idle; }, 60));
    // Only a count with a total matches, such as "Scanning… 3 of 24"; "Scanning… " and "Scanning…
    // 5" do not.
    const QRegularExpression counted("^Scanning\u2026 \\d+ of \\d+$");
    EXPECT_TRUE(std::any_of(scanning.begin(), scanning.end(),
                            [&](const QString& sentence) { return counted.match(sentence).hasMatch(); }))
        << scanning.join(" | ").toStdString();
    EXPECT_EQ(shown->statusRow()->sentence(),
              "Done: " + QString::number(model().apps().size()) + " apps on " + QString(phoneName) + ".");

    // Escape finishes the guide and starts the tips at their first.
    QTest::keyClick(shown, Qt::Key_Escape);
    EXPECT_FALSE(guide());
    EXPECT_FALSE(model().showSetupGuide());
    EXPECT_TRUE(model().showTips());
    EXPECT_EQ(model().tipIndex(), 0);
    EXPECT_EQ(world.stored()->boolean("setup.done"), std::optional<bool>(true));

    // The next launch shows no guide.
    world.close();
    // The arguments are the same as on the first launch, so what was stored has to keep the guide
    // away.
    firstRun();
    EXPECT_FALSE(model().showSetupGuide());
    EXPECT_FALSE(guide());
}

TEST_F(FirstRunTest, ReviewPrivacyFinishesOnThePrivacyTab)
{
    firstRun();
    ASSERT_TRUE(guide());
    // Starts on another page than the one the choice leads to, so that the move shows.
    model().setPage(Page::dashboard);
    guide()->stepButtons()[static_cast<std::size_t>(Step::start)]->click();
    ASSERT_EQ(guide()->choiceCards().size(), 6u);
    ChoiceCard* privacy = guide()->choiceCards()[3];
    // The card is picked by its place, so its title is confirmed before the click.
    ASSERT_EQ(privacy->title(), "Review privacy");
    privacy->click();
    EXPECT_FALSE(guide());
    EXPECT_EQ(model().page(), Page::insights);
    const auto stored = world.stored();
    EXPECT_EQ(stored->boolean("setup.done"), std::optional<bool>(true));
    EXPECT_EQ(stored->string("insights.tab"), std::optional<std::string>("Privacy"));
    EXPECT_TRUE(model().showTips());
}

TEST_F(FirstRunTest, ALockedPhoneGetsItsGuidanceWhileTheGuideWaits)
{
    firstRun();
    ASSERT_TRUE(guide());
    guide()->setStep(static_cast<int>(Step::connect));
    world.simulator.addDevice(profileDevice("iphone-locked.json"));
    ASSERT_TRUE(pumpUntil([&] { return model().connectionState().isLocked(); }, 20));
    // A locked phone counts as still being worked on: the row shows the guidance with a spinner,
    // and the step keeps its own symbol instead of the check mark.
    EXPECT_TRUE(shows(QString::fromStdString(DeviceCore::DeviceError::locked().guidance())));
    EXPECT_TRUE(guide()->statusRow()->spinner());
    EXPECT_EQ(guide()->stepSymbol(Step::connect), "cable.connector");
    EXPECT_TRUE(guide()->lookForDevicesButton());
}

TEST_F(FirstRunTest, ClosingTheMainWindowFinishesTheGuide)
{
    ContentView& window = firstRun();
    ASSERT_TRUE(guide());
    window.close();
    // The guide may need some events to go away; the outcome of this wait is judged by the check
    // that follows.
    pumpUntil([&] { return !guide(); }, 5);
    EXPECT_FALSE(guide());
    EXPECT_EQ(world.stored()->boolean("setup.done"), std::optional<bool>(true));
}

} // namespace
} // namespace Sorrelby
