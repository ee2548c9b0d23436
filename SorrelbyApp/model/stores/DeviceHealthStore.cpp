/*
 * Stores what is learned about each device as separate files in a folder per device, with one
 * widget catalogue directly under the root. An operation takes the lock, works out the path and
 * decodes the file; a merging one then edits the decoded value in memory and writes it back whole.
 * The usage and stability files hold the names of merged reports beside the events, so a report
 * offered twice is skipped. The file-local helpers and file() take no lock and rely on the caller
 * holding it. Nothing is cached between calls.
 */
#include "SorrelbyApp/model/stores/DeviceHealthStore.h"

#include "SorrelbyApp/model/stores/JSONFile.h"

#include "DeviceCore/files/AtomicFile.h"
#include "DeviceCore/models/JSONCoding.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <tuple>
#include <unordered_set>

namespace Sorrelby {

namespace fs = std::filesystem;
using Held = StoreFiles::Held;

namespace {

// These names are part of the format on disk: after a rename, files already saved would read as
// missing.
constexpr const char* usageName = "usage.json";
constexpr const char* stabilityName = "stability.json";
constexpr const char* detailsName = "details.json";
constexpr const char* batteryName = "battery.json";
constexpr const char* privacyName = "privacy-report.json";
constexpr const char* homeScreenName = "homescreen.plist";
constexpr const char* metricsName = "homescreen-metrics.json";
constexpr const char* catalogName = "widget-catalog.json";

std::optional<nlohmann::json> parseFile(const fs::path& file)
{
    const auto text = StoreFiles::readFile(file, DeviceHealthStore::maximumFileBytes);
    if (!text)
        return std::nullopt;
    try {
        return nlohmann::json::parse(*text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Each kind of failure ends as nullopt. An operation that will write the file back uses loadRecord
// instead, which tells a missing file from a broken one.
template <typename T> std::optional<T> decodeRecord(const fs::path& file)
{
    const auto json = parseFile(file);
    if (!json)
        return std::nullopt;
    try {
        return DeviceCore::JSONCoding::record<T>(*json, file.filename().string());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

template <typename T> std::optional<std::vector<T>> decodeList(const fs::path& file)
{
    const auto json = parseFile(file);
    if (!json)
        return std::nullopt;
    try {
        return DeviceCore::JSONCoding::records<T>(*json, file.filename().string());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// What a read-change-write starts from: the decoded file, or the empty value; a file that is there but
// does not read or decode is kept aside before the write that would replace it.
template <typename T> struct Loaded {
    T value{};
    // True when the file existed at loading time but gave no value.
    bool damaged = false;

    // The result of writeJSONFile is not passed on, so a failed write stays silent for the
    // operations that save through here.
    void write(const fs::path& file) const
    {
        if (damaged)
            StoreFiles::keepUnreadable(file);
        writeJSONFile(value, file);
    }
};

template <typename T> Loaded<T> loadRecord(const fs::path& file)
{
    if (auto value = decodeRecord<T>(file))
        return {std::move(*value), false};
    // Existence matters only once decoding has failed. The caller's lock keeps this store's other
    // operations from changing the file between the two steps.
    return {T{}, StoreFiles::existsAsFile(file)};
}

template <typename T> Loaded<std::vector<T>> loadList(const fs::path& file)
{
    if (auto value = decodeList<T>(file))
        return {std::move(*value), false};
    return {{}, StoreFiles::existsAsFile(file)};
}

// Without a precision, to_chars writes the shortest text that reads back as the same double, so
// different times never get the same text. That takes at most 24 characters, well within the
// buffer.
std::string number(double value)
{
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// Identity of a usage event for merging: app com.example.app from 100 to 160.5 gives
// "com.example.app|100|160.5". The numbers contain no bar, so the last two bars always separate
// the times.
std::string eventKey(const DeviceCore::AppUsageEvent& event)
{
    return event.bundleID + "|" + number(event.start.unixSeconds()) + "|" + number(event.end.unixSeconds());
}

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::set<std::string> asSet(const std::vector<std::string>& names) { return {names.begin(), names.end()}; }

} // namespace

fs::path DeviceHealthStore::defaultRoot(const std::string& appBundleID)
{
    return StoreFiles::supportFolder(appBundleID) / "Health";
}

DeviceHealthStore::DeviceHealthStore(fs::path root) : m_root(std::move(root)) {}

// Passes on deviceFolder's refusal of a udid. Callers must check for it: reads then give their
// empty answer, and merges return without writing.
std::optional<fs::path> DeviceHealthStore::file(const std::string& udid, const char* name) const
{
    const auto folder = StoreFiles::deviceFolder(m_root, udid);
    if (!folder)
        return std::nullopt;
    return *folder / name;
}

// A refused udid, a missing file and an undecodable one all give the empty set, which looks the
// same as no report merged yet.
std::set<std::string> DeviceHealthStore::processedReports(const std::string& udid)
{
    const Held held(m_lock);
    const auto path = file(udid, usageName);
    const auto stored = path ? decodeRecord<UsageFile>(*path) : std::nullopt;
    return stored ? asSet(stored->processed) : std::set<std::string>{};
}

std::vector<DeviceCore::AppUsageEvent> DeviceHealthStore::usageEvents(const std::string& udid)
{
    const Held held(m_lock);
    const auto path = file(udid, usageName);
    // Not const, so that the events can be moved out below instead of copied.
    auto stored = path ? decodeRecord<UsageFile>(*path) : std::nullopt;
    return stored ? std::move(stored->events) : std::vector<DeviceCore::AppUsageEvent>{};
}

void DeviceHealthStore::addUsageReports(const std::vector<ReportFile>& reports, const std::string& udid)
{
    const Held held(m_lock);
    const auto path = file(udid, usageName);
    if (!path)
        return;
    Loaded<UsageFile> stored = loadRecord<UsageFile>(*path);
    UsageFile& usage = stored.value;
    // Keys of the stored events, built once per call so that each incoming event needs one lookup
    // rather than a scan of the whole list.
    std::unordered_set<std::string> keys;
    for (const auto& event : usage.events)
        keys.insert(eventKey(event));
    for (const ReportFile& report : reports) {
        // The list grows inside this loop, so a name that occurs twice in one call is also merged
        // only once.
        if (contains(usage.processed, report.name))
            continue;
        // The insert succeeds only for a new key, which drops repeats within a report as well as
        // across reports: two reports that both hold com.example.app from 100 to 160.5 leave one
        // event.
        for (auto& event : DeviceCore::AppUsageReport::parse(std::span<const std::uint8_t>(report.data)))
            if (keys.insert(eventKey(event)).second)
                usage.events.push_back(std::move(event));
        // Recorded even when the report gave no events, so it is not parsed again next time.
        usage.processed.push_back(report.name);
    }
    // Names and events go out in one file and one write, so a report is never marked as merged
    // without its events.
    stored.write(*path);
}

std::set<std::string> DeviceHealthStore::processedStabilityReports(const std::string& udid)
{
    const Held held(m_lock);
    const auto path = file(udid, stabilityName);
    const auto stored = path ? decodeRecord<StabilityFile>(*path) : std::nullopt;
    return stored ? asSet(stored->processed) : std::set<std::string>{};
}

std::vector<DeviceCore::StabilityEvent> DeviceHealthStore::stabilityEvents(const std::string& udid)
{
    const Held held(m_lock);
    const auto path = file(udid, stabilityName);
    auto stored = path ? decodeRecord<StabilityFile>(*path) : std::nullopt;
    return stored ? std::move(stored->events) : std::vector<DeviceCore::StabilityEvent>{};
}

void DeviceHealthStore::addStabilityReports(const std::vector<ReportFile>& reports, const std::string& udid)
{
    const Held held(m_lock);
    const auto path = file(udid, stabilityName);
    if (!path)
        return;
    Loaded<StabilityFile> stored = loadRecord<StabilityFile>(*path);
    StabilityFile& stability = stored.value;
    for (const ReportFile& report : reports) {
        if (contains(stability.processed, report.name))
            continue;
        // No key is checked here, unlike for usage events. Only the report name prevents repeats,
        // so equal events from two differently named reports are both kept.
        for (auto& event : DeviceCore::StabilityReport::parse(std::span<const std::uint8_t>(report.data)))
            stability.events.push_back(std::move(event));
        stability.processed.push_back(report.name);
    }
    stored.write(*path);
}

std::optional<PrivacyReport> DeviceHealthStore::privacyReport(const std::string& udid)
{
    const Held held(m_lock);
    const auto path = file(udid, privacyName);
    return path ? decodeRecord<PrivacyReport>(*path) : std::nullopt;
}

bool DeviceHealthStore::savePrivacyReport(const std::optional<PrivacyReport>& report, const std::string& udid)
{
    const Held held(m_lock);
    const auto path = file(udid, privacyName);
    // Without a folder there is nothing to delete, so a delete counts as done while a save reports
    // false.
    if (!path)
        return !report;
    // The size limit is the one used for reading, so a report that could not be read back is
    // refused now. The document is replaced whole, with no earlier content to load or merge.
    if (report)
        return writeJSONFile(*report, *path, maximumFileBytes);
    // The error is dropped because the result does not depend on it; a file that is already gone
    // is no error for fs::remove anyway.
    std::error_code ignored;
    fs::remove(*path, ignored);
    return true;
}

void DeviceHealthStore::saveLastHomeScreen(const DeviceCore::HomeScreenState& state,
                                           const std::optional<DeviceCore::HomeScreenMetrics>& metrics,
                                           const std::string& udid)
{
    const Held held(m_lock);
    const auto folder = StoreFiles::deviceFolder(m_root, udid);
    if (!folder)
        return;
    // The device's folder may not exist yet. A failure here is not handled separately; the writes
    // below then have no folder to go to.
    std::error_code ignored;
    fs::create_directories(*folder, ignored);
    const DeviceCore::Bytes& bytes = state.plist();
    // The view only borrows the bytes, which stay in scope until the write returns.
    DeviceCore::writeFileAtomically(*folder / homeScreenName,
                                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // Each file is replaced on its own, not the two as a pair, so the metrics on disk can be older
    // than the screen beside them.
    if (metrics)
        writeJSONFile(*metrics, *folder / metricsName);
}

std::optional<DeviceHealthStore::SavedHomeScreen> DeviceHealthStore::lastHomeScreen(const std::string& udid)
{
    const Held held(m_lock);
    const auto folder = StoreFiles::deviceFolder(m_root, udid);
    if (!folder)
        return std::nullopt;
    const auto bytes = StoreFiles::readFile(*folder / homeScreenName, maximumFileBytes);
    // The screen decides whether there is an answer: metrics alone give none, while a screen whose
    // metrics do not decode is still returned, without them.
    if (!bytes)
        return std::nullopt;
    return SavedHomeScreen{DeviceCore::HomeScreenState(DeviceCore::Bytes(bytes->begin(), bytes->end())),
                           decodeRecord<DeviceCore::HomeScreenMetrics>(*folder / metricsName)};
}

std::vector<DeviceCore::WidgetSpec> DeviceHealthStore::recordWidgets(const std::vector<DeviceCore::WidgetSpec>& specs)
{
    const Held held(m_lock);
    const fs::path path = m_root / catalogName;
    Loaded<std::vector<DeviceCore::WidgetSpec>> stored = loadList<DeviceCore::WidgetSpec>(path);
    std::vector<DeviceCore::WidgetSpec>& catalog = stored.value;
    std::vector<DeviceCore::WidgetSpec> added;
    // Checked against both lists, so a widget repeated within specs is added once. With A in the
    // catalogue, specs C, B, C, A leave C and B to add; sorting makes the catalogue A, B, C.
    for (const DeviceCore::WidgetSpec& spec : specs)
        if (std::find(catalog.begin(), catalog.end(), spec) == catalog.end() &&
            std::find(added.begin(), added.end(), spec) == added.end())
            added.push_back(spec);
    // Returns before any write, so a damaged catalogue file also stays where it is until there is
    // a new widget to store.
    if (added.empty())
        return catalog;
    // Only the new widgets are sorted, so earlier entries keep their positions. The stable sort
    // leaves widgets that tie on all three fields in the order they were given.
    std::stable_sort(added.begin(), added.end(), [](const DeviceCore::WidgetSpec& a, const DeviceCore::WidgetSpec& b) {
        return std::tie(a.container, a.kind, a.gridSize) < std::tie(b.container, b.kind, b.gridSize);
    });
    catalog.insert(catalog.end(), added.begin(), added.end());
    stored.write(path);
    return catalog;
}

std::vector<DeviceCore::WidgetSpec> DeviceHealthStore::widgetCatalog()
{
    const Held held(m_lock);
    return decodeList<DeviceCore::WidgetSpec>(m_root / catalogName).value_or(std::vector<DeviceCore::WidgetSpec>{});
}

DeviceDetailsSnapshot DeviceHealthStore::details(const std::string& udid)
{
    const Held held(m_lock);
    const auto path = file(udid, detailsName);
    return (path ? decodeRecord<DeviceDetailsSnapshot>(*path) : std::nullopt).value_or(DeviceDetailsSnapshot{});
}

void DeviceHealthStore::updateDetails(const std::string& udid,
                                      const std::function<void(DeviceDetailsSnapshot&)>& change)
{
    const Held held(m_lock);
    const auto path = file(udid, detailsName);
    if (!path)
        return;
    Loaded<DeviceDetailsSnapshot> stored = loadRecord<DeviceDetailsSnapshot>(*path);
    // If change throws, the write below is never reached and the file keeps its earlier contents.
    change(stored.value);
    stored.write(*path);
}

std::vector<BatteryReading> DeviceHealthStore::batteryReadings(const std::string& udid)
{
    const Held held(m_lock);
    const auto path = file(udid, batteryName);
    return (path ? decodeList<BatteryReading>(*path) : std::nullopt).value_or(std::vector<BatteryReading>{});
}

std::optional<double> DeviceHealthStore::healthPercent(const DeviceCore::BatteryHealth& health)
{
    // Presence is tested before either value is read, and a design capacity of at least 1 also
    // rules out a division by zero.
    if (!health.designCapacity || !health.fullChargeCapacity || *health.designCapacity < 1 ||
        *health.fullChargeCapacity < 1)
        return std::nullopt;
    // Divided as doubles to keep the fraction: 2700 of 3000 gives 90, while 3100 of 3000 gives
    // about 103.3 and is capped at 100.
    const double ratio = static_cast<double>(*health.fullChargeCapacity) / static_cast<double>(*health.designCapacity);
    return std::min(ratio * 100, 100.0);
}

void DeviceHealthStore::recordBattery(const DeviceCore::BatteryHealth& health, const std::string& udid,
                                      DeviceCore::Date now, const Calendar& calendar)
{
    // Needs no file, so a battery without a usable figure is turned away before the lock is taken.
    const auto figure = healthPercent(health);
    if (!figure)
        return;
    const Held held(m_lock);
    const auto path = file(udid, batteryName);
    if (!path)
        return;
    Loaded<std::vector<BatteryReading>> stored = loadList<BatteryReading>(*path);
    std::vector<BatteryReading>& readings = stored.value;
    // The calendar decides what one day is: a reading at 23:50 and one at 00:10 the next day both
    // stay, while one at 09:00 gives way to one at 18:00.
    std::erase_if(readings, [&](const BatteryReading& reading) { return calendar.isDateInSameDay(reading.date, now); });
    readings.push_back(BatteryReading{now, *figure, health.cycleCount});
    // Appending alone would not keep the order: if the clock was set back, now can be earlier than
    // readings already stored.
    std::stable_sort(readings.begin(), readings.end(),
                     [](const BatteryReading& a, const BatteryReading& b) { return a.date < b.date; });
    stored.write(*path);
}

void DeviceHealthStore::remove(const std::string& udid)
{
    const Held held(m_lock);
    // A refused udid gives no folder, and then nothing is deleted.
    if (const auto folder = StoreFiles::deviceFolder(m_root, udid))
        StoreFiles::removeQuietly(*folder);
}

// This function and the three below stay in the namespace of their types because the JSON library
// finds them by argument-dependent lookup.
void to_json(nlohmann::json& json, const DeviceHealthStore::UsageFile& file)
{
    json = nlohmann::json::object();
    json["processed"] = file.processed;
    json["events"] = file.events;
}

void from_json(const nlohmann::json& json, DeviceHealthStore::UsageFile& file)
{
    using namespace DeviceCore::JSONCoding;
    // A key added later must be allowed to be absent. Otherwise files already on disk stop
    // decoding, read as empty and are set aside at the next merge.
    file.processed = strings(requireArray(json, "processed"), "processed");
    file.events = records<DeviceCore::AppUsageEvent>(requireArray(json, "events"), "events");
}

void to_json(nlohmann::json& json, const DeviceHealthStore::StabilityFile& file)
{
    json = nlohmann::json::object();
    json["processed"] = file.processed;
    json["events"] = file.events;
}

void from_json(const nlohmann::json& json, DeviceHealthStore::StabilityFile& file)
{
    using namespace DeviceCore::JSONCoding;
    // The keys must match those written by the to_json above.
    file.processed = strings(requireArray(json, "processed"), "processed");
    file.events = records<DeviceCore::StabilityEvent>(requireArray(json, "events"), "events");
}

} // namespace Sorrelby
