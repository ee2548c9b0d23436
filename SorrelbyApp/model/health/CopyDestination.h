#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace Sorrelby::CopyDestination {

// Whether a name from the device may become a file name in a folder of the computer: not empty, not "."
// or "..", without "/" or NUL.
bool isPlainName(const std::string& name);

// The n-th candidate for `name`: the name itself for 1, then "IMG_0001 2.MOV", "IMG_0001 3.MOV", ...
std::string candidate(const std::string& name, int n);

// Creates, exclusively, an empty file of the first free candidate name in `folder` and returns its path;
// anything already there (a file, a folder, a link) counts as taken and is never followed. None for a
// name that is not plain or when no file could be made.
std::optional<std::filesystem::path> reserve(const std::filesystem::path& folder, const std::string& name);

// Removes a reserved file that is still the empty regular file reserve() made.
void release(const std::filesystem::path& reserved);

} // namespace Sorrelby::CopyDestination
