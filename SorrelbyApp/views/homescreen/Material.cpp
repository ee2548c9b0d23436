#include "SorrelbyApp/views/homescreen/Material.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace Sorrelby {

namespace {

// The white laid over the blurred picture: enough to read as glass on any wallpaper.
constexpr double tint = 0.34;
// The blur's picture is this much smaller than the screen; scaling it back up smooths it.
constexpr int blurShrink = 14;

} // namespace

QColor Material::gradientTop() { return QColor::fromRgbF(0.18f, 0.25f, 0.55f); }

QColor Material::gradientBottom() { return QColor::fromRgbF(0.55f, 0.25f, 0.45f); }

void Material::paintWallpaper(QPainter& painter, const std::optional<QImage>& wallpaper, const QSizeF& screen)
{
    const QRectF area(QPointF(0, 0), screen);
    if (wallpaper && !wallpaper->isNull() && wallpaper->width() > 0 && wallpaper->height() > 0) {
        // Filling the screen with the picture's proportions kept, centred.
        const double scale = std::max(screen.width() / wallpaper->width(), screen.height() / wallpaper->height());
        const QSizeF drawn(wallpaper->width() * scale, wallpaper->height() * scale);
        const QRectF target(QPointF((screen.width() - drawn.width()) / 2, (screen.height() - drawn.height()) / 2), drawn);
        painter.save();
        painter.setClipRect(area, Qt::IntersectClip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, *wallpaper);
        painter.restore();
        return;
    }
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, gradientTop());
    gradient.setColorAt(1, gradientBottom());
    painter.fillRect(area, gradient);
}

void Material::prepare(const std::optional<QImage>& wallpaper, const QSizeF& screen, qreal ratio, double corner,
                       const QColor& background)
{
    const qint64 key = wallpaper && !wallpaper->isNull() ? wallpaper->cacheKey() : 0;
    if (key == m_wallpaperKey && screen == m_screen && ratio == m_ratio && corner == m_corner &&
        background.rgba() == m_background && !m_blurred.isNull())
        return;
    m_background = background.rgba();
    m_wallpaperKey = key;
    m_screen = screen;
    m_ratio = ratio;
    m_corner = corner;
    ++m_blurs;
    m_sharp = QImage(std::max(1, static_cast<int>(std::ceil(screen.width() * ratio))),
                     std::max(1, static_cast<int>(std::ceil(screen.height() * ratio))), QImage::Format_RGB32);
    m_sharp.setDevicePixelRatio(ratio);
    m_sharp.fill(background.rgb());
    {
        QPainter painter(&m_sharp);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(QPointF(0, 0), screen), corner, corner);
        painter.setClipPath(shape);
        paintWallpaper(painter, wallpaper, screen);
    }
    const int width = std::max(2, static_cast<int>(std::ceil(screen.width() / blurShrink)));
    const int height = std::max(2, static_cast<int>(std::ceil(screen.height() / blurShrink)));
    QImage small(width, height, QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::transparent);
    {
        QPainter painter(&small);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.scale(width / std::max(screen.width(), 1.0), height / std::max(screen.height(), 1.0));
        paintWallpaper(painter, wallpaper, screen);
    }
    // Twice down and up again: a soft blur without a kernel of its own.
    small = small.scaled(std::max(2, width / 2), std::max(2, height / 2), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter tinted(&small);
    tinted.fillRect(small.rect(), QColor::fromRgbF(1, 1, 1, tint));
    tinted.end();
    // Scaled to the screen's pixels once, so that every fill is a plain copy.
    m_blurred = small.scaled(m_sharp.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void Material::paintScreen(QPainter& painter) const
{
    painter.drawImage(QPointF(0, 0), m_sharp);
}

void Material::fill(QPainter& painter, const QPainterPath& shape, double opacity) const
{
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    // The blurred picture as the shape's brush: filling spans is far cheaper than clipping to the path.
    if (!m_blurred.isNull() && m_ratio > 0) {
        QBrush brush(m_blurred);
        brush.setTransform(QTransform::fromScale(1 / m_ratio, 1 / m_ratio));
        painter.fillPath(shape, brush);
    } else {
        painter.fillPath(shape, QColor::fromRgbF(1, 1, 1, 0.5));
    }
    painter.restore();
}

} // namespace Sorrelby
