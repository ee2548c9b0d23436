/*
 * Measures a media folder by walking its tree through a DeviceFileListing and tallying bytes,
 * files, photos and videos. walk keeps the open folders on a stack, takes the next entry from the
 * top one, and passes each file to count. Obstacles the listing calls refusals set truncated and
 * the walk goes on; other exceptions leave walk with the tallies made so far still in size.
 */
#include "DeviceCore/models/MediaFolderSize.h"

#include "DeviceCore/models/JSONCoding.h"
#include "DeviceCore/models/MediaFiles.h"
#include "DeviceCore/models/PlistReading.h"

#include <set>
#include <vector>

namespace DeviceCore {

void MediaFolderSize::count(const std::string& name, std::int64_t size, bool liveMotion)
{
    bytes = PlistReading::addSizes(bytes, size);
    ++files;
    // A file of neither kind still adds to bytes and files. A.HEIC with its motion part A.MOV
    // gives two files, one photo and no video.
    if (MediaFiles::isStillImage(name))
        ++photos;
    else if (MediaFiles::isVideo(name) && !liveMotion)
        ++videos;
}

namespace {

// One folder being walked: its listing, the stems of its still images and the next entry to visit.
struct Frame {
    std::string path;
    std::vector<std::string> names;
    std::set<std::string, std::less<>> stillStems;
    std::size_t next = 0;
};

} // namespace

void MediaFolderSize::walk(DeviceFileListing& listing, const std::string& path, MediaFolderSize& size, int limit)
{
    // An explicit stack instead of recursion: the device decides how deep the tree goes.
    std::vector<Frame> stack;
    // A refused folder pushes no frame, so the loop carries on with its parent; if the starting
    // folder is refused, the stack stays empty and the walk ends.
    const auto enter = [&](const std::string& folder) {
        Frame frame;
        frame.path = folder;
        try {
            frame.names = listing.listDirectory(folder);
        } catch (const std::exception& error) {
            if (!listing.isRefusal(error))
                throw;
            size.truncated = true;
            return;
        }
        // The stems are gathered before any file is counted, so a video listed ahead of its still
        // image is matched too.
        for (const auto& name : frame.names) {
            if (MediaFiles::isStillImage(name))
                frame.stillStems.emplace(MediaFiles::stem(name));
        }
        stack.push_back(std::move(frame));
    };

    enter(path);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.names.size()) {
            stack.pop_back();
            continue;
        }
        // Advancing the index before the checks lets each continue below move on to the next
        // entry.
        const std::string name = frame.names[frame.next++];
        if (!isChildName(name))
            continue;
        // Dropping the top frame is enough: the count stays at the limit, so each parent is
        // dropped at its next valid name. The count is the caller's and may already be above zero
        // on entry. The entry's type is not known yet, so even a leftover empty folder sets
        // truncated.
        if (size.files >= limit) {
            size.truncated = true;
            stack.pop_back();
            continue;
        }
        const std::string child = joinDevicePath(frame.path, name);
        DeviceFileInfo info;
        try {
            info = listing.fileInfo(child);
        } catch (const std::exception& error) {
            if (!listing.isRefusal(error))
                throw;
            size.truncated = true;
            continue;
        }
        if (info.isSymlink)
            continue;
        // The starting folder has a frame of its own, so stack.size() equals this child's depth
        // below it: 1 for a direct subfolder.
        if (info.isDirectory) {
            // A folder too deep is passed over like a refused one: the figures become lower bounds.
            if (stack.size() > maximumFolderDepth) {
                size.truncated = true;
                continue;
            }
            enter(child); // may invalidate `frame`
            continue;
        }
        // Stems are compared with case, though extensions are not: IMG_1.MOV pairs with IMG_1.heic
        // but not with img_1.heic.
        const bool liveMotion = MediaFiles::isVideo(name) && frame.stillStems.contains(MediaFiles::stem(name));
        size.count(name, info.size, liveMotion);
    }
}

void to_json(nlohmann::json& json, const MediaFolderSize& size)
{
    json = nlohmann::json{{"bytes", size.bytes}, {"files", size.files}, {"photos", size.photos},
                          {"videos", size.videos}, {"truncated", size.truncated}};
}

void from_json(const nlohmann::json& json, MediaFolderSize& size)
{
    using namespace JSONCoding;
    size.bytes = requireInteger(json, "bytes");
    size.files = requireInt(json, "files");
    size.photos = requireInt(json, "photos");
    size.videos = requireInt(json, "videos");
    size.truncated = requireBoolean(json, "truncated");
}

} // namespace DeviceCore
