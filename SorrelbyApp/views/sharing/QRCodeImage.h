#pragma once
#include <QImage>

#include <optional>
#include <string>
#include <vector>

namespace Sorrelby::QRCodeImage {

// The modules of a QR code for `text`'s bytes at the highest error correction, rows from the top, true for
// dark; none when no code holds the text.
std::optional<std::vector<std::vector<bool>>> modules(const std::string& text);

// The picture of that code: 12 points a module and a quiet zone of 2 modules, round dots under a diagonal
// gradient, rounded finder corners, and the centre cleared for `icon` (or left white without one). Drawn at
// `devicePixelRatio`; none when no code holds the text.
std::optional<QImage> make(const std::string& text, const std::optional<QImage>& icon, qreal devicePixelRatio = 1);

// The application's own icon, as the codes carry it.
QImage applicationIcon(int side);

} // namespace Sorrelby::QRCodeImage
