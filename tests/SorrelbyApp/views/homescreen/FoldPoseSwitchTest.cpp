/*
 * Exercises a two-segment switch between a foldable's closed and open postures, and the small
 * glyph that pictures each. The switch works on the model through a binding: a click writes the
 * pose there, and with no pose stored the posture follows from the model's metrics. After changing
 * the metrics directly, the tests call refresh() before reading the switch; after a click they
 * read it at once.
 */
#include "PhoneEditingTestSupport.h"
#include "PhoneScreenTestSupport.h"

#include "SorrelbyApp/views/homescreen/FoldPoseSwitch.h"

#include <QAccessible>
#include <QSignalSpy>

namespace Sorrelby {
namespace {

using PhoneEditingTest::EditingTest;
using PhoneScreenTest::closedMetrics;
using PhoneScreenTest::openMetrics;
using Posture = FoldPoseSwitch::Posture;

TEST(FoldGlyphTest, PanelsStandCentredInTheirFrame)
{
    // Both shapes centre on (11, 8). Closed, one panel: 6.5 + 9 / 2 = 11. Open, two panels of 10
    // with a gap of 1 reach from 0.5 to 21.5, which is 21 wide.
    const struct {
        bool open;
        std::vector<QRectF> panels;
    } cases[] = {
        {false, {QRectF(6.5, 0.5, 9, 15)}},
        {true, {QRectF(0.5, 0.5, 10, 15), QRectF(11.5, 0.5, 10, 15)}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.open);
        EXPECT_EQ(FoldGlyph::panels(each.open), each.panels);
        // Uniting a null rectangle with another gives the other, so the first panel starts the
        // union without dragging in the origin.
        QRectF all;
        for (const QRectF& panel : each.panels)
            all |= panel;
        EXPECT_EQ(all.size(), QSizeF(each.open ? 21 : 9, 15));
        EXPECT_EQ(all.center(), QPointF(11, 8));
        // The line is drawn wholly inside the panels' edges.
        const double half = FoldGlyph::lineWidth / 2;
        // The path is the middle of the stroke, so it must lie half a line width inside the
        // panels' edges. The 0.001 widens the allowed area slightly against rounding.
        EXPECT_TRUE(all.adjusted(half - 0.001, half - 0.001, 0.001 - half, 0.001 - half)
                        .contains(FoldGlyph::path(each.open).boundingRect()));
    }
}

class FoldPoseSwitchTest : public EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        model->setHomeScreenMetrics(closedMetrics);
    }
    // Bound while the fixture is constructed, before SetUp() runs, so the model must already exist
    // by then and the closed metrics arrive only afterwards.
    FoldPoseSwitch control{FoldPoseSwitch::modelBinding(*model)};

    static bool announcedSelected(QAbstractButton* segment)
    {
        // A segment without an accessible node counts as not selected, so a missing node fails the
        // check instead of crashing it.
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(segment);
        return node && node->state().checked;
    }
};

TEST_F(FoldPoseSwitchTest, WithoutAChoiceTheDevicesOwnPostureIsSelected)
{
    control.refresh();
    EXPECT_EQ(control.selection(), Posture::closed);
    EXPECT_TRUE(control.segment(Posture::closed)->isChecked());
    EXPECT_FALSE(control.segment(Posture::open)->isChecked());
    // No pose has been stored, so the new metrics alone must move the selection.
    model->setHomeScreenMetrics(openMetrics);
    control.refresh();
    EXPECT_EQ(control.selection(), Posture::open);
    EXPECT_TRUE(control.segment(Posture::open)->isChecked());
    EXPECT_EQ(control.highlight(), 1);
}

TEST_F(FoldPoseSwitchTest, ChoosingTheDevicesOwnPostureStoresNone)
{
    QSignalSpy stored(model.get(), &AppModel::homeScreenPoseChanged);
    control.segment(Posture::open)->click();
    EXPECT_EQ(model->homeScreenPose(), Posture::open);
    EXPECT_TRUE(control.segment(Posture::open)->isChecked());
    EXPECT_FALSE(control.segment(Posture::closed)->isChecked());
    EXPECT_EQ(stored.count(), 1);

    // Clicking the selected segment changes nothing.
    control.segment(Posture::open)->click();
    EXPECT_EQ(model->homeScreenPose(), Posture::open);
    EXPECT_TRUE(control.segment(Posture::open)->isChecked());
    EXPECT_EQ(stored.count(), 1);

    control.segment(Posture::closed)->click();
    // The metrics are the closed ones, so choosing closed clears the stored pose instead of
    // storing `closed`. Clearing is a change too, hence the second signal.
    EXPECT_EQ(model->homeScreenPose(), std::nullopt);
    EXPECT_TRUE(control.segment(Posture::closed)->isChecked());
    EXPECT_EQ(stored.count(), 2);
}

TEST_F(FoldPoseSwitchTest, ScreenReadersHearBothPosturesAndWhichIsSelected)
{
    EXPECT_EQ(control.segment(Posture::closed)->accessibleName(), "Closed");
    EXPECT_EQ(control.segment(Posture::open)->accessibleName(), "Open");
    EXPECT_TRUE(announcedSelected(control.segment(Posture::closed)));
    EXPECT_FALSE(announcedSelected(control.segment(Posture::open)));
    control.segment(Posture::open)->click();
    EXPECT_FALSE(announcedSelected(control.segment(Posture::closed)));
    EXPECT_TRUE(announcedSelected(control.segment(Posture::open)));
}

} // namespace
} // namespace Sorrelby
