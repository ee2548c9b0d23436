/*
 * Fills a top-level window with a single PlaceholderPage under a margin-free layout, so the page
 * follows the window's size and shows the same title.
 */
#include "SorrelbyApp/views/shell/PlaceholderWindow.h"

#include "SorrelbyApp/views/shell/PlaceholderPage.h"

#include <QVBoxLayout>

namespace Sorrelby {

PlaceholderWindow::PlaceholderWindow(const QString& title, const QString& line, QSize size) : QWidget(nullptr)
{
    setWindowTitle(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new PlaceholderPage(title, line, this));
    resize(size);
}

} // namespace Sorrelby
