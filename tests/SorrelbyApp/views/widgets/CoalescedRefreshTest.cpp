#include "SorrelbyApp/views/widgets/CoalescedRefresh.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <memory>

namespace Sorrelby {
namespace {

TEST(CoalescedRefreshTest, ABurstRedrawsOnceADirectRedrawTakesThePendingOnesPlaceAndAGoneOwnerNone)
{
    int redraws = 0;
    auto owner = std::make_unique<QObject>();
    CoalescedRefresh redraw(owner.get(), [&] { ++redraws; });
    for (int i = 0; i < 3; ++i)
        redraw.schedule();
    EXPECT_TRUE(redraw.isScheduled());
    EXPECT_EQ(redraws, 0) << "not before the event loop turns";
    QCoreApplication::processEvents();
    EXPECT_EQ(redraws, 1);
    EXPECT_FALSE(redraw.isScheduled());

    // Asked for again after it ran: one more.
    redraw.schedule();
    QCoreApplication::processEvents();
    EXPECT_EQ(redraws, 2);

    // Drawn directly meanwhile: the pending one is not run as well.
    redraw.schedule();
    redraw.ran();
    QCoreApplication::processEvents();
    EXPECT_EQ(redraws, 2);

    // The owner gone first: nothing runs.
    auto other = std::make_unique<QObject>();
    auto late = std::make_unique<CoalescedRefresh>(other.get(), [&] { ++redraws; });
    late->schedule();
    other.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(redraws, 2);
}

} // namespace
} // namespace Sorrelby
