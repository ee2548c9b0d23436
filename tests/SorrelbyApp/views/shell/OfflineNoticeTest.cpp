/*
 * Checks the bar that tells the user an older scan is on screen, first through the plain function
 * content(), which turns an Inputs value into kind, symbol, text and button, then as a widget
 * bound to an AppModel. The content tests build up an Inputs step by step and ask again after a
 * change. The widget test uses the model's setters and reads the notice straight afterwards, so
 * the notice has to follow the model without being told to refresh.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/views/shell/OfflineNotice.h"
#include "SorrelbyApp/views/widgets/NoticeBar.h"

#include <QPushButton>
#include <QTest>

namespace Sorrelby {
namespace {

using Kind = OfflineNotice::Content::Kind;

// ICU keeps the time and its AM or PM together with a narrow no-break space.

// 2024-05-01T09:30:00Z and 2024-04-30T18:05:00Z
const DeviceCore::Date offlineDate = DeviceCore::Date::fromUnix(1714555800);
// The texts below spell these two instants as 9:30 AM and 6:05 PM, so they hold only when dates
// are formatted for UTC and in US English.
const DeviceCore::Date cachedDate = DeviceCore::Date::fromUnix(1714500300);

TEST(OfflineNoticeTest, NothingWithoutASavedScanShown)
{
    const auto content = OfflineNotice::content({});
    EXPECT_EQ(content.kind, Kind::none);
    EXPECT_FALSE(content.showsButton);
}

TEST(OfflineNoticeTest, TheRescanNoticeWhileAConnectedDeviceIsReadAgain)
{
    OfflineNotice::Inputs in;
    in.cachedScanDate = cachedDate;
    in.deviceWord = "iPad";
    const auto content = OfflineNotice::content(in);
    EXPECT_EQ(content.kind, Kind::rescan);
    EXPECT_EQ(content.symbol, "arrow.triangle.2.circlepath");
    EXPECT_EQ(content.text, "Showing the scan from Apr 30, 2024, 6:05\u202FPM while Sorrelby reads the iPad again. What "
                            "changed appears as it's found.");
    EXPECT_FALSE(content.showsButton);
}

// Both dates are set here and the kind is still offline, so offlineScanDate outranks
// cachedScanDate. No deviceWord is given, and the sentence then says iPhone.
TEST(OfflineNoticeTest, TheOfflineBarWinsAndItsButtonFollowsConnectNow)
{
    OfflineNotice::Inputs in;
    in.cachedScanDate = cachedDate;
    in.offlineScanDate = offlineDate;
    auto content = OfflineNotice::content(in);
    EXPECT_EQ(content.kind, Kind::offline);
    EXPECT_EQ(content.symbol, "clock.arrow.circlepath");
    EXPECT_EQ(content.text, "iPhone not connected. Showing its scan from May 1, 2024, 9:30\u202FAM; Sorrelby keeps looking "
                            "for it over USB and Wi-Fi.");
    // Without a selected device there is nothing to connect.
    EXPECT_FALSE(content.showsButton);

    in.selectedUDID = "A";
    content = OfflineNotice::content(in);
    EXPECT_TRUE(content.showsButton);
    EXPECT_EQ(content.buttonTitle, "Connect Now");
    EXPECT_TRUE(content.buttonEnabled);

    in.connectingNow = {"A"};
    in.reachMessage = {{"A", "Trying where it was last seen…"}, {"B", "another device's line"}};
    content = OfflineNotice::content(in);
    EXPECT_EQ(content.buttonTitle, "Connecting…");
    EXPECT_FALSE(content.buttonEnabled);
    // The reach message replaces the whole sentence.
    EXPECT_EQ(content.text, "Trying where it was last seen…");

    // A is still in connectingNow, but only B has a line left. The message is looked up by the
    // selected UDID, so the standard sentence returns.
    in.reachMessage = {{"B", "another device's line"}};
    EXPECT_TRUE(OfflineNotice::content(in).text.startsWith("iPhone not connected."));
}

class OfflineNoticeWidgetTest : public ViewTest::ModelWidgetTest {};

TEST_F(OfflineNoticeWidgetTest, ShowsOnlyWhileASavedScanStandsInAndConnectNowStartsTheModelsRun)
{
    OfflineNotice notice(*model);
    EXPECT_TRUE(notice.isHidden());
    model->setCachedScanDate(cachedDate);
    EXPECT_FALSE(notice.isHidden());
    EXPECT_TRUE(notice.connectButton()->isHidden());
    EXPECT_TRUE(notice.bar()->text().startsWith("Showing the scan from"));

    DeviceCore::DeviceIdentity identity;
    identity.udid = ViewTest::phoneUDID;
    identity.name = ViewTest::phoneName;
    model->setIdentities({{identity.udid, identity}});
    model->setSelectedUDID(identity.udid);
    model->setOfflineScanDate(offlineDate);
    EXPECT_EQ(notice.shown().kind, Kind::offline);
    ASSERT_FALSE(notice.connectButton()->isHidden());
    EXPECT_EQ(notice.connectButton()->text(), "Connect Now");

    // No events are pumped between the click and the four checks after it, so they see the run
    // before it can finish.
    QTest::mouseClick(notice.connectButton(), Qt::LeftButton);
    EXPECT_EQ(model->connectingNow(), std::set<std::string>{ViewTest::phoneUDID});
    EXPECT_EQ(notice.connectButton()->text(), "Connecting…");
    EXPECT_FALSE(notice.connectButton()->isEnabled());
    EXPECT_EQ(notice.bar()->text().toStdString(), model->reachMessage().at(ViewTest::phoneUDID));
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return model->connectingNow().empty(); }, 15));
    EXPECT_EQ(notice.connectButton()->text(), "Connect Now");

    // Both dates have to go: with just the offline one cleared, the cached one would bring back
    // the rescan notice.
    model->setOfflineScanDate(std::nullopt);
    model->setCachedScanDate(std::nullopt);
    EXPECT_TRUE(notice.isHidden());
}

} // namespace
} // namespace Sorrelby
