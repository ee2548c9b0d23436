/*
 * Converts pictures between 8-bit QImage and float planes, and blurs, dilates and crops them. A
 * blur treats each plane on its own, first along the rows and then along the columns, with one
 * exact kernel for a small sigma or three box passes for a large one. The filters return a new
 * image and leave their source unchanged. The row and column helpers overwrite their input, so
 * they read from a scratch copy whose storage is reused from call to call.
 */
#include "SorrelbyApp/model/homescreen/FloatImage.h"

#include <algorithm>
#include <cmath>

namespace Sorrelby {

namespace {

// Above this sigma the box passes take over: their cost does not grow with the spread.
constexpr double exactKernelLimit = 4;

// One row blurred in place with an exact Gaussian, edges extended.
void gaussianRow(float* row, int count, const std::vector<float>& kernel, std::vector<float>& scratch)
{
    // The kernel has 2 × radius + 1 taps. The row must hold at least one value, because its ends
    // are read below; blurred() returns early for an empty picture.
    const int radius = static_cast<int>(kernel.size() / 2);
    // The row with `radius` copies of its end values on either side, so that no tap needs a bound.
    scratch.assign(static_cast<std::size_t>(radius), row[0]);
    scratch.insert(scratch.end(), row, row + count);
    scratch.insert(scratch.end(), static_cast<std::size_t>(radius), row[count - 1]);
    const float* weights = kernel.data();
    const std::size_t taps = kernel.size();
    for (int i = 0; i < count; ++i) {
        // scratch[i] stands for row position i - radius, so the middle tap falls on pixel i
        // itself.
        const float* in = scratch.data() + i;
        float sum = 0;
        for (std::size_t k = 0; k < taps; ++k)
            sum += weights[k] * in[k];
        row[i] = sum;
    }
}

// One row blurred in place with a box of 2 × radius + 1, edges extended, by a running sum.
void boxRow(float* row, int count, int radius, std::vector<float>& scratch)
{
    // The copy is needed because values already overwritten in the row must still leave the sum
    // with their old value.
    scratch.assign(row, row + count);
    auto at = [&](int i) { return static_cast<double>(scratch[static_cast<std::size_t>(std::clamp(i, 0, count - 1))]); };
    // Kept in double, as the same sum is added to and subtracted from along the whole row and
    // float rounding would build up.
    double sum = 0;
    for (int k = -radius; k <= radius; ++k)
        sum += at(k);
    const double width = 2.0 * radius + 1;
    for (int i = 0; i < count; ++i) {
        row[i] = static_cast<float>(sum / width);
        // Moves the window one pixel on. For the row 0, 3, 6 and radius 1 the sum starts at 0 + 0
        // + 3 = 3, then becomes 3 + 6 - 0 = 9 and 9 + 6 - 0 = 15, which gives 1, 3 and 5.
        sum += at(i + radius + 1) - at(i - radius);
    }
}

// The columns of a plane blurred the same ways, a whole row at a time (rows are what lies together in
// memory).
void gaussianColumns(float* plane, int width, int height, const std::vector<float>& kernel, std::vector<float>& scratch)
{
    const int radius = static_cast<int>(kernel.size() / 2);
    const std::size_t w = static_cast<std::size_t>(width);
    scratch.assign(plane, plane + w * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        float* out = plane + static_cast<std::size_t>(y) * w;
        std::fill_n(out, w, 0.0f);
        // Each output row is a weighted sum of whole input rows. Rows above the top or below the
        // bottom are clamped to the edge row.
        for (int k = -radius; k <= radius; ++k) {
            const float weight = kernel[static_cast<std::size_t>(k + radius)];
            const float* in = scratch.data() + static_cast<std::size_t>(std::clamp(y + k, 0, height - 1)) * w;
            for (std::size_t x = 0; x < w; ++x)
                out[x] += weight * in[x];
        }
    }
}

// The column form of boxRow: one running sum per column, all moved down together, so that memory
// is still walked row by row.
void boxColumns(float* plane, int width, int height, int radius, std::vector<float>& scratch, std::vector<double>& sums)
{
    const std::size_t w = static_cast<std::size_t>(width);
    scratch.assign(plane, plane + w * static_cast<std::size_t>(height));
    auto row = [&](int y) { return scratch.data() + static_cast<std::size_t>(std::clamp(y, 0, height - 1)) * w; };
    sums.assign(w, 0.0);
    for (int k = -radius; k <= radius; ++k) {
        const float* in = row(k);
        for (std::size_t x = 0; x < w; ++x)
            sums[x] += in[x];
    }
    const double boxWidth = 2.0 * radius + 1;
    for (int y = 0; y < height; ++y) {
        float* out = plane + static_cast<std::size_t>(y) * w;
        // Both are clamped to the picture, so near the top and bottom the edge row enters or
        // leaves repeatedly.
        const float* entering = row(y + radius + 1);
        const float* leaving = row(y - radius);
        for (std::size_t x = 0; x < w; ++x) {
            out[x] = static_cast<float>(sums[x] / boxWidth);
            sums[x] += static_cast<double>(entering[x]) - leaving[x];
        }
    }
}

std::vector<float> gaussianKernel(double sigma)
{
    // Three sigmas to either side hold nearly all of the curve. Sigma 0.5 gives radius 2 and 5
    // taps, sigma 4 gives radius 12 and 25 taps.
    const int radius = std::max(1, static_cast<int>(std::ceil(3 * sigma)));
    std::vector<float> kernel(static_cast<std::size_t>(2 * radius + 1));
    double total = 0;
    for (int k = -radius; k <= radius; ++k) {
        const double weight = std::exp(-(k * k) / (2 * sigma * sigma));
        kernel[static_cast<std::size_t>(k + radius)] = static_cast<float>(weight);
        total += weight;
    }
    // The weights must add up to 1, otherwise the blur would brighten or darken an even area.
    for (float& weight : kernel)
        weight = static_cast<float>(weight / total);
    return kernel;
}

// The radii of three boxes whose passes together spread like a Gaussian of `sigma`.
std::vector<int> boxRadii(double sigma)
{
    constexpr int passes = 3;
    // A box of width w has variance (w² - 1) / 12 and variances of successive passes add up, so
    // this is the width at which three equal boxes reach sigma². It is rarely a whole odd number,
    // hence the mix of two widths below.
    const double ideal = std::sqrt(12 * sigma * sigma / passes + 1);
    int lower = static_cast<int>(std::floor(ideal));
    // Only an odd width has a centre pixel and a whole radius; an even one would shift the picture
    // by half a pixel.
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    // The number of passes that take the lower width so that the total variance comes closest to
    // sigma². For sigma 5 the ideal is about 10.05, so the widths are 9 and 11; m is -60 / -40 =
    // 1.5, rounded to 2, and the radii are 4, 4 and 5.
    const double m = (12 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes) / (-4.0 * lower - 4);
    const int lowerCount = static_cast<int>(std::lround(m));
    std::vector<int> radii;
    for (int i = 0; i < passes; ++i)
        radii.push_back(((i < lowerCount ? lower : upper) - 1) / 2);
    return radii;
}

} // namespace

// Negative sizes become 0. m_values is sized from the clamped members, which works because they
// are declared before it.
FloatImage::FloatImage(int width, int height, int channels, float fill)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)), m_channels(channels),
      m_values(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height) * static_cast<std::size_t>(channels), fill)
{
}

FloatImage FloatImage::fromImage(const QImage& image)
{
    // This format stores the bytes as red, green, blue, alpha on every platform, so the byte
    // offset c is also the plane number.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    FloatImage result(rgba.width(), rgba.height(), 4);
    for (int y = 0; y < result.m_height; ++y) {
        const uchar* line = rgba.constScanLine(y);
        for (int x = 0; x < result.m_width; ++x)
            for (int c = 0; c < 4; ++c)
                result.at(c, x, y) = line[4 * x + c] / 255.0f;
    }
    return result;
}

QImage FloatImage::toImage() const
{
    QImage image(m_width, m_height, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return image;
    // Clamping comes first, since a value outside 0…1 would not fit the byte. 0.5 becomes 127.5
    // and rounds to 128.
    auto byte = [](float value) { return static_cast<uchar>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); };
    for (int y = 0; y < m_height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < m_width; ++x) {
            if (m_channels >= 4) {
                const uchar alpha = byte(at(3, x, y));
                // Premultiplied colour may not exceed its alpha, but separate planes can drift
                // apart. A colour of 0.8 (204) with alpha 0.5 (128) is stored as 128.
                for (int c = 0; c < 3; ++c)
                    line[4 * x + c] = std::min(byte(at(c, x, y)), alpha);
                line[4 * x + 3] = alpha;
            } else if (m_channels == 3) {
                for (int c = 0; c < 3; ++c)
                    line[4 * x + c] = byte(at(c, x, y));
                line[4 * x + 3] = 255;
            } else {
                const uchar grey = byte(at(0, x, y));
                line[4 * x] = line[4 * x + 1] = line[4 * x + 2] = grey;
                line[4 * x + 3] = 255;
            }
        }
    }
    return image;
}

FloatImage FloatImage::blurred(double sigma) const
{
    FloatImage result = *this;
    // Written as a negation so that a NaN sigma also returns the plain copy.
    if (!(sigma > 0) || isNull())
        return result;
    const std::size_t width = static_cast<std::size_t>(m_width);
    std::vector<float> scratch;
    std::vector<double> sums;
    const bool exact = sigma <= exactKernelLimit;
    const std::vector<float> kernel = exact ? gaussianKernel(sigma) : std::vector<float>{};
    const std::vector<int> radii = exact ? std::vector<int>{} : boxRadii(sigma);
    for (int c = 0; c < m_channels; ++c) {
        float* values = result.plane(c);
        for (int y = 0; y < m_height; ++y) {
            float* row = values + static_cast<std::size_t>(y) * width;
            if (exact)
                gaussianRow(row, m_width, kernel, scratch);
            else
                for (int radius : radii)
                    boxRow(row, m_width, radius, scratch);
        }
        // The columns work on the finished rows. A Gaussian is separable, so the two passes equal
        // the full two-dimensional blur at a far lower cost.
        if (exact)
            gaussianColumns(values, m_width, m_height, kernel, scratch);
        else
            for (int radius : radii)
                boxColumns(values, m_width, m_height, radius, scratch, sums);
    }
    return result;
}

FloatImage FloatImage::maximum(double radius) const
{
    FloatImage result = *this;
    // A disc of radius below 1 holds only the pixel itself, so the copy is already the answer.
    if (!(radius >= 1) || isNull())
        return result;
    const int reach = static_cast<int>(std::floor(radius));
    const std::size_t width = static_cast<std::size_t>(m_width);
    const std::size_t count = width * static_cast<std::size_t>(m_height);
    for (int c = 0; c < m_channels; ++c) {
        // rows[h]: each value the maximum of its row within h pixels either side; each widening takes
        // the largest of the narrower maxima one pixel to the left, at the pixel and one to the right.
        std::vector<std::vector<float>> rows(static_cast<std::size_t>(reach) + 1);
        // All reach + 1 versions of the plane are held at once, because the disc below needs a
        // different width for each row distance.
        rows[0].assign(plane(c), plane(c) + count);
        for (int h = 1; h <= reach; ++h) {
            const std::vector<float>& narrower = rows[static_cast<std::size_t>(h) - 1];
            std::vector<float>& wider = rows[static_cast<std::size_t>(h)];
            wider.resize(count);
            for (int y = 0; y < m_height; ++y) {
                const float* in = narrower.data() + static_cast<std::size_t>(y) * width;
                float* out = wider.data() + static_cast<std::size_t>(y) * width;
                // Clamping at the edge only repeats a value that is already in the window, so it
                // cannot change the maximum.
                for (int x = 0; x < m_width; ++x)
                    out[x] = std::max({in[std::max(x - 1, 0)], in[x], in[std::min(x + 1, m_width - 1)]});
            }
        }
        float* out = result.plane(c);
        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x) {
                float best = 0;
                for (int dy = -reach; dy <= reach; ++dy) {
                    const int row = y + dy;
                    if (row < 0 || row >= m_height)
                        continue;
                    // Half the disc's width at this row distance. For radius 2.5 it is 2 at dy 0,
                    // 2 at dy ±1 and 1 at dy ±2. As |dy| never exceeds the radius, the root is
                    // real, and the result never exceeds reach, the last index of rows.
                    const int half = static_cast<int>(std::floor(std::sqrt(radius * radius - dy * dy)));
                    best = std::max(best, rows[static_cast<std::size_t>(half)][static_cast<std::size_t>(row) * width + x]);
                }
                out[static_cast<std::size_t>(y) * width + x] = best;
            }
        }
    }
    return result;
}

FloatImage FloatImage::cropped(int left, int top, int width, int height) const
{
    FloatImage result(width, height, m_channels);
    // Nothing here checks the bounds. Source rows lie m_width apart and result rows width apart:
    // in a picture 10 wide, left 2 and top 1 start at value 12.
    for (int c = 0; c < m_channels; ++c)
        for (int y = 0; y < result.m_height; ++y)
            std::copy_n(plane(c) + static_cast<std::size_t>(top + y) * m_width + left, width, result.plane(c) + static_cast<std::size_t>(y) * width);
    return result;
}

} // namespace Sorrelby
