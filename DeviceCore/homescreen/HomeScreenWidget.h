#pragma once
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace DeviceCore {

// One widget to add: the containing app, the extension, the widget kind and the size class.
struct WidgetSpec {
    std::string container;
    std::string extensionID;
    std::string kind;
    std::string gridSize;
    bool operator==(const WidgetSpec&) const = default;
};

// A widget icon on a Home Screen page, as read at one moment (made by `HomeScreenState::widgets`).
struct HomeScreenWidget {
    struct Element {
        std::optional<std::string> uniqueID;
        std::optional<std::string> container;
        std::optional<std::string> extensionID;
        std::optional<std::string> kind;
        bool operator==(const Element&) const = default;
    };

    std::string id;
    std::int64_t page = 0;
    std::int64_t index = 0;
    std::string gridSize;
    std::vector<Element> elements;
    bool isStack = false;
    std::optional<std::string> topElementID;
    std::optional<bool> smartRotate;
    std::optional<bool> suggestions;

    // The position of the element shown on top; 0 when none is named or the named one is missing.
    std::int64_t topIndex() const;
    // The elements that name a container, an extension and a kind, with the widget's grid size.
    std::vector<WidgetSpec> specs() const;

    bool operator==(const HomeScreenWidget&) const = default;
};

void to_json(nlohmann::json& json, const WidgetSpec& spec);
void from_json(const nlohmann::json& json, WidgetSpec& spec);

std::size_t hashValue(const WidgetSpec& spec);
std::size_t hashValue(const HomeScreenWidget::Element& element);
std::size_t hashValue(const HomeScreenWidget& widget);

} // namespace DeviceCore

template <> struct std::hash<DeviceCore::WidgetSpec> {
    std::size_t operator()(const DeviceCore::WidgetSpec& v) const { return DeviceCore::hashValue(v); }
};
template <> struct std::hash<DeviceCore::HomeScreenWidget::Element> {
    std::size_t operator()(const DeviceCore::HomeScreenWidget::Element& v) const { return DeviceCore::hashValue(v); }
};
template <> struct std::hash<DeviceCore::HomeScreenWidget> {
    std::size_t operator()(const DeviceCore::HomeScreenWidget& v) const { return DeviceCore::hashValue(v); }
};
