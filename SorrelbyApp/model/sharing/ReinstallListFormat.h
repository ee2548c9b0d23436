#pragma once
#include <string>
#include <vector>

namespace Sorrelby {

// The three forms the reinstall list is saved in, in the order the export menu offers them.
enum class ReinstallListFormat { html, markdown, csv };

namespace ReinstallListFormats {

const std::vector<ReinstallListFormat>& allCases();
// "html", "md", "csv".
std::string fileExtension(ReinstallListFormat format);
// The save dialog's one filter: "HTML (*.html)", "Markdown (*.md)", "CSV (*.csv)".
std::string nameFilter(ReinstallListFormat format);

// The save dialog's message for the reinstall list: whether iCloud Drive was asked for and found.
std::string saveMessage(bool toICloudDrive, bool folderFound);

} // namespace ReinstallListFormats
} // namespace Sorrelby
