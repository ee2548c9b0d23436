/*
 * Pins down two fixed tables: the permissions with their usage description keys, and the
 * background modes with their raw strings. The permission tests compare the flat key list with one
 * rebuilt from allCases and usageKeys, so the two views cannot drift apart. The mode test walks
 * allCases beside a parallel list of raw strings and converts in both directions. Order matters in
 * these checks, so adding or moving a case means updating the literals and positions here.
 */
#include "DeviceCore/models/AppPermission.h"
#include "DeviceCore/models/BackgroundMode.h"

#include <gtest/gtest.h>

#include <set>

using namespace DeviceCore;

TEST(AppPermissionTest, AllKeysAreTheTwentyNineKeysInCaseOrder)
{
    const std::vector<std::string> expected = {
        "NSLocationAlwaysAndWhenInUseUsageDescription", "NSLocationAlwaysUsageDescription",
        "NSLocationWhenInUseUsageDescription", "NSCameraUsageDescription", "NSMicrophoneUsageDescription",
        "NSPhotoLibraryUsageDescription", "NSPhotoLibraryAddUsageDescription", "NSContactsUsageDescription",
        "NSCalendarsUsageDescription", "NSCalendarsFullAccessUsageDescription",
        "NSCalendarsWriteOnlyAccessUsageDescription", "NSRemindersUsageDescription",
        "NSRemindersFullAccessUsageDescription", "NSBluetoothAlwaysUsageDescription",
        "NSBluetoothPeripheralUsageDescription", "NSLocalNetworkUsageDescription", "NSUserTrackingUsageDescription",
        "NSHealthShareUsageDescription", "NSHealthUpdateUsageDescription", "NSMotionUsageDescription",
        "NSFaceIDUsageDescription", "NSHomeKitUsageDescription", "NSAppleMusicUsageDescription",
        "NSSpeechRecognitionUsageDescription", "NSSiriUsageDescription", "NFCReaderUsageDescription",
        "NSFocusStatusUsageDescription", "NSNearbyInteractionUsageDescription",
        "NSNearbyInteractionAllowOnceUsageDescription"};
    EXPECT_EQ(AppPermissions::allKeys(), expected);
    EXPECT_EQ(&AppPermissions::allKeys(), &AppPermissions::allKeys()); // built once

    // Each key belongs to exactly one permission, and the permissions' keys concatenate to allKeys.
    std::vector<std::string> concatenated;
    for (auto permission : AppPermissions::allCases()) {
        // Stops the test, since a permission without keys would add nothing to the concatenation
        // and go unnoticed there.
        ASSERT_FALSE(AppPermissions::usageKeys(permission).empty());
        for (auto key : AppPermissions::usageKeys(permission))
            concatenated.emplace_back(key);
    }
    EXPECT_EQ(concatenated, expected);
    // A set drops duplicates, so equal sizes prove that no key occurs twice in the list.
    EXPECT_EQ(std::set<std::string>(expected.begin(), expected.end()).size(), expected.size());
}

TEST(AppPermissionTest, CasesInDeclarationOrderWithTheirTexts)
{
    const auto& cases = AppPermissions::allCases();
    EXPECT_EQ(cases.front(), AppPermission::locationAlways);
    // The index counts from zero, so faceID has to stay the fifteenth case. The front and back
    // checks alone would miss a reordering in the middle.
    EXPECT_EQ(cases[14], AppPermission::faceID);
    EXPECT_EQ(cases.back(), AppPermission::nearby);
    EXPECT_EQ(AppPermissions::title(AppPermission::locationWhenInUse), "Location while open");
    EXPECT_EQ(AppPermissions::title(AppPermission::tracking), "Track you across other apps");
    EXPECT_EQ(AppPermissions::symbol(AppPermission::nearby), "antenna.radiowaves.left.and.right");
    // Collected in allCases order, which the expected list has to follow. A permission that starts
    // or stops being sensitive fails here until the list is changed.
    std::vector<AppPermission> sensitive;
    for (auto permission : cases) {
        if (AppPermissions::isSensitive(permission))
            sensitive.push_back(permission);
    }
    EXPECT_EQ(sensitive, (std::vector{AppPermission::locationAlways, AppPermission::camera, AppPermission::microphone,
                                      AppPermission::photos, AppPermission::contacts, AppPermission::tracking,
                                      AppPermission::health}));
}

TEST(BackgroundModeTest, RawValuesMapBothWays)
{
    const char* raws[] = {"location", "audio", "voip", "fetch", "remote-notification", "processing",
                          "bluetooth-central", "bluetooth-peripheral", "external-accessory", "nearby-interaction",
                          "push-to-talk", "newsstand-content", "network-authentication"};
    const auto& cases = BackgroundModes::allCases();
    // Has to stop the test on a mismatch, because the loop bounds its index by cases and could
    // otherwise read past the end of raws.
    ASSERT_EQ(std::size(raws), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(BackgroundModes::rawValue(cases[i]), raws[i]);
        EXPECT_EQ(BackgroundModes::fromRawValue(raws[i]), cases[i]);
        EXPECT_FALSE(BackgroundModes::title(cases[i]).empty());
    }
    // Matching is exact: a capital letter, a shortened name, an underscore for the hyphen or a
    // trailing space gives no mode, and so does empty text.
    for (const char* unknown : {"", "Location", "newsstand", "remote_notification", "audio "})
        EXPECT_EQ(BackgroundModes::fromRawValue(unknown), std::nullopt) << unknown;
    EXPECT_EQ(BackgroundModes::title(BackgroundMode::remoteNotification), "Wake up for silent pushes");
    EXPECT_EQ(BackgroundModes::symbol(BackgroundMode::networkAuthentication), "wifi");
}
