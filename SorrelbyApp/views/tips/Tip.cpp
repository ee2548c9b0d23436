/*
 * Supplies the texts of the guided tour and turns a stored position into a valid one. The list is
 * built anew on each call with the given device word put into the sentences, so a changed word
 * shows only after asking again.
 */
#include "SorrelbyApp/views/tips/Tip.h"

#include <algorithm>

namespace Sorrelby {

// Ids equal the positions, from 0 to 6. The last tip carries no page, so a reader of the list must
// test for one before opening it.
std::vector<Tip> Tip::list(const std::string& deviceWord)
{
    const QString word = QString::fromStdString(deviceWord);
    return {
        {0, "hand.wave.fill", "Hi! Let's tidy up your " + word + ".",
         "Plug it in, or keep it on the same Wi-Fi as this computer. Sorrelby reads every app on it, and nothing "
         "changes on the " + word + " unless you say so.",
         Page::start},
        {1, "square.stack.3d.up.fill", "Every app, biggest first",
         "Apps shows each app's size, the data it keeps and when you last used it. Sort or filter to find the ones "
         "you've forgotten about.",
         Page::apps},
        {2, "trash.fill", "Gather, then remove",
         "Drag apps onto the Recycle Bin at the bottom left. Remove them all at once when you're ready, or click "
         "Leave on Device to change your mind.",
         Page::apps},
        {3, "externaldrive.fill.badge.minus", "Need room fast?",
         "Free Up Space asks how much you need, then suggests big apps you haven't opened that are easy to get back "
         "from the App Store.",
         Page::freeUpSpace},
        {4, "square.grid.3x3.fill", "Tidy the Home Screen",
         "Your Home Screen, drawn just like the " + word + ". Drag apps and widgets around, then click Apply. "
         "Sorrelby keeps a copy, so you can always go back.",
         Page::homeScreen},
        {5, "hand.raised.fill", "Who can see what?",
         "Insights \u203A Privacy shows which apps can ask for your location, camera or contacts, and builds a "
         "checklist of Settings to review.",
         Page::insights},
        {6, "cursorarrow.click.2", "Right-click for more",
         "Right-click an app or a device for extra actions, like Scan Now. You can bring these tips back any time in "
         "File \u203A Settings.",
         std::nullopt},
    };
}

int Tip::shownIndex(int tipIndex, int count)
{
    // With 7 tips, 9 gives 6 and -2 gives 0. The inner max keeps the upper bound at 0 for an empty
    // list, as clamp needs its bounds in order; the 0 returned then names no entry.
    return std::clamp(tipIndex, 0, std::max(0, count - 1));
}

} // namespace Sorrelby
