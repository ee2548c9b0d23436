/*
 * Computes the width, labels and switch position of drawn Home Screen pages from an Inputs value
 * alone, keeping no state. Two device questions, whether it is an iPad and whether it folds, steer
 * the page width, the spreads and the switch.
 */
#include "SorrelbyApp/views/homescreen/HomeScreenPageLayout.h"

#include <algorithm>

namespace Sorrelby::HomeScreenPageLayout {

namespace {

// The aspect of the most common phone, for metrics without a screen size.
constexpr double fallbackAspect = 956.0 / 440.0;
constexpr double narrowestPage = 180;

bool isPad(const Inputs& inputs) { return inputs.deviceWord == "iPad"; }

} // namespace

bool isFoldable(const Inputs& inputs)
{
    // Until the device's own metrics are read, the answer is no, whatever posture the active
    // metrics carry.
    return !isPad(inputs) && inputs.device && inputs.device->foldablePosture();
}

bool showsOpenSpreads(const Inputs& inputs)
{
    return isFoldable(inputs) && inputs.active.foldablePosture() == DeviceCore::HomeScreenMetrics::FoldablePosture::open;
}

double pageWidth(const Inputs& inputs)
{
    double aspect = fallbackAspect;
    const auto& w = inputs.active.widthPoints;
    const auto& h = inputs.active.heightPoints;
    // Both sides must be known and at least 1, which also keeps the division from meeting zero.
    if (w && h && *w >= 1 && *h >= 1)
        aspect = static_cast<double>(*h) / static_cast<double>(*w);
    const double bezel = isPad(inputs) ? 0.064 : 0.08;
    const double chrome = !isPad(inputs) && isFoldable(inputs) ? 136 : 94;
    // The bezel is a share of the page width, so a page of width w takes w * (1 + bezel) across
    // and w * (aspect + bezel) down. For an ordinary phone without a screen size, an area of 1000
    // by 800 allows about 896 across and 313 down, so 313 wins.
    const double fit = std::min((inputs.width - 32) / (1 + bezel), (inputs.height - chrome) / (aspect + bezel));
    // The floor comes before the zoom, so a zoom of 0.5 can still give 90.
    return std::max(fit, narrowestPage) * inputs.zoom;
}

std::string columnLabel(std::int64_t index, bool openSpreads)
{
    if (!openSpreads)
        return "Page " + std::to_string(index + 1);
    if (index == 0)
        return "Widgets · Page 1";
    // The zero-based index equals the number of the page before it: index 2 gives "Pages 2 and 3".
    return "Pages " + std::to_string(index) + " and " + std::to_string(index + 1);
}

std::string caption(std::int64_t apps, std::int64_t folders, bool editing)
{
    std::string text = std::to_string(apps) + " apps · " + std::to_string(folders) + " folders";
    if (!editing)
        text += " · last scan";
    return text;
}

SwitchPlace switchPlace(const Inputs& inputs)
{
    if (!isFoldable(inputs))
        return SwitchPlace::none;
    // A zoom of exactly 1 still keeps the switch inline.
    return inputs.zoom > 1 ? SwitchPlace::floating : SwitchPlace::inline_;
}

} // namespace Sorrelby::HomeScreenPageLayout
