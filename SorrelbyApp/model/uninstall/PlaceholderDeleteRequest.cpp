/*
 * Words the question put to the owner before icons of apps that aren't downloaded are deleted, and
 * the sentence shown once the deletion has run. The request carries its items and a fresh id, and
 * its title and message are worked out from those items at each call. The summary takes no
 * request: it works from the names asked for, the names found afterwards and the failure lines, so
 * it can be called without the request at hand.
 */
#include "SorrelbyApp/model/uninstall/PlaceholderDeleteRequest.h"

#include <algorithm>
#include <cstddef>

namespace Sorrelby {

namespace {

std::string joined(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string result;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            result += separator;
        result += parts[i];
    }
    return result;
}

} // namespace

PlaceholderDeleteRequest::PlaceholderDeleteRequest(std::vector<Item> items)
    : id(QUuid::createUuid()), items(std::move(items))
{
}

std::string PlaceholderDeleteRequest::title() const
{
    if (items.size() == 1)
        return "Delete the " + items.front().name + " icon?";
    return "Delete " + std::to_string(items.size()) + " icons for apps that aren't downloaded?";
}

std::string PlaceholderDeleteRequest::message(const std::string& deviceWord) const
{
    // Up to six names are written out and the rest become a number: eight items give six names and
    // " and 2 more", exactly six give no tail.
    constexpr std::size_t shown = 6;
    std::string names;
    if (items.size() == 1) {
        names = items.front().name;
    } else {
        std::vector<std::string> first;
        for (std::size_t i = 0; i < std::min(shown, items.size()); ++i)
            first.push_back(items[i].name);
        names = joined(first, ", ");
        if (items.size() > shown)
            names += " and " + std::to_string(items.size() - shown) + " more";
    }
    return names + " " + (items.size() == 1 ? "isn't" : "aren't") + " on this " + deviceWord +
           ", only their icons are. Deleting does what touching and holding an icon and choosing Remove App \u203A "
           "Delete App does on the " +
           deviceWord + ". No app or data is lost; an app can be downloaded again from the App Store.";
}

std::string placeholderDeletionSummary(const std::vector<std::string>& requestedNames,
                                       const std::vector<std::string>& stillThereNames,
                                       const std::vector<std::string>& failureLines, bool readBack,
                                       const std::string& deviceWord)
{
    std::vector<std::string> parts;
    if (readBack) {
        // Sizes are unsigned, so a longer still-there list would wrap to a huge count; it gives 0
        // instead. Three requested and one still there give "Deleted 2 icons".
        const std::size_t deleted =
            requestedNames.size() > stillThereNames.size() ? requestedNames.size() - stillThereNames.size() : 0;
        if (deleted >= 1)
            parts.push_back("Deleted " + std::to_string(deleted) + " icon" + (deleted == 1 ? "" : "s") + " from the " +
                            deviceWord + ".");
        if (!stillThereNames.empty())
            parts.push_back("Still on the " + deviceWord + ": " + joined(stillThereNames, ", ") + ".");
    } else {
        // Without a read-back neither list is used, so no icon is claimed to be deleted or left.
        parts.push_back("The " + deviceWord + " accepted the request, but its Home Screen couldn't be read back to check.");
    }
    if (!failureLines.empty())
        parts.push_back("Couldn't delete: " + joined(failureLines, "; "));
    // The parts are whole sentences, so a space joins them; if no part applies the result is an
    // empty string.
    return joined(parts, " ");
}

} // namespace Sorrelby
