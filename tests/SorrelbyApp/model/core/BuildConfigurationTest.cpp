/*
 * Pins the build's fixed settings and the two help addresses to exact values, so a change to one
 * of them has to be made here as well.
 */
#include "SorrelbyApp/model/core/BuildConfiguration.h"
#include "SorrelbyApp/model/core/HelpLinks.h"

#include <gtest/gtest.h>

namespace Sorrelby {
namespace {

TEST(BuildConfigurationTest, TheBuildsConstants)
{
    EXPECT_EQ(BuildConfiguration::appBundleID, "com.varnholt.sorrelby");
    EXPECT_EQ(BuildConfiguration::appBundleID.size(), 21u);
    EXPECT_TRUE(BuildConfiguration::homeScreenWritesEnabled);
    EXPECT_FALSE(BuildConfiguration::isUninstallRestricted);
    EXPECT_FALSE(BuildConfiguration::designatedTestApp.empty());
    // An empty ID, an ordinary app and an Apple app get the same answer: the check makes no
    // exception for them.
    for (const char* bundleID : {"", "com.example.app", "com.apple.mobilesafari"})
        EXPECT_TRUE(BuildConfiguration::allowsDocumentDeletion(bundleID)) << bundleID;
    EXPECT_EQ(BuildConfiguration::uninstallPolicy(), DeviceCore::UninstallPolicy::anyUserApp());
}

TEST(BuildConfigurationTest, TheHelpPagesAreOnTheWebsiteOverHttps)
{
    EXPECT_EQ(HelpLinks::userGuide().toString().toStdString(), "https://sorrelby.varnholt.com/guide/");
    EXPECT_EQ(HelpLinks::support().toString().toStdString(), "https://sorrelby.varnholt.com/support/");
    // Equal addresses mean that both calls return a reference to one lasting object.
    EXPECT_EQ(&HelpLinks::userGuide(), &HelpLinks::userGuide());
}

} // namespace
} // namespace Sorrelby
