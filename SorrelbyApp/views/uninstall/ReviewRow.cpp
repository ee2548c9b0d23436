/*
 * Builds one app's row in the uninstall review. content() first turns the item into plain texts
 * and flags without touching a widget; the constructor then lays out a header and adds a line
 * below it for each part that is present. The tick's state is not kept here for others to ask: it
 * is read once through the binding and written back through it on each change.
 */
#include "SorrelbyApp/views/uninstall/ReviewRow.h"

#include "SorrelbyApp/views/widgets/AppIconView.h"
#include "SorrelbyApp/views/widgets/DetailParts.h"
#include "SorrelbyApp/views/widgets/ElidedLabel.h"
#include "SorrelbyApp/views/widgets/SheetColumn.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"
#include "SorrelbyApp/views/widgets/WarningBadge.h"

#include "SorrelbyApp/model/text/ByteText.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

namespace Sorrelby {

using ViewStyle::fromUtf8;

ReviewRow::Content ReviewRow::content(const UninstallRequest::Item& item)
{
    const AppRow& row = item.row;
    Content content;
    content.name = fromUtf8(row.name());
    content.size = fromUtf8(ByteText::string(row.totalSize()));
    if (const auto& match = row.sensitive()) {
        const SensitiveKind kind = match->kind;
        content.warning = fromUtf8(kind.title()) + ": " + fromUtf8(kind.warning()) + " " + fromUtf8(kind.reminder());
        content.warningSecondary = kind == SensitiveKind::finance;
    }
    // An unknown answer counts as no, so the line appears only for apps known to offer purchases.
    content.inAppPurchases = row.hasInAppPurchases().value_or(false);
    content.notReinstallable = row.listingStatus() == AppRow::ListingStatus::notListed;
    // An app that is merely gone from the store gets the specific wording. One that is sensitive,
    // whether still listed or not, gets the general wording, which covers both concerns.
    if (item.needsAcknowledgement())
        content.tick = content.notReinstallable && !row.sensitive() ? "I understand it can't be reinstalled"
                                                                    : "I've taken care of this";
    content.iconFallback = row.iconURL();
    return content;
}

// The initialisers depend on the order of declaration: m_item is filled before content() reads it,
// and m_content before the size label takes its text.
ReviewRow::ReviewRow(UninstallRequest::Item item, Binding acknowledged, IconStore* icons, ImageLoader& loader,
                     QWidget* parent)
    : QWidget(parent), m_item(std::move(item)), m_acknowledged(std::move(acknowledged)), m_content(content(m_item)),
      m_name(new ElidedLabel(this)), m_size(new QLabel(m_content.size, this))
{
    const QFont caption = ViewStyle::captionFont(font());
    const QColor secondary = ViewStyle::secondaryText(palette());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(4);

    auto* header = new QHBoxLayout;
    auto* icon = new AppIconView(icons, loader, this);
    icon->setIcon({m_item.row.bundleID(), m_content.iconFallback}, iconSize);
    header->addWidget(icon, 0, Qt::AlignVCenter);
    // As wide as the name, narrower with an ellipsis when the row is short of room.
    m_name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_name->setFullText(m_content.name);
    header->addWidget(m_name, 0, Qt::AlignVCenter);
    auto* badge = new WarningBadge(this);
    badge->setRow(m_item.row);
    header->addWidget(badge, 0, Qt::AlignVCenter);
    header->addStretch(1);
    ViewStyle::makePlain(*m_size);
    ViewStyle::setTextColor(*m_size, secondary);
    header->addWidget(m_size, 0, Qt::AlignVCenter);
    column->addLayout(header);

    // Gathers the texts in the order they are shown, so that the accessible name reads like the
    // row. The tick's label is left out, as the check box speaks for itself.
    QStringList spoken{m_content.name, m_content.size};
    if (m_content.warning) {
        const QColor color = m_content.warningSecondary ? secondary : ViewStyle::color(ViewStyle::Tint::orange);
        m_warning = SheetColumn::wrappingText(*m_content.warning, caption, color, this);
        m_warning->setObjectName("warning");
        column->addWidget(m_warning);
        spoken << *m_content.warning;
    }
    if (m_content.inAppPurchases) {
        QLabel* purchases = SheetColumn::wrappingText(inAppPurchasesText, caption, secondary, this);
        purchases->setObjectName("inAppPurchases");
        column->addWidget(purchases);
        spoken << inAppPurchasesText;
    }
    if (m_content.notReinstallable) {
        QLabel* gone = SheetColumn::wrappingText(notReinstallableText, caption, ViewStyle::color(ViewStyle::Tint::red), this);
        gone->setObjectName("notReinstallable");
        column->addWidget(gone);
        spoken << notReinstallableText;
    }
    // Without a label m_tick stays null, which callers of tick() have to expect.
    if (m_content.tick) {
        m_tick = new QCheckBox(*m_content.tick, this);
        m_tick->setFont(caption);
        ViewStyle::keepTickBoxVisible(*m_tick);
        // Set before the signal is connected, so that showing the stored state does not write it
        // back. A binding without a getter starts unticked, and one without a setter drops the
        // changes.
        m_tick->setChecked(m_acknowledged.get && m_acknowledged.get());
        connect(m_tick, &QCheckBox::toggled, this, [this](bool ticked) {
            if (m_acknowledged.set)
                m_acknowledged.set(ticked);
        });
        column->addWidget(m_tick);
    }
    // One element for assistive technology, the tick inside it.
    setAccessibleName(spoken.join(", "));
}

} // namespace Sorrelby
