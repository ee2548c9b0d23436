#pragma once
#include "tools/devicesim/SimulatedHouseArrest.h"

#include <cstdint>
#include <string>

namespace DeviceSim {

// App containers whose shared documents exercise browsing, export and deletion.
namespace DocumentFixtures {

// An app with file sharing whose Documents hold, in the device's order: "notes.txt" and "Photo.jpg"
// with modification times, "Projects" (a nested folder with a 3 MiB file and a file without a time),
// "Empty" (an empty folder), "latest" (a symbolic link to notes.txt), "a" (a folder holding "b.txt")
// and "ab" (a file). The rest of the container holds "Library/Preferences/app.plist".
inline constexpr const char* exportAppID = "com.example.fixture.files";
SimulatedContainer exportApp();

// The Documents bytes of exportApp, each file counted once (the link counts 0).
std::int64_t exportAppBytes();
// The contents of the 3 MiB file "/Documents/Projects/Big/archive.bin".
DeviceCore::Bytes bigFileContents();
inline constexpr std::int64_t notesTime = 1'714'400'000'123'456'789;  // "notes.txt", in nanoseconds
inline constexpr std::int64_t photoTime = 1'700'000'000'000'000'000;  // "Photo.jpg"
inline constexpr std::int64_t archiveTime = 1'600'000'000'500'000'000; // "Projects/Big/archive.bin"

// An app whose Documents listing names "x/.." and "" beside "keep.txt": entries that resolve to the
// Documents folder itself, whose file information the device still answers. (The AFC client drops the
// empty name from every listing.)
inline constexpr const char* hostileAppID = "com.example.fixture.hostile";
SimulatedContainer hostileApp();

} // namespace DocumentFixtures

} // namespace DeviceSim
