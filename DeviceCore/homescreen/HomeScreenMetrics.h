#pragma once
#include "DeviceCore/plist/Plist.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace DeviceCore {

// The grid of one device's Home Screen, its Dock, its folder pages and its screen size in points.
struct HomeScreenMetrics {
    enum class FoldablePosture { closed, open };

    struct WidgetSpan {
        std::int64_t width = 0;
        std::int64_t height = 0;
        bool operator==(const WidgetSpan&) const = default;
    };

    std::int64_t columns = 0;
    std::int64_t rows = 0;
    std::int64_t dockCapacity = 0;
    std::int64_t folderColumns = 0;
    std::int64_t folderRows = 0;
    std::optional<std::int64_t> widthPoints;
    std::optional<std::int64_t> heightPoints;
    bool compactWidgets = false;

    // The device's icon-metrics answer; none when it does not describe a grid.
    static std::optional<HomeScreenMetrics> fromRaw(const PlistDictionary& raw,
                                                    const std::optional<std::string>& deviceClass);
    // The default phone, for devices that give no metrics.
    static const HomeScreenMetrics& iPhone();

    bool sameScreen(const HomeScreenMetrics& as) const;
    std::int64_t pageCells() const;
    std::int64_t folderPageCapacity() const;
    double aspectRatio() const;
    WidgetSpan widgetSpan(const std::string& gridSize) const;
    std::int64_t widgetCells(const std::string& gridSize) const;
    std::optional<FoldablePosture> foldablePosture() const;
    HomeScreenMetrics showing(FoldablePosture posture) const;
    std::optional<std::string> screenShapeNote(const std::optional<std::string>& deviceClass, bool calibrated) const;

    bool operator==(const HomeScreenMetrics&) const = default;
};

void to_json(nlohmann::json& json, const HomeScreenMetrics& metrics);
void from_json(const nlohmann::json& json, HomeScreenMetrics& metrics);

std::size_t hashValue(const HomeScreenMetrics& metrics);

} // namespace DeviceCore

template <> struct std::hash<DeviceCore::HomeScreenMetrics> {
    std::size_t operator()(const DeviceCore::HomeScreenMetrics& v) const { return DeviceCore::hashValue(v); }
};
