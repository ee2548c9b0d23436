/*
 * Turns a device's raw icon metrics into a checked grid and answers sizing questions from it:
 * cells on a page, cells under a widget, the screen's proportions and whether its shape is that of
 * a foldable. Only a grid with at least one column and one row is accepted from raw data; the Dock
 * and folder values fall back to defaults when absent. The screen size is optional, so the methods
 * using it check both sides first. Posture is worked out from width and height on each call and is
 * not stored, which is why switching posture only means replacing those two numbers.
 */
#include "DeviceCore/homescreen/HomeScreenMetrics.h"

#include "DeviceCore/models/JSONCoding.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <limits>

namespace DeviceCore {

namespace {

// A number as the device's metrics use them: integer, real (cut toward zero) or Boolean.
std::optional<std::int64_t> numberAt(const PlistDictionary& raw, std::string_view key)
{
    const Plist* value = raw.find(key);
    if (!value)
        return std::nullopt;
    // Tested before isNumber so that a Boolean counts as 1 or 0. A `false` column count thus
    // becomes 0 and is turned down by fromRaw.
    if (const bool* flag = value->boolean())
        return *flag ? 1 : 0;
    if (!value->isNumber())
        return std::nullopt;
    return value->asInt64();
}

// Products of device-given counts must not overflow.
std::int64_t saturatingProduct(std::int64_t a, std::int64_t b)
{
    std::int64_t product = 0;
    // An overflow means neither factor is zero, so comparing the signs tells which limit the true
    // product passed: -2 times the largest value gives the minimum.
    if (__builtin_mul_overflow(a, b, &product))
        return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return product;
}

// The sizes in points that showing() puts in place. They must keep shapes that foldablePosture
// recognises: 951 by 669 is wider than high, and 678 / 466 is about 1.45.
constexpr std::int64_t openWidth = 951, openHeight = 669;
constexpr std::int64_t closedWidth = 466, closedHeight = 678;
// Height over width below this counts as a closed foldable. The default phone, 956 / 440 or about
// 2.17, lies above it.
constexpr double foldableRatio = 1.9;

} // namespace

std::optional<HomeScreenMetrics> HomeScreenMetrics::fromRaw(const PlistDictionary& raw,
                                                            const std::optional<std::string>& deviceClass)
{
    if (raw.empty())
        return std::nullopt;
    const auto columns = numberAt(raw, "homeScreenIconColumns");
    if (!columns)
        return std::nullopt;
    const auto rows = numberAt(raw, "homeScreenIconRows");
    if (!rows)
        return std::nullopt;
    // Zero or negative counts would leave a page without cells, so the whole answer is turned down
    // instead of being patched with defaults.
    if (*columns < 1 || *rows < 1)
        return std::nullopt;
    HomeScreenMetrics metrics;
    metrics.columns = *columns;
    metrics.rows = *rows;
    // The defaults replace only a missing or non-numeric entry. A number that is present is kept
    // as given, even 0, so users of the folder capacity apply their own lower bound.
    metrics.dockCapacity = numberAt(raw, "homeScreenIconDockMaxCount").value_or(4);
    metrics.folderColumns = numberAt(raw, "homeScreenIconFolderColumns").value_or(3);
    metrics.folderRows = numberAt(raw, "homeScreenIconFolderRows").value_or(3);
    metrics.widthPoints = numberAt(raw, "homeScreenWidth");
    metrics.heightPoints = numberAt(raw, "homeScreenHeight");
    // Needs an exact match; without a device class the larger phone spans apply.
    metrics.compactWidgets = deviceClass && *deviceClass == "iPad";
    return metrics;
}

const HomeScreenMetrics& HomeScreenMetrics::iPhone()
{
    // Built once, on the first call, and alive until the program ends, so callers may keep the
    // reference. The values follow the declaration order of the fields: moving a field in the
    // struct would shift them.
    static const HomeScreenMetrics metrics{4, 6, 4, 3, 3, 440, 956, false};
    return metrics;
}

// Leaves out the Dock, folder and widget settings. Two missing widths count as equal, a missing
// and a known one do not.
bool HomeScreenMetrics::sameScreen(const HomeScreenMetrics& as) const
{
    return columns == as.columns && rows == as.rows && widthPoints == as.widthPoints && heightPoints == as.heightPoints;
}

std::int64_t HomeScreenMetrics::pageCells() const { return saturatingProduct(columns, rows); }

std::int64_t HomeScreenMetrics::folderPageCapacity() const { return saturatingProduct(folderColumns, folderRows); }

double HomeScreenMetrics::aspectRatio() const
{
    // Requiring both sides to be at least 1 also rules out a division by zero. Otherwise the
    // default phone's proportions are used.
    if (widthPoints && heightPoints && *widthPoints >= 1 && *heightPoints >= 1)
        return static_cast<double>(*heightPoints) / static_cast<double>(*widthPoints);
    return 956.0 / 440.0;
}

// An unknown size name is treated as the small widget. On a compact grid small, medium, large and
// extraLarge cover 1, 2, 4 and 8 cells; elsewhere they cover 4, 8, 16 and 16.
HomeScreenMetrics::WidgetSpan HomeScreenMetrics::widgetSpan(const std::string& gridSize) const
{
    if (gridSize == "medium")
        return compactWidgets ? WidgetSpan{2, 1} : WidgetSpan{4, 2};
    if (gridSize == "large")
        return compactWidgets ? WidgetSpan{2, 2} : WidgetSpan{4, 4};
    if (gridSize == "extraLarge")
        return compactWidgets ? WidgetSpan{4, 2} : WidgetSpan{4, 4};
    return compactWidgets ? WidgetSpan{1, 1} : WidgetSpan{2, 2};
}

std::int64_t HomeScreenMetrics::widgetCells(const std::string& gridSize) const
{
    const WidgetSpan span = widgetSpan(gridSize);
    return span.width * span.height;
}

// Judges by shape alone, so a tablet-like 768 by 1024 also gives closed; screenShapeNote therefore
// checks the device class first.
std::optional<HomeScreenMetrics::FoldablePosture> HomeScreenMetrics::foldablePosture() const
{
    if (!widthPoints || !heightPoints || *widthPoints < 1 || *heightPoints < 1)
        return std::nullopt;
    const std::int64_t w = *widthPoints, h = *heightPoints;
    if (h < w)
        return FoldablePosture::open;
    // The division is done in floating point because integers would cut 956 / 440 down to 2. A
    // square screen gets here as well, with ratio 1, and counts as closed.
    if (static_cast<double>(h) / static_cast<double>(w) < foldableRatio)
        return FoldablePosture::closed;
    return std::nullopt;
}

// Returns a copy with only the screen size replaced; grid, Dock and folders stay. A screen that is
// no foldable, or already has the wanted posture, comes back unchanged. Opening and closing again
// yields the fixed closed size, not the size it started with.
HomeScreenMetrics HomeScreenMetrics::showing(FoldablePosture posture) const
{
    HomeScreenMetrics result = *this;
    const auto shape = foldablePosture();
    if (shape == FoldablePosture::open && posture == FoldablePosture::closed) {
        result.widthPoints = closedWidth;
        result.heightPoints = closedHeight;
    } else if (shape == FoldablePosture::closed && posture == FoldablePosture::open) {
        result.widthPoints = openWidth;
        result.heightPoints = openHeight;
    }
    return result;
}

std::optional<std::string> HomeScreenMetrics::screenShapeNote(const std::optional<std::string>& deviceClass,
                                                              bool calibrated) const
{
    if (!deviceClass || *deviceClass != "iPhone")
        return std::nullopt;
    const auto shape = foldablePosture();
    if (!shape)
        return std::nullopt;
    std::string note = "This is a foldable. The picture is drawn from measurements of Apple's iPhone Duo simulator";
    note += calibrated ? "." : ", so small differences from the real device are possible.";
    if (*shape == FoldablePosture::open)
        note += " Open, the left half is widgets: they can't be read from a computer.";
    return note;
}

void to_json(nlohmann::json& json, const HomeScreenMetrics& m)
{
    // Replaces whatever the value held before, so no stale keys remain.
    json = nlohmann::json::object();
    json["columns"] = m.columns;
    json["rows"] = m.rows;
    json["dockCapacity"] = m.dockCapacity;
    json["folderColumns"] = m.folderColumns;
    json["folderRows"] = m.folderRows;
    JSONCoding::putOptional(json, "widthPoints", m.widthPoints);
    JSONCoding::putOptional(json, "heightPoints", m.heightPoints);
    json["compactWidgets"] = m.compactWidgets;
}

void from_json(const nlohmann::json& json, HomeScreenMetrics& m)
{
    // The key names must stay the same as in to_json, or saved metrics can no longer be read back.
    m.columns = JSONCoding::requireInteger(json, "columns");
    m.rows = JSONCoding::requireInteger(json, "rows");
    m.dockCapacity = JSONCoding::requireInteger(json, "dockCapacity");
    m.folderColumns = JSONCoding::requireInteger(json, "folderColumns");
    m.folderRows = JSONCoding::requireInteger(json, "folderRows");
    m.widthPoints = JSONCoding::optionalInteger(json, "widthPoints");
    m.heightPoints = JSONCoding::optionalInteger(json, "heightPoints");
    m.compactWidgets = JSONCoding::requireBoolean(json, "compactWidgets");
}

std::size_t hashValue(const HomeScreenMetrics& m)
{
    std::size_t seed = 0;
    // Each step mixes in the previous seed, so order matters: 4 columns by 6 rows is not folded in
    // the same way as 6 by 4.
    auto combine = [&](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    for (std::int64_t v : {m.columns, m.rows, m.dockCapacity, m.folderColumns, m.folderRows})
        combine(std::hash<std::int64_t>{}(v));
    for (const auto& size : {m.widthPoints, m.heightPoints}) {
        // Presence is mixed in before the value, so a missing size and a size of 0 take different
        // paths.
        combine(size.has_value());
        if (size)
            combine(std::hash<std::int64_t>{}(*size));
    }
    combine(m.compactWidgets);
    return seed;
}

} // namespace DeviceCore
