/*
 * Builds two app containers in memory, one of ordinary files and one with awkward names, as new
 * trees on every call. The big file's bytes come from a formula and the expected total from the
 * same literals the tree is built with, so a copy can be checked against either without a stored
 * sample.
 */
#include "tools/devicesim/DocumentFixtures.h"

namespace DeviceSim::DocumentFixtures {

namespace {

constexpr std::size_t bigFileSize = 3 * 1024 * 1024;

} // namespace

DeviceCore::Bytes bigFileContents()
{
    DeviceCore::Bytes bytes(bigFileSize);
    // The product alone repeats every 256 bytes; the quotient shifts the pattern by one every
    // 4093, so equal positions in different blocks differ. Offset 0 holds 0 and offset 4096 holds
    // 1.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 13 + i / 4093);
    return bytes;
}

SimulatedContainer exportApp()
{
    SimulatedContainer container;
    container.root = SimulatedFile::folder();
    container.root.add("Documents/notes.txt", SimulatedFile::file("Shopping: milk, bread\n", notesTime));
    container.root.add("Documents/Photo.jpg", SimulatedFile::file("JPEG bytes", photoTime));
    container.root.add("Documents/Projects/Big/archive.bin", SimulatedFile::file(bigFileContents(), archiveTime));
    container.root.add("Documents/Projects/plan.md", SimulatedFile::file("# Plan\n"));
    container.root.add("Documents/Empty", SimulatedFile::folder());
    container.root.add("Documents/latest", SimulatedFile::symlink("/Documents/notes.txt"));
    container.root.add("Documents/a/b.txt", SimulatedFile::file("inside a", photoTime));
    container.root.add("Documents/ab", SimulatedFile::file("next to a", photoTime));
    container.root.add("Library/Preferences/app.plist", SimulatedFile::file("preferences"));
    container.vendsContainer = false;
    return container;
}

std::int64_t exportAppBytes()
{
    // Must change together with the literals in exportApp: 22 + 10 + 3145728 + 7 + 8 + 9 =
    // 3145784. The preferences file lies outside Documents and is not counted.
    return static_cast<std::int64_t>(std::string_view("Shopping: milk, bread\n").size() +
                                     std::string_view("JPEG bytes").size() + bigFileSize +
                                     std::string_view("# Plan\n").size() + std::string_view("inside a").size() +
                                     std::string_view("next to a").size());
}

SimulatedContainer hostileApp()
{
    SimulatedContainer container;
    container.root = SimulatedFile::folder();
    container.root.add("Documents/keep.txt", SimulatedFile::file("keep"));
    container.root.add("Library/Preferences/app.plist", SimulatedFile::file("preferences"));
    // Added directly: a path would split or drop these names.
    SimulatedFile* documents = container.root.child("Documents");
    documents->children.emplace_back("x/..", SimulatedFile::file("dots"));
    documents->children.emplace_back("", SimulatedFile::file("nameless"));
    container.vendsContainer = false;
    return container;
}

} // namespace DeviceSim::DocumentFixtures
