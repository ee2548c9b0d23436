/*
 * Tests how command-line switches pick an appearance and what applying one does to the
 * application. Parsing and the two palettes are checked as plain values, while applying is checked
 * through the style, palette and icon theme that QApplication and QIcon report afterwards.
 */
#include "SorrelbyApp/views/shell/Appearance.h"

#include "SorrelbyApp/views/ViewsTestSupport.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>

namespace Sorrelby {
namespace {

TEST(AppearanceTest, SwitchesAreWholeArgumentsComparedExactly)
{
    struct Case {
        QStringList arguments;
        Appearance appearance;
    };
    // Near misses such as an added value, other capitals, a longer word or a single dash fall back
    // to the system appearance, as does having no switch.
    const Case cases[] = {
        {{"sorrelby"}, Appearance::system},
        {{"sorrelby", "--appearance-dark"}, Appearance::dark},
        {{"sorrelby", "--appearance-light"}, Appearance::light},
        // The dark switch wins, in either order.
        {{"sorrelby", "--appearance-light", "--appearance-dark"}, Appearance::dark},
        {{"sorrelby", "--appearance-dark", "--appearance-light"}, Appearance::dark},
        {{"sorrelby", "--appearance-dark=1"}, Appearance::system},
        {{"sorrelby", "--Appearance-Dark"}, Appearance::system},
        {{"sorrelby", "--appearance-darker"}, Appearance::system},
        {{"sorrelby", "-appearance-dark"}, Appearance::system},
        {{"sorrelby", "--appearance-light=yes", "--APPEARANCE-LIGHT"}, Appearance::system},
    };
    for (const Case& c : cases)
        EXPECT_EQ(appearanceFromArguments(c.arguments), c.appearance) << c.arguments.join(' ').toStdString();
}

TEST(AppearanceTest, TheDarkPaletteIsDarkAndTheLightOneLight)
{
    // Lightness runs from 0 to 1; the wide gap between 0.3 and 0.7 leaves room to adjust the
    // colours while text and window stay clearly apart.
    EXPECT_LT(darkPalette().color(QPalette::Window).lightnessF(), 0.3);
    EXPECT_GT(darkPalette().color(QPalette::WindowText).lightnessF(), 0.7);
    EXPECT_GT(lightPalette().color(QPalette::Window).lightnessF(), 0.7);
    EXPECT_LT(lightPalette().color(QPalette::WindowText).lightnessF(), 0.3);
}

TEST(AppearanceTest, ApplyingSetsFusionThePaletteAndTheIconShade)
{
    // This changes state of the whole process, and the light appearance applied last stays in
    // force after the test.
    applyAppearance(Appearance::dark);
    EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightnessF(), 0.3);
    EXPECT_EQ(QIcon::themeName(), "breeze-dark");
    applyAppearance(Appearance::light);
    EXPECT_GT(QApplication::palette().color(QPalette::Window).lightnessF(), 0.7);
    EXPECT_EQ(QIcon::themeName(), "breeze");
}

} // namespace
} // namespace Sorrelby
