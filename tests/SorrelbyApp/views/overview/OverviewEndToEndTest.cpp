/*
 * Runs a whole window over a simulated device and follows its answers through the model to the
 * text on the Overview page. A test adds a device from a profile, altered first where needed,
 * opens the window and lets openOverview() wait for the facts. Reads that finish later are awaited
 * with pumpUntil(), while settle() lets the widgets catch up with the model. After a change the
 * tests ask page() for the view again, as the window may be showing other content by then.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/views/homescreen/PhoneScreenView.h"
#include "SorrelbyApp/views/overview/DeviceOverviewView.h"
#include "SorrelbyApp/views/shell/DetailColumn.h"
#include "SorrelbyApp/views/widgets/ContentUnavailableView.h"
#include "SorrelbyApp/views/widgets/DateLabels.h"

#include <QClipboard>
#include <QLabel>
#include <QToolButton>

namespace Sorrelby {
namespace {

// Repeats processEvents() because one handled event may post another, then sends the deferred
// deletions itself, which would otherwise stay pending and leave old labels to be found by
// findChildren().
void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Gives every outcome a text, so a failed comparison tells a missing row from a cell that is not a
// label. qobject_cast accepts a null pointer and returns null, so a missing cell reaches the last
// line without a crash.
QString textOf(QWidget* cell)
{
    if (auto* label = qobject_cast<QLabel*>(cell))
        return label->text();
    return cell ? QString("(not a text)") : QString("(no row)");
}

// No text reads as a figure that is not a number or a missing reading.
void expectNoBrokenFigures(QWidget& view)
{
    // The matches are case-sensitive parts of a text. The space after "-1" limits that one to a
    // figure followed by its unit, as in "-1 mAh", and lets "-10" through.
    for (QLabel* label : view.findChildren<QLabel*>())
        for (const char* bad : {"nan", "inf", "-1 "})
            EXPECT_FALSE(label->text().contains(bad)) << label->text().toStdString();
}

// The Overview page of a window over a simulated device.
class OverviewEndToEndTest : public ViewTest::SceneTest {
protected:
    // The simulator's handle for the device, needed to change its behaviour while a test runs. It
    // is set by add().
    std::int64_t device = 0;

    // Call this before opening the window. The customization goes into building the device, so it
    // is in place before the simulator offers the device; the empty default leaves the profile as
    // it is.
    void add(const std::string& profile, const std::function<void(DeviceSim::SimulatedDevice&)>& customize = {})
    {
        device = world.simulator.addDevice(ViewTest::profileDevice(profile, customize));
    }

    // Null while the window shows another page or no content yet, so polling code has to check the
    // result before using it.
    DeviceOverviewView* page(ContentView& window)
    {
        return qobject_cast<DeviceOverviewView*>(window.detail()->content());
    }

    // The window on the Overview page once the device's facts are drawn.
    DeviceOverviewView* openOverview(ContentView& window)
    {
        // Failures are returned as null, not asserted here, so callers need an ASSERT_TRUE on the
        // result before they use it.
        if (!becomesReady())
            return nullptr;
        world.model().setPage(Page::overview);
        // Asks for the page afresh in each poll, because the content is replaced when the window
        // switches pages.
        if (!ViewTest::pumpUntil([&] { return page(window) && page(window)->state() == DeviceOverviewView::State::facts; }, 20))
            return nullptr;
        settle();
        return page(window);
    }

    QString value(DeviceOverviewView& view, const QString& label, const QString& section = {})
    {
        return textOf(view.valueCell(label, section));
    }
};

TEST_F(OverviewEndToEndTest, TheFullPhoneShowsItsFactsInSevenSections)
{
    add("iphone-full.json");
    ContentView& window = openWindow();
    DeviceOverviewView* view = openOverview(window);
    ASSERT_TRUE(view);
    // The facts state does not wait for the battery report and the management details, so both are
    // awaited here before their rows are read.
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return world.model().battery() && world.model().details().management; }, 20));
    settle();
    view = page(window);
    EXPECT_EQ(view->sectionTitles(),
              (QStringList{"About", "Tech Info", "Cellular", "Power", "Connections", "Backups", "Storage"}));
    EXPECT_EQ(view->titleLabel()->text(), "Anna's iPhone");
    EXPECT_EQ(value(*view, "iOS Version"), "17.5.1 (21F90)");
    EXPECT_EQ(value(*view, "Product Type"), QString::fromUtf8("iPhone15,2 \u00B7 D73AP \u00B7 MQ9T3"));
    EXPECT_EQ(value(*view, "State"), "Activated, Locked");
    // The share is computed from the two capacities: 2870 / 3200 = 0.897, shown as 90%.
    EXPECT_EQ(value(*view, "Battery Health"), QString::fromUtf8("90% \u00B7 412 cycles \u00B7 2870 of 3200 mAh"));
    EXPECT_EQ(value(*view, "Charger"), QString::fromUtf8("20 W \u00B7 pd charger \u00B7 9 V, 2.2 A"));
    // The section is named because About has a row labelled "Battery" too.
    EXPECT_EQ(value(*view, "Battery", "Power"), "Charging at 6.0 W (1,450 mA)");
    EXPECT_EQ(value(*view, "Management"), "Managed: not supervised, 2 profiles (Office Wi-Fi, Travel VPN)");
    EXPECT_EQ(value(*view, "ICCID 2"), "None");
    EXPECT_EQ(value(*view, "Carrier 1"), "Telekom.de");
    EXPECT_EQ(value(*view, "Network Code 2"), "262-02 (MCC-MNC)");
    // The expected time passes through the same formatter as the footer, so the comparison holds
    // in any locale or time zone.
    const DeviceCore::Date fetched = world.model().overview()->fetchedAt;
    EXPECT_EQ(view->footerLabel()->text(), "Read from the iPhone at " + DateLabels::shortTime(fetched)
                                               + ". Sorrelby never stores or sends these values.");
    // The drawing of the Home Screen stands beside the facts once the layout is read.
    ASSERT_TRUE(ViewTest::pumpUntil([&] { settle(); return page(window)->phone() != nullptr; }, 20));
    // The drawing replaces the outline; the two are not shown together.
    EXPECT_FALSE(page(window)->phoneOutline());
    expectNoBrokenFigures(*page(window));
}

TEST_F(OverviewEndToEndTest, TheToolbarSwitchMasksEveryIdentifierAtOnce)
{
    add("iphone-full.json");
    ContentView& window = openWindow();
    DeviceOverviewView* view = openOverview(window);
    ASSERT_TRUE(view);
    QAction* toggle = window.identifiersAction();
    // The switch belongs to this page and is hidden on others, as the end of the test checks.
    ASSERT_TRUE(toggle->isVisible());
    EXPECT_EQ(toggle->text(), "Hide Identifiers");
    EXPECT_EQ(toggle->toolTip(),
              "Hide serial number, IMEI, phone number and other identifiers while sharing your screen");
    EXPECT_EQ(value(*view, "Serial Number"), "F2LXK0ABCDEF");
    toggle->trigger();
    settle();
    view = page(window);
    EXPECT_FALSE(world.model().revealIdentifiers());
    EXPECT_EQ(toggle->text(), "Show Identifiers");
    const QString bullets = QString::fromUtf8("\u2022\u2022\u2022\u2022 ");
    // What stays readable is the last four characters of the value, separators included:
    // F2LXK0ABCDEF keeps "CDEF", and an address keeps "2:33".
    const std::pair<const char*, const char*> masked[] = {
        {"Serial Number", "CDEF"}, {"UDID", "6F70"}, {"ECID", "2154"}, {"IMEI", "4567"}, {"IMEI 2", "4575"},
        {"ICCID", "0001"}, {"Phone Number", "6789"}, {"Wi-Fi Address", "2:33"}, {"Bluetooth Address", "2:34"},
    };
    for (const auto& [label, last] : masked) {
        QWidget* cell = view->valueCell(label);
        ASSERT_TRUE(cell) << label;
        EXPECT_EQ(textOf(cell), bullets + last) << label;
        // The spoken name has to say that the value is hidden, as the bullets alone carry no
        // meaning for a screen reader.
        EXPECT_TRUE(cell->accessibleName().endsWith(": hidden")) << label;
    }
    // What can be copied is what shows.
    auto* serial = qobject_cast<QLabel*>(view->valueCell("Serial Number"));
    ASSERT_TRUE(serial->textInteractionFlags() & Qt::TextSelectableByMouse);
    // Selects the full text, which is what a copy would take. A label that merely painted bullets
    // over the real value would fail here.
    serial->setSelection(0, static_cast<int>(serial->text().size()));
    EXPECT_EQ(serial->selectedText(), bullets + "CDEF");
    // A line that does not exist has nothing to mask, so its text is the same in both modes.
    EXPECT_EQ(value(*view, "ICCID 2"), "None");
    // Switching back shows them again; other pages hide the switch.
    toggle->trigger();
    settle();
    EXPECT_EQ(value(*page(window), "Serial Number"), "F2LXK0ABCDEF");
    world.model().setPage(Page::apps);
    settle();
    EXPECT_FALSE(toggle->isVisible());
}

TEST_F(OverviewEndToEndTest, TheReadingAndErrorStatesFollowTheOverviewRead)
{
    // The overview's disk figures answer late, so the page first says it is reading.
    add("iphone-full.json", [](DeviceSim::SimulatedDevice& d) { d.lockdown.slowDomains["com.apple.disk_usage"] = 0.4; });
    ContentView& window = openWindow();
    // openOverview() cannot be used here: it waits for the facts and would run past the reading
    // state that this test wants to see.
    ASSERT_TRUE(becomesReady());
    world.model().setPage(Page::overview);
    settle();
    bool sawReading = false;
    ASSERT_TRUE(ViewTest::pumpUntil([&] {
        DeviceOverviewView* view = page(window);
        if (view && view->state() == DeviceOverviewView::State::reading) {
            // Stays false if the reading state is not met in any poll, so the check after the loop
            // covers both the state and its text.
            sawReading = view->readingLabel()->text() == QString::fromUtf8("Reading iPhone details\u2026");
        }
        return world.model().overview().has_value();
    }, 20));
    EXPECT_TRUE(sawReading);
    settle();
    ASSERT_EQ(page(window)->state(), DeviceOverviewView::State::facts);

    // A refused read keeps the facts that are there and shows no error.
    world.simulator.update(device, [](DeviceSim::SimulatedDevice& d) {
        d.lockdown.faults["GetValue"] = DeviceSim::LockdownFault{DeviceSim::LockdownFault::Kind::errorCode, "InvalidService", -1};
    });
    world.clock->advance(1);
    // Drives the refresh to its end, so the error can be read from the model straight away. The
    // earlier overview is still there, and it decides the page's state ahead of the error.
    ModelTest::runToEnd(world.model().refreshOverview());
    ASSERT_TRUE(world.model().overviewError());
    settle();
    EXPECT_EQ(page(window)->state(), DeviceOverviewView::State::facts);
    EXPECT_FALSE(page(window)->unavailable());

    // Without facts, the reason stands alone.
    world.model().setOverview(std::nullopt);
    // The fault is still in force, so this read fails as well, now with no earlier facts to fall
    // back on.
    ModelTest::runToEnd(world.model().refreshOverview());
    settle();
    DeviceOverviewView* view = page(window);
    ASSERT_EQ(view->state(), DeviceOverviewView::State::error);
    EXPECT_EQ(view->unavailable()->title(), "Couldn't read the iPhone's details");
    // Compared with the model's own error, so the test checks that the reason is passed on
    // unchanged and does not fix its wording.
    EXPECT_EQ(view->unavailable()->description(), QString::fromStdString(*world.model().overviewError()));
    EXPECT_EQ(view->unavailable()->symbol(), "exclamationmark.triangle");
}

TEST_F(OverviewEndToEndTest, AnIPadWithoutRadioOrStorageFiguresSaysWhatIsMissing)
{
    // The disk figures are answered with an empty dictionary. That is a successful read without
    // values, unlike the refused read in the test above.
    add("ipad.json", [](DeviceSim::SimulatedDevice& d) {
        d.domains["com.apple.disk_usage"] = DeviceCore::PlistDictionary{};
    });
    ContentView& window = openWindow();
    DeviceOverviewView* view = openOverview(window);
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->sectionTitles().contains("Cellular"));
    // An iPad has no such row at all, which differs from a row saying "Not reported".
    EXPECT_FALSE(view->valueCell("Apple Watch"));
    EXPECT_TRUE(view->valueCell("iPadOS Version"));
    auto* note = view->findChild<QLabel*>("storageNote");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), "The iPad did not report its storage capacities.");
    // The first 21 characters end with "at"; the time after them varies and is left out.
    EXPECT_EQ(view->footerLabel()->text().left(21), "Read from the iPad at");
}

TEST_F(OverviewEndToEndTest, MissingValuesShowTheirAbsentTexts)
{
    add("iphone-missing-values.json");
    ContentView& window = openWindow();
    DeviceOverviewView* view = openOverview(window);
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->sectionTitles().contains("Cellular"));
    EXPECT_FALSE(view->sectionTitles().contains("Power"));
    // Absence has different wordings: "None" for a second line that may not exist, "Not reported"
    // for a value the device left out, and "Not checked" for a lookup that was not made.
    EXPECT_EQ(value(*view, "IMEI 2"), "None");
    EXPECT_EQ(value(*view, "ECID"), "Not reported");
    EXPECT_EQ(value(*view, "Battery Health"), "Not reported");
    EXPECT_EQ(value(*view, "Software Update"), "Not checked");
    // The backup cell is not a plain label, so textOf() answers with its placeholder. This
    // confirms that the row exists without checking its content.
    EXPECT_EQ(value(*view, "Latest iCloud Backup"), "(not a text)");
    expectNoBrokenFigures(*view);
}

TEST_F(OverviewEndToEndTest, TheStorageLinksLeadToFreeUpSpaceAndTheAppsThatShareFiles)
{
    add("iphone-full.json");
    ContentView& window = openWindow();
    DeviceOverviewView* view = openOverview(window);
    ASSERT_TRUE(view);
    // The link depends on the finished scan and on a redraw after it, so settle() runs inside the
    // condition. The long limit leaves room for the scan.
    ASSERT_TRUE(ViewTest::pumpUntil([&] {
        settle();
        return world.model().lastScan() && page(window) && page(window)->findChild<QToolButton*>("sharedFilesLink");
    }, 60));
    view = page(window);
    auto* shared = view->findChild<QToolButton*>("sharedFilesLink");
    // The text is checked up to the opening bracket, and what follows is left open.
    EXPECT_TRUE(shared->text().contains("let you manage their files from this computer ("));
    shared->click();
    settle();
    EXPECT_EQ(world.model().page(), Page::apps);
    EXPECT_EQ(world.model().filter(), AppFilter::sharesFiles);

    // The click moved the window to the apps, so the Overview has to be opened and fetched again
    // before its second link can be tried. The earlier view pointer is not used after this.
    world.model().setPage(Page::overview);
    ASSERT_TRUE(ViewTest::pumpUntil([&] { settle(); return page(window) && page(window)->state() == DeviceOverviewView::State::facts; }, 10));
    auto* freeUp = page(window)->findChild<QToolButton*>("freeUpSpaceLink");
    ASSERT_TRUE(freeUp);
    EXPECT_EQ(freeUp->text(), "What a computer can't measure, and how to free up space");
    freeUp->click();
    settle();
    EXPECT_EQ(world.model().page(), Page::freeUpSpace);
}

TEST_F(OverviewEndToEndTest, OutsideTextReadsLiterally)
{
    add("iphone-full.json", [](DeviceSim::SimulatedDevice& d) {
        // The name goes into the simulated device's own field and into its DeviceName value, so
        // both sources agree.
        d.name = "<b>Tom & Jerry</b>";
        d.domains[""].set("DeviceName", DeviceCore::Plist("<b>Tom & Jerry</b>"));
        d.domains[""].set("RegionInfo", DeviceCore::Plist("<i>LL/A</i>"));
    });
    ContentView& window = openWindow();
    DeviceOverviewView* view = openOverview(window);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->titleLabel()->text(), "<b>Tom & Jerry</b>");
    EXPECT_EQ(view->titleLabel()->textFormat(), Qt::PlainText);
    auto* region = qobject_cast<QLabel*>(view->valueCell("Region"));
    ASSERT_TRUE(region);
    // Just the start is compared, as the Region row can carry the time zone after the region.
    EXPECT_TRUE(region->text().startsWith("<i>LL/A</i>"));
    EXPECT_EQ(region->textFormat(), Qt::PlainText);
    // Goes over every label on the page, so a text added later is held to the same rule. Empty
    // labels are exempt from the format check because they have nothing to misread.
    for (QLabel* label : view->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
        // The page speaks of "this computer", so names tied to macOS must not appear in its texts.
        EXPECT_FALSE(label->text().contains("Mac") || label->text().contains("Finder")) << label->text().toStdString();
    }
}

} // namespace
} // namespace Sorrelby
