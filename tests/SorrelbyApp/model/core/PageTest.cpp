/*
 * Pins the order and fixed strings of the pages, the parsing of a page from its raw value, and the
 * identity of toasts. Raw values are checked in both directions, from page to string and back.
 * Toasts built from the same arguments must still differ, while a copy equals its source.
 */
#include "SorrelbyApp/model/core/Page.h"
#include "SorrelbyApp/model/core/Toast.h"

#include <gtest/gtest.h>

namespace Sorrelby {
namespace {

TEST(PageTest, RawValuesTitlesAndSymbols)
{
    struct Case {
        Page page;
        const char* rawValue;
        const char* title;
        const char* symbol;
    };
    // Rows stand in the order of Pages::allCases(), which the loop compares index by index, so a
    // new page needs its row at the same position.
    const std::vector<Case> cases{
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
    };
    // Must stop the test on a mismatch, because the loop indexes allCases() by this table's length
    // and could read past its end.
    ASSERT_EQ(Pages::allCases().size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.rawValue);
        EXPECT_EQ(Pages::allCases()[i], c.page);
        EXPECT_EQ(Pages::rawValue(c.page), c.rawValue);
        EXPECT_EQ(Pages::fromRawValue(c.rawValue), c.page);
        EXPECT_EQ(Pages::title(c.page), c.title);
        EXPECT_EQ(Pages::symbol(c.page), c.symbol);
    }
}

TEST(PageTest, OnlyExactRawValuesMakeAPage)
{
    // Parsing neither folds case nor trims: "checkup" fails on one letter, the others on a
    // capital, a space or a trailing newline, or for being empty.
    for (const char* text : {"Dashboard", "", "checkup", " apps", "apps ", "allDevices\n"})
        EXPECT_FALSE(Pages::fromRawValue(text)) << text;
    EXPECT_EQ(Pages::fromRawValue("checkUp"), Page::checkUp);
}

TEST(PageTest, DevicePagesAreAllButAllDevices)
{
    const auto& pages = Pages::devicePages();
    // Ten of the eleven pages; allDevices is the last of all, so overview ends this list.
    ASSERT_EQ(pages.size(), 10u);
    EXPECT_EQ(pages.front(), Page::start);
    EXPECT_EQ(pages.back(), Page::overview);
}

TEST(ToastTest, EveryToastHasItsOwnIdentity)
{
    const Toast first("Moved.", Toast::Style::success, "Show on Home Screen", Toast::Action::showOnHomeScreen("a.b"));
    const Toast second("Moved.", Toast::Style::success, "Show on Home Screen", Toast::Action::showOnHomeScreen("a.b"));
    EXPECT_NE(first.id, second.id);
    EXPECT_NE(first, second);
    // A copy keeps the id and so starts out equal; changing its action alone then breaks the
    // equality.
    Toast copy = first;
    EXPECT_EQ(copy, first);
    copy.action = Toast::Action::showOnHomeScreen("c.d");
    EXPECT_NE(copy, first);
    const Toast plain("Working…", Toast::Style::working);
    EXPECT_FALSE(plain.actionTitle);
    EXPECT_FALSE(plain.action);
}

} // namespace
} // namespace Sorrelby
