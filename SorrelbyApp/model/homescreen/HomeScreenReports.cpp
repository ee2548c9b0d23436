/*
 * Words the outcome of Home Screen edits for the user. One function explains where a move on a
 * full page sent the app or the icons it displaced, the other compares three states (before the
 * edit, as edited, as read back) and says how they differ. Both turn bundle IDs into names through
 * a layout, so the layout handed to the helper has to be one that is likely to hold the app.
 */
#include "SorrelbyApp/model/homescreen/HomeScreenReports.h"

#include <set>
#include <vector>

namespace Sorrelby {

using DeviceCore::HomeScreenLayout;

namespace {

std::string nameIn(const HomeScreenLayout& layout, const std::string& bundleID)
{
    // Without a name in the layout the bundle ID itself stands in, so the sentence still says
    // which app is meant.
    return layout.name(bundleID).value_or(bundleID);
}

// The page the app lies on, inside a folder there too; none in the Dock or when it is absent.
std::optional<std::int64_t> pageOf(const HomeScreenLayout& layout, const std::string& bundleID)
{
    const auto location = layout.location(bundleID);
    if (!location || location->container().isDock())
        return std::nullopt;
    return location->container().page;
}

std::string joined(const std::vector<std::string>& names, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i)
            text += ", ";
        text += names[i];
    }
    return text;
}

// Up to three names; more as the first two and how many others.
std::string listed(const std::vector<std::string>& names)
{
    // Three names give "A, B, C", five give "A, B and 3 more". The short form starts at four, so
    // the number in it is at least 2.
    return names.size() < 4 ? joined(names, names.size())
                            : joined(names, 2) + " and " + std::to_string(names.size() - 2) + " more";
}

} // namespace

std::optional<std::string> relocationMessage(const DeviceCore::HomeScreenState::MoveResult& result,
                                             const std::string& bundleID, const HomeScreenLayout& layout)
{
    const std::string opening = "That page was full, so ";
    // A redirected move returns here, before the pushed apps and folders are looked at.
    if (result.redirected) {
        const std::string name = nameIn(layout, bundleID);
        // Pages count from 0 in the layout and from 1 in the text, so page 2 is shown as "page 3".
        if (const auto page = pageOf(layout, bundleID))
            return opening + name + " went to page " + std::to_string(*page + 1) + " instead.";
        return opening + name + " went to another page.";
    }

    std::vector<std::string> names;
    for (const auto& app : result.pushedApps)
        names.push_back(nameIn(layout, app));
    // Folders join the list of names but not the pages gathered below. If only folders were
    // pushed, that set stays empty and the text says "the next page".
    for (const auto& folder : result.pushedFolders)
        names.push_back("the " + folder + " folder");
    if (names.empty())
        return std::nullopt;

    // Being a set, it counts a page once however many apps landed there. A number is named only if
    // all located apps share one page; apps on pages 2 and 3 give "the next page".
    std::set<std::int64_t> pages;
    for (const auto& app : result.pushedApps)
        if (const auto page = pageOf(layout, app))
            pages.insert(*page + 1);
    const std::string destination = pages.size() == 1 ? "page " + std::to_string(*pages.begin()) : "the next page";

    return opening + listed(names) + " moved on to " + destination + ".";
}

std::string applyReport(const std::string& deviceWord, std::int64_t expectedWidgets,
                        const DeviceCore::HomeScreenState& before, const DeviceCore::HomeScreenState& edited,
                        const DeviceCore::HomeScreenState& readBack)
{
    const HomeScreenLayout written = edited.layout();
    const HomeScreenLayout back = readBack.layout();
    const std::vector<std::string> backIDs = back.allBundleIDs();
    // Sets make the lookups below cheap, count a repeated ID once and put the names reported later
    // in bundle ID order.
    const std::set<std::string> inBack(backIDs.begin(), backIDs.end());
    const std::vector<std::string> writtenIDs = written.allBundleIDs();
    const std::set<std::string> inWritten(writtenIDs.begin(), writtenIDs.end());

    // Beyond the count: a phone that answers with the layout from before the write did not take the edit; one
    // whose layout lacks apps that the written one placed dropped them.
    std::optional<std::string> finding;
    // The second test matters for an edit that changed nothing: its read-back also equals the old
    // layout, yet nothing went wrong.
    if (back == before.layout() && written != back) {
        finding = "the layout it had before, not the edited one";
    } else {
        std::vector<std::string> missing;
        // Missing apps are named from the written layout, since the one read back does not hold
        // them.
        for (const auto& id : inWritten)
            if (!inBack.count(id))
                missing.push_back(nameIn(written, id));
        if (!missing.empty())
            finding = "a Home Screen without " + listed(missing) + ", which the edit placed";
    }

    const std::string restoreHint = " Use Restore Previous Layout if you want the old layout back.";
    const std::int64_t reported = readBack.widgetCount();
    std::string sentence;
    // A wrong count leads the message and any finding follows as a second sentence, so the restore
    // hint appears once in either case.
    if (reported != expectedWidgets) {
        sentence = "Applied, but the " + deviceWord + " now reports " + std::to_string(reported) +
                   " widget(s) and stack(s) instead of " + std::to_string(expectedWidgets) + "." + restoreHint;
        if (finding)
            sentence += " The " + deviceWord + " also reports " + *finding + ".";
    } else if (finding) {
        sentence = "Applied, but the " + deviceWord + " now reports " + *finding + "." + restoreHint;
    } else {
        sentence = "Applied. The " + deviceWord + " has the " + std::to_string(expectedWidgets) +
                   " widget(s) and stack(s) expected.";
    }

    // Checked whatever the result above, so this can follow a success as well as a failure. These
    // names are listed in full, without the cut to two that listed() makes.
    std::vector<std::string> putBack;
    for (const auto& id : inBack)
        if (!inWritten.count(id))
            putBack.push_back(nameIn(back, id));
    if (putBack.empty())
        return sentence;
    return sentence + " The " + deviceWord + " also put back " + joined(putBack, putBack.size()) +
           ", which wasn't on the Home Screen; iOS does that on its own.";
}

} // namespace Sorrelby
