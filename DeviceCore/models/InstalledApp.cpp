/*
 * Turns one Browse entry, a property-list dictionary, into an InstalledApp, derives a name, a
 * total size, permissions and background modes from it, and carries it to and from JSON. Both
 * fromBrowseEntry overloads run appFromEntry, which walks the entry once, files a pointer to each
 * known value by its Field, then fills the app from those pointers. The lookup table behind that
 * walk is built on first use and afterwards only read. Permissions and background modes are worked
 * out on each call from the stored raw texts, and JSON holds those texts, not the derived lists.
 */
#include "DeviceCore/models/InstalledApp.h"

#include "DeviceCore/models/DeviceKeys.h"
#include "DeviceCore/models/JSONCoding.h"
#include "DeviceCore/models/PlistReading.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace DeviceCore {

namespace {

// What each key of a Browse entry fills; a scan reads thousands of entries, so the entry is walked once
// and each key looked up here instead of searching the entry for every field.
enum class Field : std::uint8_t {
    // `count` must stay last: it sizes the `found` array in appFromEntry and is the placeholder of
    // an unused slot.
    bundleID, displayName, bundleName, shortVersion, buildVersion, applicationType, appSize, dataSize, store,
    fileSharing, backgroundModes, offloaded, appClip, executable, accountKey, permission, count
};

// The known keys nearly all differ in their length or in five of their letters, so those are hash enough;
// an equal hash is settled by comparing the texts.
struct KeyHash {
    std::size_t operator()(std::string_view key) const noexcept
    {
        // Without this, n - 1 would wrap around and the letter reads would go past the end.
        if (key.empty())
            return 0;
        const std::size_t n = key.size();
        // The step through unsigned char keeps a byte above 127 from being sign-extended, which
        // would flood the higher bits of the mix.
        const auto letter = [&](std::size_t at) { return static_cast<std::uint64_t>(static_cast<unsigned char>(key[at])); };
        // Takes the first, last and three inner letters, each in a byte of its own above the
        // length. The 18 letters of "CFBundleIdentifier" give positions 0, 6, 9, 12 and 17: C, l,
        // d, t, r. In a one-letter key all five positions are 0, which is still in range.
        const std::uint64_t mixed = n ^ letter(0) << 8 ^ letter(n / 3) << 16 ^ letter(n / 2) << 24 ^
                                    letter(n * 2 / 3) << 32 ^ letter(n - 1) << 40;
        // In a product, low bits influence higher ones but not the reverse, so the top byte that
        // `home` takes depends on the length and all five letters.
        return static_cast<std::size_t>(mixed * 0x9E3779B97F4A7C15ull);
    }
};

// An open-addressed table: a lookup is one hash, a shift and mostly one comparison, where a node-based map
// would chase pointers for each of the thousands of keys a scan reads.
class FieldTable {
public:
    // Linear probing from the home slot; adding a key again replaces its field. Only a view is
    // stored, so the key's text must outlive the table.
    void add(std::string_view key, Field field)
    {
        std::size_t at = home(key);
        while (!m_slots[at].key.empty() && m_slots[at].key != key)
            at = (at + 1) & mask;
        m_slots[at] = {key, field};
    }

    // A miss ends at the first free slot, so the loop relies on the table never being full. The
    // free-slot test comes first, hence an empty key is never found.
    std::optional<Field> find(std::string_view key) const
    {
        for (std::size_t at = home(key);; at = (at + 1) & mask) {
            const Slot& slot = m_slots[at];
            if (slot.key.empty())
                return std::nullopt;
            if (slot.key == key)
                return slot.field;
        }
    }

private:
    static constexpr std::size_t capacity = 256; // well over twice the known keys, so probes stay short
    // Works as a wrap-around only because the capacity is a power of two: after slot 255 comes 256
    // & 255 = 0.
    static constexpr std::size_t mask = capacity - 1;
    // The hash's top byte: its low bits come from the key's length alone, so keys of one length would share
    // a run of slots.
    static std::size_t home(std::string_view key) { return static_cast<std::uint64_t>(KeyHash{}(key)) >> 56; }
    static_assert(capacity == 256, "a home is one byte");
    struct Slot {
        // An empty key marks a free slot.
        std::string_view key;
        Field field = Field::count;
    };
    std::array<Slot, capacity> m_slots{};
};

const FieldTable& fieldsByKey()
{
    // A function-local static: the lambda runs once, on the first call, and the language makes
    // concurrent first calls wait for it.
    static const FieldTable fields = [] {
        namespace Key = DeviceKeys::App;
        FieldTable table;
        const std::pair<std::string_view, Field> named[] = {
            {Key::bundleID, Field::bundleID},
            {Key::displayName, Field::displayName},
            {Key::bundleName, Field::bundleName},
            {Key::shortVersion, Field::shortVersion},
            {Key::buildVersion, Field::buildVersion},
            {Key::applicationType, Field::applicationType},
            {Key::staticDiskUsage, Field::appSize},
            {Key::dynamicDiskUsage, Field::dataSize},
            {Key::storeMetadata, Field::store},
            {Key::fileSharing, Field::fileSharing},
            {Key::backgroundModes, Field::backgroundModes},
            {Key::offloaded, Field::offloaded},
            {Key::appClip, Field::appClip},
            {Key::executable, Field::executable},
            {Key::accountKey, Field::accountKey},
        };
        for (const auto& [key, field] : named)
            table.add(key, field);
        for (const auto& key : AppPermissions::allKeys()) { // the list lives as long as the program
            if (!table.find(key)) // a key named above keeps its field
                table.add(key, Field::permission);
        }
        return table;
    }();
    return fields;
}

// The texts of an entry the caller keeps are copied; those of one it hands over are moved out.
std::optional<std::string> text(const Plist* value) { return PlistReading::string(value); }
// Overload resolution on the pointer's constness picks copying or taking, so appFromEntry can be
// written once for both kinds of entry. A taken value should not be read a second time.
std::optional<std::string> text(Plist* value) { return PlistReading::takeString(value); }
std::optional<std::vector<std::string>> texts(const Plist* value) { return PlistReading::strings(value); }
std::optional<std::vector<std::string>> texts(Plist* value) { return PlistReading::takeStrings(value); }
std::optional<std::string> textOrNumber(const Plist* value) { return PlistReading::textOrIntegerText(value); }
std::optional<std::string> textOrNumber(Plist* value) { return PlistReading::takeTextOrIntegerText(value); }

// Entry is deduced as a const or a mutable dictionary, and Value follows it; that alone decides
// between copying and moving below.
template <typename Entry> std::optional<InstalledApp> appFromEntry(Entry& entry)
{
    using namespace PlistReading;
    using Value = std::conditional_t<std::is_const_v<Entry>, const Plist, Plist>;
    const auto& fields = fieldsByKey();
    // Starts as all null pointers, so a field the entry lacks stays null. The pointers lead into
    // the entry itself, which must not gain or lose members while they are in use.
    std::array<Value*, static_cast<std::size_t>(Field::count)> found{};
    std::map<std::string, std::string> purposes;
    for (auto& member : entry) {
        const auto field = fields.find(member.key);
        if (!field)
            continue;
        if (*field == Field::permission) {
            // A purpose that is not a text is left out, while an empty one is kept: the permission
            // is still declared.
            if (auto purpose = text(&member.value))
                purposes.emplace(member.key, std::move(*purpose));
        } else {
            found[static_cast<std::size_t>(*field)] = &member.value;
        }
    }
    const auto at = [&](Field field) { return found[static_cast<std::size_t>(field)]; };

    // Checked before the rest is read, as an app without an identifier is rejected whole. In a
    // handed-over entry the purposes have already been moved out by then, so it is used up even
    // when the result is none.
    auto bundleID = text(at(Field::bundleID));
    if (!bundleID || bundleID->empty())
        return std::nullopt;

    // `documentsSize` is not filled from the entry and stays absent here.
    InstalledApp app;
    app.bundleID = std::move(*bundleID);
    app.displayName = text(at(Field::displayName));
    app.bundleName = text(at(Field::bundleName));
    app.shortVersion = text(at(Field::shortVersion));
    app.buildVersion = text(at(Field::buildVersion));
    app.applicationType = text(at(Field::applicationType));
    app.appSize = int64(at(Field::appSize));
    app.dataSize = int64(at(Field::dataSize));
    // Const for both kinds of entry, so the store metadata is passed on for reading only, even
    // when the entry is handed over.
    if (const Plist* metadata = at(Field::store))
        app.store = StoreMetadata::fromITunesMetadata(*metadata);
    app.supportsFileSharing = boolean(at(Field::fileSharing));
    // An absent list becomes an empty one. The two differ under operator==, though
    // backgroundModes() returns nothing for either.
    app.backgroundModeValues = texts(at(Field::backgroundModes)).value_or(std::vector<std::string>{});
    app.isOffloaded = boolean(at(Field::offloaded));
    app.isAppClip = boolean(at(Field::appClip));
    app.executable = text(at(Field::executable));
    app.accountKey = textOrNumber(at(Field::accountKey)); // compared as texts
    app.permissionPurposes = std::move(purposes);
    return app;
}

} // namespace

std::optional<InstalledApp> InstalledApp::fromBrowseEntry(const PlistDictionary& entry)
{
    return appFromEntry(entry);
}

std::optional<InstalledApp> InstalledApp::fromBrowseEntry(PlistDictionary&& entry)
{
    // A named rvalue reference is itself an lvalue, so Entry is deduced as the non-const
    // dictionary and the taking overloads apply.
    return appFromEntry(entry);
}

// Chooses by presence, not content: a display name that is present but empty is returned as it is.
// The reference points into this app, so it must not outlive the app or a change to the chosen
// field.
const std::string& InstalledApp::name() const
{
    if (displayName)
        return *displayName;
    if (bundleName)
        return *bundleName;
    return bundleID;
}

std::optional<std::int64_t> InstalledApp::totalSize() const
{
    if (!appSize && !dataSize)
        return std::nullopt;
    // With an app size of 300 and no data size this adds 300 and 0; two absent sizes have already
    // left above, so an unknown total is not shown as 0.
    return PlistReading::addSizes(appSize.value_or(0), dataSize.value_or(0));
}

std::vector<InstalledApp::Permission> InstalledApp::permissions() const
{
    std::vector<Permission> result;
    if (!permissionPurposes)
        return result;
    for (const AppPermission permission : AppPermissions::allCases()) {
        for (const auto key : AppPermissions::usageKeys(permission)) {
            // The map compares std::string keys only, so the key has to be turned into one for the
            // lookup.
            const auto it = permissionPurposes->find(std::string(key));
            if (it != permissionPurposes->end()) {
                result.push_back({permission, it->second});
                // One result per permission: when an app declares two keys of the same permission,
                // the purpose of the earlier key in usageKeys wins.
                break;
            }
        }
    }
    return result;
}

std::vector<BackgroundMode> InstalledApp::backgroundModes() const
{
    std::vector<BackgroundMode> result;
    if (!backgroundModeValues)
        return result;
    // A mode listed twice appears twice in the result.
    for (const auto& raw : *backgroundModeValues) {
        if (auto mode = BackgroundModes::fromRawValue(raw))
            result.push_back(*mode);
    }
    return result;
}

// The member names here and in from_json must stay the same; a renamed optional member would read
// back as absent without an error.
void to_json(nlohmann::json& json, const InstalledApp& app)
{
    using namespace JSONCoding;
    json = nlohmann::json::object();
    json["bundleID"] = app.bundleID;
    putOptional(json, "displayName", app.displayName);
    putOptional(json, "bundleName", app.bundleName);
    putOptional(json, "shortVersion", app.shortVersion);
    putOptional(json, "buildVersion", app.buildVersion);
    putOptional(json, "applicationType", app.applicationType);
    putOptional(json, "appSize", app.appSize);
    putOptional(json, "dataSize", app.dataSize);
    putOptional(json, "documentsSize", app.documentsSize);
    putOptional(json, "store", app.store);
    putOptional(json, "supportsFileSharing", app.supportsFileSharing);
    putOptional(json, "permissionPurposes", app.permissionPurposes);
    putOptional(json, "backgroundModeValues", app.backgroundModeValues);
    putOptional(json, "isOffloaded", app.isOffloaded);
    putOptional(json, "isAppClip", app.isAppClip);
    putOptional(json, "executable", app.executable);
    putOptional(json, "accountKey", app.accountKey);
}

// Assigns every field, so nothing of the app's former content survives a complete read. A missing
// `bundleID` or a member of the wrong type throws, and since fields are set one by one, the app
// may then be partly overwritten.
void from_json(const nlohmann::json& json, InstalledApp& app)
{
    using namespace JSONCoding;
    app.bundleID = requireString(json, "bundleID");
    app.displayName = optionalString(json, "displayName");
    app.bundleName = optionalString(json, "bundleName");
    app.shortVersion = optionalString(json, "shortVersion");
    app.buildVersion = optionalString(json, "buildVersion");
    app.applicationType = optionalString(json, "applicationType");
    app.appSize = optionalInteger(json, "appSize");
    app.dataSize = optionalInteger(json, "dataSize");
    app.documentsSize = optionalInteger(json, "documentsSize");
    app.store = optionalRecord<StoreMetadata>(json, "store");
    app.supportsFileSharing = optionalBoolean(json, "supportsFileSharing");
    app.permissionPurposes = optionalStringMap(json, "permissionPurposes");
    app.backgroundModeValues = optionalStrings(json, "backgroundModeValues");
    app.isOffloaded = optionalBoolean(json, "isOffloaded");
    app.isAppClip = optionalBoolean(json, "isAppClip");
    app.executable = optionalString(json, "executable");
    app.accountKey = optionalString(json, "accountKey");
}

} // namespace DeviceCore
