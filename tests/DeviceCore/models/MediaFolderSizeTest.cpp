/*
 * Measures media folders on simulated device trees and checks how photos, videos and the motion
 * parts of Live Photos are told apart. The fake listing answers from maps keyed by full path and
 * records each information request, so a test can check the walk's order and extent as well as its
 * totals. A walk adds to a size object owned by the caller; refused paths and reached limits mark
 * the result as truncated, while other errors leave the walk as exceptions. The JSON form and the
 * filtering of camera roll items are covered at the end.
 */
#include "DeviceCore/models/CameraRollItem.h"
#include "DeviceCore/models/JSONCoding.h"
#include "DeviceCore/models/MediaFolderSize.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

using namespace DeviceCore;
using nlohmann::json;

namespace {

// Shares its base class with the connection failure thrown below, so the two can be told apart
// only by their dynamic type, as isRefusal does.
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An in-memory device tree: folders list their names in the given order; paths can be made to refuse.
class FakeListing final : public DeviceFileListing {
public:
    std::map<std::string, std::vector<std::string>> folders;
    std::map<std::string, DeviceFileInfo> files;
    std::set<std::string> refusedListings, refusedInfos, brokenInfos;
    // Holds the paths in the order fileInfo was asked for them, including those that then throw,
    // because the path is recorded before the checks.
    std::vector<std::string> visited;

    // A folder needs both records: its names for listDirectory and its folder flag for fileInfo. A
    // path missing from the map makes at() throw out_of_range, which does not count as a refusal,
    // so a mistake in a test's tree is not taken for truncation.
    void addFolder(const std::string& path, std::vector<std::string> names)
    {
        folders[path] = std::move(names);
        files[path] = DeviceFileInfo{0, true, false, std::nullopt};
    }
    void addFile(const std::string& path, std::int64_t size) { files[path] = DeviceFileInfo{size, false, false, std::nullopt}; }

    std::vector<std::string> listDirectory(const std::string& path) override
    {
        if (refusedListings.contains(path))
            throw Refusal("refused");
        return folders.at(path);
    }
    DeviceFileInfo fileInfo(const std::string& path) override
    {
        visited.push_back(path);
        if (refusedInfos.contains(path))
            throw Refusal("refused");
        if (brokenInfos.contains(path))
            throw std::runtime_error("connection closed by peer");
        return files.at(path);
    }
    bool isRefusal(const std::exception& error) const override { return dynamic_cast<const Refusal*>(&error); }
};

// Starts each walk from a zeroed size, since the walk adds to the object it is given.
MediaFolderSize measure(FakeListing& listing, const std::string& path, int limit)
{
    MediaFolderSize size;
    MediaFolderSize::walk(listing, path, size, limit);
    return size;
}

} // namespace

TEST(MediaFolderSizeTest, CountsPhotosVideosAndLivePhotoMotion)
{
    struct Case {
        const char* name;
        bool liveMotion;
        int photos, videos;
    };
    // The extension is matched without regard to case and needs a dot: "mov" is no video, but
    // ".mov" is. The motion flag takes a .MOV out of the videos but does not affect a still such
    // as c.tiff; bytes and file count grow in all rows.
    const Case cases[] = {
        {"IMG_0001.HEIC", false, 1, 0}, {"a.jpeg", false, 1, 0},    {"b.WebP", false, 1, 0},
        {"c.tiff", true, 1, 0},         {"IMG_0001.MOV", false, 0, 1}, {"IMG_0001.MOV", true, 0, 0},
        {"clip.hevc", false, 0, 1},     {"clip.avi", false, 0, 1},   {"notes.txt", false, 0, 0},
        {"mov", false, 0, 0},           {".mov", false, 0, 1},       {"archive.tar.gz", false, 0, 0},
    };
    for (const auto& c : cases) {
        MediaFolderSize size;
        size.count(c.name, 10, c.liveMotion);
        EXPECT_EQ(size, (MediaFolderSize{10, 1, c.photos, c.videos, false})) << c.name;
    }
}

TEST(MediaFolderSizeTest, WalksInListingOrderPairingLivePhotosPerFolder)
{
    FakeListing listing;
    listing.addFolder("/DCIM", {".", "..", "100APPLE", "link", "loose.mov"});
    // The link's 999 bytes must not appear in the total, which shows that links are neither
    // counted nor followed.
    listing.files["/DCIM/link"] = DeviceFileInfo{999, false, true, std::nullopt};
    listing.addFile("/DCIM/loose.mov", 7);
    listing.addFolder("/DCIM/100APPLE", {"IMG_0001.HEIC", "IMG_0001.MOV", "IMG_0002.MOV", "sub"});
    listing.addFile("/DCIM/100APPLE/IMG_0001.HEIC", 100);
    listing.addFile("/DCIM/100APPLE/IMG_0001.MOV", 50);
    listing.addFile("/DCIM/100APPLE/IMG_0002.MOV", 60);
    // The still's stem in the parent folder does not pair a video in a subfolder.
    listing.addFolder("/DCIM/100APPLE/sub", {"IMG_0001.MOV"});
    listing.addFile("/DCIM/100APPLE/sub/IMG_0001.MOV", 5);

    const auto size = measure(listing, "/DCIM", 100);
    // The bytes are 100 + 50 + 60 + 5 + 7 = 222 over five files. IMG_0001.MOV beside its still is
    // counted as a file but not as a video; the videos are IMG_0002.MOV, the one in sub and
    // loose.mov.
    EXPECT_EQ(size, (MediaFolderSize{222, 5, 1, 3, false}));
    // The walk goes depth first: a subfolder is finished before its next sibling is asked about.
    // The dot entries and the start folder itself are never queried.
    EXPECT_EQ(listing.visited, (std::vector<std::string>{
                                   "/DCIM/100APPLE", "/DCIM/100APPLE/IMG_0001.HEIC", "/DCIM/100APPLE/IMG_0001.MOV",
                                   "/DCIM/100APPLE/IMG_0002.MOV", "/DCIM/100APPLE/sub",
                                   "/DCIM/100APPLE/sub/IMG_0001.MOV", "/DCIM/link", "/DCIM/loose.mov"}));
}

TEST(MediaFolderSizeTest, LimitStopsTheWalkAndMarksItTruncated)
{
    FakeListing listing;
    listing.addFolder("/", {"a", "b", "c"});
    listing.addFolder("/a", {"1.jpg", "2.jpg"});
    listing.addFile("/a/1.jpg", 1);
    listing.addFile("/a/2.jpg", 2);
    listing.addFile("/b", 4);
    listing.addFile("/c", 8);

    struct Case {
        int limit;
        MediaFolderSize size;
        std::size_t visited;
    };
    // The limit counts files, not folders. With limit 1 the walk asks about /a and /a/1.jpg and
    // then stops, hence two visits for one file. With 3 it adds /b, giving 1 + 2 + 4 = 7 bytes,
    // and is truncated because /c remains.
    const Case cases[] = {
        {0, {0, 0, 0, 0, true}, 0},
        {-1, {0, 0, 0, 0, true}, 0},
        {1, {1, 1, 1, 0, true}, 2},
        {2, {3, 2, 2, 0, true}, 3},
        {3, {7, 3, 2, 0, true}, 4},
        {4, {15, 4, 2, 0, false}, 5}, // reached exactly at the last entry: nothing was left out
        {10, {15, 4, 2, 0, false}, 5},
    };
    for (const auto& c : cases) {
        // The listing is shared by all cases, so the record has to be emptied or the visits would
        // add up.
        listing.visited.clear();
        EXPECT_EQ(measure(listing, "/", c.limit), c.size) << c.limit;
        EXPECT_EQ(listing.visited.size(), c.visited) << c.limit;
    }
}

TEST(MediaFolderSizeTest, RefusalsTruncateOtherFailuresAreThrown)
{
    FakeListing listing;
    listing.addFolder("/m", {"locked", "x.png", "y.png", "z.png"});
    listing.addFolder("/m/locked", {});
    listing.addFile("/m/x.png", 1);
    listing.addFile("/m/y.png", 2);
    listing.addFile("/m/z.png", 3);
    listing.refusedListings = {"/m/locked"};
    listing.refusedInfos = {"/m/y.png"};
    // The locked folder and y.png are left out, but the walk carries on to z.png: 1 + 3 = 4 bytes
    // in two photos. Either refusal makes the total a lower bound.
    EXPECT_EQ(measure(listing, "/m", 100), (MediaFolderSize{4, 2, 2, 0, true}));

    // A refusal of the start folder itself is treated like any other and gives an empty, truncated
    // result instead of an exception.
    listing.refusedListings = {"/m"};
    EXPECT_EQ(measure(listing, "/m", 100), (MediaFolderSize{0, 0, 0, 0, true}));

    listing.refusedListings.clear();
    // This failure is not a Refusal, so it must reach the caller; a broken connection reported as
    // mere truncation would pass for a valid partial size.
    listing.brokenInfos = {"/m/z.png"};
    MediaFolderSize size;
    EXPECT_THROW(MediaFolderSize::walk(listing, "/m", size, 100), std::runtime_error);
}

TEST(MediaFolderSizeTest, DeepTrees)
{
    // Every folder holds one photo and one subfolder, down to a fixed depth.
    class DeepListing final : public DeviceFileListing {
    public:
        // Each level adds the two characters "/d" to a path that starts empty, so half its length
        // is the level. With depth 3, the paths of 0, 2 and 4 characters list a photo and a
        // subfolder, and the one of 6 is empty.
        std::vector<std::string> listDirectory(const std::string& path) override
        {
            ++listings;
            return path.size() < 2 * depth ? std::vector<std::string>{"d", "f.jpg"} : std::vector<std::string>{};
        }
        DeviceFileInfo fileInfo(const std::string& path) override
        {
            return DeviceFileInfo{1, path.ends_with("/d"), false, std::nullopt};
        }
        bool isRefusal(const std::exception&) const override { return false; }
        std::size_t depth = 0;
        std::size_t listings = 0;
    };
    const int cap = static_cast<int>(maximumFolderDepth);
    struct Case {
        std::size_t depth;
        MediaFolderSize size;
    };
    // Folders down to the cap are walked whole; one below it is passed over as a lower bound.
    const Case cases[] = {
        {maximumFolderDepth, {cap, cap, cap, 0, false}},
        {maximumFolderDepth + 1, {cap + 1, cap + 1, cap + 1, 0, true}},
        {3000, {cap + 1, cap + 1, cap + 1, 0, true}},
    };
    for (const auto& c : cases) {
        DeepListing listing;
        listing.depth = c.depth;
        MediaFolderSize size;
        // The file limit lies far above the 3000 photos of the deepest tree, so that it is the
        // depth cap that ends the walk.
        MediaFolderSize::walk(listing, "", size, 1000000);
        EXPECT_EQ(size, c.size) << c.depth;
        // The count is the same for all three trees: levels 0 up to the cap are listed and nothing
        // below, however deep the tree goes on.
        EXPECT_EQ(listing.listings, maximumFolderDepth + 1) << c.depth;
    }
}

TEST(MediaFolderSizeTest, JSONUnderTheFieldNames)
{
    const MediaFolderSize size{1234, 10, 6, 3, true};
    // The keys come out in alphabetical order because the library's default object is a sorted
    // map, so "truncated" precedes "videos" although the struct has them the other way round.
    EXPECT_EQ(json(size).dump(), R"({"bytes":1234,"files":10,"photos":6,"truncated":true,"videos":3})");
    EXPECT_EQ(json(size).get<MediaFolderSize>(), size);
    // The number 1 is not accepted in place of a Boolean.
    EXPECT_THROW(json::parse(R"({"bytes":1,"files":1,"photos":1,"videos":1,"truncated":1})").get<MediaFolderSize>(),
                 JSONDecodingError);
}

TEST(CameraRollItemTest, NameIdAndVideosWithoutLivePhotoMotion)
{
    const std::vector<CameraRollItem> items = {
        {"/DCIM/100APPLE/IMG_0001.HEIC", 100, std::nullopt}, {"/DCIM/100APPLE/IMG_0001.MOV", 50, std::nullopt},
        {"/DCIM/100APPLE/IMG_0002.MP4", 60, Date{3}},       {"/DCIM/101APPLE/IMG_0001.mov", 70, std::nullopt},
        {"/DCIM/100APPLE/IMG_0003.m4v", 80, std::nullopt},  {"/DCIM/100APPLE/IMG_0003.jpg", 5, std::nullopt},
        {"/DCIM/100APPLE/notes.txt", 1, std::nullopt},
    };
    const auto videos = CameraRollItem::videos(items);
    // IMG_0001.MOV and IMG_0003.m4v drop out because a still of the same stem lies in their
    // folder, the latter even though its still comes later in the list. The .mov in 101APPLE
    // stays, as its namesake is in another folder.
    EXPECT_EQ(videos, (std::vector<CameraRollItem>{items[2], items[3]}));
    EXPECT_EQ(items[0].name(), "IMG_0001.HEIC");
    EXPECT_EQ(items[0].id(), "/DCIM/100APPLE/IMG_0001.HEIC");
    EXPECT_EQ((CameraRollItem{"plain", 0, std::nullopt}).name(), "plain");
    EXPECT_TRUE(CameraRollItem::videos({}).empty());

    // Dates count seconds from the start of 2001 in UTC, so Date{3} is written as three seconds
    // past midnight.
    EXPECT_EQ(json(items[2]).dump(), R"({"bytes":60,"modified":"2001-01-01T00:00:03Z","path":"/DCIM/100APPLE/IMG_0002.MP4"})");
    EXPECT_EQ(json(items[2]).get<CameraRollItem>(), items[2]);
}
