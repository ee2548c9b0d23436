#pragma once
#include <QImage>

#include <vector>

namespace Sorrelby {

// A picture as floating-point planes, one per channel, values 0…1 (colour premultiplied by alpha when
// there is an alpha plane), for the filters of the wallpaper composer: per-pixel arithmetic, a Gaussian
// blur and a disc maximum, each with the picture's edge pixels extended outwards as far as needed.
class FloatImage {
public:
    FloatImage() = default;
    FloatImage(int width, int height, int channels, float fill = 0);
    // Red, green, blue and alpha of any picture.
    static FloatImage fromImage(const QImage& image);

    int width() const { return m_width; }
    int height() const { return m_height; }
    int channels() const { return m_channels; }
    bool isNull() const { return m_width <= 0 || m_height <= 0; }

    float* plane(int channel) { return m_values.data() + planeOffset(channel); }
    const float* plane(int channel) const { return m_values.data() + planeOffset(channel); }
    float& at(int channel, int x, int y) { return plane(channel)[static_cast<std::size_t>(y) * m_width + x]; }
    float at(int channel, int x, int y) const { return plane(channel)[static_cast<std::size_t>(y) * m_width + x]; }

    // Four channels become an RGBA picture, three an opaque colour one, one an opaque grey one.
    QImage toImage() const;

    // The same extent blurred with a Gaussian of `sigma` pixels (nothing happens for sigma ≤ 0). Small
    // sigmas use the exact kernel; large ones three box passes of the same spread.
    FloatImage blurred(double sigma) const;
    // Each value the maximum within `radius` pixels (a disc); pixels beyond the edge count as nothing.
    FloatImage maximum(double radius) const;
    // The rectangle at (left, top) of width × height; it must lie inside the picture.
    FloatImage cropped(int left, int top, int width, int height) const;

private:
    std::size_t planeOffset(int channel) const
    {
        return static_cast<std::size_t>(channel) * static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height);
    }

    int m_width = 0;
    int m_height = 0;
    int m_channels = 0;
    std::vector<float> m_values;
};

} // namespace Sorrelby
