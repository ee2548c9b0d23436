#pragma once
#include "DeviceCore/homescreen/HomeScreenMetrics.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Sorrelby {

// The editor page's arithmetic: how wide each drawn page is, whether pages stand as open spreads, what
// the columns are called and where the fold switch goes. Pure, so it is checked without a window.
namespace HomeScreenPageLayout {

struct Inputs {
    double width = 0;  // the content area, in points
    double height = 0;
    DeviceCore::HomeScreenMetrics active;  // the metrics of the posture shown
    std::string deviceWord;
    // The device's own metrics, when read; a foldable has a posture there.
    std::optional<DeviceCore::HomeScreenMetrics> device;
    double zoom = 1;
};

// One width for every drawn page: the fit of one page into the area, never below 180, times the zoom.
double pageWidth(const Inputs& inputs);

bool isFoldable(const Inputs& inputs);
// An open foldable shows each page with the one before it.
bool showsOpenSpreads(const Inputs& inputs);

// "Page 3"; on open spreads "Widgets · Page 1" for the first, then "Pages 1 and 2" and so on.
std::string columnLabel(std::int64_t index, bool openSpreads);

// "N apps · F folders", with " · last scan" when the layout shown is not being edited.
std::string caption(std::int64_t apps, std::int64_t folders, bool editing);

enum class SwitchPlace { none, inline_, floating };
SwitchPlace switchPlace(const Inputs& inputs);

} // namespace HomeScreenPageLayout
} // namespace Sorrelby
