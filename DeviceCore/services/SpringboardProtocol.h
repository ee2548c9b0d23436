#pragma once

// springboardservices (frames of a 4-byte big-endian length and a property list, lower-case keys),
// shared by the client and the simulated device.
namespace DeviceCore::SpringboardProtocol {

constexpr const char* serviceName = "com.apple.springboardservices";
constexpr const char* channelName = "springboardservices";
// Sent as a string, never as a number.
constexpr const char* formatVersion = "2";

namespace Key {
constexpr const char* command = "command";
constexpr const char* formatVersion = "formatVersion";
constexpr const char* iconState = "iconState";
constexpr const char* bundleID = "bundleId"; // lower-case d, unlike installation_proxy
constexpr const char* pngData = "pngData";
constexpr const char* error = "error";
constexpr const char* wallpaperName = "wallpaperName";
constexpr const char* interfaceOrientation = "interfaceOrientation";
} // namespace Key

namespace Command {
constexpr const char* getIconState = "getIconState";
constexpr const char* setIconState = "setIconState";
constexpr const char* getIconPNGData = "getIconPNGData";
constexpr const char* getHomeScreenWallpaperPNGData = "getHomeScreenWallpaperPNGData";
constexpr const char* getWallpaperInfo = "getWallpaperInfo";
constexpr const char* getWallpaperPreviewImage = "getWallpaperPreviewImage";
constexpr const char* getHomeScreenIconMetrics = "getHomeScreenIconMetrics";
constexpr const char* getInterfaceOrientation = "getInterfaceOrientation";
} // namespace Command

namespace Wallpaper {
constexpr const char* lockScreen = "lockscreen";
constexpr const char* homeScreen = "homescreen";
} // namespace Wallpaper

// The keys of the icon-metrics reply.
namespace Metrics {
constexpr const char* columns = "homeScreenIconColumns";
constexpr const char* rows = "homeScreenIconRows";
constexpr const char* dockMaxCount = "homeScreenIconDockMaxCount";
constexpr const char* folderColumns = "homeScreenIconFolderColumns";
constexpr const char* folderRows = "homeScreenIconFolderRows";
constexpr const char* width = "homeScreenWidth";
constexpr const char* height = "homeScreenHeight";
} // namespace Metrics

} // namespace DeviceCore::SpringboardProtocol
