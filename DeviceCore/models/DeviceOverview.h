#pragma once
#include "DeviceCore/models/CellularInfo.h"
#include "DeviceCore/plist/Date.h"
#include "DeviceCore/plist/Plist.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace DeviceCore {

// The device's facts as read from its lockdown domains.
struct DeviceOverview {
    // Texts untranslated, as the device reports them.
    struct Identity {
        std::optional<std::string> name;
        std::optional<std::string> productType;
        std::optional<std::string> marketingName; // from the product type; none for an unknown type
        std::optional<std::string> modelNumber;
        std::optional<std::string> hardwareModel;
        std::optional<std::string> regionInfo;
        std::optional<std::string> productVersion;
        std::optional<std::string> buildVersion;
        std::optional<std::string> activationState;
        std::optional<std::string> serialNumber;
        std::optional<std::string> udid;
        std::optional<std::string> ecid;
        std::optional<std::string> wifiAddress;
        std::optional<std::string> bluetoothAddress;
        std::optional<std::string> phoneNumber;
        std::optional<std::string> iccid;
        std::optional<std::string> iccid2;
        std::optional<std::string> imei;
        std::optional<std::string> imei2;
        std::optional<std::string> timeZone;
        std::optional<bool> isLocked;
        bool operator==(const Identity&) const = default;
    };

    // Byte counts of the disk-usage domain.
    struct Storage {
        std::optional<std::int64_t> totalDiskCapacity;
        std::optional<std::int64_t> totalDataCapacity;
        std::optional<std::int64_t> totalDataAvailable; // free, counting purgeable space
        std::optional<std::int64_t> totalSystemCapacity;
        std::optional<std::int64_t> amountDataReserved;
        std::optional<std::int64_t> amountDataAvailable; // free, without purgeable space

        // The free space the device reports: its available data amount, else its total data available.
        std::optional<std::int64_t> freeNow() const { return amountDataAvailable ? amountDataAvailable : totalDataAvailable; }
        bool operator==(const Storage&) const = default;
    };

    struct Battery {
        std::optional<int> percent;
        std::optional<bool> isCharging;
        std::optional<bool> isPluggedIn;
        std::optional<bool> fullyCharged;
        bool operator==(const Battery&) const = default;
    };

    struct Backups {
        std::optional<bool> cloudEnabled;
        std::optional<Date> lastCloud;
        std::optional<Date> lastLocal;
        std::optional<bool> localEncrypted;
        bool operator==(const Backups&) const = default;
    };

    struct Screen {
        std::optional<int> width;  // pixels
        std::optional<int> height; // pixels
        std::optional<double> scale;
        bool operator==(const Screen&) const = default;
    };

    Date fetchedAt;
    Identity identity;
    Storage storage;
    Battery battery;
    Backups backups;
    Screen screen;
    CellularInfo cellular;

    // The global domain and the disk-usage, battery, backup and iTunes domains (each possibly empty) and the
    // time of the reading. Never fails: missing or ill-typed values are absent.
    static DeviceOverview fromDomains(const PlistDictionary& root, const PlistDictionary& diskUsage,
                                      const PlistDictionary& battery, const PlistDictionary& backup,
                                      const PlistDictionary& itunes, Date fetchedAt);

    bool operator==(const DeviceOverview&) const = default;
};

void to_json(nlohmann::json& json, const DeviceOverview::Identity& identity);
void from_json(const nlohmann::json& json, DeviceOverview::Identity& identity);
void to_json(nlohmann::json& json, const DeviceOverview::Storage& storage);
void from_json(const nlohmann::json& json, DeviceOverview::Storage& storage);
void to_json(nlohmann::json& json, const DeviceOverview::Battery& battery);
void from_json(const nlohmann::json& json, DeviceOverview::Battery& battery);
void to_json(nlohmann::json& json, const DeviceOverview::Backups& backups);
void from_json(const nlohmann::json& json, DeviceOverview::Backups& backups);
void to_json(nlohmann::json& json, const DeviceOverview::Screen& screen);
void from_json(const nlohmann::json& json, DeviceOverview::Screen& screen);
// All seven parts are required members, each a nested object.
void to_json(nlohmann::json& json, const DeviceOverview& overview);
void from_json(const nlohmann::json& json, DeviceOverview& overview);

} // namespace DeviceCore
