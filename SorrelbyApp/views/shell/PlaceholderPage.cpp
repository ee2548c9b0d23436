#include "SorrelbyApp/views/shell/PlaceholderPage.h"

#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace Sorrelby {

// The switch has no default, so compilers that warn about unhandled enum values can point out a
// new Page. The return after it still gives such a page a general text.
QString PlaceholderPage::line(Page page)
{
    switch (page) {
    case Page::start:
        return "Not built yet: the start page with the first steps.";
    case Page::dashboard:
        return "Not built yet: the dashboard of the device's numbers.";
    case Page::apps:
        return "Not built yet: the list and grid of the installed apps.";
    case Page::homeScreen:
        return "Not built yet: the drawn Home Screen and its editor.";
    case Page::freeUpSpace:
        return "Not built yet: the plan for freeing space.";
    case Page::phoneChange:
        return "Not built yet: the comparison of an old and a new phone and the hand-on checklist.";
    case Page::checkUp:
        return "Not built yet: the check-up report.";
    case Page::insights:
        return "Not built yet: the insights, what changed and the deletion history.";
    case Page::reinstall:
        return "Not built yet: the list of apps to reinstall.";
    case Page::overview:
        return "Not built yet: the device overview.";
    case Page::allDevices:
        return "Not built yet: the cards of every known device.";
    }
    return "Not built yet.";
}

// The parent owns the new page; with a null parent the caller has to delete it.
PlaceholderPage* PlaceholderPage::forPage(Page page, QWidget* parent)
{
    return new PlaceholderPage(ViewStyle::fromUtf8(Pages::title(page)), line(page), parent);
}

PlaceholderPage::PlaceholderPage(const QString& title, const QString& line, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 24, 28, 24);
    column->setSpacing(8);
    auto* heading = new QLabel(title, this);
    ViewStyle::makePlain(*heading);
    heading->setFont(ViewStyle::titleFont(font()));
    auto* text = new QLabel(line, this);
    ViewStyle::makePlain(*text);
    text->setWordWrap(true);
    ViewStyle::setTextColor(*text, ViewStyle::secondaryText(palette()));
    column->addWidget(heading);
    column->addWidget(text);
    // The stretch takes up the spare height, which keeps both labels at the top.
    column->addStretch(1);
    // Lets screen readers announce the page by its title.
    setAccessibleName(title);
}

} // namespace Sorrelby
