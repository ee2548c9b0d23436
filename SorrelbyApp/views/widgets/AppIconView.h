#pragma once
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>

class QPainter;

namespace Sorrelby {

class IconStore;
class ImageLoader;

// One app's icon as a rounded square: the icon store's image when it has one, else the web image of
// `fallback`, else a dashed placeholder. Hidden from accessibility: the views around it name the app.
class AppIconView final : public QWidget {
    Q_OBJECT

public:
    enum class Source { store, web, placeholder };
    struct Icon {
        std::string bundleID;
        std::optional<std::string> fallback;
        bool operator==(const Icon&) const = default;
    };

    static double cornerRadius(double size) { return 0.22 * size; }
    // The placeholder symbol, inset by this share of the size on every side.
    static constexpr const char* placeholderSymbol = "app.dashed";
    static double placeholderInset(double size) { return 0.15 * size; }
    static QPainterPath outline(const QRectF& square);

    // The image to draw, scaled to size × ratio pixels (its device pixel ratio set to `ratio`); null for
    // the placeholder. Scaled pixmaps are kept by the loader, by app, pixel size and store version.
    static QPixmap pixmap(IconStore* icons, ImageLoader& loader, const Icon& icon, double size, double ratio,
                          Source* source = nullptr);
    // Paints the icon into `square` at the painter's pixel ratio, clipped to its outline.
    static Source paint(QPainter& painter, const QRectF& square, IconStore* icons, ImageLoader& loader,
                        const Icon& icon, const QPalette& palette);

    AppIconView(IconStore* icons, ImageLoader& loader, QWidget* parent = nullptr);
    void setIcon(Icon icon, double size);
    const Icon& icon() const { return m_icon; }
    double iconSize() const { return m_size; }
    // What the last drawing showed.
    Source source() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<IconStore> m_icons;
    ImageLoader& m_loader;
    Icon m_icon;
    double m_size = 28;
};

} // namespace Sorrelby
