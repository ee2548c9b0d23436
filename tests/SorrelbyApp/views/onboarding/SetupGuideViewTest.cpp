/*
 * Checks the setup guide in two layers, without a simulated phone. Table-driven tests call its
 * static functions, which turn plain facts into a sentence and a mark: complete, working or
 * neither. Widget tests then build the guide on a model whose state they set by hand, and read the
 * row, the step list and the buttons. Many of them read straight after a setter, without running
 * events, so they also require the guide to redraw during the model's change. Tests that measure
 * layout or look for absent texts call settle() first.
 */
#include "SorrelbyApp/views/onboarding/SetupGuideView.h"

#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/views/widgets/DateLabels.h"
#include "SorrelbyApp/views/widgets/Spinner.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "DeviceCore/lockdown/DeviceError.h"

#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <optional>
#include <string>
#include <vector>

namespace Sorrelby {
namespace {

using DeviceCore::ConnectionState;
using DeviceCore::Date;
using DeviceCore::DeviceError;
using DeviceCore::DeviceInfo;
using DeviceCore::DeviceOverview;
using GuideParts::Mark;
using Step = SetupGuideView::Step;

// In seconds, the unit in which the dates below are moved.
constexpr double day = 86400;

// Several rounds, because handling one event can post others, as layouts do when a size changes.
void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    // Without an exec() loop running, processEvents() can leave objects given to deleteLater()
    // alive, so their deletion is forced here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Each device made here has the same udid, whatever its name or class, so two calls stand for the
// same device as far as the udid goes.
DeviceInfo device(const std::string& name, const std::string& deviceClass, const std::string& version)
{
    DeviceInfo info;
    info.udid = "00008120-0000000000000001";
    info.name = name;
    info.deviceClass = deviceClass;
    // Keeps the product type in line with the class: "iPad" gives an iPad type, and anything else
    // an iPhone type.
    info.productType = deviceClass == "iPad" ? "iPad13,4" : "iPhone15,2";
    info.productVersion = version;
    return info;
}

// The result is never empty: a missing date means an overview that saw no such backup, which is a
// different case from having no overview at all.
std::optional<DeviceOverview> backups(std::optional<Date> local, std::optional<Date> cloud)
{
    DeviceOverview overview;
    overview.backups.lastLocal = local;
    overview.backups.lastCloud = cloud;
    return overview;
}

TEST(SetupGuideStepsTest, StepsHaveTheirTitlesSymbolsAndForwardButtons)
{
    struct Case {
        Step step;
        const char* title;
        const char* symbol;
        const char* forward;
    };
    const Case cases[] = {
        {Step::welcome, "Welcome", "leaf.fill", "Next"},
        {Step::connect, "Connect", "cable.connector", "Next"},
        {Step::wifi, "Wi-Fi", "wifi", "Next (or skip)"},
        {Step::backup, "Back up first", "externaldrive.badge.timemachine", "Next (or skip)"},
        {Step::settings, "Settings on the device", "gearshape.fill", "Next (or skip)"},
        {Step::scan, "First scan", "magnifyingglass", "Next"},
        {Step::start, "Where to start", "flag.checkered", "Done"},
    };
    // Stops the test on a different count, since the loop indexes the guide's list by the table's
    // positions.
    ASSERT_EQ(SetupGuideView::allSteps().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(SetupGuideView::allSteps()[i], c.step);
        EXPECT_EQ(SetupGuideView::stepAt(static_cast<int>(i)), c.step);
        EXPECT_EQ(SetupGuideView::title(c.step), c.title);
        EXPECT_EQ(SetupGuideView::symbol(c.step), c.symbol);
        EXPECT_EQ(SetupGuideView::forwardTitle(c.step), c.forward);
    }
    // Positions run from 0 to 6, so -1 and 7 are the nearest ones outside; they fall back to the
    // first step instead of failing.
    for (int outside : {-1, 7, 100})
        EXPECT_EQ(SetupGuideView::stepAt(outside), Step::welcome) << outside;
}

TEST(SetupGuideStatusTest, TheConnectRowTellsEveryStateApart)
{
    const DeviceError failure = DeviceError::protocolFailure("The device stopped answering.");
    struct Case {
        const char* name;
        ConnectionState state;
        bool listed;
        const char* osName;
        QString sentence;
        Mark mark;
    };
    // The last two rows differ only in whether a device is listed, which decides between "Found a
    // device; connecting…" and the request to plug one in. Only a failure gets neither mark, as
    // nothing is under way then. Markup in a device name must come through letter for letter.
    const Case cases[] = {
        {"ready iPhone", ConnectionState::ready(device("Anna's iPhone", "iPhone", "17.5")), false, "iOS",
         "Connected to Anna's iPhone (iPhone, iOS 17.5).", Mark::complete},
        {"ready iPad", ConnectionState::ready(device("Tom's iPad", "iPad", "17.4")), true, "iPadOS",
         "Connected to Tom's iPad (iPad, iPadOS 17.4).", Mark::complete},
        {"outside name", ConnectionState::ready(device("<b>A & B</b>", "iPhone", "17.5")), false, "iOS",
         "Connected to <b>A & B</b> (iPhone, iOS 17.5).", Mark::complete},
        {"connecting", ConnectionState::connecting(), true, "iOS", "Connecting\u2026", Mark::working},
        {"locked", ConnectionState::locked(), true, "iOS", QString::fromStdString(DeviceError::locked().guidance()),
         Mark::working},
        {"untrusted", ConnectionState::untrusted(DeviceCore::UntrustedReason::pairingPending), true, "iOS",
         QString::fromStdString(DeviceError::untrusted(DeviceCore::UntrustedReason::pairingPending).guidance()),
         Mark::working},
        {"failed", ConnectionState::failed(failure), true, "iOS", QString::fromStdString(failure.guidance()),
         Mark::neither},
        {"listed, not connected", ConnectionState::disconnected(), true, "iOS", "Found a device; connecting\u2026",
         Mark::working},
        {"nothing listed", ConnectionState::disconnected(), false, "iOS", "No iPhone or iPad found yet. Plug one in.",
         Mark::working},
    };
    for (const Case& c : cases) {
        const SetupGuideView::Status status = SetupGuideView::connectStatus(c.state, c.listed, c.osName);
        EXPECT_EQ(status.sentence, c.sentence) << c.name;
        EXPECT_EQ(status.mark, c.mark) << c.name;
    }
}

TEST(SetupGuideStatusTest, TheWifiRowFollowsTheSettingAndChecksOnlyWhileConnected)
{
    struct Case {
        std::optional<bool> enabled;
        bool ready;
        const char* word;
        QString sentence;
        Mark mark;
    };
    // An empty setting means it isn't known yet. Only then do these rows depend on the connection:
    // with a device ready the answer is still awaited, so the mark is working; without one nothing
    // is being checked, so it is neither.
    const Case cases[] = {
        {true, true, "iPhone", "This iPhone is set to be seen over Wi-Fi.", Mark::complete},
        {false, true, "iPad", "This iPad isn't set to be seen over Wi-Fi yet.", Mark::neither},
        {std::nullopt, true, "iPhone", "Checking\u2026", Mark::working},
        {std::nullopt, false, "iPhone", "Connect the device first to see this.", Mark::neither},
    };
    for (const Case& c : cases) {
        const SetupGuideView::Status status = SetupGuideView::wifiStatus(c.enabled, c.ready, c.word);
        EXPECT_EQ(status.sentence, c.sentence);
        EXPECT_EQ(status.mark, c.mark) << status.sentence.toStdString();
    }
}

TEST(SetupGuideStatusTest, ABackupWithinAWeekCompletesTheBackupStep)
{
    // A fixed present keeps the ages below exact to the second, which the rows at the edge of the
    // week need.
    const Date now{800000000};
    const double week = 7 * day;
    struct Case {
        const char* name;
        std::optional<DeviceOverview> overview;
        bool recent;
    };
    // One recent backup is enough, wherever it was made: 8 days on the computer with 2 days in
    // iCloud counts as recent. The limit itself is outside: a week is 604800 seconds, so an age of
    // 604799 seconds still counts and one of 604800 does not.
    const Case cases[] = {
        {"no overview", std::nullopt, false},
        {"no dates", backups(std::nullopt, std::nullopt), false},
        {"computer 8 days, iCloud 2 days", backups(now.adding(-8 * day), now.adding(-2 * day)), true},
        {"computer 2 days, no iCloud", backups(now.adding(-2 * day), std::nullopt), true},
        {"both older than a week", backups(now.adding(-8 * day), now.adding(-9 * day)), false},
        {"just inside the week", backups(std::nullopt, now.adding(-week + 1)), true},
        {"exactly a week", backups(now.adding(-week), std::nullopt), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetupGuideView::backupIsRecent(c.overview, now), c.recent) << c.name;
        const SetupGuideView::Status status = SetupGuideView::backupStatus(c.overview, now);
        // The mark must agree with backupIsRecent() for the same facts, and is never working, even
        // when no overview has arrived.
        EXPECT_EQ(status.mark, c.recent ? Mark::complete : Mark::neither) << c.name;
    }

    // No overview and an overview without dates share a mark but not a sentence: the first asks
    // for the device, the second says that no backup was seen.
    EXPECT_EQ(SetupGuideView::backupStatus(std::nullopt, now).sentence, "Connect the device to see its last backups.");
    EXPECT_EQ(SetupGuideView::backupStatus(backups(std::nullopt, std::nullopt), now).sentence,
              "Last backup to a computer: none seen. Last iCloud backup: none seen.");
    const Date local = now.adding(-8 * day);
    const Date cloud = now.adding(-2 * day);
    // The expected words come from the same date helper with the same present, so this checks how
    // the sentence is put together and not how a date is worded.
    EXPECT_EQ(SetupGuideView::backupStatus(backups(local, cloud), now).sentence,
              "Last backup to a computer: " + DateLabels::relative(local, now) +
                  ". Last iCloud backup: " + DateLabels::relative(cloud, now) + ".");
}

TEST(SetupGuideStatusTest, TheScanRowSaysWhereTheFirstScanStands)
{
    using Facts = SetupGuideView::ScanFacts;
    // Wraps the counts as the optional that the facts take; a missing total leaves out the "of"
    // part, so 5 without a total reads "Scanning… 5".
    auto progress = [](int completed, std::optional<int> total) {
        DeviceCore::ScanProgress p;
        p.completed = completed;
        p.total = total;
        return std::optional<DeviceCore::ScanProgress>(p);
    };
    struct Case {
        Facts facts;
        QString sentence;
        Mark mark;
    };
    // The values in braces are, in order: scan running, its progress, a scan done, number of apps,
    // device name, device ready. They are weighed in that order of importance: a running scan
    // first, then a finished one, and the connection only when there is neither. So 42 apps with
    // no device ready still reads "Done", a count of 1 takes the singular, and a missing name
    // becomes "the device".
    const Case cases[] = {
        {{true, std::nullopt, false, 0, std::nullopt, true}, "Scanning\u2026 ", Mark::working},
        {{true, progress(3, 10), false, 0, std::nullopt, true}, "Scanning\u2026 3 of 10", Mark::working},
        {{true, progress(5, std::nullopt), false, 0, std::nullopt, true}, "Scanning\u2026 5", Mark::working},
        // A scan under way wins over an earlier one.
        {{true, progress(1, 2), true, 40, std::string("Anna's iPhone"), true}, "Scanning\u2026 1 of 2", Mark::working},
        {{false, std::nullopt, true, 1, std::nullopt, true}, "Done: 1 app on the device.", Mark::complete},
        {{false, std::nullopt, true, 42, std::string("<b>A & B</b>"), false}, "Done: 42 apps on <b>A & B</b>.",
         Mark::complete},
        {{false, std::nullopt, false, 0, std::nullopt, false}, "Connect the device first (step 2).", Mark::neither},
        {{false, std::nullopt, false, 0, std::nullopt, true}, "Ready to scan.", Mark::neither},
    };
    for (const Case& c : cases) {
        const SetupGuideView::Status status = SetupGuideView::scanStatus(c.facts);
        EXPECT_EQ(status.sentence, c.sentence);
        EXPECT_EQ(status.mark, c.mark) << c.sentence.toStdString();
    }
}

class SetupGuideTest : public ViewTest::ModelWidgetTest {
protected:
    // Sets the device info before the state, so that whatever redraws on the change of state
    // already finds the matching info.
    void makeReady(const DeviceInfo& info)
    {
        model->setDeviceInfo(info);
        model->setConnectionState(ConnectionState::ready(info));
    }
};

TEST_F(SetupGuideTest, OpensOnWelcomeAndReturnMovesOn)
{
    SetupGuideView guide(*model, nullptr);
    guide.show();
    EXPECT_EQ(guide.size(), QSize(760, 540));
    EXPECT_EQ(guide.shownStep(), Step::welcome);
    EXPECT_EQ(guide.headerLabel()->text(), "Welcome");
    EXPECT_TRUE(guide.backButton()->isHidden());
    EXPECT_EQ(guide.forwardButton()->text(), "Next");
    // The key goes to the guide itself and not to its button, so Return has to work as the forward
    // button from the window.
    QTest::keyClick(&guide, Qt::Key_Return);
    EXPECT_EQ(guide.shownStep(), Step::connect);
    EXPECT_EQ(guide.headerLabel()->text(), "Connect");
    EXPECT_FALSE(guide.backButton()->isHidden());
    // Moving between steps doesn't start the tips; they wait until the guide is finished.
    EXPECT_FALSE(model->showTips());
}

TEST_F(SetupGuideTest, APageScrollsOnlyAsFarAsItsTextsNeedAtTheirWidth)
{
    SetupGuideView guide(*model, nullptr);
    guide.show();
    auto* area = guide.findChild<QScrollArea*>();
    ASSERT_TRUE(area);
    for (int step = 0; step < 7; ++step) {
        guide.setStep(step);
        // The new page's layout has to be done before its width and scroll range are read.
        settle();
        QWidget* content = area->widget();
        // The texts wrap, so the height needed depends on the width they got. The scroll range
        // must be exactly what doesn't fit: 700 needed in a viewport of 450 gives 250, and 400
        // needed gives 0.
        const int needed = content->layout()->totalHeightForWidth(content->width());
        EXPECT_EQ(area->verticalScrollBar()->maximum(), std::max(0, needed - area->viewport()->height())) << step;
    }
}

TEST_F(SetupGuideTest, ADeviceNameWithoutBreaksKeepsThePagesAtThePaneWidth)
{
    // 3000 letters without a space give word wrapping no place to break, so an unshortened label
    // would ask for far more than the pane's width.
    DeviceInfo info = device(std::string(3000, 'W'), "iPhone", "17.5");
    DeviceCore::DeviceIdentity identity;
    identity.udid = info.udid;
    identity.name = info.name;
    // The name is given both to the remembered identity of the selected device and to the
    // connected device's info, so the two agree wherever a page takes it from.
    model->setIdentities({{identity.udid, identity}});
    model->setSelectedUDID(identity.udid);
    makeReady(info);
    // A finished scan makes the scan page say "Done: …", the sentence that names the device.
    model->setLastScan(model->clock()->now());
    SetupGuideView guide(*model, nullptr);
    guide.show();
    auto* area = guide.findChild<QScrollArea*>();
    ASSERT_TRUE(area);
    for (Step step : {Step::connect, Step::scan}) {
        guide.setStep(static_cast<int>(step));
        settle();
        ASSERT_TRUE(guide.statusRow());
        // The row's sentence keeps the full name; only the label's text is shortened. This also
        // makes sure that the page really has the long name to deal with.
        ASSERT_TRUE(guide.statusRow()->sentence().contains(QString(3000, 'W')));
        EXPECT_LE(area->widget()->width(), area->viewport()->width()) << static_cast<int>(step);
        EXPECT_LE(guide.statusRow()->geometry().right(), area->viewport()->width()) << static_cast<int>(step);
        // The name is shortened with "…" within the row, the whole sentence its tooltip and accessible name.
        const QLabel* text = guide.statusRow()->textLabel();
        EXPECT_TRUE(text->text().contains(QChar(0x2026))) << static_cast<int>(step);
        // Lines break at the spaces, so each word has to fit the label by itself; a wider one
        // would be cut off or push the row out.
        for (const QString& word : text->text().split(' '))
            EXPECT_LE(text->fontMetrics().horizontalAdvance(word), text->width()) << word.left(20).toStdString();
        EXPECT_EQ(text->accessibleName(), guide.statusRow()->sentence());
        EXPECT_EQ(text->toolTip(), ViewStyle::plainToolTip(guide.statusRow()->sentence()));
    }
}

TEST_F(SetupGuideTest, TheStepListJumpsAndBackGoesToTheStepBeforeInTheList)
{
    SetupGuideView guide(*model, nullptr);
    // Jumps from Welcome straight to position 4. Back then leads to position 3, the backup step,
    // which was never shown, so it follows the list and not the steps visited.
    guide.stepButtons()[4]->click();
    EXPECT_EQ(guide.shownStep(), Step::settings);
    EXPECT_EQ(guide.forwardButton()->text(), "Next (or skip)");
    guide.backButton()->click();
    EXPECT_EQ(guide.shownStep(), Step::backup);
    guide.stepButtons()[6]->click();
    EXPECT_EQ(guide.forwardButton()->text(), "Done");
}

// Each case closes the guide in another way or from another step and expects the same result: the
// guide is recorded as done, its flag is cleared and the page stays. The tips start unless the
// user has hidden them.
TEST_F(SetupGuideTest, EveryWayOfClosingFinishesTheGuide)
{
    struct Case {
        const char* name;
        int step;
        bool tipsHidden;
        std::function<void(SetupGuideView&)> close;
    };
    const Case cases[] = {
        {"Close on Welcome", 0, false, [](SetupGuideView& guide) { guide.closeButton()->click(); }},
        {"Close on Wi-Fi, tips hidden", 2, true, [](SetupGuideView& guide) { guide.closeButton()->click(); }},
        {"Escape on Settings", 4, false, [](SetupGuideView& guide) { QTest::keyClick(&guide, Qt::Key_Escape); }},
        {"Escape on Connect, tips hidden", 1, true,
         [](SetupGuideView& guide) { QTest::keyClick(&guide, Qt::Key_Escape); }},
        {"Done on the last step", 6, false, [](SetupGuideView& guide) { guide.forwardButton()->click(); }},
    };
    for (const Case& c : cases) {
        // The model is shared by all the cases, so what the one before left behind is put back
        // first; otherwise a closing that did nothing could pass on old values.
        model->defaults()->remove("setup.done");
        model->setTipsDontShowAgain(c.tipsHidden);
        model->setShowTips(false);
        // Any value but 0 would do; it lets the check below see that the tips start again from the
        // first.
        model->setTipIndex(4);
        model->setShowSetupGuide(true);
        model->setPage(Page::overview);
        SetupGuideView guide(*model, nullptr);
        // The guide has to be visible first for the later check that it is hidden to mean
        // anything.
        guide.show();
        guide.setStep(c.step);
        c.close(guide);
        EXPECT_EQ(model->defaults()->boolean("setup.done"), std::optional<bool>(true)) << c.name;
        EXPECT_FALSE(model->showSetupGuide()) << c.name;
        EXPECT_EQ(model->showTips(), !c.tipsHidden) << c.name;
        if (!c.tipsHidden) {
            EXPECT_EQ(model->tipIndex(), 0) << c.name;
        }
        EXPECT_FALSE(guide.isVisible()) << c.name;
        // None of these leaves the page shown.
        EXPECT_EQ(model->page(), Page::overview) << c.name;
    }
}

TEST_F(SetupGuideTest, EachChoiceOfTheLastStepFinishesOnItsPage)
{
    const std::pair<QString, Page> expected[] = {
        {"Free up space", Page::freeUpSpace}, {"See every app", Page::apps},
        {"Tidy the Home Screen", Page::homeScreen}, {"Review privacy", Page::insights},
        {"Check-Up", Page::checkUp}, {"Dashboard", Page::dashboard},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        model->defaults()->remove("setup.done");
        // Cleared for each choice, as a tab stored by the privacy choice would make the choices
        // after it fail.
        model->defaults()->remove("insights.tab");
        model->setShowSetupGuide(true);
        // None of the six choices leads to this page, so each of them has to change it.
        model->setPage(Page::start);
        SetupGuideView guide(*model, nullptr);
        guide.setStep(6);
        // Guards the indexing by position in the next line.
        ASSERT_EQ(guide.choiceCards().size(), std::size(expected));
        ChoiceCard* card = guide.choiceCards()[i];
        EXPECT_EQ(card->title(), expected[i].first);
        card->click();
        EXPECT_EQ(model->page(), expected[i].second) << expected[i].first.toStdString();
        EXPECT_EQ(model->defaults()->boolean("setup.done"), std::optional<bool>(true));
        EXPECT_FALSE(model->showSetupGuide());
        // Only the privacy choice opens the insights page on its privacy tab.
        const std::optional<std::string> tab = model->defaults()->string("insights.tab");
        if (expected[i].second == Page::insights) {
            EXPECT_EQ(tab, std::optional<std::string>("Privacy"));
        } else {
            EXPECT_FALSE(tab) << expected[i].first.toStdString();
        }
    }
}

// Follows one open page through the states: waiting, failed, ready and locked. The row and the
// button are asked for again after each change, because the button comes and goes with the state.
TEST_F(SetupGuideTest, TheConnectPageOffersToLookUntilTheDeviceIsReady)
{
    SetupGuideView guide(*model, nullptr);
    guide.setStep(1);
    ASSERT_TRUE(guide.statusRow());
    EXPECT_EQ(guide.statusRow()->sentence(), "No iPhone or iPad found yet. Plug one in.");
    EXPECT_TRUE(guide.statusRow()->spinner());
    ASSERT_TRUE(guide.lookForDevicesButton());
    EXPECT_EQ(guide.lookForDevicesButton()->text(), "Look for Devices");
    EXPECT_EQ(guide.stepSymbol(Step::connect), "cable.connector");

    // A failure stops the spinner and shows the dashed circle, but the button stays so that the
    // user can look again.
    model->setConnectionState(ConnectionState::failed(DeviceError::protocolFailure("The device stopped answering.")));
    EXPECT_FALSE(guide.statusRow()->spinner());
    EXPECT_EQ(guide.statusRow()->symbol(), "circle.dashed");
    EXPECT_TRUE(guide.lookForDevicesButton());

    makeReady(device("<b>A & B</b>", "iPad", "17.4"));
    EXPECT_EQ(guide.statusRow()->sentence(), "Connected to <b>A & B</b> (iPad, iPadOS 17.4).");
    // With automatic format detection a QLabel would take the name's tags as markup and not show
    // them, so the format must be plain text.
    EXPECT_EQ(guide.statusRow()->textLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(guide.statusRow()->symbol(), "checkmark.circle.fill");
    EXPECT_FALSE(guide.lookForDevicesButton());
    EXPECT_EQ(guide.stepSymbol(Step::connect), "checkmark.circle.fill");

    // The check mark follows the present state and isn't remembered: once the device is no longer
    // ready, the step gets its own symbol back.
    model->setConnectionState(ConnectionState::locked());
    EXPECT_EQ(guide.stepSymbol(Step::connect), "cable.connector");
    EXPECT_TRUE(guide.statusRow()->spinner());
}

TEST_F(SetupGuideTest, TheWifiAndBackupPagesSayWhatCannotBeDoneFromHere)
{
    SetupGuideView guide(*model, nullptr);
    // Collects the texts of labels and buttons on the page shown at the time of the call, so it
    // has to be called again after each step.
    auto texts = [&] {
        QStringList shown;
        for (const QLabel* label : guide.page()->findChildren<QLabel*>())
            shown << label->text();
        for (const QAbstractButton* button : guide.page()->findChildren<QAbstractButton*>())
            shown << button->text();
        return shown.join('\n');
    };
    guide.setStep(2);
    EXPECT_TRUE(texts().contains("Sorrelby can't turn this on from this computer; the cable always works."));
    EXPECT_TRUE(texts().contains("Keep the iPhone and this computer on the same network."));
    guide.setStep(3);
    EXPECT_TRUE(texts().contains("On the iPhone: Settings \u203A your name \u203A iCloud \u203A iCloud Backup \u203A Back Up Now."));
    for (int step = 0; step < 7; ++step) {
        guide.setStep(step);
        // Lets widgets waiting for deletion go before looking for texts that must be absent.
        settle();
        // The search minds upper and lower case and also matches inside longer words, on each of
        // the seven steps.
        for (const char* absent : {"Finder", "Mac", "Open Finder"})
            EXPECT_FALSE(texts().contains(absent)) << step << " " << absent;
    }
}

TEST_F(SetupGuideTest, TheSettingsPageShowsTheIPadChoiceWhenAnIPadIsAbout)
{
    SetupGuideView guide(*model, nullptr);
    guide.setStep(4);
    EXPECT_FALSE(guide.largeIconsToggle());

    // An iPad remembered beside a connected iPhone: the choice shows, for the iPad only.
    DeviceCore::DeviceIdentity pad;
    pad.udid = "00008103-000E1D2C3B4A5968";
    pad.name = "Tom's iPad";
    pad.productType = "iPad13,4";
    pad.deviceClass = "iPad";
    // Remembering an iPad is enough to show the choice, but with an iPhone connected it stays
    // disabled and a label is shown with it.
    model->setIdentities({{pad.udid, pad}});
    makeReady(device("Anna's iPhone", "iPhone", "17.5"));
    ASSERT_TRUE(guide.largeIconsToggle());
    EXPECT_FALSE(guide.largeIconsToggle()->isEnabled());
    EXPECT_TRUE(guide.page()->findChild<QLabel*>("selectPad"));

    // The connected iPad carries the udid from device(), not the remembered one's, so the choice
    // is enabled without the two matching.
    makeReady(device("Tom's iPad", "iPad", "17.4"));
    ASSERT_TRUE(guide.largeIconsToggle());
    EXPECT_TRUE(guide.largeIconsToggle()->isEnabled());
    EXPECT_FALSE(guide.page()->findChild<QLabel*>("selectPad"));
    // Read from the model instead of assumed, so the test holds whatever the setting starts as.
    const bool before = model->homeScreenLargeIcons();
    EXPECT_EQ(guide.largeIconsToggle()->isChecked(), before);
    guide.largeIconsToggle()->click();
    EXPECT_EQ(model->homeScreenLargeIcons(), !before);
    EXPECT_EQ(guide.largeIconsToggle()->isChecked(), !before);
}

TEST_F(SetupGuideTest, TheStepListMarksWhatIsDoneAsItHappens)
{
    SetupGuideView guide(*model, nullptr);
    // With nothing known yet no step is ticked, not even Welcome, which is the one being shown.
    for (Step step : SetupGuideView::allSteps())
        EXPECT_NE(guide.stepSymbol(step), "checkmark.circle.fill") << static_cast<int>(step);
    const Date now = model->clock()->now();
    // No device is connected in this test, so the marks have to come from these facts alone. For
    // the backup step the iCloud date of 2 days ago is enough, although the computer's is 8 days
    // old.
    model->setWifiSyncEnabled(true);
    model->setOverview(backups(now.adding(-8 * day), now.adding(-2 * day)));
    model->setLastScan(now);
    for (Step step : {Step::wifi, Step::backup, Step::scan})
        EXPECT_EQ(guide.stepSymbol(step), "checkmark.circle.fill") << static_cast<int>(step);
    // A mark can be taken back: when the setting is turned off, the step shows its own symbol
    // again.
    model->setWifiSyncEnabled(false);
    EXPECT_EQ(guide.stepSymbol(Step::wifi), "wifi");
}

} // namespace
} // namespace Sorrelby
