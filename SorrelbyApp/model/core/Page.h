#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Sorrelby {

// The pages of the main window, in the order the sidebar and the menus list them.
enum class Page {
    start,
    dashboard,
    apps,
    homeScreen,
    freeUpSpace,
    phoneChange,
    checkUp,
    insights,
    reinstall,
    overview,
    allDevices,
};

namespace Pages {

const std::vector<Page>& allCases();
// Every page but allDevices: the pages listed under a device in the sidebar.
const std::vector<Page>& devicePages();

// The page's raw value ("homeScreen"), which is also its identity and its stored form.
std::string rawValue(Page page);
// Exactly the eleven raw values, letter case included; none for anything else.
std::optional<Page> fromRawValue(std::string_view rawValue);
std::string title(Page page);
// The name of the page's symbol image.
std::string symbol(Page page);

} // namespace Pages
} // namespace Sorrelby
