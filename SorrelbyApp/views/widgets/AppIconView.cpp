/*
 * Draws an application's icon with rounded corners, from the icon store, else from a web image,
 * else as a dashed placeholder. pixmap makes that choice and keeps scaled results in the loader,
 * keyed by origin, pixel size and ratio. The static paint can serve any painter; the widget uses
 * it for itself and repaints when the store's version changes or the loader finishes its fallback
 * address.
 */
#include "SorrelbyApp/views/widgets/AppIconView.h"

#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/stores/IconStore.h"

#include <QPainter>

#include <cmath>

namespace Sorrelby {

namespace {

// The image stretched to pixels × pixels and cut to the rounded outline once, so that drawing it needs no
// clipping.
QPixmap scaled(const QImage& image, int pixels, double ratio)
{
    const QImage stretched = image.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage rounded(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the corners outside the outline must be cleared.
    rounded.fill(Qt::transparent);
    {
        // The scope ends the painter before the image is converted below.
        QPainter painter(&rounded);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Using the image as a brush gives the rounded edge antialiasing.
        painter.setBrush(QBrush(stretched));
        const double radius = AppIconView::cornerRadius(pixels);
        painter.drawRoundedRect(QRectF(0, 0, pixels, pixels), radius, radius);
    }
    QPixmap pixmap = QPixmap::fromImage(rounded);
    // With the ratio set, 48 pixels at 1.5 count as 32 logical units.
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

// The dash width grows with the icon but stays at least 1: a square of 36 gets a pen of 2.
void paintPlaceholder(QPainter& painter, const QRectF& square, const QPalette& palette)
{
    const double inset = AppIconView::placeholderInset(square.width());
    const QRectF inner = square.adjusted(inset, inset, -inset, -inset);
    QPen pen(ViewStyle::tertiaryText(palette), std::max(1.0, square.width() / 18.0), Qt::DashLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(inner, inner.width() * 0.22, inner.width() * 0.22);
}

} // namespace

QPainterPath AppIconView::outline(const QRectF& square)
{
    QPainterPath path;
    const double radius = cornerRadius(square.width());
    path.addRoundedRect(square, radius, radius);
    return path;
}

QPixmap AppIconView::pixmap(IconStore* icons, ImageLoader& loader, const Icon& icon, double size, double ratio,
                            Source* source)
{
    const int pixels = std::max(1, static_cast<int>(std::lround(size * ratio)));
    const QString scale = QLatin1Char('|') + QString::number(pixels) + QLatin1Char('@') + QString::number(ratio);
    if (icons) {
        // The version makes pixmaps scaled before a store change miss, and the store's address
        // keeps the entries of two stores apart.
        const QString key = QLatin1String("icon|") + QString::fromStdString(icon.bundleID) + scale + QLatin1Char('|') +
                            QString::number(icons->version()) + QLatin1Char('|') +
                            QString::number(reinterpret_cast<quintptr>(icons), 16);
        if (const QPixmap* kept = loader.scaledIcon(key)) {
            if (source)
                *source = Source::store;
            return *kept;
        }
        if (const std::optional<QImage> image = icons->image(icon.bundleID)) {
            QPixmap made = scaled(*image, pixels, ratio);
            loader.keepScaledIcon(key, made);
            if (source)
                *source = Source::store;
            return made;
        }
    }
    if (icon.fallback) {
        const QString address = QString::fromStdString(*icon.fallback);
        // The prefix separates web addresses from bundle identifiers in the shared cache. There is
        // no version here, so a scaled web image is reused for as long as the loader keeps it.
        const QString key = QLatin1String("web|") + address + scale;
        // A web image scaled once needs no second fetch, even when the loader has let the image go since.
        const QPixmap* kept = loader.scaledIcon(key);
        if (kept) {
            if (source)
                *source = Source::web;
            return *kept;
        }
        if (const QImage* image = loader.image(address)) {
            QPixmap made = scaled(*image, pixels, ratio);
            loader.keepScaledIcon(key, made);
            if (source)
                *source = Source::web;
            return made;
        }
    }
    if (source)
        *source = Source::placeholder;
    return {};
}

// Returns which source was drawn. A found pixmap is drawn as it is, while the placeholder needs
// clipping and is wrapped in save and restore, so the caller's painter state comes back unchanged.
AppIconView::Source AppIconView::paint(QPainter& painter, const QRectF& square, IconStore* icons, ImageLoader& loader,
                                       const Icon& icon, const QPalette& palette)
{
    // The ratio comes from the device being painted on, which may be an image and not a screen.
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    Source source = Source::placeholder;
    const QPixmap drawn = pixmap(icons, loader, icon, square.width(), ratio, &source);
    if (!drawn.isNull()) {
        // Already cut to the rounded outline.
        painter.drawPixmap(square, drawn, QRectF(QPointF(0, 0), QSizeF(drawn.size())));
        return source;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Intersecting keeps a clip the caller has already set, for example that of a list row.
    painter.setClipPath(outline(square), Qt::IntersectClip);
    paintPlaceholder(painter, square, palette);
    painter.restore();
    return source;
}

AppIconView::AppIconView(IconStore* icons, ImageLoader& loader, QWidget* parent)
    : QWidget(parent), m_icons(icons), m_loader(loader)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName({});
    // The store may be null; the widget then relies on the fallback and the placeholder.
    if (icons)
        connect(icons, &IconStore::versionChanged, this, qOverload<>(&QWidget::update));
    // The loader serves many views, so a finished address that isn't this icon's fallback causes
    // no repaint.
    connect(&loader, &ImageLoader::finished, this, [this](const QString& address) {
        if (m_icon.fallback && address == QString::fromStdString(*m_icon.fallback))
            update();
    });
}

// An unchanged icon and size return early, sparing a repaint. The layout is told as well because
// sizeHint depends on the size.
void AppIconView::setIcon(Icon icon, double size)
{
    if (icon == m_icon && size == m_size)
        return;
    m_icon = std::move(icon);
    m_size = size;
    updateGeometry();
    update();
}

// Runs the full lookup and discards the pixmap, so a call can scale an image and add it to the
// loader's cache.
AppIconView::Source AppIconView::source() const
{
    Source source = Source::placeholder;
    pixmap(m_icons.data(), m_loader, m_icon, m_size, devicePixelRatioF(), &source);
    return source;
}

QSize AppIconView::sizeHint() const
{
    const int side = static_cast<int>(std::ceil(m_size));
    return {side, side};
}

void AppIconView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The icon is centred in the widget: a size of 40 in a width of 50 starts at 5.
    const QRectF square((width() - m_size) / 2.0, (height() - m_size) / 2.0, m_size, m_size);
    paint(painter, square, m_icons.data(), m_loader, m_icon, palette());
}

} // namespace Sorrelby
