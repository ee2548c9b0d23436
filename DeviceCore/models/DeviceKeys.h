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

// Lockdown domain names.
namespace Domain {
constexpr std::string_view global = "";
constexpr std::string_view diskUsage = "com.apple.disk_usage";
constexpr std::string_view diskUsageFactory = "com.apple.disk_usage.factory";
constexpr std::string_view battery = "com.apple.mobile.battery";
constexpr std::string_view backup = "com.apple.mobile.backup";
constexpr std::string_view iTunes = "com.apple.mobile.iTunes";
constexpr std::string_view restriction = "com.apple.mobile.restriction";
constexpr std::string_view setup = "com.apple.purplebuddy";
constexpr std::string_view setupLegacy = "com.apple.PurpleBuddy";
} // namespace Domain

// The global domain: the overview's identity.
namespace Identity {
constexpr std::string_view name = "DeviceName";
constexpr std::string_view productType = "ProductType";
constexpr std::string_view modelNumber = "ModelNumber";
constexpr std::string_view hardwareModel = "HardwareModel";
constexpr std::string_view regionInfo = "RegionInfo";
constexpr std::string_view productVersion = "ProductVersion";
constexpr std::string_view buildVersion = "BuildVersion";
constexpr std::string_view activationState = "ActivationState";
constexpr std::string_view serialNumber = "SerialNumber";
constexpr std::string_view udid = "UniqueDeviceID";
constexpr std::string_view ecid = "UniqueChipID"; // an integer; shown as its decimal text
constexpr std::string_view wifiAddress = "WiFiAddress";
constexpr std::string_view bluetoothAddress = "BluetoothAddress";
constexpr std::string_view phoneNumber = "PhoneNumber";
constexpr std::string_view iccid = "IntegratedCircuitCardIdentity";
constexpr std::string_view iccid2 = "IntegratedCircuitCardIdentity2"; // assumed
constexpr std::string_view imei = "InternationalMobileEquipmentIdentity";
constexpr std::string_view imei2 = "InternationalMobileEquipmentIdentity2"; // assumed
constexpr std::string_view timeZone = "TimeZone";
constexpr std::string_view isLocked = "PasswordProtected";
constexpr std::string_view deviceClass = "DeviceClass";
} // namespace Identity

// The global domain: cellular facts (assumed).
namespace Cellular {
constexpr std::string_view hasCellular = "TelephonyCapability";
constexpr std::string_view simStatus = "SIMStatus";
constexpr std::string_view physicalSIMInserted = "SIMInserted";
constexpr std::string_view lines = "CarrierBundleInfoArray"; // an array of dictionaries, one per line
constexpr std::string_view carrier = "CarrierName";
constexpr std::string_view settingsVersion = "CFBundleVersion";
constexpr std::string_view mcc = "MCC";
constexpr std::string_view mnc = "MNC";
constexpr std::string_view slot = "Slot";
constexpr std::string_view isESIM = "IsEmbedded"; // of the first line: firstLineIsESIM
} // namespace Cellular

// "com.apple.disk_usage".
namespace Storage {
constexpr std::string_view totalDiskCapacity = "TotalDiskCapacity";
constexpr std::string_view totalDataCapacity = "TotalDataCapacity";
constexpr std::string_view totalDataAvailable = "TotalDataAvailable";
constexpr std::string_view totalSystemCapacity = "TotalSystemCapacity";
constexpr std::string_view amountDataReserved = "AmountDataReserved";
constexpr std::string_view amountDataAvailable = "AmountDataAvailable";
} // namespace Storage

// "com.apple.mobile.battery".
namespace Battery {
constexpr std::string_view percent = "BatteryCurrentCapacity";
constexpr std::string_view isCharging = "BatteryIsCharging";
constexpr std::string_view isPluggedIn = "ExternalConnected";
constexpr std::string_view fullyCharged = "FullyCharged";
} // namespace Battery

// "com.apple.mobile.backup", else "com.apple.mobile.iTunes" (which holds which is assumed).
namespace Backups {
constexpr std::string_view cloudEnabled = "CloudBackupEnabled";
constexpr std::string_view lastCloud = "LastCloudBackupDate";
constexpr std::string_view lastLocal = "LastiTunesBackupDate";
constexpr std::string_view localEncrypted = "WillEncrypt"; // assumed
} // namespace Backups

// "com.apple.mobile.iTunes": the screen (assumed).
namespace Screen {
constexpr std::string_view width = "ScreenWidth";
constexpr std::string_view height = "ScreenHeight";
constexpr std::string_view scale = "ScreenScaleFactor";
} // namespace Screen

// "com.apple.disk_usage.factory" (assumed).
namespace StorageCategories {
constexpr std::string_view photos = "PhotoUsage";
constexpr std::string_view calendar = "CalendarUsage";
constexpr std::string_view notes = "NotesUsage";
constexpr std::string_view voicemail = "VoicemailUsage";
constexpr std::string_view mediaCache = "MediaCacheUsage";
constexpr std::string_view webAppCache = "WebAppCacheUsage";
} // namespace StorageCategories

// "com.apple.mobile.restriction" and the two MCInstall replies (assumed, except "ProhibitAppDelete").
namespace Management {
constexpr std::string_view appDeletionBlocked = "ProhibitAppDelete";
constexpr std::string_view appInstallBlocked = "ProhibitAppInstall";
// GetProfileList: identifiers in device order, and per identifier its metadata.
constexpr std::string_view profileOrder = "OrderedIdentifiers";
constexpr std::string_view profileMetadata = "ProfileMetadata";
constexpr std::string_view profileName = "PayloadDisplayName";
constexpr std::string_view profileOrganization = "PayloadOrganization";
// GetCloudConfiguration: {"CloudConfiguration": {"IsSupervised": Bool, ...}}.
constexpr std::string_view cloudConfiguration = "CloudConfiguration";
constexpr std::string_view isSupervised = "IsSupervised";
} // namespace Management

// "com.apple.purplebuddy" / "com.apple.PurpleBuddy" (assumed).
namespace Setup {
constexpr std::string_view restoreState = "RestoreState";
constexpr std::string_view setupState = "SetupState"; // read when "RestoreState" is missing
constexpr std::string_view setupFinished = "SetupFinishedDate";
} // namespace Setup

// The battery's IORegistry entry (diagnostics_relay, "AppleSmartBattery").
namespace BatteryHealth {
constexpr std::string_view cycleCount = "CycleCount";
constexpr std::string_view designCapacity = "DesignCapacity";
constexpr std::string_view fullChargeCapacity = "NominalChargeCapacity";
constexpr std::string_view fullChargeCapacityRaw = "AppleRawMaxCapacity"; // when the nominal one is missing
constexpr std::string_view remainingCapacity = "AppleRawCurrentCapacity";
constexpr std::string_view chargePercent = "CurrentCapacity";
constexpr std::string_view isCharging = "IsCharging";
constexpr std::string_view externalConnected = "ExternalConnected";
constexpr std::string_view fullyCharged = "FullyCharged";
constexpr std::string_view minutesToEmpty = "AvgTimeToEmpty";
constexpr std::string_view timeRemainingMinutes = "TimeRemaining";
constexpr std::string_view amperage = "InstantAmperage";       // mA, signed
constexpr std::string_view voltage = "Voltage";                // mV
constexpr std::string_view temperature = "Temperature";        // hundredths of a degree Celsius
constexpr std::string_view powerTelemetry = "PowerTelemetryData"; // a dictionary of the three powers
constexpr std::string_view powerIn = "SystemPowerIn";          // mW
constexpr std::string_view deviceLoad = "SystemLoad";          // mW
constexpr std::string_view batteryPower = "BatteryPower";      // mW, signed
constexpr std::string_view adapter = "AdapterDetails";         // a dictionary: the charger
constexpr std::string_view adapterWatts = "Watts";
constexpr std::string_view adapterDescription = "Description";
constexpr std::string_view adapterIsWireless = "IsWireless";
constexpr std::string_view adapterVoltage = "AdapterVoltage";  // mV
constexpr std::string_view adapterCurrent = "Current";         // mA
constexpr std::string_view chargerData = "ChargerData";        // a dictionary: the charging state
constexpr std::string_view notChargingReason = "NotChargingReason";
constexpr std::string_view slowChargingReason = "SlowChargingReason";
constexpr std::string_view thermallyLimited = "ThermallyLimited";
} // namespace BatteryHealth

// Usage analytics reports ("xp_amp_app_usage..."): a header line, then a JSON array of records (assumed).
namespace UsageRecord {
constexpr std::string_view eventType = "eventType";
constexpr std::string_view launches = "launches"; // the event type that counts launches
constexpr std::string_view bundleID = "bundleId";
constexpr std::string_view start = "rangeStartTimestamp"; // seconds since 1970
constexpr std::string_view end = "rangeEndTimestamp";
constexpr std::string_view count = "count";
constexpr std::string_view foregroundDuration = "foregroundDuration"; // seconds
} // namespace UsageRecord

// Crash and diagnostic reports (".ips"): a JSON header line, then a JSON body (assumed).
namespace StabilityReport {
constexpr std::string_view bugType = "bug_type";
constexpr std::string_view crashType = "309";
constexpr std::string_view lowMemoryType = "298";
constexpr std::string_view timestamp = "timestamp"; // "2024-05-01 12:30:45.00 +0200"
constexpr std::string_view bundleID = "bundleID";
constexpr std::string_view process = "app_name";
constexpr std::string_view processFallback = "name";
constexpr std::string_view bodyProcess = "procName";
// The body of a low-memory report.
constexpr std::string_view processes = "processes"; // array of {"name", "bundleID", "reason"}
constexpr std::string_view processName = "name";
constexpr std::string_view processBundleID = "bundleID";
constexpr std::string_view reason = "reason"; // present when the system closed the process
constexpr std::string_view largestProcess = "largestProcess";
} // namespace StabilityReport

} // namespace DeviceCore::DeviceKeys
