/*
 * Builds the bars of the Apps page on a test model, changes that model through its setters and
 * reads back what the labels, tooltips and buttons then show. Widgets are mostly made before the
 * model changes, so a passing check also proves that the bar follows the model without being
 * rebuilt. Clicks go the other way: a button press is judged by the request or the page it leaves
 * in the model. The sentence and the elapsed time are also tested through static functions, with
 * tables of inputs and no widget.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"
#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/views/apps/AppsPageBars.h"
#include "SorrelbyApp/views/apps/StatusBar.h"
#include "SorrelbyApp/views/widgets/DateLabels.h"
#include "SorrelbyApp/views/widgets/NoticeBar.h"
#include "SorrelbyApp/views/widgets/Spinner.h"

#include "SorrelbyApp/model/text/ByteText.h"

#include <QLabel>
#include <QToolButton>

#include <limits>

namespace Sorrelby {
namespace {

using namespace RowTest;

// Counts up from 'A', so 3 gives A, B, C and 0 gives an empty list. Beyond 26 the names would no
// longer be letters.
QStringList letters(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QString(QChar('A' + i));
    return names;
}

// The counts sit on the edges of the wording: 1 takes the singular, 3 is the longest list given in
// full, and 4 is the first with a remainder. The remainder is the count less the three names, so
// 10 gives "7 more". The device word has to appear in both halves of the text.
TEST(NotDownloadedBarTest, TheSentenceNamesThreeAndCountsTheRest)
{
    struct Case {
        int count;
        const char* device;
        const char* sentence;
    };
    const Case cases[] = {
        {1, "iPhone", "1 app on the Home Screen isn't downloaded to this iPhone (A), so it isn't listed here. Tap it on "
                      "the iPhone to download it."},
        {3, "iPad", "3 apps on the Home Screen aren't downloaded to this iPad (A, B, C), so they aren't listed here. Tap "
                    "one on the iPad to download it."},
        {4, "iPhone", "4 apps on the Home Screen aren't downloaded to this iPhone (A, B, C and 1 more), so they aren't "
                      "listed here. Tap one on the iPhone to download it."},
        {5, "iPhone", "5 apps on the Home Screen aren't downloaded to this iPhone (A, B, C and 2 more), so they aren't "
                      "listed here. Tap one on the iPhone to download it."},
        {10, "iPad", "10 apps on the Home Screen aren't downloaded to this iPad (A, B, C and 7 more), so they aren't "
                     "listed here. Tap one on the iPad to download it."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NotDownloadedBar::sentence(letters(c.count), c.device), c.sentence) << c.count;
}

TEST(DevelopmentBannerTest, NamesTheDesignatedTestApp)
{
    DevelopmentBanner banner;
    EXPECT_EQ(banner.notice()->text(),
              "Development build: uninstall is limited to the designated test app (com.spotify.client).");
    EXPECT_EQ(banner.notice()->symbol(), "hammer");
}

class AppsPageBarsTest : public ViewTest::ModelWidgetTest {};

TEST_F(AppsPageBarsTest, TheNotDownloadedBarFollowsTheLayoutAndListsEveryName)
{
    using DeviceCore::Plist;
    using DeviceCore::PlistArray;
    using DeviceCore::PlistDictionary;
    PlistArray page;
    // The names run backwards, from J at i = 0 to A at i = 9, while the identifiers run forwards.
    // A sentence starting with A, B, C therefore proves sorting by name; layout or identifier
    // order would start with J.
    for (int i = 0; i < 10; ++i) {
        const std::string id = "com.example.missing" + std::to_string(i);
        page.push_back(Plist(PlistDictionary{{"bundleIdentifier", Plist(id)},
                                             {"displayIdentifier", Plist(id)},
                                             {"displayName", Plist(std::string(1, static_cast<char>('J' - i)))}}));
    }
    // This app is installed but has no icon in the layout, so it must not add to the ten that are
    // expected below.
    model->setApps({app("com.example.here")});
    // The layout is a list of icon lists: the first is left empty and the second holds the ten
    // icons.
    model->setHomeScreenState(DeviceCore::HomeScreenState::fromRaw(Plist(PlistArray{Plist(PlistArray{}), Plist(page)})));
    NotDownloadedBar bar(*model);
    // Either an empty label or a count of 0 passes, so the wording before a scan is left open as
    // long as no icon is reported as missing.
    EXPECT_TRUE(bar.sentenceLabel()->text().isEmpty() || bar.sentenceLabel()->text().startsWith("0 apps"))
        << "before a scan the icons are not known to be missing";
    // The layout and the apps stay as they were; recording a scan time is enough to turn the ten
    // icons without a row into missing apps.
    model->setLastScan(DeviceCore::Date{790000000});
    EXPECT_EQ(bar.sentenceLabel()->text(),
              "10 apps on the Home Screen aren't downloaded to this iPhone (A, B, C and 7 more), so they aren't listed "
              "here. Tap one on the iPhone to download it.");
    // The tooltip carries the full list, including the seven names that the sentence folds into a
    // number.
    EXPECT_TRUE(bar.sentenceLabel()->toolTip().contains("A, B, C, D, E, F, G, H, I, J"));
    EXPECT_TRUE(bar.deleteButton()->isEnabled());
    EXPECT_TRUE(bar.deleteButton()->toolTip().contains("Delete these icons from the iPhone, like Remove App \u203A Delete App on it"));
    // The model decides: without a ready device nothing is asked.
    bar.deleteButton()->click();
    EXPECT_FALSE(model->pendingPlaceholderDelete());
    // With a ready device the click asks for every icon the bar names.
    DeviceCore::DeviceInfo info;
    info.udid = "A";
    model->setConnectionState(DeviceCore::ConnectionState::ready(info));
    bar.deleteButton()->click();
    // Stops the test here if there is no request, because the next line dereferences the optional.
    ASSERT_TRUE(model->pendingPlaceholderDelete());
    EXPECT_EQ(model->pendingPlaceholderDelete()->title(), "Delete 10 icons for apps that aren't downloaded?");
    // Drops the request, so the click on the show button is tested with no question pending.
    model->setPendingPlaceholderDelete(std::nullopt);
    bar.showButton()->click();
    EXPECT_EQ(model->page(), Page::homeScreen);
}

class StatusBarTest : public ViewTest::ModelWidgetTest {
protected:
    // The fixture keeps ownership and the caller gets a plain pointer, which a second call would
    // leave dangling because it replaces the bar. The bar is shown because its ticker is expected
    // to run while it is visible.
    StatusBar* make()
    {
        bar = std::make_unique<StatusBar>(*model);
        bar->show();
        return bar.get();
    }
    std::unique_ptr<StatusBar> bar;
    void TearDown() override
    {
        // The bar was built on the model, so it is destroyed before the base class tears down its
        // part.
        bar.reset();
        ViewTest::ModelWidgetTest::TearDown();
    }
};

TEST_F(StatusBarTest, TheTrailingPartIsTheFailureOrTheLastScanWhileIdle)
{
    StatusBar& status = *make();
    EXPECT_TRUE(status.spinner()->isHidden());
    EXPECT_TRUE(status.statusLabel()->text().isEmpty()) << "no apps";
    EXPECT_TRUE(status.scannedLabel()->isHidden()) << "never scanned";

    // 300 seconds before the test clock's present, which the label has to give as 5 minutes.
    model->setLastScan(DeviceCore::Date{world.clock->now().secondsSince2001 - 300});
    ASSERT_FALSE(status.scannedLabel()->isHidden());
    EXPECT_EQ(status.scannedLabel()->text(), "Scanned 5 minutes ago");

    model->setScanPhase(AppModel::ScanPhase::measuring);
    EXPECT_FALSE(status.spinner()->isHidden());
    EXPECT_TRUE(status.scannedLabel()->isHidden()) << "hidden for the whole scan";
    model->setLastError(DeviceCore::DeviceError::disconnected());
    EXPECT_FALSE(status.errorLabel()->isHidden()) << "also during a scan";
    model->setScanPhase(AppModel::ScanPhase::idle);
    EXPECT_TRUE(status.scannedLabel()->isHidden()) << "a failure wins";
    EXPECT_EQ(status.errorLabel()->text().toStdString(), DeviceCore::DeviceError::disconnected().guidance());
    // With the failure gone and the phase idle, the earlier scan time is still in the model and
    // the label returns without a new scan.
    model->setLastError(std::nullopt);
    EXPECT_FALSE(status.scannedLabel()->isHidden());

    // It stays current while shown.
    EXPECT_TRUE(status.ticker().isActive());
    // The scan is now 300 + 3600 = 3900 seconds old. The text gives the largest unit alone, so 65
    // minutes read as 1 hour.
    world.clock->advance(3600);
    // Moving the test clock does not make a real timer fire, so its timeout signal is raised by
    // name to stand for one tick.
    QMetaObject::invokeMethod(&status.ticker(), "timeout");
    EXPECT_EQ(status.scannedLabel()->text(), "Scanned 1 hour ago");
    status.hide();
    EXPECT_FALSE(status.ticker().isActive());
}

TEST_F(StatusBarTest, TheSelectionCountsIdentifiersAndSumsTheirRows)
{
    // The sizes cover a row with both parts, one with data alone and one with neither: 1,500,000 +
    // 250,000 + 0 = 1,750,000. Expected texts come from the same formatter as the bar's, so the
    // test checks the sum and not the number format.
    model->setApps({app("a", [](InstalledApp& x) { x.appSize = 1'000'000; x.dataSize = 500'000; }),
                    app("b", [](InstalledApp& x) { x.dataSize = 250'000; }), app("c")});
    StatusBar& status = *make();
    EXPECT_TRUE(status.selectionLabel()->isHidden()) << "no summary for nothing selected";
    model->setSelection({"a", "b", "c"});
    EXPECT_EQ(status.selectionLabel()->text(),
              "3 selected \u00B7 " + QString::fromStdString(ByteText::formatter().string(1'750'000)));
    model->setSelection({"a", "gone"});
    EXPECT_EQ(status.selectionLabel()->text(),
              "2 selected \u00B7 " + QString::fromStdString(ByteText::formatter().string(1'500'000)))
        << "an identifier without a row counts, but adds no size";

    // Absurd sizes reported by a device add up to the largest count instead of overflowing.
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max() - 10;
    // The first row overflows on its own two sizes, and the second is then added to a sum already
    // at the limit, so the cap has to hold both within a row and across rows.
    model->setApps({app("x", [&](InstalledApp& a) { a.appSize = huge; a.dataSize = huge; }),
                    app("y", [&](InstalledApp& a) { a.appSize = huge; })});
    model->setSelection({"x", "y"});
    EXPECT_EQ(status.selectionLabel()->text(),
              "2 selected \u00B7 " +
                  QString::fromStdString(ByteText::formatter().string(std::numeric_limits<std::int64_t>::max())));

    // A negative size counts as 0 rather than taking from the others.
    model->setApps({app("m", [](InstalledApp& a) { a.appSize = -5'000'000'000; a.dataSize = 2'000'000; }),
                    app("n", [](InstalledApp& a) { a.appSize = 1'000'000; a.dataSize = std::numeric_limits<std::int64_t>::min(); })});
    // The limit of 0 applies to each size and not to a row's total: m gives 0 + 2,000,000 and n
    // gives 1,000,000 + 0, together 3,000,000. Clamping row totals instead would give 0 for both.
    model->setSelection({"m", "n"});
    EXPECT_EQ(status.selectionLabel()->text(),
              "2 selected \u00B7 " + QString::fromStdString(ByteText::formatter().string(3'000'000)));
}

// Elapsed time is cut down to whole units, so 8 days read as 1 week. A scan time later than the
// present, as in the case of -30, counts as 0 seconds. The locale is passed in, which keeps the
// expected English independent of the machine.
TEST(ScannedTextTest, TheElapsedPartIsADurationNeverAPhraseWithAgo)
{
    const DeviceCore::Date scanned{800000000};
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "Scanned 0 seconds ago"},       {45, "Scanned 45 seconds ago"},  {60, "Scanned 1 minute ago"},
        {7200, "Scanned 2 hours ago"},      {86400 * 3, "Scanned 3 days ago"}, {86400 * 8, "Scanned 1 week ago"},
        {-30, "Scanned 0 seconds ago"},
    };
    for (const Case& c : cases) {
        const QString text =
            StatusBar::scannedText(scanned, DeviceCore::Date{scanned.secondsSince2001 + c.seconds}, "en_US");
        EXPECT_EQ(text, c.text) << c.seconds;
        EXPECT_FALSE(text.contains("ago ago"));
    }
}

} // namespace
} // namespace Sorrelby
