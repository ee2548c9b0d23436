#include "SorrelbyApp/views/widgets/ContentUnavailableView.h"

#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace Sorrelby {

ContentUnavailableView::ContentUnavailableView(QWidget* parent)
    : QWidget(parent), m_icon(new QLabel(this)), m_title(new QLabel(this)), m_description(new QLabel(this))
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);
    column->addStretch(1);
    for (QLabel* label : {m_icon, m_title, m_description}) {
        ViewStyle::makePlain(*label);
        label->setAlignment(Qt::AlignHCenter);
        // The wrapping description takes the column's width, so that its height follows its lines; held to its
        // own size hint it would keep one line and cut the rest.
        column->addWidget(label, 0, label == m_description ? Qt::Alignment() : Qt::AlignHCenter);
    }
    column->addStretch(1);
    QFont title = ViewStyle::titleFont(font());
    title.setBold(true);
    m_title->setFont(title);
    m_description->setWordWrap(true);
    ViewStyle::setTextColor(*m_description, ViewStyle::secondaryText(palette()));
}

void ContentUnavailableView::set(const std::string& symbol, const QString& title, const QString& description)
{
    m_symbol = symbol;
    m_icon->setPixmap(Symbols::icon(symbol, ViewStyle::secondaryText(palette())).pixmap(48, 48));
    m_title->setText(title);
    m_description->setText(description);
    setAccessibleName(title);
    setAccessibleDescription(description);
}

QString ContentUnavailableView::title() const { return m_title->text(); }
QString ContentUnavailableView::description() const { return m_description->text(); }

} // namespace Sorrelby
