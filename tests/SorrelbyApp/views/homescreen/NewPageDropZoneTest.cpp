/*
 * Checks the zone beside the pages on which a drop starts a new page. Shape and symbol size are
 * tested as plain calculations. The widget tests then drop payloads on a zone tied to the model
 * and read the new places back, and check that the Home Screen page hides the zone when editing
 * isn't possible.
 */
#include "PhoneEditingTestSupport.h"
#include "PhoneScreenTestSupport.h"

#include "SorrelbyApp/views/homescreen/HomeScreenView.h"
#include "SorrelbyApp/views/homescreen/NewPageDropZone.h"

namespace Sorrelby {
namespace {

using PhoneEditingTest::EditingTest;

// The aspect is height divided by width. A missing width or a zero height gives 956 / 440 instead
// of a division by nothing or a flat zone. The symbol doesn't grow in step with its argument: 300
// is three times 100, but 36 is only 1.8 times 20.
TEST(NewPageDropZoneTest, TheZoneHasTheScreensShapeAndAReadableSymbol)
{
    using PhoneScreenTest::HomeScreenMetrics;
    HomeScreenMetrics noSize = HomeScreenMetrics::iPhone();
    noSize.widthPoints.reset();
    HomeScreenMetrics zeroHigh = HomeScreenMetrics::iPhone();
    zeroHigh.heightPoints = 0;
    EXPECT_DOUBLE_EQ(NewPageDropZone::aspect(noSize), 956.0 / 440.0);
    EXPECT_DOUBLE_EQ(NewPageDropZone::aspect(zeroHigh), 956.0 / 440.0);
    EXPECT_DOUBLE_EQ(NewPageDropZone::aspect(PhoneScreenTest::padMetrics), 1194.0 / 834.0);
    EXPECT_DOUBLE_EQ(NewPageDropZone::symbolSize(100), 20);
    EXPECT_DOUBLE_EQ(NewPageDropZone::symbolSize(300), 36);
}

// A suite of its own, because GoogleTest doesn't let TEST and TEST_F share a suite name.
class NewPageDropZoneWidgetTest : public EditingTest {};

TEST_F(NewPageDropZoneWidgetTest, ADropGoesToANewPageAfterTheLast)
{
    NewPageDropZone zone(*model, 200);
    EXPECT_EQ(zone.label(), "Page 3");
    EXPECT_EQ(zone.accessibleName(), "New page: drop an app here to start one");

    // Only the first of three dropped strings moves.
    const auto data = text("com.x.a1\ncom.x.a2\ncom.x.b1");
    EXPECT_TRUE(ViewTest::dragOnto(zone, *data, zone.shape().center()));
    EXPECT_EQ(whereIs("com.x.a1"), "Page 3 #0");
    EXPECT_EQ(whereIs("com.x.a2"), "Page 1 #0");
    EXPECT_EQ(whereIs("com.x.b1"), "Page 2 #0");
    // The label follows the model: the drop made a third page, so the next new one is the fourth.
    EXPECT_EQ(zone.label(), "Page 4");
    EXPECT_FALSE(zone.isTargeted());

    // A folder and a widget go there too; an empty widget identifier is the model's to report.
    const struct {
        QString payload;
        bool taken;
    } cases[] = {{"folder:0:2", true}, {"widget:", true}, {"", false}};
    // An empty payload stands for a drop with no strings at all. The folder "Work" is at index 2
    // of page 0 because a1 has left; before that it was at 3.
    for (const auto& each : cases)
        EXPECT_EQ(zone.takeDrop(each.payload.isEmpty() ? QStringList() : QStringList{each.payload}), each.taken)
            << each.payload.toStdString();
    // Two pages at first, one for the app and one for the folder; the failed widget drop adds
    // none.
    EXPECT_EQ(model->homeScreen()->pages.size(), 4u);
    EXPECT_EQ(whereIs("com.x.f1"), "Page 4 › Work #0");
    EXPECT_TRUE(status().starts_with("Couldn't move the widget: ")) << status();

    // Without a layout the zone counts from 1 and takes nothing.
    model->discardHomeScreenEdits();
    model->setHomeScreenState(std::nullopt);
    EXPECT_EQ(zone.label(), "Page 1");
    EXPECT_FALSE(zone.takeDrop({"com.x.a1"}));
}

TEST_F(NewPageDropZoneWidgetTest, ThePageShowsTheZoneOnlyWhileTheLayoutMayBeEdited)
{
    HomeScreenView page(*model);
    page.resize(900, 600);
    page.show();
    drainEvents();
    ASSERT_TRUE(page.newPageZone());
    EXPECT_TRUE(page.newPageZone()->isVisible());
    // The zone is as wide as a drawn page, so it lines up with the pages.
    EXPECT_EQ(page.newPageZone()->zoneWidth(), page.pageWidth());
    EXPECT_EQ(page.newPageZone()->label(), "Page 3");
    // An offline scan date makes the layout read-only. The zone still exists then and is just
    // hidden.
    model->setOfflineScanDate(DeviceCore::Date{800000000});
    drainEvents();
    EXPECT_FALSE(page.newPageZone()->isVisible());
}

} // namespace
} // namespace Sorrelby
