/*
 * Answers both deletion questions with fixed values; the bundle ID passed in is never read.
 */
#include "SorrelbyApp/model/core/BuildConfiguration.h"

namespace Sorrelby {

bool BuildConfiguration::allowsDocumentDeletion(std::string_view)
{
    return true;
}

DeviceCore::UninstallPolicy BuildConfiguration::uninstallPolicy()
{
    return DeviceCore::UninstallPolicy::anyUserApp();
}

} // namespace Sorrelby
