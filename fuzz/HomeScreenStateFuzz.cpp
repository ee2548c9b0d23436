/*
 * Splits the input into a short block of edit arguments and a property list, reads the list as a
 * state and runs one edit on it. The state is first checked unedited, so a fault in plain reading
 * and writing shows before an edit can hide it. The edit's result is then written, read again and
 * compared with the starting state by its apps.
 */
#include "DeviceCore/homescreen/HomeScreenState.h"
#include "FuzzSupport.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace DeviceCore;
using State = HomeScreenState;

namespace {

using Policy = State::PageFullPolicy;

// Edits change the order of apps, so the lists are sorted before comparing. Repeats stay in, which
// lets a doubled app show up as well as a lost one.
std::vector<std::string> sortedApps(const State& state)
{
    std::vector<std::string> ids = state.layout().allBundleIDs();
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A state that reads writes back byte-identical when nothing changed it.
void checkUnedited(const State& state)
{
    State::IconLists lists;
    try {
        lists = state.raw();
    } catch (const State::EditError&) {
        return; // not a list of lists
    }
    Fuzz::check(State::encodeRaw(lists) == state);
}

} // namespace

// One edit chosen by the input, and an icon state after it. The unedited state writes back byte for
// byte; an edit either refuses or gives a state that reads and writes back the same, and no edit loses or
// doubles an app.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first bytes choose the edit and its arguments; the rest is the icon state.
    constexpr std::size_t parameterBytes = 16;
    if (size < parameterBytes)
        return 0;
    // The provider sees only the parameter block, so drawing arguments never eats into the state.
    // Once its bytes run out, a ranged draw gives the low end of its range.
    FuzzedDataProvider provider(data, parameterBytes);
    // The range matches the indexes 0 to 16 of the edits list below; the two must change together.
    const int edit = provider.ConsumeIntegralInRange(0, 16);
    // Negative positions, and ones past the end of a short list, are drawn on purpose.
    const auto number = [&] { return static_cast<std::int64_t>(provider.ConsumeIntegralInRange(-2, 12)); };
    const auto optionalNumber = [&]() -> std::optional<std::int64_t> {
        if (provider.ConsumeBool())
            return std::nullopt;
        return number();
    };
    // Separate declarators are evaluated left to right, so the same bytes give the same arguments.
    // Draws placed inside one call's argument list would have no fixed order.
    const std::int64_t n1 = number(), n2 = number(), n3 = number();
    const std::optional<std::int64_t> o1 = optionalNumber(), o2 = optionalNumber();
    const auto pick = provider.ConsumeIntegral<std::uint16_t>();
    const auto pick2 = provider.ConsumeIntegral<std::uint16_t>();
    const Policy policy = State::allPageFullPolicies()[provider.ConsumeIntegralInRange<std::size_t>(0, 2)];
    HomeScreenMetrics metrics = HomeScreenMetrics::iPhone();
    // Half of the draws replace the iPhone grid with small figures, zero and -1 included.
    if (provider.ConsumeBool()) {
        metrics.columns = provider.ConsumeIntegralInRange(-1, 6);
        metrics.rows = provider.ConsumeIntegralInRange(-1, 6);
        metrics.dockCapacity = provider.ConsumeIntegralInRange(-1, 6);
        metrics.folderColumns = provider.ConsumeIntegralInRange(-1, 4);
        metrics.folderRows = provider.ConsumeIntegralInRange(-1, 4);
    }
    Plist value;
    try {
        value = decodePlist(std::span(data + parameterBytes, size - parameterBytes));
    } catch (const PlistError&) {
        return 0;
    }
    const State state = State::fromRaw(value);
    checkUnedited(state);
    (void)state.widgetCount();
    const std::vector<HomeScreenWidget> widgets = state.widgets();
    const std::vector<std::string> apps = state.layout().allBundleIDs();

    // One pick in eight names an absent app. With ten apps, pick 15 gives 15 % 8 = 7 and so the
    // absent one, while pick 12 gives 4 and then apps[2].
    const std::string app =
        apps.empty() || pick % 8 == 7 ? std::string("com.example.absent") : apps[pick % apps.size()];
    // The second pick is independent and may land on the same app: with ten apps, picks 1 and 11
    // both give apps[1].
    const std::string other = apps.empty() ? std::string("com.example.other") : apps[pick2 % apps.size()];
    const std::string widget = widgets.empty() ? std::string("W-ABSENT") : widgets[pick % widgets.size()].id;
    const std::string otherWidget = widgets.empty() ? std::string("W-OTHER") : widgets[pick2 % widgets.size()].id;
    const WidgetSpec spec{"com.example.app", "com.example.app.widget", "kind", pick % 2 ? "small" : "medium"};

    // The lambdas hold references to the locals above, and only the chosen one runs. Their order
    // gives each edit number its meaning.
    std::vector<std::function<State()>> edits = {
        [&] { return state.moving(app, State::Destination::dock(o1), metrics, policy); },
        [&] { return state.moving(app, State::Destination::page(n1, o1), metrics, policy); },
        [&] { return state.moving(app, State::Destination::folder(n1, n2, o1, o2), metrics, policy); },
        [&] { return state.moving(app, State::Destination::dockFolder(n2, o1, o2), metrics, policy); },
        [&] { return state.makingFolder("Folder", app, other); },
        [&] { return state.creatingFolder("Folder", {app, other}, o1, metrics); },
        [&] { return state.dissolvingFolder(o1, n2, metrics); },
        [&] { return state.movingFolder(n1, n2, n3, o1, metrics, policy); },
        [&] { return state.renamingFolder(o1, n2, " Renamed "); },
        [&] { return state.addingWidget({spec}, n1, o1, metrics); },
        [&] { return state.movingWidget(widget, n1, o1, metrics); },
        [&] { return state.removingWidgetElement(widget, n1); },
        [&] { return state.reorderingWidgetStack(widget, {n1, n2, n3}); },
        [&] { return state.settingTopWidget(widget, n1); },
        [&] { return state.stackingWidget(widget, otherWidget); },
        [&] { return state.unstackingWidgetElement(widget, n1, metrics); },
        [&] { return state.removingWidget(widget); },
    };
    State result;
    try {
        result = edits[static_cast<std::size_t>(edit)]();
    } catch (const State::EditError&) {
        return 0;
    } catch (const PlistError&) {
        return 0; // a value nested too deep to write once more
    }
    // This stands outside the try block: a state that an edit returned must be writable, so a
    // refusal here counts as a finding.
    Fuzz::check(State::encodeRaw(result.raw()) == result);
    Fuzz::check(sortedApps(result) == sortedApps(state));
    // Setting neither option must leave the state equal. A refusal is accepted, as the widget may
    // be absent.
    try {
        Fuzz::check(state.settingStackOptions(widget, std::nullopt, std::nullopt) == state);
    } catch (const State::EditError&) {
    }
    return 0;
}
