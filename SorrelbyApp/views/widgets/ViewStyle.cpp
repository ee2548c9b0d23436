/*
 * Supplies the colours, fonts and text conversions that views share, plus a few helpers that
 * change a widget or action in place. The faint text and fill colours are the palette's window
 * text at falling opacity, so they follow a light or dark palette without a table of their own.
 * Nearly all font styles pass through one scaling helper that works on a copy of the caller's
 * font. Menu entries combine the button escaping and the plain tooltip. Nothing is kept between
 * calls.
 */
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QObject>
#include <QWidget>
#include <QTextDocument>

namespace Sorrelby::ViewStyle {

QColor color(Tint tint)
{
    switch (tint) {
    case Tint::green:
        return QColor(48, 184, 84);
    case Tint::orange:
        return QColor(245, 140, 0);
    case Tint::red:
        return QColor(232, 62, 52);
    case Tint::blue:
        return QColor(10, 122, 245);
    case Tint::gray:
        return QColor(142, 142, 147);
    case Tint::yellow:
        return QColor(255, 204, 0);
    }
    // Reached only by a value outside the enumerators; it gets the same grey as Tint::gray.
    return QColor(142, 142, 147);
}

namespace {

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QFont scaled(const QFont& base, double factor, bool bold = false)
{
    QFont font = base;
    // A font sized in pixels reports a point size of -1, so its pixel size is scaled instead,
    // rounded to the nearest whole pixel and kept at 1 or more: 13 px at 0.85 is 11.05, giving 11.
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF() * factor);
    else
        font.setPixelSize(std::max(1, static_cast<int>(base.pixelSize() * factor + 0.5)));
    if (bold)
        font.setBold(true);
    return font;
}

} // namespace

QColor secondaryText(const QPalette& palette)
{
    return withAlpha(palette.color(QPalette::WindowText), 0.62);
}

QColor tertiaryText(const QPalette& palette)
{
    return withAlpha(palette.color(QPalette::WindowText), 0.42);
}

QColor quaternaryText(const QPalette& palette)
{
    return withAlpha(palette.color(QPalette::WindowText), 0.25);
}

QColor quaternaryFill(const QPalette& palette)
{
    return withAlpha(palette.color(QPalette::WindowText), 0.09);
}

QFont title3Font(const QFont& base)
{
    return scaled(base, 1.15);
}

QFont headlineFont(const QFont& base)
{
    return scaled(base, 1.0, true);
}

QFont subheadlineFont(const QFont& base)
{
    return scaled(base, 0.85);
}

QFont calloutFont(const QFont& base)
{
    return scaled(base, 0.95);
}

QFont captionFont(const QFont& base)
{
    return scaled(base, 0.87);
}

QFont caption2Font(const QFont& base)
{
    return scaled(base, 0.82);
}

QFont titleFont(const QFont& base)
{
    return scaled(base, 1.5, true);
}

QFont largeTitleFont(const QFont& base)
{
    QFont font = titleFont(base);
    // Multiplies the base size, not the already enlarged title size: 10 pt gives 19 pt, not 28.5.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF() * 1.9);
    font.setWeight(QFont::DemiBold);
    return font;
}

QString escapedForButton(const QString& text)
{
    QString escaped = text;
    escaped.replace('&', "&&");
    return escaped;
}

void setMenuText(QAction& action, const QString& text)
{
    constexpr int widest = 480;
    // Shortened before escaping, so the cut can't split a doubled "&" and the extra characters
    // don't count towards the width.
    const QString shown = QFontMetrics(QApplication::font("QMenu")).elidedText(text, Qt::ElideMiddle, widest);
    action.setText(escapedForButton(shown));
    action.setToolTip(shown == text ? QString() : plainToolTip(text));
}

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString escapedForWindowTitle(const QString& text)
{
    QString escaped = text;
    escaped.replace("[*]", "[*][*]");
    return escaped;
}

QString plainToolTip(const QString& text)
{
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

void retire(QWidget* widget, const QObject* source)
{
    if (!widget)
        return;
    // The search is recursive and takes in plain QObjects too, since disconnecting a parent leaves
    // its children's connections in place.
    for (QObject* inside : widget->findChildren<QObject*>())
        QObject::disconnect(source, nullptr, inside, nullptr);
    QObject::disconnect(source, nullptr, widget, nullptr);
    widget->hide();
    // Deletion waits for the event loop, so a widget can be retired from a handler of its own
    // signal.
    widget->deleteLater();
}

void makePlain(QLabel& label)
{
    label.setTextFormat(Qt::PlainText);
}

void setTextColor(QWidget& widget, const QColor& color)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget.setPalette(palette);
}

void keepTickBoxVisible(QWidget& box)
{
    // Fusion fills the box with the base colour and rims it with a shade of the window's, both within a few
    // steps of the window in the dark; a lighter fill keeps the empty box in sight there.
    QPalette colors = box.palette();
    if (colors.color(QPalette::Window).lightnessF() >= 0.5)
        return;
    // The disabled group keeps its base colour, so a disabled box doesn't take on the lighter
    // fill.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        colors.setColor(group, QPalette::Base, colors.color(group, QPalette::Light));
    box.setPalette(colors);
}

} // namespace Sorrelby::ViewStyle
