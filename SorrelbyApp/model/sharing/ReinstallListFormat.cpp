/*
 * Gives the fixed texts that go with each list format and with the save dialog; the only state is
 * one list built once.
 */
#include "SorrelbyApp/model/sharing/ReinstallListFormat.h"

namespace Sorrelby::ReinstallListFormats {

// The list is built on the first call and shared after that, so callers may keep the reference.
const std::vector<ReinstallListFormat>& allCases()
{
    static const std::vector<ReinstallListFormat> cases{ReinstallListFormat::html, ReinstallListFormat::markdown,
                                                        ReinstallListFormat::csv};
    return cases;
}

std::string fileExtension(ReinstallListFormat format)
{
    switch (format) {
    case ReinstallListFormat::html:
        return "html";
    case ReinstallListFormat::markdown:
        return "md";
    // The last case leaves the switch for the return below it, so every path returns a value; a
    // new format without its own case would end up as "csv".
    case ReinstallListFormat::csv:
        break;
    }
    return "csv";
}

std::string nameFilter(ReinstallListFormat format)
{
    switch (format) {
    case ReinstallListFormat::html:
        return "HTML (*.html)";
    case ReinstallListFormat::markdown:
        return "Markdown (*.md)";
    case ReinstallListFormat::csv:
        break;
    }
    return "CSV (*.csv)";
}

std::string saveMessage(bool toICloudDrive, bool folderFound)
{
    // Whether the folder was found matters only when iCloud Drive was asked for.
    if (!toICloudDrive)
        return "Save the reinstall list.";
    if (folderFound)
        return "Save into iCloud Drive; it appears in the Files app on your devices.";
    return "iCloud Drive isn't set up on this computer, so choose another place.";
}

} // namespace Sorrelby::ReinstallListFormats
