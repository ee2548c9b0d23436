/*
 * Encodes a text as a QR symbol with libqrencode and paints it as a styled picture. The grid of
 * modules comes first; the painter then gathers the dots and the three finder frames into one
 * path, which serves as a clip for a single gradient, and lays the icon over the emptied centre
 * last. Lengths are in points, so the pixel ratio affects just the image's size in pixels and not
 * the geometry.
 */
#include "SorrelbyApp/views/sharing/QRCodeImage.h"

#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <qrencode.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace Sorrelby::QRCodeImage {

namespace {

constexpr double module = 12;
constexpr double quiet = 2 * module;
// An icon much wider than this reads to a camera's decoder as a pattern of the symbol's own (those are 5 and 7
// modules across) and throws the grid off where a larger symbol has its middle alignment pattern.
constexpr double widestIcon = 5 * module;

} // namespace

std::optional<std::vector<std::vector<bool>>> modules(const std::string& text)
{
    // The length goes along with the data, so a zero byte in the text does not end it. Version 0
    // lets the library pick the smallest symbol that fits; it answers null when it can't encode
    // the text, and the deleter frees the symbol on each way out.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0,
                          QR_ECLEVEL_H),
        &QRcode_free);
    if (!code || code->width < 1)
        return std::nullopt;
    const int n = code->width;
    std::vector<std::vector<bool>> rows(static_cast<std::size_t>(n), std::vector<bool>(static_cast<std::size_t>(n)));
    // The library keeps one byte a module, row after row. The lowest bit is the colour; the higher
    // bits carry other flags and must be masked off.
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = code->data[r * n + c] & 1;
    return rows;
}

std::optional<QImage> make(const std::string& text, const std::optional<QImage>& icon, qreal devicePixelRatio)
{
    const auto rows = modules(text);
    if (!rows)
        return std::nullopt;
    const int n = static_cast<int>(rows->size());
    const double side = (n + 4) * module;
    const double cleared = 0.11 * n; // in modules, from the symbol's centre

    QImage image(QSize(qRound(side * devicePixelRatio), qRound(side * devicePixelRatio)), QImage::Format_ARGB32);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::white);

    // The finders are drawn as frames further down. A dot left inside one would flip the odd-even
    // fill there and punch a hole. With n = 21 the top right block is rows 0 to 6, columns 14 to
    // 20.
    const auto inFinder = [n](int r, int c) {
        return (r < 7 && c < 7) || (r < 7 && c >= n - 7) || (r >= n - 7 && c < 7);
    };
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            if (!(*rows)[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] || inFinder(r, c))
                continue;
            // Measured from the module's middle. With n = 25 the radius is 2.75, so the dot two
            // modules from the centre is left out and the one three modules away stays.
            if (std::hypot(r + 0.5 - n / 2.0, c + 0.5 - n / 2.0) < cleared)
                continue;
            path.addEllipse(QRectF(quiet + module * c + 0.72, quiet + module * r + 0.72, 10.56, 10.56));
        }
    for (const auto& [r, c] : {std::pair{0, 0}, std::pair{0, n - 7}, std::pair{n - 7, 0}}) {
        const QRectF block(quiet + module * c, quiet + module * r, 7 * module, 7 * module);
        // Three nested squares of 7, 5 and 3 modules: under the odd-even rule the outer ring is
        // filled, the next is open and the core is filled again.
        path.addRoundedRect(block, 24, 24);
        path.addRoundedRect(block.adjusted(12, 12, -12, -12), 15.6, 15.6);
        path.addRoundedRect(block.adjusted(24, 24, -24, -24), 12, 12);
    }

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, side, side);
    gradient.setColorAt(0, QColor::fromRgbF(0.25f, 0.70f, 0.95f));
    gradient.setColorAt(1, QColor::fromRgbF(0.48f, 0.31f, 0.90f));
    painter.setClipPath(path);
    painter.fillRect(QRectF(0, 0, side, side), gradient);
    // The icon and its plate would otherwise be cut to the shape of the dots.
    painter.setClipping(false);

    if (icon && !icon->isNull()) {
        // The icon follows the cleared circle until the cap: 21 modules give about 51 points,
        // while 25 would give 60.7 and are held at 60.
        const double length = std::min(2 * cleared * module * 0.92, widestIcon);
        const QRectF square(side / 2 - length / 2, side / 2 - length / 2, length, length);
        QPainterPath plate;
        plate.addRoundedRect(square.adjusted(-7.2, -7.2, 7.2, 7.2), 18, 18);
        painter.fillPath(plate, Qt::white);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(square, *icon);
    }
    return image;
}

QImage applicationIcon(int side)
{
    const QIcon icon(":/sorrelby/com.varnholt.sorrelby.svg");
    return icon.pixmap(QSize(side, side)).toImage();
}

} // namespace Sorrelby::QRCodeImage
