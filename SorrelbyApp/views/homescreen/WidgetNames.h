#pragma once
#include "SorrelbyApp/model/apps/AppRow.h"

#include "DeviceCore/homescreen/HomeScreenLayout.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Sorrelby {

// What a drawn widget calls the apps that provide it.
namespace WidgetNames {

// The device maker's own apps that offer widgets, by container bundle ID (matched exactly).
const std::vector<std::pair<std::string, std::string>>& builtInWidgetApps();
std::optional<std::string> builtInWidgetAppName(const std::string& containerBundleID);

// A container's name: its app row's display name (else bundle name, else the identifier); else the name
// the layout gives it; else the built-in table's; else the identifier's part after its last ".".
std::string displayName(const std::string& bundleID, const std::unordered_map<std::string, AppRow>& rows,
                        const std::optional<DeviceCore::HomeScreenLayout>& layout);

// The title of a widget: its first name, "Widget" without any.
std::string title(const std::vector<std::string>& names);
// Under the title of a stack: "Stack of N: " and its 2nd to 4th names, then "…" when there are more;
// none for a single widget.
std::optional<std::string> stackLine(const std::vector<std::string>& names);
// The stack's dots beside the plate: one per widget, at most six; none for a single widget.
std::size_t stackDots(std::size_t containers);

// A zoom factor as the editor's zoom menu names it: "Fit" within 0.005 of 1, else "1.5× Fit" (two
// decimals at most, a full stop whatever the locale).
std::string zoomLabel(double zoom);

// A readable name from a widget's kind: its last dotted part without a trailing "Widget", split before
// each capital ("BatteryStatusWidget" reads "Battery Status"); none when that part is empty, is only
// "Widget" or contains "com" (a reversed domain, not a name).
std::optional<std::string> widgetKindName(const std::optional<std::string>& kind);

// The word for a widget size in the inspector: "Small", "Medium", "Large", "Extra large"; any other
// size capitalised word by word.
std::string sizeName(const std::string& gridSize);

// A stack's order after moving its element `index` one place up (step -1) or down (+1); none when
// that would leave the stack.
std::optional<std::vector<std::int64_t>> movedOrder(std::size_t count, std::int64_t index, int step);

} // namespace WidgetNames
} // namespace Sorrelby
