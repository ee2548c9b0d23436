/*
 * Looks up the fixed facts about the main window's pages in one constant table. entry() finds a
 * page's row by its enum value, the text functions copy a column of that row, and fromRawValue()
 * searches the other way. The two page lists are built from the same table on first use, so they
 * share its order.
 */
#include "SorrelbyApp/model/core/Page.h"

#include <array>

namespace Sorrelby::Pages {

namespace {

struct Entry {
    Page page;
    const char* rawValue;
    const char* title;
    const char* symbol;
};

// Row order must match the Page enum, since entry() uses the value as index: Page::apps is 2 and
// reads the third row. A new page needs its row at the same position and a larger array size.
constexpr std::array<Entry, 11> entries{{
    {Page::start, "start", "Start", "house"},
    {Page::dashboard, "dashboard", "Dashboard", "chart.pie"},
    {Page::apps, "apps", "Apps", "square.grid.2x2"},
    {Page::homeScreen, "homeScreen", "Home Screen", "square.grid.3x3"},
    {Page::freeUpSpace, "freeUpSpace", "Free Up Space", "arrow.down.to.line.circle"},
    {Page::phoneChange, "phoneChange", "Phone Change", "arrow.left.arrow.right"},
    {Page::checkUp, "checkUp", "Check-Up", "stethoscope"},
    {Page::insights, "insights", "Insights", "lightbulb"},
    {Page::reinstall, "reinstall", "Reinstall List", "checklist"},
    {Page::overview, "overview", "Overview", "iphone"},
    {Page::allDevices, "allDevices", "All Devices", "square.stack.3d.down.right"},
}};

const Entry& entry(Page page) { return entries[static_cast<std::size_t>(page)]; }

} // namespace

const std::vector<Page>& allCases()
{
    static const std::vector<Page> pages = [] {
        std::vector<Page> all;
        for (const Entry& e : entries)
            all.push_back(e.page);
        return all;
    }();
    return pages;
}

const std::vector<Page>& devicePages()
{
    static const std::vector<Page> pages = [] {
        std::vector<Page> device;
        for (const Entry& e : entries)
            if (e.page != Page::allDevices)
                device.push_back(e.page);
        return device;
    }();
    return pages;
}

std::string rawValue(Page page) { return entry(page).rawValue; }

std::optional<Page> fromRawValue(std::string_view rawValue)
{
    for (const Entry& e : entries)
        if (rawValue == e.rawValue)
            return e.page;
    return std::nullopt;
}

std::string title(Page page) { return entry(page).title; }
std::string symbol(Page page) { return entry(page).symbol; }

} // namespace Sorrelby::Pages
