#include "SorrelbyApp/model/privacy/PrivacyReport.h"

#include <gtest/gtest.h>

#include <limits>

namespace Sorrelby {
namespace {

using Use = PrivacyReport::Use;
using Domain = PrivacyReport::Domain;

TEST(PrivacyReportRecordsTest, DerivedFiguresOfAnApp)
{
    PrivacyReport::AppActivity activity;
    EXPECT_EQ(activity.totalUses(), 0);
    EXPECT_TRUE(activity.flaggedDomains().empty());
    EXPECT_FALSE(activity.use("camera"));

    activity.uses = {{"camera", 5, 2.5, std::nullopt}, {"location", 3, 0, std::nullopt}, {"camera", 9, 0, std::nullopt}};
    activity.domains = {{"a.example", 9, true, true, std::nullopt},
                        {"b.example", 8, true, false, std::nullopt}, // contacted by the system, not the app
                        {"c.example", 7, false, true, "C"},
                        {"d.example", 1, true, true, "D"}};
    EXPECT_EQ(activity.totalUses(), 17);
    EXPECT_EQ(activity.flaggedDomains(), (std::vector<Domain>{activity.domains[0], activity.domains[3]}));
    EXPECT_EQ(activity.use("camera"), activity.uses[0]); // the first of that category
    EXPECT_FALSE(activity.use("Camera"));

    // Counts come from an imported file: their sum stops at the largest value.
    activity.uses = {{"camera", std::numeric_limits<std::int64_t>::max(), 0, std::nullopt},
                     {"location", 2, 0, std::nullopt}};
    EXPECT_EQ(activity.totalUses(), std::numeric_limits<std::int64_t>::max());
}

} // namespace
} // namespace Sorrelby
