#pragma once
#include <QPalette>
#include <QStringList>

namespace Sorrelby {

// The look the application is started with.
enum class Appearance {
    system, // the system's style and palette, untouched
    light,  // Fusion with its light palette
    dark,   // Fusion with a dark palette
};

// "--appearance-dark" or "--appearance-light", each a whole argument compared exactly; dark wins when
// both are given.
Appearance appearanceFromArguments(const QStringList& arguments);

QPalette darkPalette();
QPalette lightPalette();

// Sets the style, the palette and the icon theme. Call before the first widget is made.
void applyAppearance(Appearance appearance);

} // namespace Sorrelby
