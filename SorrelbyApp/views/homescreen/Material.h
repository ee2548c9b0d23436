#pragma once
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QSizeF>

#include <optional>

class QPainter;

namespace Sorrelby {

// The frosted glass of a drawn Home Screen (folders, widgets, the Dock, the side column): the wallpaper
// under the shape, blurred and tinted white, always light. The blur is made once per wallpaper and size.
class Material {
public:
    // The picture behind the screen: the wallpaper when there is one, else the plain gradient.
    static void paintWallpaper(QPainter& painter, const std::optional<QImage>& wallpaper, const QSizeF& screen);
    static QColor gradientTop();
    static QColor gradientBottom();

    // Draws the wallpaper for a screen of this size at this pixel ratio, sharp and blurred; nothing when
    // it is the one drawn last.
    // Outside the screen's own corners the sharp picture shows `background`, so that it is opaque and
    // needs no clipping.
    void prepare(const std::optional<QImage>& wallpaper, const QSizeF& screen, qreal ratio, double corner,
                 const QColor& background);
    // The picture made by `prepare`, filling the screen.
    void paintScreen(QPainter& painter) const;
    // Fills `shape` (screen coordinates) with the glass at `opacity`.
    void fill(QPainter& painter, const QPainterPath& shape, double opacity) const;
    // How many blurs were made.
    int blurs() const { return m_blurs; }

private:
    QImage m_blurred;
    QImage m_sharp;
    qint64 m_wallpaperKey = -1;
    QSizeF m_screen;
    qreal m_ratio = 0;
    double m_corner = -1;
    QRgb m_background = 0;
    int m_blurs = 0;
};

} // namespace Sorrelby
