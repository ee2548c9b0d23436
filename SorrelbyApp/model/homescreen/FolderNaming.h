#pragma once
#include <optional>
#include <string>
#include <vector>

namespace Sorrelby {

// The name a new folder is offered under, from the App Store genres of the apps going into it.
namespace FolderNaming {

// The genre shared by every app, worded as the Home Screen names such folders; "New Folder" when an app
// has no genre (none or an empty one), when the apps differ, or without apps.
std::string suggestedName(const std::vector<std::optional<std::string>>& genres);

} // namespace FolderNaming

} // namespace Sorrelby
