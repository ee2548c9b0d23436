/*
 * Checks the page of remembered devices, first as plain data and then as widgets. The plain tests
 * build a DeviceSummary, hand it with a fixed present to AllDevicesView::card and compare the
 * symbol, status and rows that come back. They pick rows by index, so they rely on the order that
 * the first test pins down: free space, battery, cloud backup, apps, flagged apps. The fixture
 * tests put identities into a model, let queued events run and then search the live page for
 * labels and buttons. The last two drive a whole window by changing the model's page.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/views/dashboard/AllDevicesView.h"
#include "SorrelbyApp/views/widgets/DateLabels.h"

#include "SorrelbyApp/model/DeviceWorld.h"
#include "SorrelbyApp/model/health/DeviceDetailsSnapshot.h"
#include "SorrelbyApp/model/stores/DeviceHealthStore.h"

#include <QAbstractButton>
#include <QLabel>

namespace Sorrelby {
namespace {

using DeviceCore::Date;
using Row = AllDevicesView::Row;

// Seconds in a day, the unit for the ages below.
constexpr double day = 86400;
// A fixed present for the card tests, in seconds since 2001, so that expected ages do not depend
// on when the tests run.
const Date now{800000000};

// Gives a summary with nothing but an identity, last seen two hours before now. It is not
// connected and has no overview, battery figure or scan, so a test adds just the part it is about
// and the other rows stay empty.
AppModel::DeviceSummary remembered(const std::string& productType = "iPhone15,2")
{
    AppModel::DeviceSummary summary;
    summary.identity = ModelTest::identity("00008120-0000000000000001", "Tom's iPhone", productType, 800000000 - 2 * 3600);
    return summary;
}

// Builds an overview fetched 10,000 seconds before now. The marketing name is a phone's whatever
// the device type, which lets the header test tell what comes from the overview from what comes
// from the product type. Either storage figure may be missing.
DeviceCore::DeviceOverview overview(std::optional<std::int64_t> total, std::optional<std::int64_t> available)
{
    DeviceCore::DeviceOverview result;
    result.fetchedAt = Date{799990000};
    result.identity.marketingName = "iPhone 14 Pro";
    result.identity.productVersion = "17.5.1";
    result.storage.totalDataAvailable = total;
    result.storage.amountDataAvailable = available;
    return result;
}

// Takes its wording from DateLabels, so the tests check which date a row carries and not how a
// date is spelled.
QString asOf(double date)
{
    return "as of " + DateLabels::abbreviatedDateTime(Date{date});
}

// With no overview the subtitle falls back to the raw product type. The five rows are still there,
// without value, warning or date: a missing source leaves a gap in the card and does not remove
// the row.
TEST(AllDevicesViewTest, ADeviceThatNeverReportedShowsItsTypeAndNotReadYet)
{
    const AllDevicesView::Card card = AllDevicesView::card(remembered(), now);
    EXPECT_EQ(card.symbol, "iphone");
    EXPECT_EQ(card.name, "Tom's iPhone");
    EXPECT_EQ(card.subtitle, "iPhone15,2");
    EXPECT_FALSE(card.connected);
    EXPECT_TRUE(card.status.startsWith("Last seen ")) << card.status.toStdString();
    // Later tests read rows by their position in this list, so a new or moved row changes the
    // indexes they use.
    const std::vector<Row> rows{{"Free", std::nullopt, false, {}},
                                {"Battery health", std::nullopt, false, {}},
                                {"iCloud backup", std::nullopt, false, {}},
                                {"Apps", std::nullopt, false, {}},
                                {"Think twice", std::nullopt, false, {}}};
    EXPECT_EQ(card.rows, rows);

    // Never seen: no "Last seen" at all rather than a date thousands of years ago.
    AppModel::DeviceSummary unseen = remembered();
    unseen.identity.lastSeen.reset();
    EXPECT_EQ(AllDevicesView::card(unseen, now).status, "");
    // Being online is enough for the Connected status; no last-seen date is needed.
    unseen.online = true;
    EXPECT_EQ(AllDevicesView::card(unseen, now).status, "Connected");
    EXPECT_TRUE(AllDevicesView::card(unseen, now).connected);
}

// The symbol and the system name follow the product type, while the device name and version come
// from the overview. That is why iPad13,4 with the phone's overview reads "iPhone 14 Pro · iPadOS
// 17.5.1". An iPod shares the phone's symbol and system name.
TEST(AllDevicesViewTest, TheHeaderNamesTheFamilyAndItsSystem)
{
    struct Case {
        std::string productType;
        bool withOverview;
        std::string symbol;
        QString subtitle;
    };
    const Case cases[] = {
        {"iPhone15,2", true, "iphone", "iPhone 14 Pro · iOS 17.5.1"},
        {"iPad13,4", true, "ipad", "iPhone 14 Pro · iPadOS 17.5.1"},
        {"iPod9,1", true, "iphone", "iPhone 14 Pro · iOS 17.5.1"},
        {"iPad13,4", false, "ipad", "iPad13,4"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.productType);
        AppModel::DeviceSummary summary = remembered(each.productType);
        if (each.withOverview)
            summary.overview = overview(std::nullopt, std::nullopt);
        const auto card = AllDevicesView::card(summary, now);
        EXPECT_EQ(card.symbol, each.symbol);
        EXPECT_EQ(card.subtitle, each.subtitle);
    }
    // Without a marketing name or a version the type stands alone.
    AppModel::DeviceSummary bare = remembered();
    bare.overview = overview(std::nullopt, std::nullopt);
    bare.overview->identity.marketingName.reset();
    bare.overview->identity.productVersion.reset();
    EXPECT_EQ(AllDevicesView::card(bare, now).subtitle, "iPhone15,2");
}

// The warning compares the exact number of available bytes: 1,999,999,999 warns although it prints
// as 2 GB, and 2,000,000,000 does not. A larger total does not hold the warning back. When both
// figures are known their difference is shown as purgeable, so 2.5 GB total and 2 GB available
// give 500 MB, and a difference of zero adds nothing. When only one figure is known, that one is
// shown.
TEST(AllDevicesViewTest, FreeSpaceWarnsBelowTwoGigabytes)
{
    struct Case {
        std::optional<std::int64_t> total;
        std::optional<std::int64_t> available;
        std::optional<QString> value;
        bool warns;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, false},
        {2'000'000'000, std::nullopt, "2 GB", false},
        {std::nullopt, 1'999'999'999, "2 GB", true},
        {2'500'000'000, 2'000'000'000, "2 GB (+500 MB purgeable)", false},
        {2'000'000'000, 2'000'000'000, "2 GB", false},
        {3'000'000'000, 1'999'999'999, "2 GB (+1 GB purgeable)", true},
        // A device that reports a negative figure has told nothing about it.
        {-1, -1, std::nullopt, false},
        {3'000'000'000, -1, "3 GB", false},
        {-1, 1'000'000'000, "1 GB", true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.value.value_or("none").toStdString());
        AppModel::DeviceSummary summary = remembered();
        summary.overview = overview(each.total, each.available);
        const Row row = AllDevicesView::card(summary, now).rows[0];
        EXPECT_EQ(row.value, each.value);
        EXPECT_EQ(row.warns, each.warns);
        // The date of the overview stands even when it holds no storage figure.
        EXPECT_EQ(row.asOf, asOf(799990000));
    }
}

// The warning looks at the raw figure, so 79.6 warns although it prints as 80%, while 80.0 does
// not. Halves round up: 88.5 becomes 89%. The trend keeps its sign and one decimal, 1.26 giving
// +1.3, and a trend of exactly zero is still printed, unlike a missing one.
TEST(AllDevicesViewTest, BatteryHealthRoundsAndWarnsBeforeRounding)
{
    struct Case {
        double health;
        std::optional<double> trend;
        QString value;
        bool warns;
    };
    const Case cases[] = {
        {79.6, std::nullopt, "80%", true},
        {80.0, std::nullopt, "80%", false},
        {88.5, 0.0, "89% (+0.0 since first reading)", false},
        {91.5, -3.5, "92% (-3.5 since first reading)", false},
        {79.4, 1.26, "79% (+1.3 since first reading)", true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.value.toStdString());
        AppModel::DeviceSummary summary = remembered();
        summary.batteryHealth = each.health;
        summary.batteryTrend = each.trend;
        summary.batteryRead = Date{799000000};
        const Row row = AllDevicesView::card(summary, now).rows[1];
        EXPECT_EQ(row.value, each.value);
        EXPECT_EQ(row.warns, each.warns);
        EXPECT_EQ(row.asOf, asOf(799000000));
    }
    // A figure that is no number shows nothing rather than "nan%".
    AppModel::DeviceSummary broken = remembered();
    broken.batteryHealth = std::numeric_limits<double>::quiet_NaN();
    // The trend is unusable too, and must not appear on its own in a row that has no health
    // figure.
    broken.batteryTrend = std::numeric_limits<double>::infinity();
    EXPECT_EQ(AllDevicesView::card(broken, now).rows[1].value, std::nullopt);
}

// Age counts full days: 7 days and 23 hours is still 7 and stays quiet, one hour more makes 8 and
// warns. An overview without a backup date reads "Never" and warns, whereas a summary without an
// overview leaves the row blank, as the first test shows.
TEST(AllDevicesViewTest, TheCloudBackupAgeWarnsFromTheEighthDay)
{
    struct Case {
        std::optional<double> ago;
        QString value;
        bool warns;
    };
    const Case cases[] = {
        {7 * day + 23 * 3600, "7 days ago", false},
        {8 * day, "8 days ago", true},
        {day, "Yesterday", false},
        {std::nullopt, "Never", true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.value.toStdString());
        AppModel::DeviceSummary summary = remembered();
        summary.overview = overview(std::nullopt, std::nullopt);
        // The "Never" case skips this, which keeps the overview but leaves its backup date empty.
        if (each.ago)
            summary.overview->backups.lastCloud = Date{now.secondsSince2001 - *each.ago};
        const Row row = AllDevicesView::card(summary, now).rows[2];
        EXPECT_EQ(row.value, each.value);
        EXPECT_EQ(row.warns, each.warns);
    }
}

// Both rows come from the same scan and carry its date. Flagged apps are counted but do not set
// the warning, not even twelve of them.
TEST(AllDevicesViewTest, TheScanRowsCountAppsAndFlaggedOnes)
{
    struct Case {
        int flagged;
        QString thinkTwice;
    };
    for (const Case& each : {Case{0, "None"}, Case{1, "1 apps"}, Case{12, "12 apps"}}) {
        AppModel::DeviceSummary summary = remembered();
        // The scan holds 140 apps and 12,300,000,000 bytes, which print in decimal units as 12.3
        // GB.
        summary.scan = AppModel::DeviceSummary::Scan{Date{799500000}, 140, 12'300'000'000, each.flagged};
        const auto card = AllDevicesView::card(summary, now);
        EXPECT_EQ(card.rows[3], (Row{"Apps", "140, 12.3 GB", false, asOf(799500000)}));
        EXPECT_EQ(card.rows[4], (Row{"Think twice", each.thinkTwice, false, asOf(799500000)}));
    }
}

class AllDevicesWidgetTest : public ViewTest::ModelWidgetTest {};

// A name of 400 characters has to give way to the button on a page 1000 pixels wide. The label
// ends in an ellipsis, the full name stays available as the accessible name, and the Open button
// lies inside the page.
TEST_F(AllDevicesWidgetTest, AVeryLongNameIsShortenedVisiblyAndLeavesOpenInReach)
{
    std::string name;
    for (int i = 0; i < 40; ++i)
        name += "Wide name ";
    AppModel::Identities identities;
    identities["u1"] = ModelTest::identity("u1", name, "iPhone15,2", now.secondsSince2001 - day);
    model->setIdentities(identities);
    AllDevicesView page(*model);
    page.resize(1000, 600);
    page.show();
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return page.shownCards().size() == 1; }));
    // How much of the name fits depends on the label's final width, so pending layout events must
    // run before the text is read.
    Sorrelby::drainEvents();
    const QString full = QString::fromStdString(name);
    QLabel* shown = nullptr;
    // The shown text is cut, so the label can only be recognised by how it begins.
    for (QLabel* label : page.findChildren<QLabel*>())
        if (label->text().startsWith("Wide name"))
            shown = label;
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->text().endsWith(QChar(0x2026))) << shown->text().toStdString();
    EXPECT_TRUE(shown->toolTip().contains("Wide name Wide name"));
    EXPECT_EQ(shown->accessibleName(), full);
    QAbstractButton* open = nullptr;
    for (QAbstractButton* button : page.findChildren<QAbstractButton*>())
        if (button->text() == "Open")
            open = button;
    ASSERT_TRUE(open);
    // This is the button's right edge in page coordinates; past the page's width it would be out
    // of reach.
    EXPECT_LE(open->mapTo(&page, QPoint(open->width(), 0)).x(), page.width());
}

class AllDevicesPageTest : public ViewTest::SceneTest {};

TEST_F(AllDevicesPageTest, TheConnectedPhoneAndARememberedOneOpenTheirDashboards)
{
    Sorrelby::ContentView& window = openWindow();
    AppModel& model = world.model();
    const std::int64_t phone = world.simulator.addDevice(ViewTest::profileDevice("iphone-full.json"));
    (void)phone;
    ASSERT_TRUE(becomesReady());
    // The phone's Apps row, checked below, has a value only after a scan, so the test waits for
    // one before opening the page.
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return model.lastScan().has_value(); }, 30));

    // A tablet seen before, with a scan saved on this computer.
    const std::string tablet = "00008103-000E1D2C3B4A5968";
    // Start from the identities the model already has, because the map given back to it must still
    // contain the phone for two cards to appear.
    AppModel::Identities identities = model.identities();
    // This name is valid markup, which a QLabel left to detect the format by itself would draw as
    // bold text.
    identities[tablet] = ModelTest::identity(tablet, "<b>Tom & Jerry</b>", "iPad13,4", model.clock()->now().secondsSince2001 - 3 * day);
    ModelTest::saveScan(*world.scanStore, tablet, model.clock()->now().secondsSince2001 - 3 * day,
                        {ModelTest::app("com.example.notes", 200)});
    model.setIdentities(identities);

    model.setPage(Page::allDevices);
    auto* page = window.findChild<AllDevicesView*>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return page->shownCards().size() == 2; }, 5));
    const auto& cards = page->shownCards();
    // The tablet exists only as an identity and a saved scan, so the connected card must be the
    // phone's.
    const auto phoneCard = std::find_if(cards.begin(), cards.end(), [](const auto& card) { return card.connected; });
    ASSERT_NE(phoneCard, cards.end());
    EXPECT_EQ(phoneCard->status, "Connected");
    EXPECT_EQ(phoneCard->name, ViewTest::phoneName);
    ASSERT_TRUE(phoneCard->rows[3].value);

    // Outside names read literally, once the new cards are laid out.
    Sorrelby::drainEvents();
    QStringList texts;
    for (QLabel* label : page->findChildren<QLabel*>())
        if (label->text() == "<b>Tom & Jerry</b>") {
            // A label returns the same raw string in either format, so the format is what proves
            // that the tags are not interpreted.
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            texts << label->text();
        }
    EXPECT_EQ(texts.size(), 1);

    // Open on the tablet shows its dashboard from the saved scan, without trying to connect it. (The phone's
    // own work after its scan may still reach the multiplexer, so what counts is the tablet's state.)
    int attempts = 0;
    // Hooked up before the click so that even a brief connecting state is counted. The page is the
    // context object, so the connection ends with it.
    QObject::connect(&model, &AppModel::connectionStateChanged, page, [&] {
        if (model.selectedUDID() == tablet && model.connectionState().isConnecting())
            ++attempts;
    });
    QAbstractButton* open = nullptr;
    for (QAbstractButton* button : page->findChildren<QAbstractButton*>())
        if (button->accessibleName() == "Open <b>Tom & Jerry</b>")
            open = button;
    ASSERT_TRUE(open);
    open->click();
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return model.isOffline(); }, 5));
    EXPECT_EQ(model.page(), Page::dashboard);
    EXPECT_EQ(model.selectedUDID(), tablet);
    // Lets a late connection attempt surface before the count is read, then the offline state is
    // checked once more.
    Sorrelby::drainEvents();
    EXPECT_EQ(attempts, 0);
    EXPECT_TRUE(model.isOffline());
}

// With no identities the page has no cards. Comparing the whole list of non-empty labels also
// rules out leftover text from elsewhere on the page.
TEST_F(AllDevicesPageTest, NoRememberedDeviceShowsOnlyTheTitleAndTheLine)
{
    Sorrelby::ContentView& window = openWindow();
    world.model().setOfflineScanDate(Date{800000000});
    world.model().setPage(Page::allDevices);
    auto* page = window.findChild<AllDevicesView*>();
    ASSERT_TRUE(page);
    Sorrelby::drainEvents();
    EXPECT_TRUE(page->shownCards().empty());
    QStringList texts;
    for (QLabel* label : page->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts << label->text();
    EXPECT_EQ(texts, QStringList({"All Devices", AllDevicesView::introduction}));
}

} // namespace
} // namespace Sorrelby
