/*
 * Exercises the cache of app icons and wallpaper kept in one folder per device, and the rule that
 * decides whether the top of a wallpaper is light. A device must be activated before anything is
 * stored; each change then raises a version number and its signal. Image bytes go to disk as
 * delivered, while the images handed out are decoded, limited in size and scaled down. Many tests
 * open a second store on the same root, so that the answers come from the files and not from the
 * first store's memory.
 */
#include "SorrelbyApp/model/stores/IconStore.h"
#include "SorrelbyApp/model/homescreen/WallpaperTopLight.h"

#include "SorrelbyApp/model/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>

namespace Sorrelby {
namespace {

using namespace StoreTest;
using DeviceCore::Date;

// Encodes a plain image in memory, so the tests need no image files. The colour and size later
// show which image came back.
DeviceCore::Bytes png(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGBA8888);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return DeviceCore::Bytes(bytes.begin(), bytes.end());
}

// The checksum PNG puts behind each chunk, computed bit by bit. Without a right one a decoder
// could reject the chunk for damage, and the test would not reach the size check it is after.
std::uint32_t crc32(const QByteArray& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // Going through an unsigned byte stops sign extension: a char such as 0x89 may be negative
        // and would flip the upper 24 bits as well.
        crc ^= static_cast<std::uint8_t>(c);
        // The mask `0u - (crc & 1u)` is all ones when the lowest bit is set and zero otherwise, so
        // the constant is mixed in without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes length, type, data and checksum in PNG order. The length counts the data alone, but the
// checksum covers type and data, which is why both are joined first.
void appendChunk(QByteArray& file, const char* type, const QByteArray& data)
{
    // Writes the highest byte first, as PNG requires: 100000 becomes 00 01 86 A0.
    const auto appendNumber = [](QByteArray& to, std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            to.append(static_cast<char>((value >> shift) & 0xFF));
    };
    appendNumber(file, static_cast<std::uint32_t>(data.size()));
    const QByteArray typed = QByteArray(type) + data;
    file.append(typed);
    appendNumber(file, crc32(typed));
}

// A well-formed PNG header that claims width × height pixels, followed by a few bytes of image data.
DeviceCore::Bytes claimedPNG(std::uint32_t width, std::uint32_t height)
{
    QByteArray header;
    for (const std::uint32_t side : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.append(static_cast<char>((side >> shift) & 0xFF));
    // The explicit length is needed here and in the data below, because the bytes include zeros at
    // which a C string would end.
    header.append("\x08\x06\x00\x00\x00", 5); // 8-bit RGBA, no interlace
    QByteArray file("\x89PNG\r\n\x1a\n", 8);
    appendChunk(file, "IHDR", header);
    appendChunk(file, "IDAT", QByteArray("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9));
    appendChunk(file, "IEND", {});
    return DeviceCore::Bytes(file.begin(), file.end());
}

// Counts the signals of one store for the whole test, so `raised` has to be reset before each
// measurement.
struct IconStoreTest : testing::Test {
    Folder folder;
    fs::path root = folder.path() / "Icons";
    IconStore store{root};
    int raised = 0;

    void SetUp() override
    {
        QObject::connect(&store, &IconStore::versionChanged, [this] { ++raised; });
    }
    // How often `version` rose while `action` ran; the signal and the value must agree.
    int raises(const std::function<void()>& action)
    {
        const int before = store.version();
        // Signals from calls made outside `raises` are discarded here; the version is compared
        // with its value just before the action for the same reason.
        raised = 0;
        action();
        EXPECT_EQ(store.version() - before, raised);
        return raised;
    }
};

// Without an active device, storing changes nothing. Once there is one, a call counts once however
// many icons it brings, even none. Looking things up never counts here.
TEST_F(IconStoreTest, VersionRisesOncePerChangingOperation)
{
    EXPECT_EQ(store.version(), 0);
    const auto icon = png({8, 8}, Qt::red);
    EXPECT_EQ(raises([&] { store.store({{"a", icon}}, {}); }), 0); // no active device
    EXPECT_EQ(raises([&] { store.storeWallpaper(icon); }), 0);
    EXPECT_EQ(raises([&] { store.activate("U1"); }), 1);
    EXPECT_EQ(raises([&] { store.store({{"a", icon}, {"b", icon}}, {}); }), 1);
    EXPECT_EQ(raises([&] { store.store({}, {}); }), 1);
    EXPECT_EQ(raises([&] { store.storeWallpaper(icon); }), 1);
    EXPECT_EQ(raises([&] { store.missing({"a", "z"}, {}); }), 0);
    EXPECT_EQ(raises([&] { store.image("a"); }), 0);
    write(root / "U2" / "b.png", "x");
    EXPECT_EQ(raises([&] { store.remove("U2"); }), 0); // not the active device
    EXPECT_FALSE(fs::exists(root / "U2"));
    EXPECT_EQ(raises([&] { store.clearAll(); }), 1);
    // Removing the active device also deactivates it, but the two steps together raise the version
    // only once.
    EXPECT_EQ(raises([&] { store.remove("U1"); }), 1); // the active one: deactivated first
    EXPECT_EQ(raises([&] { store.deactivate(); }), 1);
    EXPECT_EQ(raises([&] { store.clearAll(); }), 1);
    EXPECT_EQ(raises([&] { store.setVersion(store.version()); }), 0);
    raised = 0;
    // A jump of five sends one signal. `raises` can't be used for this, as it expects the value
    // and the number of signals to agree.
    store.setVersion(store.version() + 5);
    EXPECT_EQ(raised, 1);
}

TEST_F(IconStoreTest, IconsAreWrittenUnderSafeNamesWithAnIndexOfTheirDates)
{
    store.activate("U1");
    const auto icon = png({8, 8}, Qt::blue);
    // The slash would lead into a subfolder, so it becomes an underscore in the file name. The
    // index is still keyed by the original identifier.
    store.store({{"com.example/odd", icon}, {"com.example.notes", icon}},
                {{"com.example/odd", date("2024-05-01T10:00:00Z").adding(0.9)}});
    const fs::path device = root / "U1";
    EXPECT_EQ(contents(device / "com.example_odd.png"), std::string(icon.begin(), icon.end())); // bytes unchanged
    EXPECT_TRUE(fs::exists(device / "com.example.notes.png"));
    const auto index = nlohmann::json::parse(contents(device / "index.json"));
    // The recorded date loses its 0.9 seconds in the file.
    EXPECT_EQ(index["com.example/odd"], "2024-05-01T10:00:00Z");
    EXPECT_TRUE(index.contains("com.example.notes")); // the current time stands in
    EXPECT_EQ(store.cachedCount(), 2);

    // A fresh store reads the icons from the files and the dates from the index.
    IconStore again(root);
    again.activate("U1");
    EXPECT_EQ(again.cachedCount(), 2);
    EXPECT_TRUE(again.hasIcon("com.example/odd"));
    const auto image = again.image("com.example/odd");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(8, 8));
    EXPECT_FALSE(again.image("com.example.other"));
    EXPECT_FALSE(again.hasIcon("com.example.other"));
}

// An app whose identifier reads like one of the folder's own files keeps its icon beside them.
TEST_F(IconStoreTest, AnIconNeverTakesThePlaceOfTheWallpaperOrTheIndex)
{
    store.activate("U1");
    const auto wallpaper = png({16, 16}, Qt::white);
    store.storeWallpaper(wallpaper);
    // These would collide with the wallpaper or index file, directly or on a file system that
    // ignores case. The forms with tildes check that such near names stay apart from one another
    // as well.
    const std::vector<std::string> ids{"wallpaper", "WALLPAPER", "~wallpaper", "~~wallpaper", "index.json", "index"};
    std::map<std::string, DeviceCore::Bytes> icons;
    for (std::size_t i = 0; i < ids.size(); ++i)
        icons[ids[i]] = png({static_cast<int>(2 + i), static_cast<int>(2 + i)}, Qt::black);
    store.store(icons, {});
    EXPECT_EQ(contents(root / "U1" / "wallpaper.png"), std::string(wallpaper.begin(), wallpaper.end()));
    EXPECT_TRUE(nlohmann::json::parse(contents(root / "U1" / "index.json")).is_object());

    IconStore fresh(root);
    fresh.activate("U1");
    EXPECT_EQ(fresh.cachedCount(), static_cast<int>(ids.size()));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto image = fresh.image(ids[i]);
        ASSERT_TRUE(image) << ids[i];
        EXPECT_EQ(image->size(), QSize(static_cast<int>(2 + i), static_cast<int>(2 + i))) << ids[i];
    }
    const auto shown = fresh.wallpaper();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->size(), QSize(16, 16));
}

// Every name the limit takes is written, with a temporary name the file system takes too, so the icon is
// not fetched again on the next scan.
TEST_F(IconStoreTest, IconsWithNamesUpToTheLimitAreKept)
{
    store.activate("U1");
    const Date recorded = date("2024-05-01T10:00:00Z");
    // With ".png" these give file names of 204 and 247 to 250 bytes.
    for (const std::size_t length : {200, 243, 244, 245, 246}) {
        const std::string id(length, 'i');
        store.store({{id, png({4, 4}, Qt::red)}}, {{id, recorded}});
        EXPECT_TRUE(fs::exists(root / "U1" / (id + ".png"))) << length + 4 << " bytes";
        IconStore fresh(root);
        fresh.activate("U1");
        // The date asked for equals the one stored, so the icon is current only if both its file
        // and its index entry were written.
        EXPECT_TRUE(fresh.missing({id}, {{id, recorded}}).empty()) << length + 4 << " bytes";
        EXPECT_TRUE(fresh.image(id)) << length + 4 << " bytes";
    }
    // Temporary files start with a dot; none may be left after the writes.
    for (const std::string& name : names(root / "U1"))
        EXPECT_FALSE(name.starts_with(".")) << name;
}

TEST_F(IconStoreTest, WhatIsMissing)
{
    const Date recorded = date("2024-05-01T10:00:00Z");
    // Without an active device everything is missing, and the list comes back as given, duplicates
    // included.
    EXPECT_EQ(store.missing({"a", "b", "a"}, {}), (std::vector<std::string>{"a", "b", "a"})); // nothing active
    store.activate("U1");
    store.store({{"a", png({4, 4}, Qt::red)}}, {{"a", recorded}});
    // This file appears after activation and has no date in the index. With nothing to compare, it
    // counts as present, however late the date asked for.
    write(root / "U1" / "b.png", "no index entry for it");
    EXPECT_EQ(store.missing({"a", "b", "c", "a"}, {{"a", recorded}, {"b", recorded.adding(1e6)}}),
              (std::vector<std::string>{"c"}));
    // One second newer than the stored date is enough to fetch the icon again; an older date or
    // none is not.
    EXPECT_EQ(store.missing({"a"}, {{"a", recorded.adding(1)}}), std::vector<std::string>{"a"});
    EXPECT_TRUE(store.missing({"a"}, {{"a", recorded.adding(-1)}}).empty());
    EXPECT_TRUE(store.missing({"a"}, {}).empty());
}

// The bytes are not checked on storing. The file and its date remain, so the icon isn't reported
// missing and fetched again on each scan.
TEST_F(IconStoreTest, BytesThatAreNoImageAreKeptButNotShown)
{
    store.activate("U1");
    const DeviceCore::Bytes junk{'n', 'o', 't'};
    store.store({{"a", junk}}, {{"a", date("2024-05-01T10:00:00Z")}});
    EXPECT_EQ(contents(root / "U1" / "a.png"), "not");
    EXPECT_FALSE(store.image("a"));
    EXPECT_EQ(store.cachedCount(), 1);
    EXPECT_TRUE(store.missing({"a"}, {{"a", date("2024-05-01T10:00:00Z")}}).empty());
}

TEST_F(IconStoreTest, AnUnreadableIndexIsAnEmptyDateTable)
{
    // Broken JSON, an array, a date that isn't one and a date with a fraction all end the same
    // way, without an error.
    for (const char* text : {"{", "[]", R"({"a":"yesterday"})", R"({"a":"2024-05-01T10:00:00.5Z"})"}) {
        write(root / "U1" / "index.json", text);
        store.activate("U1");
        EXPECT_EQ(store.cachedCount(), 0) << text;
    }
}

TEST_F(IconStoreTest, ClearAllWithAnActiveDeviceLeavesItsEmptyFolder)
{
    store.activate("U1");
    store.store({{"a", png({4, 4}, Qt::red)}}, {});
    store.storeWallpaper(png({16, 16}, Qt::white));
    write(root / "U2" / "b.png", "x");
    store.clearAll();
    // The folder of U2 goes entirely, while U1, being active, keeps a folder that later writes can
    // use.
    EXPECT_EQ(names(root), std::vector<std::string>{"U1"});
    EXPECT_TRUE(names(root / "U1").empty());
    EXPECT_EQ(store.cachedCount(), 0);
    EXPECT_FALSE(store.image("a"));
    EXPECT_FALSE(store.wallpaper());
}

TEST_F(IconStoreTest, WallpaperIsReadOnceAndSurvivesDeactivation)
{
    store.activate("U1");
    EXPECT_FALSE(store.wallpaper());
    store.storeWallpaper(png({16, 16}, Qt::white));
    EXPECT_TRUE(fs::exists(root / "U1" / "wallpaper.png"));
    ASSERT_TRUE(store.wallpaper());
    EXPECT_TRUE(store.wallpaperTopIsLight());
    store.deactivate();
    EXPECT_TRUE(store.wallpaper()); // kept until the next activation
    EXPECT_TRUE(store.wallpaperTopIsLight());

    IconStore fresh(root);
    fresh.activate("U1");
    ASSERT_TRUE(fresh.wallpaper()); // read from the folder on first use
    EXPECT_TRUE(fresh.wallpaperTopIsLight());
    // Storing a new wallpaper must update the lightness too, not only the image.
    fresh.storeWallpaper(png({16, 16}, Qt::black));
    EXPECT_FALSE(fresh.wallpaperTopIsLight());
    fresh.storeWallpaper({'x'}); // no image: none shown, the lightness stays
    EXPECT_FALSE(fresh.wallpaper());
    // Activating another device drops the wallpaper still held from the one before.
    fresh.activate("U2");
    EXPECT_FALSE(fresh.wallpaper());
}

// An image of 2400 × 2400 takes about 23 MB once decoded at four bytes a pixel; scaled to 1024 ×
// 1024 it takes about 4 MB. The longer side is brought to 1024 and the proportions stay, so 3000 ×
// 1500 becomes 1024 × 512. Smaller icons are not enlarged.
TEST_F(IconStoreTest, GiantIconsAreKeptScaledDownAndTheirFilesAsDelivered)
{
    store.activate("U1");
    const DeviceCore::Bytes giant = png({2400, 2400}, Qt::red);
    std::map<std::string, DeviceCore::Bytes> icons;
    for (int i = 1; i <= 6; ++i)
        icons.emplace("com.example.giant" + std::to_string(i), giant);
    icons.emplace("com.example.wide", png({3000, 1500}, Qt::blue));
    icons.emplace("com.example.small", png({180, 180}, Qt::green));
    store.store(icons, {});

    const auto expected = [](const std::string& id) {
        if (id == "com.example.wide")
            return QSize(1024, 512);
        return id == "com.example.small" ? QSize(180, 180) : QSize(1024, 1024);
    };
    IconStore fresh(root); // and the same when read back from the files
    fresh.activate("U1");
    // The first store decoded the bytes it was handed and the second reads them from disk; both
    // ways must apply the same limit.
    for (IconStore* each : {&store, &fresh})
        for (const auto& [id, bytes] : icons) {
            SCOPED_TRACE(id);
            const std::optional<QImage> kept = each->image(id);
            ASSERT_TRUE(kept);
            EXPECT_EQ(kept->size(), expected(id));
            EXPECT_EQ(kept->pixelColor(kept->width() / 2, kept->height() / 2).rgb(),
                      QColor(id == "com.example.wide" ? Qt::blue : id == "com.example.small" ? Qt::green : Qt::red).rgb());
            EXPECT_EQ(contents(root / "U1" / (id + ".png")), std::string(bytes.begin(), bytes.end()));
        }
}

// A side may have up to 8192 pixels. The claimed headers come in tiny files, so the size of the
// file can't be what refuses them, and 8193 × 1 shows that each side counts, not the number of
// pixels.
TEST_F(IconStoreTest, AnImageStatedBeyondAnyIconIsRefused)
{
    const struct {
        const char* name;
        DeviceCore::Bytes bytes;
        bool kept;
    } cases[] = {
        {"a header claiming 100000 × 100000", claimedPNG(100000, 100000), false},
        {"a header claiming 8193 × 1", claimedPNG(8193, 1), false},
        {"8200 × 16 pixels", png({8200, 16}, Qt::red), false},
        {"16 × 9000 pixels", png({16, 9000}, Qt::red), false},
        {"8192 × 16 pixels", png({8192, 16}, Qt::red), true},
    };
    store.activate("U1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store.store({{"a", c.bytes}}, {});
        EXPECT_EQ(store.image("a").has_value(), c.kept);
        EXPECT_EQ(contents(root / "U1" / "a.png"), std::string(c.bytes.begin(), c.bytes.end()));
        IconStore fresh(root);
        fresh.activate("U1");
        EXPECT_EQ(fresh.image("a").has_value(), c.kept) << "read from the file";
        // A refused image still has its file, so the icon counts as present although nothing can
        // be shown.
        EXPECT_TRUE(fresh.hasIcon("a"));
    }
}

TEST_F(IconStoreTest, TheDataURIIsASquarePNG)
{
    store.activate("U1");
    store.store({{"a", png({10, 20}, Qt::green)}}, {});
    const auto uri = store.inlineDataURI("a", 64);
    ASSERT_TRUE(uri);
    ASSERT_TRUE(uri->startsWith("data:image/png;base64,"));
    // The prefix checked above is 22 characters long; the rest is the Base64 text.
    const QByteArray bytes = QByteArray::fromBase64(uri->mid(22).toLatin1());
    EXPECT_TRUE(bytes.startsWith("\x89PNG"));
    const QImage decoded = QImage::fromData(bytes, "PNG");
    EXPECT_EQ(decoded.size(), QSize(64, 64));
    // The icon is 10 × 20, not square. Its centre must be green in the 64 × 64 result whatever
    // fills the sides.
    EXPECT_EQ(decoded.pixelColor(32, 32).rgb(), QColor(Qt::green).rgb());
    EXPECT_FALSE(store.inlineDataURI("none", 64));
    EXPECT_FALSE(store.inlineDataURI("a", 0));
}

TEST_F(IconStoreTest, NamesThatMayNotBecomePathsTouchNothing)
{
    write(folder.path() / "beside.png", "beside");
    for (const std::string& udid : unsafeUDIDs()) {
        store.activate(udid);
        EXPECT_FALSE(store.directory()) << udid;
        store.store({{"a", png({4, 4}, Qt::red)}}, {});
        store.storeWallpaper(png({4, 4}, Qt::red));
        store.remove(udid);
    }
    store.activate("U1");
    // The length argument keeps the zero byte inside the first identifier. The second is longer
    // than a file name may be. Neither gives an icon file, but the index is written all the same.
    store.store({{std::string("a\0b", 3), png({4, 4}, Qt::red)}, {std::string(300, 'x'), png({4, 4}, Qt::red)}}, {});
    EXPECT_EQ(names(folder.path()), (std::vector<std::string>{"Icons", "beside.png"}));
    EXPECT_EQ(names(root), std::vector<std::string>{"U1"});
    EXPECT_EQ(names(root / "U1"), std::vector<std::string>{"index.json"});
    EXPECT_EQ(IconStore::defaultRoot("com.varnholt.sorrelby").filename(), "Icons");
}

// Paints the top rows with the given colours in turn across the columns and the rest in one
// colour. `top` must not be empty, since its size is the divisor.
QImage topAndRest(QSize size, int topRows, const std::vector<QColor>& top, QColor rest)
{
    QImage image(size, QImage::Format_RGBA8888);
    image.fill(rest);
    for (int y = 0; y < topRows; ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y, top[static_cast<std::size_t>(x) % top.size()]);
    return image;
}

// The image is judged on a thumbnail 16 pixels wide, and only its top strip matters. The lower
// part has the opposite brightness in most cases, so a strip taken too tall would change the
// answer.
TEST(WallpaperTopLightTest, TheTopSixteenthDecides)
{
    using WallpaperComposer::topIsLight;
    // Exactly half brightness is not light.
    EXPECT_FALSE(topIsLight(topAndRest({16, 16}, 1, {Qt::white, Qt::black}, Qt::white)));
    // Three of four pixels in the strip are white, an average of about 0.75, which is above one
    // half.
    EXPECT_TRUE(topIsLight(topAndRest({16, 16}, 1, {Qt::white, Qt::white, Qt::white, Qt::black}, Qt::black)));
    // 16 × 8: a thumbnail of 8 rows whose top strip is one row.
    EXPECT_TRUE(topIsLight(topAndRest({16, 8}, 1, {Qt::white}, Qt::black)));
    EXPECT_FALSE(topIsLight(topAndRest({16, 8}, 1, {Qt::black}, Qt::white)));
    // The thumbnail has 32 rows and its strip 2, which matches the 20 white rows of the original
    // 320.
    EXPECT_TRUE(topIsLight(topAndRest({160, 320}, 20, {Qt::white}, Qt::black)));
    EXPECT_FALSE(topIsLight(QImage()));
    EXPECT_FALSE(topIsLight(topAndRest({33, 1}, 1, {Qt::white}, Qt::white))); // no thumbnail row
}

TEST(WallpaperTopLightTest, TheThumbnailStaysSmall)
{
    using WallpaperComposer::thumbnailRows;
    EXPECT_EQ(thumbnailRows({16, 8}), 8);
    // The row count is 16 times height over width, rounded: 2796 × 16 / 1290 is about 34.7, giving
    // 35. For 33 × 1 it is about 0.48, giving no row.
    EXPECT_EQ(thumbnailRows({1290, 2796}), 35);
    EXPECT_EQ(thumbnailRows({32, 1}), 1); // 0.5 rounds away from zero
    EXPECT_EQ(thumbnailRows({33, 1}), 0);
    // A width of zero is treated as one, so 5 × 16 gives 80 and nothing is divided by zero.
    EXPECT_EQ(thumbnailRows({0, 5}), 80);
    EXPECT_EQ(thumbnailRows({1, 100000}), 1024);
    // Here 16 times the height exceeds a 32-bit integer, so the product needs a wider type before
    // the cap of 1024 applies.
    EXPECT_EQ(thumbnailRows({1, 2000000000}), 1024);
    // At the cap the strip is 64 of 1024 rows, still a sixteenth, and 1250 is a sixteenth of
    // 20000.
    EXPECT_TRUE(WallpaperComposer::topIsLight(topAndRest({1, 20000}, 1250, {Qt::white}, Qt::black)));
}

} // namespace
} // namespace Sorrelby
