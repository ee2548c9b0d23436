/*
 * Picks the application's look from its arguments and applies it. A forced look replaces both
 * style and palette with Fusion and colours chosen here, and the symbols' theme follows the same
 * choice; the system look changes the symbols alone, judging light or dark from the palette
 * already in force.
 */
#include "SorrelbyApp/views/shell/Appearance.h"

#include "SorrelbyApp/views/widgets/Symbols.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace Sorrelby {

Appearance appearanceFromArguments(const QStringList& arguments)
{
    if (arguments.contains("--appearance-dark", Qt::CaseSensitive))
        return Appearance::dark;
    if (arguments.contains("--appearance-light", Qt::CaseSensitive))
        return Appearance::light;
    return Appearance::system;
}

QPalette darkPalette()
{
    QPalette palette;
    const QColor window(38, 38, 41);
    const QColor base(30, 30, 32);
    const QColor text(232, 232, 235);
    const QColor button(52, 52, 56);
    const QColor highlight(10, 110, 225);
    // Without a colour group, setColor sets the role for the active, inactive and disabled groups
    // alike. The disabled overrides below therefore have to come after these lines, or they would
    // be overwritten.
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, QColor(44, 44, 47));
    palette.setColor(QPalette::ToolTipBase, QColor(56, 56, 60));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(150, 150, 155));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, QColor(255, 90, 80));
    palette.setColor(QPalette::Light, QColor(70, 70, 75));
    palette.setColor(QPalette::Midlight, QColor(60, 60, 64));
    palette.setColor(QPalette::Mid, QColor(45, 45, 48));
    palette.setColor(QPalette::Dark, QColor(22, 22, 24));
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0));
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(80, 160, 255));
    palette.setColor(QPalette::LinkVisited, QColor(170, 130, 255));
    const QColor disabled(125, 125, 130);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabled);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(70, 70, 75));
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, disabled);
    return palette;
}

QPalette lightPalette()
{
    // The factory hands over ownership and may return null, in which case a default palette stands
    // in. The palette is a value, so it outlives the style deleted here.
    QStyle* fusion = QStyleFactory::create("Fusion");
    QPalette palette = fusion ? fusion->standardPalette() : QPalette();
    delete fusion;
    return palette;
}

void applyAppearance(Appearance appearance)
{
    if (appearance == Appearance::system) {
        // The symbols still come from Breeze, in the shade that suits the system's palette.
        const QColor window = QApplication::palette().color(QPalette::Window);
        // Lightness runs from 0 to 1, halfway between the strongest and the weakest channel. A
        // window colour of (38, 38, 41) comes to about 0.15 and counts as dark.
        Symbols::useBreezeTheme(window.lightnessF() < 0.5);
        return;
    }
    // The application takes ownership of this style. The palette is set after it so that the
    // colours chosen here have the last word.
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setPalette(appearance == Appearance::dark ? darkPalette() : lightPalette());
    Symbols::useBreezeTheme(appearance == Appearance::dark);
}

} // namespace Sorrelby
