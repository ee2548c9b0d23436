/*
 * Checks the start page in two ways: its static text builders are called with plain values, and a
 * live page is built over the fixture's model. In the live tests a model change has to pass
 * through the event loop, which settle() runs, before the labels, buttons and boxes are read back.
 * Clicks travel the other way, from a button into the model's page or stored settings. The
 * battery() and cloudBackup() helpers feed both kinds of test, so the same figures are seen as a
 * bare string and as a tile's detail.
 */
#include "SorrelbyApp/views/onboarding/StartView.h"

#include "SorrelbyApp/views/ViewsTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <optional>
#include <string>
#include <vector>

namespace Sorrelby {
namespace {

using DeviceCore::BatteryHealth;
using DeviceCore::Date;
using DeviceCore::DeviceOverview;

// Counted in seconds, and a double so that parts of a day such as -1.5 * day can be passed to
// Date::adding().
constexpr double day = 86400;

// Lets a model change reach the widgets before a test reads them. Several rounds are run because
// handling one event can post the next. The deferred deletions are sent by hand, since
// processEvents() leaves those posted at this loop level waiting, and replaced widgets would still
// be found.
void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Returns an optional so that a case table can hold either this or std::nullopt, which means no
// battery report. A report that lacks one capacity is a different input from no report.
std::optional<BatteryHealth> battery(std::optional<int> design, std::optional<int> full)
{
    BatteryHealth health;
    health.designCapacity = design;
    health.fullChargeCapacity = full;
    return health;
}

// With std::nullopt the overview exists but has no iCloud date, which reads as "never". No
// overview at all leaves the backup part out of the summary.
std::optional<DeviceOverview> cloudBackup(std::optional<Date> lastCloud)
{
    DeviceOverview overview;
    overview.backups.lastCloud = lastCloud;
    return overview;
}

TEST(StartViewTest, TheHeadingNamesTheDeviceOrItsKind)
{
    EXPECT_EQ(StartView::heading(std::string("Anna's iPhone"), "iPhone"),
              "What would you like to do with Anna's iPhone?");
    // Without a name the kind of device takes its place, after "this".
    EXPECT_EQ(StartView::heading(std::nullopt, "iPad"), "What would you like to do with this iPad?");
}

TEST(StartViewTest, TheFreeSpaceTileGivesTheFreeSpaceWhenKnown)
{
    EXPECT_EQ(StartView::freeSpaceDetail(std::nullopt), "Find apps you don't use and what to clear.");
    // Sizes are decimal: 92'300'000'000 bytes divided by 1,000,000,000 gives 92.3 GB.
    EXPECT_EQ(StartView::freeSpaceDetail(92'300'000'000), "92.3 GB free now. Find apps you don't use and what to clear.");
}

TEST(StartViewTest, TheHealthSummaryJoinsWhatIsKnown)
{
    // A fixed moment, handed to healthSummary() as its present, so the ages do not depend on when
    // the test runs.
    const Date now{800000000};
    struct Case {
        const char* name;
        std::optional<BatteryHealth> battery;
        std::optional<DeviceOverview> overview;
        QString expected;
    };
    // The percentage is full charge over design capacity, rounded and then capped: 916 of 1000 is
    // 91.6 and reads 92, 925 gives 92.5 and reads 93, 1100 gives 110 and reads 100. A missing,
    // zero or negative capacity drops the battery part, so there is no division by zero and no
    // "0%". A backup dated ahead of the present counts as today rather than a negative number of
    // days.
    const Case cases[] = {
        {"nothing known", std::nullopt, std::nullopt, ""},
        {"both", battery(1000, 916), cloudBackup(now.adding(-2 * day)), "Battery 92% \u00B7 iCloud backup 2 days ago"},
        {"battery only", battery(1000, 850), std::nullopt, "Battery 85%"},
        {"capped at 100", battery(1000, 1100), std::nullopt, "Battery 100%"},
        {"a half rounds up", battery(1000, 925), std::nullopt, "Battery 93%"},
        {"design capacity 0", battery(0, 900), std::nullopt, ""},
        {"full charge 0", battery(1000, 0), std::nullopt, ""},
        {"design capacity missing", battery(std::nullopt, 900), std::nullopt, ""},
        {"negative capacity", battery(-5, 900), std::nullopt, ""},
        {"backup in the future", std::nullopt, cloudBackup(now.adding(3 * day)), "iCloud backup today"},
        {"backup yesterday", std::nullopt, cloudBackup(now.adding(-1.5 * day)), "iCloud backup yesterday"},
        {"stale backup", std::nullopt, cloudBackup(now.adding(-10 * day)), "iCloud backup 10 days ago"},
        {"never backed up", battery(1000, 900), cloudBackup(std::nullopt), "Battery 90% \u00B7 iCloud backup never"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StartView::healthSummary(c.battery, c.overview, now), c.expected) << c.name;
}

class StartPageTest : public ViewTest::ModelWidgetTest {};

TEST_F(StartPageTest, WithoutFiguresTheTilesFallBackToTheirPlainDetails)
{
    StartView page(*model);
    // Stops the test here on a wrong count, because the loops below index the tiles by position.
    ASSERT_EQ(page.tileButtons().size(), 3u);
    const char* const titles[] = {"Free up space", "New phone, or passing this one on",
                                  "Check battery, backups and health"};
    const char* const details[] = {"Find apps you don't use and what to clear.",
                                   "See what didn't come over to a new phone, or what to do before handing this one on.",
                                   "A plain-English check-up you can print."};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(page.tileButtons()[i]->titleLabel()->text(), titles[i]);
        EXPECT_EQ(page.tileButtons()[i]->detailLabel()->text(), details[i]);
    }
    // The details follow the figures as they arrive.
    model->setBattery(battery(1000, 916));
    DeviceOverview overview;
    // Measured back from the model's own clock, which is the one the page compares with, so the
    // age comes out as exactly two days.
    overview.backups.lastCloud = model->clock()->now().adding(-2 * day);
    overview.storage.amountDataAvailable = 5'000'000'000;
    model->setOverview(overview);
    // The page was built before these figures came, so its labels change only once the queued
    // redraw has run.
    settle();
    EXPECT_EQ(page.tileButtons()[0]->detailLabel()->text(), "5 GB free now. Find apps you don't use and what to clear.");
    EXPECT_EQ(page.tileButtons()[2]->detailLabel()->text(), "Battery 92% \u00B7 iCloud backup 2 days ago");
}

TEST_F(StartPageTest, EveryChoiceShowsItsPage)
{
    StartView page(*model);
    std::vector<QAbstractButton*> buttons(page.tileButtons().begin(), page.tileButtons().end());
    // Tiles first and links after them; the expected pages below follow this order.
    buttons.insert(buttons.end(), page.linkButtons().begin(), page.linkButtons().end());
    const Page expected[] = {Page::freeUpSpace, Page::phoneChange, Page::checkUp,
                             Page::apps,        Page::homeScreen,  Page::dashboard};
    ASSERT_EQ(buttons.size(), std::size(expected));
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // Going back to the start page makes a dead button visible: the page would stay at start,
        // which is not among the expected ones.
        model->setPage(Page::start);
        buttons[i]->click();
        EXPECT_EQ(model->page(), expected[i]) << buttons[i]->text().toStdString();
    }
}

TEST_F(StartPageTest, AttentionItemsAreShownOnlyWhileThereAreAnyAndOpenTheirPages)
{
    StartView page(*model);
    // isHidden() reports whether the box was hidden explicitly. The page is not shown in this
    // test, so isVisible() would be false in both situations.
    EXPECT_TRUE(page.attentionBox()->isHidden());
    EXPECT_TRUE(page.attentionButtons().empty());

    // Never backed up to iCloud and nearly full.
    DeviceOverview overview;
    overview.storage.totalDataCapacity = 100'000'000'000;
    overview.storage.amountDataAvailable = 1'000'000'000;
    model->setOverview(overview);
    settle();
    // The expected texts and pages come from the model, so this checks that the page mirrors the
    // items in their order. The count of two is pinned separately: one for the backup, one for 1
    // GB free of 100 GB.
    const std::vector<AppModel::AttentionItem> items = model->attentionItems();
    ASSERT_EQ(items.size(), 2u);
    ASSERT_EQ(page.attentionButtons().size(), items.size());
    EXPECT_FALSE(page.attentionBox()->isHidden());
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Looked up again in each pass instead of kept from before, as a click and a page change
        // come between the passes.
        QPushButton* button = page.attentionButtons()[i];
        EXPECT_EQ(button->text(), QString::fromStdString(items[i].text));
        model->setPage(Page::start);
        button->click();
        EXPECT_EQ(model->page(), items[i].page) << items[i].text;
    }

    model->setOverview(std::nullopt);
    settle();
    EXPECT_TRUE(page.attentionBox()->isHidden());
    EXPECT_TRUE(page.attentionButtons().empty());
}

TEST_F(StartPageTest, TheTickBoxChoosesTheLaunchPageAndFollowsTheChoice)
{
    StartView page(*model);
    QCheckBox* box = page.opensOnStartBox();
    EXPECT_EQ(box->text(), "Open Sorrelby on this page");
    EXPECT_EQ(box->isChecked(), model->opensOnStart());

    // QCheckBox signals only when its state changes. Unticking first makes the later
    // setChecked(true) a real change, whatever state the box began in.
    box->setChecked(false);
    EXPECT_EQ(model->defaults()->string("launch.page"), std::optional<std::string>("dashboard"));
    box->setChecked(true);
    EXPECT_EQ(model->defaults()->string("launch.page"), std::optional<std::string>("start"));

    // A choice written elsewhere shows on the next drawing.
    model->setOpensOnStart(false);
    settle();
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(model->defaults()->string("launch.page"), std::optional<std::string>("dashboard"));
}

TEST_F(StartPageTest, TheDeviceNameIsShownAsItIs)
{
    DeviceCore::DeviceIdentity identity;
    identity.udid = "00008120-0000000000000001";
    identity.name = "<b>A & B</b>";
    // Names are looked up by UDID, so the map entry and the selection are both needed for the
    // heading to use this name.
    model->setIdentities({{identity.udid, identity}});
    model->setSelectedUDID(identity.udid);
    StartView page(*model);
    EXPECT_EQ(page.headingLabel()->text(), "What would you like to do with <b>A & B</b>?");
    // A QLabel left to detect the format itself would take the tags for rich text and show a bold
    // name without them.
    EXPECT_EQ(page.headingLabel()->textFormat(), Qt::PlainText);

    // With nothing selected there is no name left, and the heading falls back to the kind of
    // device.
    model->setSelectedUDID(std::nullopt);
    settle();
    EXPECT_EQ(page.headingLabel()->text(), "What would you like to do with this iPhone?");
}

TEST_F(StartPageTest, ANameWithoutBreaksLeavesThePageAsWideAsTheWindow)
{
    DeviceCore::DeviceIdentity identity;
    identity.udid = "00008120-0000000000000001";
    // Word wrap finds no place to break such a name, so a heading that insists on its full width
    // would push the page wider than the window.
    identity.name = std::string(3000, 'W');
    model->setIdentities({{identity.udid, identity}});
    model->setSelectedUDID(identity.udid);
    StartView page(*model);
    for (int width : {520, 1200}) {
        page.resize(width, 700);
        // Layouts settle their sizes once the page is shown, so the widths below mean nothing
        // before this.
        page.show();
        settle();
        EXPECT_LE(page.widget()->width(), page.viewport()->width()) << width;
        // The right edge of each tile is mapped into page coordinates, since a tile can stick out
        // even where the page widget itself fits.
        for (StartTile* tile : page.tileButtons())
            EXPECT_LE(tile->mapTo(page.widget(), QPoint(tile->width(), 0)).x(), page.viewport()->width()) << width;
    }
}

} // namespace
} // namespace Sorrelby
