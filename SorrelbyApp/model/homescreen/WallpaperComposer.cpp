/*
 * Picks the picture to draw a Home Screen over by scoring the device's wallpaper files against its
 * preview, or paints one from the preview when no score is good enough. compose leads: it decodes
 * the bytes, reduces the preview and the candidates to thumbnails on one grid, takes the lowest
 * distance over a few turns, and lets choose weigh the scores. A file that wins goes out as the
 * bytes that came in, while a blurred Lock Screen or a rebuild is rendered and encoded as PNG. A
 * helper that fails returns a null image or an empty optional.
 */
#include "SorrelbyApp/model/homescreen/WallpaperComposer.h"

#include "SorrelbyApp/model/homescreen/FloatImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QTransform>

namespace Sorrelby::WallpaperComposer {

namespace {

// Bounds the pictures made on the way to a thumbnail, whatever shape the device's picture has.
constexpr int maximumScaledSide = 4096;
// Quarter turns in which a candidate is compared with the preview: as stored, 90° and 270°
// clockwise. decode leaves orientation unapplied, so a picture stored sideways can still match.
constexpr int quarterTurnsTried[] = {0, 1, 3};

struct Candidate {
    Choice choice;
    QImage image;
    bool blur = false;
};

int lround(double value) { return static_cast<int>(std::lround(value)); }

// The picture scaled by `scale`, at least `minimumWidth` × `minimumHeight`; null when that is too large.
QImage scaledBy(const QImage& image, double scale, int minimumWidth, int minimumHeight, int maximumSide)
{
    // The minimum makes up for rounding: a side that rounds one pixel short would leave
    // blurredCentre too little to crop.
    const double width = std::max<double>(minimumWidth, std::round(image.width() * scale));
    const double height = std::max<double>(minimumHeight, std::round(image.height() * scale));
    // The sides are checked while still double, because converting one beyond int's range would be
    // undefined.
    if (!(width >= 1 && height >= 1 && width <= maximumSide && height <= maximumSide))
        return {};
    return image.scaled(static_cast<int>(width), static_cast<int>(height), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The width × height rectangle around the picture's centre, blurred first with its edges extended.
QImage blurredCentre(const QImage& image, double sigma, int width, int height)
{
    // Blurring comes before cropping so that content just outside the crop still bleeds into its
    // edges; only where the picture itself ends does edge extension supply the colour.
    const FloatImage blurred = FloatImage::fromImage(image).blurred(sigma);
    if (blurred.width() < width || blurred.height() < height)
        return {};
    return blurred.cropped((blurred.width() - width) / 2, (blurred.height() - height) / 2, width, height).toImage();
}

std::optional<Result> rebuiltResult(const QImage& preview, const std::vector<QRectF>& covered, double score)
{
    const auto picture = rebuild(preview, covered);
    if (!picture)
        return std::nullopt;
    auto png = pngData(*picture);
    if (!png)
        return std::nullopt;
    return Result{std::move(*png), Choice::rebuilt, score};
}

// The Lock Screen filling half the preview's pixel size, blurred by 5 % of its width.
std::optional<Result> blurredLockResult(const QImage& lock, QSize previewSize, double score)
{
    // Halves round down but stay at least 1: a 1170 × 2532 preview gives 585 × 1266, and the
    // blur's sigma is then 0.05 × 585 = 29.25 pixels.
    const int width = previewSize.width() < 2 ? 1 : previewSize.width() / 2;
    const int height = previewSize.height() < 2 ? 1 : previewSize.height() / 2;
    const double scale = std::max(static_cast<double>(width) / lock.width(), static_cast<double>(height) / lock.height());
    // The limit grows with the output, so a target side above 4,096 isn't refused by its own
    // minimum.
    const QImage scaled = scaledBy(lock, scale, width, height, std::max({width, height, maximumScaledSide}));
    if (scaled.isNull())
        return std::nullopt;
    const QImage output = blurredCentre(scaled, blurredOutputBlur * width, width, height);
    if (output.isNull())
        return std::nullopt;
    auto png = pngData(output);
    if (!png)
        return std::nullopt;
    return Result{std::move(*png), Choice::blurredLock, score};
}

// The colour planes of a picture: colour over black where it is not opaque.
FloatImage colourOf(const QImage& image)
{
    const FloatImage rgba = FloatImage::fromImage(image);
    FloatImage colour(rgba.width(), rgba.height(), 3);
    const std::size_t count = static_cast<std::size_t>(rgba.width()) * static_cast<std::size_t>(rgba.height());
    for (int c = 0; c < 3; ++c)
        std::copy_n(rgba.plane(c), count, colour.plane(c));
    return colour;
}

} // namespace

std::optional<Choice> choiceFromRawValue(std::string_view raw)
{
    // Matching against rawValue keeps both directions in step; a new Choice must be added to this
    // list too, or its text won't be read back.
    for (Choice choice : {Choice::home, Choice::lock, Choice::blurredLock, Choice::rebuilt})
        if (raw == rawValue(choice))
            return choice;
    return std::nullopt;
}

const char* rawValue(Choice choice)
{
    switch (choice) {
    case Choice::home:
        return "home";
    case Choice::lock:
        return "lock";
    case Choice::blurredLock:
        return "blurredLock";
    case Choice::rebuilt:
        return "rebuilt";
    }
    return "";
}

int thumbnailHeight(QSize size)
{
    // A width of 0 counts as 1 to avoid dividing by zero. For 1170 × 2532 this is 24 × 2532 / 1170
    // = 51.9, so 52 rows; a very wide picture can round to 0, which thumbnail refuses.
    return lround(static_cast<double>(thumbnailWidth) * size.height() / std::max(size.width(), 1));
}

std::optional<QImage> decode(const std::optional<DeviceCore::Bytes>& bytes)
{
    if (!bytes || bytes->empty())
        return std::nullopt;
    QByteArray data(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size()));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return std::nullopt;
    if (thumbnailHeight(image.size()) > maximumThumbnailRows)
        return std::nullopt;
    return image;
}

std::optional<std::vector<std::uint8_t>> rgbaPixels(const QImage& image, int width, int height)
{
    if (image.isNull() || width < 1 || height < 1)
        return std::nullopt;
    const QImage drawn = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (drawn.isNull() || drawn.width() != width || drawn.height() != height)
        return std::nullopt;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels.data() + static_cast<std::size_t>(y) * width * 4, drawn.constScanLine(y),
                    static_cast<std::size_t>(width) * 4);
    return pixels;
}

std::optional<DeviceCore::Bytes> pngData(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray data;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return std::nullopt;
    return DeviceCore::Bytes(data.begin(), data.end());
}

std::optional<double> distance(const std::vector<std::uint8_t>& first, const std::vector<std::uint8_t>& second)
{
    if (first.empty() || first.size() != second.size())
        return std::nullopt;
    std::vector<double> distances;
    distances.reserve(first.size() / 4);
    for (std::size_t i = 0; i + 3 < first.size(); i += 4) {
        double squares = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            const double d = static_cast<double>(first[i + c]) - static_cast<double>(second[i + c]);
            squares += d * d;
        }
        // Dividing by √3 brings the range back to 0…255: black against white gives √(3 × 255²) /
        // √3 = 255.
        distances.push_back(std::sqrt(squares) / std::sqrt(3.0));
    }
    if (distances.empty())
        return std::nullopt;
    // A low percentile lets the best-matching pixels decide, so icons over much of the preview
    // don't spoil the score. A 24 × 52 thumbnail has 1,248 distances, and trunc(1247 × 0.3) = 374
    // is the index taken; nth_element puts the right value there without a full sort.
    const auto index = static_cast<std::size_t>(std::trunc((static_cast<double>(distances.size()) - 1) * percentile));
    std::nth_element(distances.begin(), distances.begin() + static_cast<std::ptrdiff_t>(index), distances.end());
    return distances[index];
}

std::optional<std::vector<std::uint8_t>> thumbnail(const QImage& image, int rows, double sigma, int quarterTurns)
{
    if (image.isNull() || rows < 1 || rows > maximumThumbnailRows)
        return std::nullopt;
    const bool sideways = quarterTurns % 2 != 0;
    const double turnedWidth = sideways ? image.height() : image.width();
    const double turnedHeight = sideways ? image.width() : image.height();
    // The larger ratio fills both sides. For a 2532 × 1170 picture turned once into 52 rows, the
    // ratios are 24 / 1170 and 52 / 2532; the larger, 0.02054, scales it to 52 × 24, which the
    // turn makes 24 × 52. Hence the swapped minimum sides below.
    const double scale = std::max(thumbnailWidth / turnedWidth, rows / turnedHeight);
    // Scaled before turning: the turn then moves only the few pixels left.
    const QImage scaled = sideways ? scaledBy(image, scale, rows, thumbnailWidth, maximumScaledSide)
                                   : scaledBy(image, scale, thumbnailWidth, rows, maximumScaledSide);
    if (scaled.isNull())
        return std::nullopt;
    const QImage turned = quarterTurns % 4 == 0 ? scaled : scaled.transformed(QTransform().rotate(90.0 * quarterTurns));
    const QImage small = blurredCentre(turned, sigma, thumbnailWidth, rows);
    if (small.isNull())
        return std::nullopt;
    return rgbaPixels(small, thumbnailWidth, rows);
}

std::optional<Scored> choose(const std::vector<Scored>& scored)
{
    const Scored* bestPlain = nullptr;
    const Scored* blurred = nullptr;
    for (const Scored& candidate : scored) {
        if (candidate.blur) {
            if (!blurred)
                blurred = &candidate;
        } else if (!bestPlain || candidate.score < bestPlain->score) {
            bestPlain = &candidate;
        }
    }
    // With a best plain score of 20, a blurred 14.9 wins and a blurred 15 does not.
    if (blurred && (!bestPlain || blurred->score < blurredPreference * bestPlain->score))
        return *blurred;
    if (bestPlain)
        return *bestPlain;
    return std::nullopt;
}

std::optional<Result> compose(const DeviceCore::DeviceSession::WallpaperSet& set, const std::vector<QRectF>& covered)
{
    // Without a decodable preview there is nothing to compare with, so a file is passed on
    // unscored, Home Screen first.
    const std::optional<QImage> preview = decode(set.preview);
    if (!preview) {
        // Present means the bytes exist, whether they hold a picture or not.
        if (set.home)
            return Result{*set.home, Choice::home, -1};
        if (set.lock)
            return Result{*set.lock, Choice::lock, -1};
        return std::nullopt;
    }
    // The preview's shape sets the row count for the candidates' thumbnails too, because distance
    // needs buffers of equal length.
    const int rows = thumbnailHeight(preview->size());
    const auto previewThumbnail = thumbnail(*preview, rows, thumbnailBlur);
    if (!previewThumbnail)
        return std::nullopt;

    std::vector<Candidate> candidates;
    const std::optional<QImage> home = decode(set.home);
    const std::optional<QImage> lock = decode(set.lock);
    if (home)
        candidates.push_back({Choice::home, *home});
    // A Lock Screen file identical to the Home Screen file would only repeat its score, so it is
    // left out as a plain candidate; its blurred form still competes.
    if (lock && (!set.home || *set.home != *set.lock))
        candidates.push_back({Choice::lock, *lock});
    if (lock)
        candidates.push_back({Choice::blurredLock, *lock, true});

    std::vector<Scored> scored;
    // The pointers refer into candidates, which must not grow after this point.
    std::map<Choice, const QImage*> images;
    for (const Candidate& candidate : candidates) {
        std::optional<double> best;
        // The best of the turns counts, and a turn whose thumbnail can't be made is passed over; a
        // candidate with no usable turn never reaches choose.
        for (int turns : quarterTurnsTried) {
            const auto small = thumbnail(candidate.image, rows, candidate.blur ? blurredThumbnailBlur : thumbnailBlur, turns);
            if (!small)
                continue;
            const auto d = distance(*small, *previewThumbnail);
            if (d && std::isfinite(*d) && (!best || *d < *best))
                best = d;
        }
        if (best) {
            scored.push_back({candidate.choice, *best, candidate.blur});
            images[candidate.choice] = &candidate.image;
        }
    }

    const std::optional<Scored> chosen = choose(scored);
    if (!chosen)
        return rebuiltResult(*preview, covered, -1);
    // A score of exactly 24 is already too far; the rejected score is still reported with the
    // rebuilt picture.
    if (!(chosen->score < acceptance))
        return rebuiltResult(*preview, covered, chosen->score);
    switch (chosen->choice) {
    case Choice::home:
        return Result{*set.home, Choice::home, chosen->score};
    case Choice::lock:
        return Result{*set.lock, Choice::lock, chosen->score};
    case Choice::blurredLock:
        return blurredLockResult(*images.at(Choice::blurredLock), preview->size(), chosen->score);
    case Choice::rebuilt:
        break;
    }
    return std::nullopt;
}

std::optional<QImage> rebuild(const QImage& preview, const std::vector<QRectF>& covered)
{
    if (preview.isNull() || preview.width() < 1)
        return std::nullopt;
    // The blur sizes below are in pixels of this 440-pixel width, so they cover the same share of
    // the picture whatever the preview's resolution; changing rebuildWidth means rescaling them. A
    // 1170 × 2532 preview becomes 440 × 952.
    const double scale = static_cast<double>(rebuildWidth) / preview.width();
    const int width = rebuildWidth;
    const int height = lround(preview.height() * scale);
    if (height < 1)
        return std::nullopt;
    const QImage scaledPreview = preview.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaledPreview.isNull())
        return std::nullopt;
    const FloatImage p = colourOf(scaledPreview);
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);

    // The mask: 1, and 0 over every covered rectangle (a pixel is covered when its centre is).
    FloatImage mask(width, height, 1, 1.0f);
    for (const QRectF& rect : covered) {
        const double left = rect.x() * width, top = rect.y() * height;
        const double right = (rect.x() + rect.width()) * width, bottom = (rect.y() + rect.height()) * height;
        if (!(std::isfinite(left) && std::isfinite(top) && std::isfinite(right) && std::isfinite(bottom)))
            continue;
        // Pixel x has its centre at x + 0.5, so edges at 10.5 and 20.5 cover pixels 10 to 19. Min
        // and max accept a rectangle with negative sides, and clamping before the cast keeps
        // far-off values within int and the fill within the row.
        const int x0 = static_cast<int>(std::clamp(std::ceil(std::min(left, right) - 0.5), 0.0, double(width)));
        const int x1 = static_cast<int>(std::clamp(std::ceil(std::max(left, right) - 0.5), 0.0, double(width)));
        const int y0 = static_cast<int>(std::clamp(std::ceil(std::min(top, bottom) - 0.5), 0.0, double(height)));
        const int y1 = static_cast<int>(std::clamp(std::ceil(std::max(top, bottom) - 0.5), 0.0, double(height)));
        for (int y = y0; y < y1; ++y)
            std::fill_n(mask.plane(0) + static_cast<std::size_t>(y) * width + x0, x1 - x0, 0.0f);
    }

    // Edge strength: 6 × the summed detail (the picture against itself softened), clamped, widened by a
    // disc maximum, inverted: 1 on flat areas, 0 at and around details.
    const FloatImage soft = p.blurred(1.5);
    FloatImage edges(width, height, 1);
    for (std::size_t i = 0; i < count; ++i) {
        float sum = 0;
        for (int c = 0; c < 3; ++c)
            sum += std::abs(p.plane(c)[i] - soft.plane(c)[i]);
        edges.plane(0)[i] = std::clamp(6 * sum, 0.0f, 1.0f);
    }
    edges = edges.maximum(8.8);

    // Keep: neither covered nor near a detail.
    FloatImage keep(width, height, 1);
    for (std::size_t i = 0; i < count; ++i)
        keep.plane(0)[i] = std::min(mask.plane(0)[i], 1 - edges.plane(0)[i]);
    FloatImage holed = p;
    for (int c = 0; c < 3; ++c)
        for (std::size_t i = 0; i < count; ++i)
            holed.plane(c)[i] *= keep.plane(0)[i];

    // The average of the kept pixels around each pixel, near and far.
    auto fillWith = [&](double sigma, FloatImage& keptAround) {
        keptAround = keep.blurred(sigma);
        FloatImage fill = holed.blurred(sigma);
        for (int c = 0; c < 3; ++c)
            for (std::size_t i = 0; i < count; ++i) {
                const float weight = keptAround.plane(0)[i];
                // Dividing by the blurred weight undoes the darkening from removed pixels: around
                // a uniform 0.8 with a quarter kept, the blur gives 0.2, and 0.2 / 0.25 = 0.8.
                // Where practically nothing is kept there is no average to recover, so the fill
                // becomes 0.
                fill.plane(c)[i] = weight > 1e-6f ? fill.plane(c)[i] / weight : 0.0f;
            }
        return fill;
    };
    FloatImage keptNear, keptFar;
    // The narrow blur follows local colour but finds little inside a large hole, where the wide
    // one can still reach kept pixels.
    const FloatImage fine = fillWith(35.2, keptNear);
    const FloatImage coarse = fillWith(132, keptFar);
    // Softening keep turns its borders into a short ramp, so the fill fades into the picture
    // without a hard line.
    const FloatImage seams = keep.blurred(3);

    FloatImage composite(width, height, 3);
    for (std::size_t i = 0; i < count; ++i) {
        // The fine fill takes over fully once a fifth of the surroundings is kept; at a tenth the
        // two fills mix half and half.
        const float weight = std::clamp(5 * keptNear.plane(0)[i], 0.0f, 1.0f);
        const float original = std::clamp(seams.plane(0)[i], 0.0f, 1.0f);
        for (int c = 0; c < 3; ++c) {
            const float fill = fine.plane(c)[i] * weight + coarse.plane(c)[i] * (1 - weight);
            composite.plane(c)[i] = p.plane(c)[i] * original + fill * (1 - original);
        }
    }
    const QImage result = composite.blurred(2).toImage();
    if (result.isNull())
        return std::nullopt;
    return result;
}

} // namespace Sorrelby::WallpaperComposer
