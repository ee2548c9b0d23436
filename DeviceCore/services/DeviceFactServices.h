#pragma once

// The names, requests and reply keys of the small device services that the session reads facts from,
// shared by the client side and the simulated device. Each speaks property-list messages in the
// lockdown framing (a 4-byte big-endian length, then the property list).
namespace DeviceCore {

// Posts the device's notifications to observers.
namespace NotificationProxyProtocol {
constexpr const char* serviceName = "com.apple.mobile.notification_proxy";
constexpr const char* channelName = "notification_proxy";
namespace Key {
constexpr const char* command = "Command";
constexpr const char* name = "Name";
} // namespace Key
namespace Command {
constexpr const char* observe = "ObserveNotification"; // to the device; no reply
constexpr const char* relay = "RelayNotification";     // from the device: an observed name was posted
constexpr const char* proxyDeath = "ProxyDeath";       // from the device: the service is going away
} // namespace Command
constexpr const char* applicationInstalled = "com.apple.mobile.application_installed";
constexpr const char* applicationUninstalled = "com.apple.mobile.application_uninstalled";
} // namespace NotificationProxyProtocol

// Diagnostics, among them the battery's IORegistry entry.
namespace DiagnosticsRelayProtocol {
constexpr const char* serviceName = "com.apple.mobile.diagnostics_relay";
constexpr const char* channelName = "diagnostics_relay";
namespace Key {
constexpr const char* request = "Request";
constexpr const char* entryClass = "EntryClass";
constexpr const char* status = "Status";
constexpr const char* diagnostics = "Diagnostics";
constexpr const char* ioRegistry = "IORegistry";
} // namespace Key
constexpr const char* ioRegistryRequest = "IORegistry";
constexpr const char* goodbyeRequest = "Goodbye";
constexpr const char* batteryEntryClass = "AppleSmartBattery";
constexpr const char* success = "Success";
} // namespace DiagnosticsRelayProtocol

// The paired-watch registry.
namespace CompanionProxyProtocol {
constexpr const char* serviceName = "com.apple.companion_proxy";
constexpr const char* channelName = "com.apple.companion_proxy";
namespace Key {
constexpr const char* command = "Command";
constexpr const char* pairedDevices = "PairedDevicesArray";
} // namespace Key
constexpr const char* getDeviceRegistry = "GetDeviceRegistry";
} // namespace CompanionProxyProtocol

// Configuration profiles and the cloud configuration.
namespace ConfigurationProfileProtocol {
constexpr const char* serviceName = "com.apple.mobile.MCInstall";
constexpr const char* channelName = "MCInstall";
namespace Key {
constexpr const char* requestType = "RequestType";
} // namespace Key
constexpr const char* getProfileList = "GetProfileList";
constexpr const char* getCloudConfiguration = "GetCloudConfiguration";
} // namespace ConfigurationProfileProtocol

// The store of crash, diagnostic and usage reports; its files are read with the AFC protocol.
namespace CrashReportProtocol {
constexpr const char* serviceName = "com.apple.crashreportcopymobile";
constexpr const char* rootFolder = "/";
} // namespace CrashReportProtocol

// The device's wireless-link settings, a lockdown domain.
namespace WirelessLockdownProtocol {
constexpr const char* domain = "com.apple.mobile.wireless_lockdown";
constexpr const char* enableWifiConnections = "EnableWifiConnections";
} // namespace WirelessLockdownProtocol

} // namespace DeviceCore
