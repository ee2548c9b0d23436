/*
 * Builds in-memory file trees from the "files" object of a profile's JSON: the media folder, the
 * crash report folder and one container per bundle ID. readFiles hands each tree to folderOf,
 * which calls entryOf for every entry, and entryOf goes back to folderOf when an entry has
 * "entries" of its own. A `where` string grows along the way, so that a DeviceProfileError names
 * the place in the JSON that was wrong. Folders that refuse to be listed are gathered in a second
 * walk, which relies on the checks made by the first.
 */
#include "tools/devicesim/DeviceProfile.h"

#include "DeviceCore/plist/Date.h"

#include <cmath>

using namespace DeviceCore;
using nlohmann::json;

namespace DeviceSim {

namespace {

// A tree's root is depth 0, so folders may nest 64 levels below it; the next level throws.
constexpr int maximumDepth = 64;
constexpr std::int64_t maximumGeneratedSize = 1024LL * 1024 * 1024;

// Bytes that differ from file to file and from offset to offset.
Bytes generated(std::int64_t size, const std::string& name)
{
    // A 32-bit FNV-1a hash of the name. entryOf passes the whole path, so files of the same name
    // in different folders get different seeds.
    std::uint32_t seed = 2166136261u;
    for (unsigned char c : name)
        seed = (seed ^ c) * 16777619u;
    Bytes bytes(static_cast<std::size_t>(size));
    // Each byte depends only on its offset and the seed, so the same profile yields the same
    // contents on every run.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 2654435761u + seed) >> 13);
    return bytes;
}

// Exact nanoseconds win over the "modified" text when both are given. With neither, the result is
// empty and the entry carries no time.
std::optional<std::int64_t> modifiedOf(const json& entry, const std::string& where)
{
    if (const auto it = entry.find("modifiedNanoseconds"); it != entry.end()) {
        if (!it->is_number_integer())
            throw DeviceProfileError(where + ".modifiedNanoseconds: expected an integer");
        return it->get<std::int64_t>();
    }
    if (const auto it = entry.find("modified"); it != entry.end()) {
        const auto date = it->is_string() ? Date::parseISO8601(it->get<std::string>()) : std::nullopt;
        // The bound keeps the multiplication below in range: 9.0e9 seconds become 9.0e18
        // nanoseconds, just under the 64-bit limit of about 9.22e18.
        if (!date || std::fabs(date->unixSeconds()) > 9.0e9)
            throw DeviceProfileError(where + ".modified: expected an ISO-8601 date between 1685 and 2255");
        return static_cast<std::int64_t>(std::llround(date->unixSeconds())) * 1'000'000'000;
    }
    return std::nullopt;
}

// Declared ahead because folderOf and entryOf call each other.
SimulatedFile entryOf(const json& entry, const std::string& where, int depth);

SimulatedFile folderOf(const json& entries, const std::string& where, int depth)
{
    if (depth > maximumDepth)
        throw DeviceProfileError(where + ": folders nest too deep");
    if (!entries.is_array())
        throw DeviceProfileError(where + ": expected an array of entries");
    SimulatedFile folder = SimulatedFile::folder();
    for (const auto& entry : entries) {
        // collectRefusedListings reads "name" without a check of its own, so this one must stay
        // ahead of it.
        if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string())
            throw DeviceProfileError(where + ": every entry needs a \"name\"");
        const std::string name = entry["name"].get<std::string>();
        // Names are kept as written, a hostile one with "/" in it included: a device may list anything.
        folder.children.emplace_back(name, entryOf(entry, where + "/" + name, depth + 1));
    }
    return folder;
}

// The first key found decides the kind, in the order "entries", "link", "size", "contents"; an
// entry with none of them is an empty file.
SimulatedFile entryOf(const json& entry, const std::string& where, int depth)
{
    const auto modified = modifiedOf(entry, where);
    SimulatedFile node;
    if (const auto it = entry.find("entries"); it != entry.end()) {
        node = folderOf(*it, where, depth);
    } else if (const auto link = entry.find("link"); link != entry.end()) {
        if (!link->is_string())
            throw DeviceProfileError(where + ".link: expected a path");
        node = SimulatedFile::symlink(link->get<std::string>());
    } else if (const auto size = entry.find("size"); size != entry.end()) {
        // An unsigned value too big for 64 signed bits turns negative in the conversion and is
        // refused by the test for less than 0.
        if (!size->is_number_integer() || size->get<std::int64_t>() < 0 || size->get<std::int64_t>() > maximumGeneratedSize)
            throw DeviceProfileError(where + ".size: expected a byte count up to 1 GiB");
        node = SimulatedFile::file(generated(size->get<std::int64_t>(), where));
    } else if (const auto contents = entry.find("contents"); contents != entry.end()) {
        const Plist value = plistFromJSON(*contents);
        if (value.string())
            node = SimulatedFile::file(std::string_view(*value.string()));
        else if (value.data())
            node = SimulatedFile::file(*value.data());
        else
            throw DeviceProfileError(where + ".contents: expected text or {\"$data\": base64}");
    } else {
        node = SimulatedFile::file(Bytes{});
    }
    // Set after the branches, since each of them replaces the whole node.
    node.modifiedNanoseconds = modified;
    return node;
}

// The paths of the folders marked "refuseListing", below `path`.
void collectRefusedListings(const json& entries, const std::string& path, std::vector<std::string>& paths, int depth)
{
    if (depth > maximumDepth || !entries.is_array())
        return;
    for (const auto& entry : entries) {
        // The walk starts with an empty path, so a top-level "A" becomes "/A" and a "B" inside it
        // "/A/B".
        const std::string child = path + "/" + entry["name"].get<std::string>();
        if (const auto refused = entry.find("refuseListing"); refused != entry.end()) {
            if (!refused->is_boolean())
                throw DeviceProfileError("files.media" + child + ".refuseListing: expected true or false");
            if (refused->get<bool>())
                paths.push_back(child);
        }
        if (const auto inner = entry.find("entries"); inner != entry.end())
            collectRefusedListings(*inner, child, paths, depth + 1);
    }
}

} // namespace

// A section that is absent leaves the profile's field as it was, while one that is present
// replaces it. Sections are stored as they are read, so an error in a later one leaves the earlier
// ones changed.
void DeviceProfile::readFiles(DeviceProfile& profile, const json& files)
{
    if (!files.is_object())
        throw DeviceProfileError("files: expected an object");
    if (const auto media = files.find("media"); media != files.end()) {
        profile.mediaFiles = folderOf(*media, "files.media", 0);
        profile.refusedMediaListings.clear();
        // Must follow folderOf, which has by then checked the names and the depth of this same
        // tree.
        collectRefusedListings(*media, "", profile.refusedMediaListings, 0);
    }
    if (const auto reports = files.find("crashReports"); reports != files.end())
        profile.crashReportFolders = folderOf(*reports, "files.crashReports", 0);
    if (const auto containers = files.find("containers"); containers != files.end()) {
        if (!containers->is_object())
            throw DeviceProfileError("files.containers: expected an object by bundle ID");
        for (const auto& [bundleID, value] : containers->items()) {
            const std::string where = "files.containers." + bundleID;
            if (!value.is_object())
                throw DeviceProfileError(where + ": expected an object");
            SimulatedContainer container;
            // A container without "entries" gets an empty root folder.
            container.root = folderOf(value.value("entries", json::array()), where, 0);
            // A structured binding is not captured by every compiler the fuzz build uses.
            const json& entry = value;
            // An absent key takes the fallback, but a value of another type throws instead of
            // being taken as the fallback.
            const auto flag = [&](const char* key, bool fallback) {
                const auto it = entry.find(key);
                if (it == entry.end())
                    return fallback;
                if (!it->is_boolean())
                    throw DeviceProfileError(where + "." + key + ": expected true or false");
                return it->get<bool>();
            };
            container.vendsDocuments = flag("vendDocuments", true);
            container.vendsContainer = flag("vendContainer", true);
            if (const auto refusal = value.find("refusal"); refusal != value.end()) {
                if (!refusal->is_string())
                    throw DeviceProfileError(where + ".refusal: expected an error code");
                container.refusalCode = refusal->get<std::string>();
            }
            // Stored only once every key has been checked, so a container that fails is not left
            // half read.
            profile.containers[bundleID] = std::move(container);
        }
    }
}

} // namespace DeviceSim
