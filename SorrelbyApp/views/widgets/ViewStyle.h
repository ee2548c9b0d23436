#pragma once
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include <string>

class QAction;

class QAbstractButton;
class QLabel;
class QWidget;

namespace Sorrelby {

// The few colours, text styles and text helpers every view shares. Colours that name a state (the
// badge's dots, the toast's icons) are fixed; everything else comes from the palette.
namespace ViewStyle {

enum class Tint { green, orange, red, blue, gray, yellow };

QColor color(Tint tint);

// Text drawn less prominently than the body text: secondary (captions) and tertiary (hints).
QColor secondaryText(const QPalette& palette);
QColor tertiaryText(const QPalette& palette);
QColor quaternaryText(const QPalette& palette);
// The faint fill behind small capsules.
QColor quaternaryFill(const QPalette& palette);

// Text styles relative to the application's font.
QFont title3Font(const QFont& base);
QFont headlineFont(const QFont& base);
QFont subheadlineFont(const QFont& base);
QFont calloutFont(const QFont& base);
QFont captionFont(const QFont& base);
QFont caption2Font(const QFont& base);
QFont titleFont(const QFont& base); // a page's or a panel's title
QFont largeTitleFont(const QFont& base); // a page's large title: nearly twice the body text, semibold

// Outside text (device, app and file names) as a label, a button or an action shows it: "&" would
// otherwise mark a mnemonic.
QString escapedForButton(const QString& text);
QString fromUtf8(const std::string& text);
// A window title that shows `text` as it is: "[*]" would otherwise mark the modified state.
QString escapedForWindowTitle(const QString& text);
// A tooltip that shows `text` as it is: Qt reads a tooltip that looks like markup as markup.
QString plainToolTip(const QString& text);
// Gives a menu entry outside text (a device's name, a window's title with it) as it is: a text too wide for
// a menu is shortened in its middle with "…" and the whole text is the entry's tooltip, since a menu grows
// as wide as its widest entry and would push every shortcut off the screen.
void setMenuText(QAction& action, const QString& text);

// A widget taken out of a window: it and everything in it stop hearing from `source` at once (so that
// it never shows itself again), and it is deleted once the event that led here has been handled.
void retire(QWidget* widget, const QObject* source);

// A label that never reads its text as markup.
void makePlain(QLabel& label);
// Paints a label's text in `color`, whatever its palette role.
void setTextColor(QWidget& widget, const QColor& color);
// Keeps an empty tick box in sight in the dark palette (see the .cpp).
void keepTickBoxVisible(QWidget& box);

} // namespace ViewStyle
} // namespace Sorrelby
