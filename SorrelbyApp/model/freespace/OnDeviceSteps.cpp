/*
 * Builds the fixed list of things to do on the device by hand, fitting the device's name and, when
 * known, the photo library's size into the texts.
 */
#include "SorrelbyApp/model/freespace/OnDeviceSteps.h"

#include "SorrelbyApp/model/text/ByteText.h"

namespace Sorrelby::OnDeviceSteps {

std::vector<Step> steps(const std::string& deviceWord, std::optional<std::int64_t> photosBytes)
{
    // Tests whether a size is present, not whether it is above 0, so a reported 0 is still shown
    // as a figure.
    const std::string photos =
        photosBytes ? "Your photo library uses " + ByteText::formatter().string(*photosBytes) +
                          " by iOS's count; deleted items stay here for 30 days."
                    : "Deleted photos stay here for 30 days.";
    // Each entry gives title, path and detail in the order of the fields of Step. The title also
    // serves as the id, so titles have to stay distinct. `deviceWord` goes in unchanged: "iPad"
    // gives "iPad Storage" in the paths.
    return {
        {"Review large Messages attachments",
         "Settings \u203A General \u203A " + deviceWord + " Storage \u203A Messages \u203A Review Large Attachments",
         "Videos and photos sent in Messages; iOS doesn't tell a computer how much they use."},
        {"Empty Recently Deleted in Photos",
         "Photos \u203A Albums \u203A Recently Deleted \u203A Select \u203A Delete All", photos},
        {"Optimize photo storage", "Settings \u203A Apps \u203A Photos \u203A Optimize " + deviceWord + " Storage",
         "With iCloud Photos, keeps small versions on the " + deviceWord + " and full ones in iCloud."},
        {"Clear Safari's website data", "Settings \u203A Apps \u203A Safari \u203A Clear History and Website Data",
         "Signs you out of websites."},
        {"Let iOS offload apps you don't use", "Settings \u203A Apps \u203A App Store \u203A Offload Unused Apps",
         "Keeps each app's data and icon; tapping it downloads the app again."},
        {"Check System Data", "Settings \u203A General \u203A " + deviceWord + " Storage (bottom of the list)",
         "Caches and logs iOS manages itself. It can't be cleared selectively; restarting the " + deviceWord +
             " sometimes shrinks it."},
    };
}

} // namespace Sorrelby::OnDeviceSteps
