/*
 * Nests a width-limited column in a resizable page widget and hands back the layout that callers
 * add their parts to.
 */
#include "SorrelbyApp/views/widgets/PageColumn.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace Sorrelby {

QVBoxLayout* fillPageColumn(QScrollArea& area, int maximumWidth, int spacing, int margin)
{
    area.setFrameShape(QFrame::NoFrame);
    area.setWidgetResizable(true);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* page = new QWidget;
    auto* across = new QHBoxLayout(page);
    across->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(page);
    column->setMaximumWidth(maximumWidth);
    // The column has the only stretch, so it grows first; width beyond its maximum falls to the
    // spacer on the trailing side.
    across->addWidget(column, 1);
    across->addStretch(0);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(margin, margin, margin, margin);
    stack->setSpacing(spacing);
    stack->setAlignment(Qt::AlignTop);
    // The scroll area takes ownership of the page.
    area.setWidget(page);
    return stack;
}

} // namespace Sorrelby
