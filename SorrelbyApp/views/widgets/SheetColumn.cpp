/*
 * Builds the parts of a dialog sheet around one idea: the width is fixed and the height follows
 * from it. heightFor() asks a layout for its height at a width, and both the column's size hint
 * and fitList() rest on it. The wrapping labels made here report their height for a width, which
 * is what makes that answer right. For a list, scrollingList() has to run before fitList(), which
 * measures the widget it installed.
 */
#include "SorrelbyApp/views/widgets/SheetColumn.h"

#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace Sorrelby {

SheetColumn::SheetColumn(int width, int spacing, QWidget* parent) : QWidget(parent), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(spacing);
    setFixedWidth(width);
}

SheetColumn* SheetColumn::fill(QDialog& dialog, int sheetWidth, int spacing)
{
    constexpr int margin = 20;
    dialog.setFixedWidth(sheetWidth);
    auto* outer = new QVBoxLayout(&dialog);
    outer->setContentsMargins(margin, margin, margin, margin);
    // The dialog follows the layout's size hint, so it resizes itself when the body's texts
    // change.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    // The margins come off both sides: a sheet of 400 leaves a body of 360.
    auto* body = new SheetColumn(sheetWidth - 2 * margin, spacing, &dialog);
    outer->addWidget(body);
    return body;
}

QHBoxLayout* SheetColumn::header(QWidget* symbol, QLabel& title, QLabel& detail)
{
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(symbol, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    for (QLabel* label : {&title, &detail}) {
        ViewStyle::makePlain(*label);
        label->setWordWrap(true);
        titles->addWidget(label);
    }
    // Built from the title's own font, and so the weight has to be set after the style, not
    // before.
    QFont heading = ViewStyle::title3Font(title.font());
    heading.setWeight(QFont::DemiBold);
    title.setFont(heading);
    ViewStyle::setTextColor(detail, ViewStyle::secondaryText(detail.palette()));
    header->addLayout(titles, 1);
    return header;
}

int SheetColumn::heightFor(QWidget& content, int width)
{
    QLayout* layout = content.layout();
    if (!layout)
        return content.sizeHint().height();
    // A plain size hint would assume a width of the layout's own choosing and miscount the lines
    // of wrapped text.
    if (layout->hasHeightForWidth())
        return layout->totalHeightForWidth(width);
    return layout->totalSizeHint().height();
}

QSize SheetColumn::sizeHint() const
{
    // setFixedWidth() in the constructor made the maximum width the column's real width, so the
    // hint is right even before the column is first laid out. The cast is needed only because
    // heightFor() takes a non-const widget; it just reads from it.
    return {maximumWidth(), heightFor(const_cast<SheetColumn&>(*this), maximumWidth())};
}

QSize SheetColumn::minimumSizeHint() const
{
    // The same as the hint, so that a layout does not squeeze the column and cut off a line.
    return sizeHint();
}

QLabel* SheetColumn::wrappingText(const QString& text, const QFont& font, std::optional<QColor> color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    ViewStyle::makePlain(*label);
    label->setWordWrap(true);
    label->setFont(font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // Replacing a label's policy drops the height-for-width flag that word wrap relies on, so it
    // is set again here.
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    if (color)
        ViewStyle::setTextColor(*label, *color);
    return label;
}

QWidget* SheetColumn::labelled(const std::string& symbol, const QColor& symbolColor, QLayout* texts, const QFont& font,
                               QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new QLabel(row);
    // The symbol is as tall as one line of the text, so that it lines up with the first line.
    const int side = QFontMetrics(font).height();
    icon->setPixmap(Symbols::icon(symbol, symbolColor).pixmap(QSize(side, side), row->devicePixelRatioF()));
    icon->setFixedSize(side, side);
    icon->setProperty("symbol", ViewStyle::fromUtf8(symbol));
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addLayout(texts, 1);
    return row;
}

QWidget* SheetColumn::symbolText(const std::string& symbol, const QColor& symbolColor, const QString& text,
                                 const QFont& font, const QColor& textColor, QWidget* parent)
{
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    // The row comes first because it is the parent of the label; `texts` already sits in the row's
    // layout when the label is added.
    QWidget* row = labelled(symbol, symbolColor, texts, font, parent);
    texts->addWidget(wrappingText(text, font, textColor, row));
    row->setAccessibleName(text);
    return row;
}

QVBoxLayout* SheetColumn::scrollingList(QScrollArea& area, const QString& accessibleName, int verticalMargin,
                                        int spacing)
{
    area.setWidgetResizable(true);
    // Rows cannot be scrolled sideways, so long texts in them have to wrap.
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setFrameShape(QFrame::StyledPanel);
    area.setAccessibleName(accessibleName);
    auto* content = new QWidget;
    content->setBackgroundRole(QPalette::Window);
    content->setAutoFillBackground(true);
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(10, verticalMargin, 10, verticalMargin);
    rows->setSpacing(spacing);
    area.setWidget(content);
    return rows;
}

void SheetColumn::fitList(QScrollArea& area, int width, int minimum, int maximum)
{
    // The frame takes room on both sides: with a frame of 1, a list 360 wide measures its rows at
    // 358, and rows 100 tall need 102.
    const int frame = 2 * area.frameWidth();
    const int needed = heightFor(*area.widget(), width - frame) + frame;
    // The minimum must not exceed the maximum, as std::clamp requires.
    area.setFixedHeight(std::clamp(needed, minimum, maximum));
}

QHBoxLayout* SheetColumn::buttonRow(QPushButton& cancel, QPushButton& main)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    main.setIcon(QIcon());
    main.setDefault(true);
    buttons->addWidget(&cancel);
    buttons->addWidget(&main);
    return buttons;
}

} // namespace Sorrelby
