#pragma once
#include "SorrelbyApp/model/homescreen/WallpaperChoice.h"
#include "SorrelbyApp/model/homescreen/WallpaperTopLight.h"

#include "DeviceCore/plist/Plist.h"
#include "DeviceCore/session/DeviceSession.h"

#include <QImage>
#include <QRectF>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// Choosing the picture a device's Home Screen is drawn over. The device hands over its Home Screen
// wallpaper file, its Lock Screen file and a preview of the Home Screen as the owner sees it; the preview
// is compared, as tiny blurred thumbnails, with the two files and a blurred Lock Screen, and the closest
// picture is used; when none is close, a wallpaper is rebuilt from the preview by painting out what the
// Home Screen draws over it. Pure: any thread, no state, no files.
namespace Sorrelby::WallpaperComposer {

struct Result {
    DeviceCore::Bytes png;
    Choice choice = Choice::home;
    // The chosen or rejected picture's match score, lower is better; -1 when nothing could be compared.
    double score = -1;
    bool operator==(const Result&) const = default;
};

constexpr int thumbnailWidth = 24;
constexpr double thumbnailBlur = 1.2;
constexpr double blurredThumbnailBlur = 2.4;
constexpr double percentile = 0.3;
constexpr double blurredPreference = 0.75;
constexpr double acceptance = 24;
constexpr double blurredOutputBlur = 0.05; // × the output width
constexpr int rebuildWidth = 440;
// A picture whose thumbnail would be taller than this counts as not decodable.
constexpr int maximumThumbnailRows = 1024;

// A candidate picture and its match score.
struct Scored {
    Choice choice = Choice::home;
    double score = 0;
    bool blur = false; // stands for the blurred Lock Screen
    bool operator==(const Scored&) const = default;
};

std::optional<Choice> choiceFromRawValue(std::string_view raw);
const char* rawValue(Choice choice);

// The picture or rebuilt wallpaper for the Home Screen; nothing when no usable picture was given.
// `covered` are the rectangles the drawn Home Screen puts over the wallpaper, as fractions of the screen
// with the origin at the top left; only a rebuild uses them.
std::optional<Result> compose(const DeviceCore::DeviceSession::WallpaperSet& set, const std::vector<QRectF>& covered);
// The candidate to use: the first blurred one when it scores below 0.75 × the best plain one (or there is
// no plain one), else the best plain one (the earlier of equal scores); nothing without candidates.
std::optional<Scored> choose(const std::vector<Scored>& scored);
// The preview scaled to 440 pixels wide with the covered areas and everything near a detail painted out
// and filled from what is around them.
std::optional<QImage> rebuild(const QImage& preview, const std::vector<QRectF>& covered);
// The 30th percentile of the per-pixel colour distances (0…255, alpha ignored) of two RGBA buffers of
// one length; nothing when the first is empty or the lengths differ.
std::optional<double> distance(const std::vector<std::uint8_t>& first, const std::vector<std::uint8_t>& second);
// The picture drawn to fill width × height as 8-bit RGBA (premultiplied, 4 × width bytes a row).
std::optional<std::vector<std::uint8_t>> rgbaPixels(const QImage& image, int width, int height);
std::optional<DeviceCore::Bytes> pngData(const QImage& image);

// The first picture in the bytes, read as stored (no orientation applied); nothing when the bytes hold
// none or its thumbnail would be too tall.
std::optional<QImage> decode(const std::optional<DeviceCore::Bytes>& bytes);
// The rows of the 24-pixel-wide thumbnail of a picture of that size: 24 × height / width, rounded.
int thumbnailHeight(QSize size);
// The picture turned `quarterTurns` quarters clockwise, scaled to fill 24 × `rows`, blurred with `sigma`
// (edges extended) and cropped to that size around its centre, as RGBA; nothing when it cannot be made.
std::optional<std::vector<std::uint8_t>> thumbnail(const QImage& image, int rows, double sigma, int quarterTurns = 0);

} // namespace Sorrelby::WallpaperComposer
