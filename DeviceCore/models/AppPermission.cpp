/*
 * Answers what to show for an app permission and which Info.plist usage keys declare it.
 * Everything comes from one constant table indexed by the enum's numeric value, so the table and
 * AppPermission must keep the same order. The lookups read a single row, while `allCases` and
 * `allKeys` build their lists once, on first use, and return references to them.
 */
#include "DeviceCore/models/AppPermission.h"

namespace DeviceCore::AppPermissions {

namespace {

// Owns nothing: the views point at string literals and the span at one of the key arrays below,
// all of which live as long as the program.
struct Row {
    std::string_view title;
    std::string_view symbol;
    bool sensitive;
    std::span<const std::string_view> keys;
};

// These are Apple's Info.plist key names and must match them exactly. A permission has several
// where the platform uses more than one key for it.
constexpr std::string_view locationAlwaysKeys[] = {"NSLocationAlwaysAndWhenInUseUsageDescription",
                                                   "NSLocationAlwaysUsageDescription"};
constexpr std::string_view locationWhenInUseKeys[] = {"NSLocationWhenInUseUsageDescription"};
constexpr std::string_view cameraKeys[] = {"NSCameraUsageDescription"};
constexpr std::string_view microphoneKeys[] = {"NSMicrophoneUsageDescription"};
constexpr std::string_view photosKeys[] = {"NSPhotoLibraryUsageDescription"};
constexpr std::string_view photosAddKeys[] = {"NSPhotoLibraryAddUsageDescription"};
constexpr std::string_view contactsKeys[] = {"NSContactsUsageDescription"};
// Three keys lead to one "Calendars" row, so full and write-only access are not told apart by
// permission.
constexpr std::string_view calendarsKeys[] = {"NSCalendarsUsageDescription", "NSCalendarsFullAccessUsageDescription",
                                              "NSCalendarsWriteOnlyAccessUsageDescription"};
constexpr std::string_view remindersKeys[] = {"NSRemindersUsageDescription", "NSRemindersFullAccessUsageDescription"};
constexpr std::string_view bluetoothKeys[] = {"NSBluetoothAlwaysUsageDescription",
                                              "NSBluetoothPeripheralUsageDescription"};
constexpr std::string_view localNetworkKeys[] = {"NSLocalNetworkUsageDescription"};
constexpr std::string_view trackingKeys[] = {"NSUserTrackingUsageDescription"};
// "Share" is the key for reading health data and "Update" the one for writing it.
constexpr std::string_view healthKeys[] = {"NSHealthShareUsageDescription", "NSHealthUpdateUsageDescription"};
constexpr std::string_view motionKeys[] = {"NSMotionUsageDescription"};
constexpr std::string_view faceIDKeys[] = {"NSFaceIDUsageDescription"};
constexpr std::string_view homeKitKeys[] = {"NSHomeKitUsageDescription"};
constexpr std::string_view mediaKeys[] = {"NSAppleMusicUsageDescription"};
constexpr std::string_view speechKeys[] = {"NSSpeechRecognitionUsageDescription"};
constexpr std::string_view siriKeys[] = {"NSSiriUsageDescription"};
// This key starts with "NFC" and not "NS"; that is the platform's own spelling.
constexpr std::string_view nfcKeys[] = {"NFCReaderUsageDescription"};
constexpr std::string_view focusKeys[] = {"NSFocusStatusUsageDescription"};
constexpr std::string_view nearbyKeys[] = {"NSNearbyInteractionUsageDescription",
                                           "NSNearbyInteractionAllowOnceUsageDescription"};

// In declaration order of AppPermission.
constexpr Row rows[] = {
    {"Location, even in the background", "location.fill", true, locationAlwaysKeys},
    {"Location while open", "location", false, locationWhenInUseKeys},
    {"Camera", "camera", true, cameraKeys},
    {"Microphone", "mic", true, microphoneKeys},
    {"Photos", "photo.on.rectangle", true, photosKeys},
    {"Add to Photos", "photo.badge.plus", false, photosAddKeys},
    {"Contacts", "person.crop.circle", true, contactsKeys},
    {"Calendars", "calendar", false, calendarsKeys},
    {"Reminders", "checklist", false, remindersKeys},
    {"Bluetooth", "dot.radiowaves.left.and.right", false, bluetoothKeys},
    {"Local network", "network", false, localNetworkKeys},
    {"Track you across other apps", "eye", true, trackingKeys},
    {"Health data", "heart", true, healthKeys},
    {"Motion & Fitness", "figure.walk", false, motionKeys},
    {"Face ID", "faceid", false, faceIDKeys},
    {"Home", "house", false, homeKitKeys},
    {"Apple Music & media", "music.note", false, mediaKeys},
    {"Speech recognition", "waveform", false, speechKeys},
    {"Siri", "mic.badge.plus", false, siriKeys},
    {"NFC tags", "wave.3.right", false, nfcKeys},
    {"Focus status", "moon", false, focusKeys},
    {"Nearby devices", "antenna.radiowaves.left.and.right", false, nearbyKeys},
};
// Stops the build when a row is added or removed without changing the number, which must also
// match the array size in `allCases`. It does not notice two rows in the wrong order.
static_assert(std::size(rows) == 22);

// No range check: the value must lie between 0 and 21. Value 0 gives the background location row,
// and value 2 gives "Camera".
const Row& row(AppPermission permission) { return rows[static_cast<std::size_t>(permission)]; }

} // namespace

const std::array<AppPermission, 22>& allCases()
{
    static const auto cases = [] {
        std::array<AppPermission, 22> result{};
        // Casting 0 to 21 yields the enumerators only while they are numbered from 0 without gaps,
        // the same condition that `row` depends on.
        for (std::size_t i = 0; i < result.size(); ++i)
            result[i] = static_cast<AppPermission>(i);
        return result;
    }();
    return cases;
}

// The returned view refers to a literal in the table, so callers may keep it without copying.
std::string_view title(AppPermission permission) { return row(permission).title; }
std::string_view symbol(AppPermission permission) { return row(permission).symbol; }
bool isSensitive(AppPermission permission) { return row(permission).sensitive; }
std::span<const std::string_view> usageKeys(AppPermission permission) { return row(permission).keys; }

// Joins the keys of all rows in table order, 29 strings at present. No key appears under two
// permissions, so the list has no duplicates; a key shared by two rows would be listed twice.
const std::vector<std::string>& allKeys()
{
    // Initialization of a local static runs once even when several threads make the first call
    // together.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> result;
        for (const Row& entry : rows)
            result.insert(result.end(), entry.keys.begin(), entry.keys.end());
        return result;
    }();
    return keys;
}

} // namespace DeviceCore::AppPermissions
