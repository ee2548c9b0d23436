#pragma once
#include <QDateTime>
#include <QLocale>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace Sorrelby {

// The status bar of a drawn iPhone or iPad screen: the time on the left, full Wi-Fi and a full battery
// on the right, black over a light wallpaper top and white otherwise.
struct DeviceStatusBar {
    struct Layout {
        QRectF frame; // the screen's width, 2 × font high
        QString time;
        QRectF timeRect;
        double font = 0;
        bool isPad = false; // medium weight; else semibold
        QRectF wifi;        // squares of the symbols' sizes
        QRectF battery;
        double spacing = 0; // between the row's elements
        double inset = 0;   // of the row from the frame's sides
        bool dark = false;
        bool operator==(const Layout&) const = default;
    };

    // The clock: the locale's short time without its AM/PM field; on an iPad the short time, two spaces,
    // then the abbreviated weekday, month and day. Without a locale, the user's (as every date of the
    // application is worded).
    static QString timeText(const QDateTime& now, bool isPad, const std::optional<QLocale>& locale = std::nullopt);

    static Layout layout(const QRectF& frame, bool isPad, double font, bool dark, const QString& time);
    static void paint(QPainter& painter, const Layout& layout);
};

} // namespace Sorrelby
