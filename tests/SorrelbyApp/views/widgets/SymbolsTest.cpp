/*
 * Checks that the symbol names in use resolve to icons that paint something, and that the painted
 * pixels have the expected shape and colour. Names from a hand-kept list and from the model's
 * enums are merged, then looked up in the symbol table. An entry's drawn() decides what else is
 * required: a drawn symbol needs no theme file, the others must exist in both Breeze themes. The
 * file search reads /usr/share/icons, so those themes have to be installed on the machine running
 * the tests. Shapes are judged by sampling rendered images at chosen points.
 */
#include "SorrelbyApp/views/widgets/Symbols.h"

#include "SorrelbyApp/model/core/Page.h"
#include "SorrelbyApp/model/dashboard/DashboardNumber.h"
#include "SorrelbyApp/model/dashboard/DashboardTile.h"

#include "DeviceCore/models/AppPermission.h"
#include "DeviceCore/models/BackgroundMode.h"

#include "SorrelbyApp/views/ViewsTestSupport.h"

#include <QApplication>
#include <QDirIterator>
#include <QIcon>
#include <QImage>

#include <cmath>
#include <set>
#include <string>

namespace Sorrelby {
namespace {

// Every symbol name the views draw.
const char* const usedSymbols[] = {
    // Pages.
    "house", "chart.pie", "square.grid.2x2", "square.grid.3x3", "arrow.down.to.line.circle", "arrow.left.arrow.right",
    "stethoscope", "lightbulb", "checklist", "iphone", "square.stack.3d.down.right",
    // Sidebar and device rows.
    "ipad", "iphone.slash", "arrow.clockwise.circle", "wifi", "cable.connector", "moon.zzz", "magnifyingglass",
    // Status screen.
    "wifi.exclamationmark", "lock.iphone", "lock.fill", "exclamationmark.triangle",
    // Notices and toasts.
    "arrow.triangle.2.circlepath", "clock.arrow.circlepath", "checkmark.circle.fill", "exclamationmark.triangle.fill",
    "xmark",
    // The Apps toolbar.
    "xmark.circle", "arrow.clockwise", "list.bullet", "arrow.up.arrow.down", "line.3.horizontal.decrease.circle",
    "line.3.horizontal.decrease.circle.fill", "trash", "sidebar.trailing", "checkmark",
    // The inspector and the AI-assist sheet.
    "square.dashed", "scope", "icloud.slash", "icloud.and.arrow.down", "person.2.badge.key", "exclamationmark.bubble",
    "chart.bar.xaxis", "hourglass", "questionmark.app", "chevron.right", "sparkles", "square.and.arrow.down",
    "macwindow", "lock.shield", "info.circle",
    // The uninstall sheets.
    "trash.circle.fill", "nosign", "checkmark.shield", "applewatch", "creditcard", "exclamationmark.icloud.fill",
    "checkmark.icloud", "circle", "xmark.circle.fill",
    // The Home Screen editor.
    "iphone.gen3.radiowaves.left.and.right", "plus.rectangle.on.rectangle", "folder.badge.plus",
    "rectangle.stack.badge.plus", "iphone.and.arrow.forward", "plus.magnifyingglass",
    "arrow.up.left.and.arrow.down.right", "square.grid.3x3.square", "square.stack.3d.up",
    "plus.circle", "checkmark.circle", "ellipsis.circle",
    // The drawn Home Screen.
    "questionmark.square.dashed", "battery.100percent", "rectangle.stack", "pencil",
    // The battery label.
    "battery.0percent", "battery.25percent", "battery.50percent", "battery.75percent", "battery.100percent.bolt",
    // The dashboard's tile chrome and numbers row.
    "minus.circle.fill", "line.3.horizontal",
    // The check-up page.
    "printer", "qrcode",
    // The documents views.
    "doc", "xmark.octagon.fill", "folder",
    // The Privacy tab.
    "hand.raised", "lock", "folder", "square.and.arrow.up", "plus.circle", "xmark.circle.fill",
    // The Free Up Space page.
    "externaldrive", "externaldrive.badge.minus", "circle.dashed", "folder.badge.questionmark", "trash", "info.circle",
    "rectangle.portrait.and.arrow.right", "video", "square.and.arrow.up",
    // The dashboard's device cards.
    "bolt.circle", "powerplug", "arrow.right", "arrow.left", "plus", "thermometer.medium", "simcard",
    "bolt.horizontal.circle", "antenna.radiowaves.left.and.right", "wifi", "cable.connector", "checkmark.circle",
    "xmark.circle", "applewatch", "location.fill", "hourglass", "arrow.down.circle.fill", "moon.zzz",
    "battery.100percent.bolt", "ipad", "iphone",
    // The Overview page.
    "eye", "eye.slash", "folder.badge.gearshape",
    // The Dashboard page and its tiles.
    "slider.horizontal.3", "checkmark", "battery.100percent", "checkmark.icloud", "xmark.icloud", "hourglass",
    "folder.badge.gearshape", "folder", "checkmark.circle.fill", "xmark.circle.fill", "plus.circle", "plus",
    "square.dashed", "line.3.horizontal",
    // The tips.
    "hand.wave.fill", "square.stack.3d.up.fill", "trash.fill", "externaldrive.fill.badge.minus",
    "square.grid.3x3.fill", "hand.raised.fill", "cursorarrow.click.2", "xmark",
    // The phone-change and reinstall-list pages.
    "square.and.arrow.up", "checkmark.circle.badge.xmark", "doc.badge.arrow.up", "iphone.gen3.badge.play", "1.circle",
    "2.circle", "questionmark.circle", "key", "arrow.down.circle", "exclamationmark.triangle.fill",
    "arrow.up.forward.app", "icloud.slash", "icloud.and.arrow.down", "checkmark.circle.fill", "circle", "checklist",
    "iphone", "qrcode", "clock.arrow.circlepath",
    // The Start page and its attention items.
    "arrow.down.to.line.circle.fill", "arrow.left.arrow.right.circle.fill", "stethoscope.circle.fill",
    "exclamationmark.icloud", "externaldrive.badge.exclamationmark", "arrow.down.circle", "lock",
    // The setup guide.
    "leaf.fill", "cable.connector", "wifi", "externaldrive.badge.timemachine", "gearshape.fill", "magnifyingglass",
    "flag.checkered", "checkmark.circle.fill", "circle.dashed", "lock.shield", "hand.raised", "clock",
    "hand.raised.fill", "icloud.and.arrow.down", "lock.open", "square.grid.2x2", "externaldrive.fill.badge.minus",
    "square.stack.3d.up.fill", "square.grid.3x3.fill", "stethoscope", "square.grid.2x2.fill",
    // The Insights page.
    "lightbulb", "info.circle", "checkmark.circle", "clock.arrow.circlepath", "arrow.up.forward.app", "plus.circle",
    "minus.circle", "arrow.up.circle", "arrow.up.right.circle", "arrow.down.right.circle",
};

// Searches the theme's folder with all its subfolders, so a file of any size or category counts
// and the first hit settles it. A theme that isn't installed yields no files and so reads as
// false.
bool installedIn(const QString& theme, std::string_view iconName)
{
    // A string_view need not end in a null character, so its length is passed along with the
    // pointer.
    const QString file = QString::fromLatin1(iconName.data(), static_cast<qsizetype>(iconName.size())) + ".svg";
    QDirIterator files("/usr/share/icons/" + theme, {file}, QDir::Files, QDirIterator::Subdirectories);
    return files.hasNext();
}

// True as soon as one pixel isn't fully transparent. An icon without a pixmap gives an empty
// image, the loops never run and the answer is false.
bool paintsSomething(const QIcon& icon)
{
    const QImage image = icon.pixmap(QSize(24, 24)).toImage();
    // The bounds come from the image, not from 24, because a pixmap may come back smaller than
    // asked, or larger on a scaled display.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

TEST(SymbolsTest, EverySymbolUsedComesFromTheInstalledBreezeThemes)
{
    // The list repeats names under several headings, "folder" for one; the set reduces them to one
    // check each.
    std::set<std::string> names(std::begin(usedSymbols), std::end(usedSymbols));
    // Symbols the model picks for its enum cases are added here, so whatever allCases() returns is
    // covered even when the list above lacks it.
    for (Page page : Pages::allCases())
        names.insert(Pages::symbol(page));
    for (DeviceCore::AppPermission permission : DeviceCore::AppPermissions::allCases())
        names.insert(std::string(DeviceCore::AppPermissions::symbol(permission)));
    for (DeviceCore::BackgroundMode mode : DeviceCore::BackgroundModes::allCases())
        names.insert(std::string(DeviceCore::BackgroundModes::symbol(mode)));
    for (DashboardTile tile : DashboardTiles::allCases())
        names.insert(DashboardTiles::symbol(tile));
    for (DashboardNumber number : DashboardNumbers::allCases())
        names.insert(DashboardNumbers::symbol(number));
    for (const std::string& name : names) {
        // The entry is checked before the icon because an unknown name still gets a visible
        // placeholder, so painting alone wouldn't reveal a missing one. The assertion ends the
        // test at the first such name, since the entry is dereferenced below.
        const auto found = Symbols::entry(name);
        ASSERT_TRUE(found) << name << " has no icon";
        EXPECT_TRUE(paintsSomething(Symbols::icon(name))) << name;
        // A symbol the theme can't show is drawn without one.
        if (found->drawn())
            continue;
        // Each theme is searched on disk by itself, so a name that only the light or only the dark
        // one has is reported for the theme that lacks it.
        EXPECT_TRUE(installedIn("breeze", found->iconName)) << name << ": " << found->iconName;
        EXPECT_TRUE(installedIn("breeze-dark", found->iconName)) << name << ": " << found->iconName;
        // A file on disk isn't enough: this asks Qt to resolve the name through the icon theme in
        // force, which is the way an application gets it.
        EXPECT_FALSE(QIcon::fromTheme(QString::fromLatin1(found->iconName.data(),
                                                          static_cast<qsizetype>(found->iconName.size())))
                         .isNull())
            << name;
        EXPECT_TRUE(paintsSomething(Symbols::icon(name))) << name;
    }
}

TEST(SymbolsTest, TheDrawnSymbolsShowTheirShapesInTheColourAsked)
{
    // 48 points, where a point at `x`, `y` of the side is inked or clear.
    constexpr int side = 48;
    // Positions are fractions of the side, measured from the top left: 0.26 across a side of 48 is
    // 12.48, which the sampling below cuts to pixel 12.
    struct Spot {
        double x, y;
        bool inked;
    };
    // On the ring's line at `degrees` (counterclockwise from the right).
    const auto onRing = [](double degrees, bool inked) {
        // With a side of 48 this is about 0.378, or 18.2 pixels from the centre. At 0 degrees the
        // sampled pixel is therefore (42, 24). A change to the drawn ring's margin or line width
        // has to be matched here, or the samples miss the line.
        const double radius = 0.5 - 0.08 - 2.0 / side;
        const double angle = degrees * M_PI / 180;
        // The sine is subtracted because y grows downwards in an image: 90 degrees must give the
        // top of the ring, near y 0.12.
        return Spot{0.5 + radius * std::cos(angle), 0.5 - radius * std::sin(angle), inked};
    };
    // The solid and the dashed circle share sample angles so that each rules out the other: both
    // are inked at 22 degrees, but at 45 and 225 the solid one is inked and the dashed one clear.
    // The clear spots matter as much as the inked ones, since a filled square would satisfy the
    // inked ones alone.
    const struct {
        const char* symbol;
        std::vector<Spot> spots;
    } cases[] = {
        {"1.circle", {onRing(0, true), onRing(45, true), onRing(180, true), onRing(270, true), {0.26, 0.5, false},
                      {0.02, 0.02, false}}},
        {"2.circle", {onRing(0, true), onRing(90, true), onRing(225, true), {0.26, 0.5, false}, {0.98, 0.98, false}}},
        {"circle", {onRing(22, true), onRing(45, true), onRing(225, true), {0.5, 0.5, false}, {0.3, 0.5, false}}},
        {"circle.dashed", {onRing(22, true), onRing(45, false), onRing(202, true), onRing(225, false),
                           {0.5, 0.5, false}, {0.3, 0.5, false}}},
        {"leaf.fill", {{0.6, 0.3, true}, {0.53, 0.47, false}, {0.97, 0.03, false}, {0.95, 0.95, false},
                       {0.03, 0.03, false}}},
    };
    // Three different colours show that the argument is followed; a symbol with a fixed colour
    // could match one of them at most.
    for (const QColor colour : {QColor(Qt::black), QColor(Qt::white), QColor(0, 122, 255)}) {
        for (const auto& c : cases) {
            const QImage image = Symbols::icon(c.symbol, colour).pixmap(QSize(side, side)).toImage();
            // The samples assume 48 real pixels a side. An image of another size would shift them
            // or put them out of range, so the test stops here.
            ASSERT_EQ(image.size(), QSize(side, side)) << c.symbol;
            for (const Spot& spot : c.spots) {
                const QColor seen = image.pixelColor(static_cast<int>(spot.x * side), static_cast<int>(spot.y * side));
                if (spot.inked) {
                    // The two limits leave a band: an alpha from 80 to 160 fails as inked and as
                    // clear alike, so a spot on a smoothed edge can't pass by chance and belongs
                    // well inside or outside the shape.
                    EXPECT_GT(seen.alpha(), 160) << c.symbol << " at " << spot.x << "," << spot.y;
                    // The three channel differences are summed, which leaves room for rounding at
                    // partly transparent pixels: (3, 120, 250) against (0, 122, 255) differs by 3
                    // + 2 + 5 = 10 and passes.
                    EXPECT_LE(std::abs(seen.red() - colour.red()) + std::abs(seen.green() - colour.green()) +
                                  std::abs(seen.blue() - colour.blue()),
                              24)
                        << c.symbol << " drawn in " << colour.name().toStdString();
                } else {
                    EXPECT_LT(seen.alpha(), 80) << c.symbol << " at " << spot.x << "," << spot.y;
                }
            }
        }
    }
    // The digit fills the ring's middle, and each ring shows its own.
    const auto middle = [](const QImage& image) {
        int inked = 0;
        // Covers pixels 18 to 29 both ways, 144 in all, well inside the ring, so that its line
        // isn't counted. The multiplication has to come first, as 3 / 8 alone is 0 in integers.
        for (int y = side * 3 / 8; y < side * 5 / 8; ++y)
            for (int x = side * 3 / 8; x < side * 5 / 8; ++x)
                inked += qAlpha(image.pixel(x, y)) > 160;
        return inked;
    };
    const QImage one = Symbols::icon("1.circle").pixmap(QSize(side, side)).toImage();
    const QImage two = Symbols::icon("2.circle").pixmap(QSize(side, side)).toImage();
    EXPECT_GT(middle(one), 10);
    EXPECT_GT(middle(two), 10);
    // Images are compared by content, so one drawing served under both names would fail here
    // although both counts above pass.
    EXPECT_TRUE(one != two);
    // Without a colour of their own they follow the palette's text, light or dark.
    const QColor text = QApplication::palette().color(QPalette::WindowText);
    // This is pixel (28, 14), the spot the table above expects to be inked for the leaf.
    const QColor leaf = Symbols::icon("leaf.fill").pixmap(QSize(side, side)).toImage().pixelColor(int(0.6 * side), int(0.3 * side));
    // rgb() leaves the alpha out, so only the colour is compared, and exactly, without the
    // tolerance used above.
    EXPECT_EQ(leaf.rgb(), text.rgb());
}

TEST(SymbolsTest, TheTableNamesEachSymbolOnce)
{
    std::set<std::string_view> seen;
    // insert() reports false for a name already in the set, so the second of two equal entries
    // fails and is named. Two entries for one name could disagree about its icon.
    for (const auto& entry : Symbols::table())
        EXPECT_TRUE(seen.insert(entry.symbol).second) << entry.symbol;
}

// The lookup and the icon differ on purpose: entry() reports that the name is unknown, while
// icon() still returns something that can be seen.
TEST(SymbolsTest, AnUnknownNameGetsAVisiblePlaceholder)
{
    EXPECT_FALSE(Symbols::entry("no.such.symbol"));
    const QIcon placeholder = Symbols::icon("no.such.symbol");
    EXPECT_FALSE(placeholder.isNull());
    EXPECT_TRUE(paintsSomething(placeholder));
}

TEST(SymbolsTest, ColouredSymbolsAreDrawnInTheirColour)
{
    const QImage check = Symbols::icon("checkmark.circle.fill").pixmap(QSize(24, 24)).toImage();
    const QColor centreRing = check.pixelColor(4, 12);
    // Only the balance of the channels is tested, so the exact shade may change. A grey or black
    // symbol has equal channels and fails.
    EXPECT_GT(centreRing.green(), centreRing.red());
    EXPECT_GT(centreRing.alpha(), 200);
    const QImage warning = Symbols::icon("exclamationmark.triangle.fill").pixmap(QSize(24, 24)).toImage();
    const QColor corner = warning.pixelColor(4, 19);
    // The comparison is strict, so a transparent pixel, whose channels read 0, fails too.
    EXPECT_GT(corner.red(), corner.blue());
}

} // namespace
} // namespace Sorrelby
