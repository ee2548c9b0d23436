/*
 * Reports a size hint from the layout's height at the column's fixed width.
 */
#include "SorrelbyApp/views/SheetColumn.h"

#include <QVBoxLayout>

namespace Sorrelby {

SheetColumn::SheetColumn(int width, int spacing, QWidget* parent) : QWidget(parent), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(spacing);
    setFixedWidth(width);
}

int SheetColumn::heightFor(QWidget& content, int width)
{
    QLayout* layout = content.layout();
    if (!layout)
        return content.sizeHint().height();
    // Wrapping labels make the height depend on the width; other layouts have one height.
    if (layout->hasHeightForWidth())
        return layout->totalHeightForWidth(width);
    return layout->totalSizeHint().height();
}

QSize SheetColumn::sizeHint() const
{
    // setFixedWidth makes maximumWidth the column's width, whatever the current geometry.
    return {maximumWidth(), heightFor(const_cast<SheetColumn&>(*this), maximumWidth())};
}

QSize SheetColumn::minimumSizeHint() const
{
    return sizeHint();
}

} // namespace Sorrelby
