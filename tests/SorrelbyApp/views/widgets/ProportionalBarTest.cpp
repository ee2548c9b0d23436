/*
 * Pins the length of a bar as width times value over scale: 50 of 100 in 200 gives 100. Below 2
 * the result is held at 2, which is also the answer for negative, infinite or NaN input and for a
 * width of 0.
 */
#include "SorrelbyApp/views/widgets/ProportionalBar.h"

#include "SorrelbyApp/views/ViewsTestSupport.h"

#include <limits>

namespace Sorrelby {
namespace {

TEST(ProportionalBarTest, ScaledToTheLargestAndNeverNarrowerThanTwoPoints)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const std::tuple<double, double, double, double> cases[] = {
        // width, value, scale, bar
        {200, 50, 100, 100},
        {200, 100, 100, 200},
        {200, 0, 100, 2},
        {200, 0.5, 100, 2},
        {200, 10, 0, 2},  // an infinite quotient
        {200, 0, 0, 2},   // no number at all
        {200, nan, 100, 2},
        {200, infinity, 100, 2},
        {200, -5, 100, 2},
        {0, 5, 10, 2},
    };
    // The inputs are streamed because the two compared numbers alone would not tell which row
    // failed.
    for (const auto& [width, value, scale, bar] : cases)
        EXPECT_EQ(ProportionalBar::barWidth(width, value, scale), bar) << width << " " << value << " " << scale;
}

} // namespace
} // namespace Sorrelby
