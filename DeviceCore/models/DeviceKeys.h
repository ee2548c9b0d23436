#pragma once
#include <string_view>

// The device's key names for each record that is read from a raw property-list dictionary, one table per
// record. The simulated device writes its profiles from the same tables.
namespace DeviceCore::DeviceKeys {

// installation_proxy Browse entries.
namespace App {
constexpr std::string_view bundleID = "CFBundleIdentifier";
constexpr std::string_view displayName = "CFBundleDisplayName";
constexpr std::string_view bundleName = "CFBundleName";
constexpr std::string_view shortVersion = "CFBundleShortVersionString";
constexpr std::string_view buildVersion = "CFBundleVersion";
constexpr std::string_view applicationType = "ApplicationType";
constexpr std::string_view storeMetadata = "iTunesMetadata";
constexpr std::string_view fileSharing = "UIFileSharingEnabled";
constexpr std::string_view backgroundModes = "UIBackgroundModes";
constexpr std::string_view offloaded = "IsDemotedApp";
constexpr std::string_view appClip = "IsAppClip";
constexpr std::string_view executable = "CFBundleExecutable";
constexpr std::string_view accountKey = "ApplicationDSID";
constexpr std::string_view staticDiskUsage = "StaticDiskUsage";
constexpr std::string_view dynamicDiskUsage = "DynamicDiskUsage";
} // namespace App

// Inside "iTunesMetadata" (assumed, except "hasOrEverHasHadIAP").
namespace Store {
constexpr std::string_view itemID = "itemId";
constexpr std::string_view genre = "genre";
constexpr std::string_view genreID = "genreId";
constexpr std::string_view releaseDate = "releaseDate";
constexpr std::string_view storefrontCountryCode = "storefrontCountryCode";
constexpr std::string_view artistName = "artistName";
constexpr std::string_view hasInAppPurchases = "hasOrEverHasHadIAP";
} // namespace Store

} // namespace DeviceCore::DeviceKeys
