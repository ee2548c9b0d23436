#include "SorrelbyApp/model/homescreen/WallpaperTopLight.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Sorrelby::WallpaperComposer {

namespace {

constexpr int thumbnailWidth = 16;
// A picture many times taller than wide must not make the thumbnail huge.
constexpr int maximumThumbnailRows = 1024;

} // namespace

int thumbnailRows(QSize size)
{
    const double rows = std::round(thumbnailWidth * static_cast<double>(size.height()) / std::max(size.width(), 1));
    if (!(rows > 0))
        return 0;
    return static_cast<int>(std::min(rows, static_cast<double>(maximumThumbnailRows)));
}

bool topIsLight(const QImage& image)
{
    const int rows = thumbnailRows(image.size());
    if (rows <= 0 || image.isNull())
        return false;
    const QImage thumbnail = image.scaled(thumbnailWidth, rows, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                 .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (thumbnail.isNull() || thumbnail.width() != thumbnailWidth || thumbnail.height() != rows)
        return false;
    const int strip = std::max(rows, 16) / 16;
    // Luma in ten-thousandths, summed exactly, so that a strip of exactly half brightness is not light.
    std::int64_t sum = 0;
    std::int64_t pixels = 0;
    for (int y = 0; y < strip; ++y) {
        const uchar* line = thumbnail.constScanLine(y);
        for (int x = 0; x < thumbnailWidth; ++x) {
            const uchar* pixel = line + 4 * x;
            sum += 2126 * pixel[0] + 7152 * pixel[1] + 722 * pixel[2];
            ++pixels;
        }
    }
    return 2 * sum > std::int64_t{255} * 10000 * std::max<std::int64_t>(pixels, 1);
}

} // namespace Sorrelby::WallpaperComposer
