/*
 * Shows the combined storage of several selected apps, lists them by size and offers to bin or
 * uninstall them together. The constructor makes the lasting parts and connects them; setRows()
 * then fills them and has to be called before there is anything to see. Each call replaces the
 * storage section with figures from sums() and refills the list in the order ordered() gives. The
 * list items carry their data under the roles below, which RowDelegate reads when it paints.
 */
#include "SorrelbyApp/views/inspector/MultiSelectionDetail.h"

#include "SorrelbyApp/views/widgets/AppIconView.h"
#include "SorrelbyApp/views/widgets/DetailParts.h"
#include "SorrelbyApp/views/widgets/DetailSection.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/stores/IconStore.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/text/ByteText.h"

#include "DeviceCore/models/PlistReading.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace Sorrelby {

namespace {

// With the row height below, this leaves (28 - 20) / 2 = 4 pixels free above and below the icon.
constexpr int iconSide = 20;
constexpr int rowHeight = 28;

// Starts past Qt::UserRole, where an application's own roles begin. setRows() writes these and
// RowDelegate::paint() reads them, so a change to one needs the other.
enum Role { bundleIDRole = Qt::UserRole + 1, fallbackRole, sizeRole };

// The sizes come from the device: the sums saturate, and a negative size counts as 0 rather than taking
// from the others.
using DeviceCore::PlistReading::addSizes;
using DeviceCore::PlistReading::countedSize;

// One app of the list: its icon, its name and its size at the trailing edge.
class RowDelegate final : public QStyledItemDelegate {
public:
    // Only borrows the store and the loader; both must outlive the list that uses this delegate.
    RowDelegate(IconStore* icons, ImageLoader& loader, QObject* parent)
        : QStyledItemDelegate(parent), m_icons(icons), m_loader(loader)
    {
    }

    // The size is measured and placed first, because the name gets whatever width is left. save()
    // and restore() frame the whole, so the font and pen set here don't leak into what is painted
    // next.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        const QRect cell = option.rect.adjusted(6, 0, -8, 0);
        AppIconView::Icon icon{index.data(bundleIDRole).toString().toStdString(), std::nullopt};
        // An item without this role reads as an empty string; the fallback then stays unset
        // instead of becoming an empty address.
        if (const QString fallback = index.data(fallbackRole).toString(); !fallback.isEmpty())
            icon.fallback = fallback.toStdString();
        const QRectF square(cell.left(), cell.center().y() - iconSide / 2.0 + 0.5, iconSide, iconSide);
        AppIconView::paint(*painter, square, m_icons, m_loader, icon, option.palette);
        const QString size = index.data(sizeRole).toString();
        QFont digits = option.font;
        const QFontMetrics sizeMetrics(digits);
        const int sizeWidth = sizeMetrics.horizontalAdvance(size);
        const QRect sizeRect(cell.right() - sizeWidth, cell.top(), sizeWidth, cell.height());
        painter->setFont(digits);
        painter->setPen(ViewStyle::secondaryText(option.palette));
        painter->drawText(sizeRect, Qt::AlignRight | Qt::AlignVCenter, size);
        // For a row from x = 0 that is 300 wide, the cell runs from 6 to 291. A size 50 wide
        // starts at 241, the name starts at 6 + 20 + 8 = 34 and gets 241 - 8 - 34 = 199. In a very
        // narrow list the difference falls below 0, so it is held at 0.
        const QRect nameRect(cell.left() + iconSide + 8, cell.top(),
                             std::max(0, sizeRect.left() - 8 - (cell.left() + iconSide + 8)), cell.height());
        painter->setFont(option.font);
        painter->setPen(option.palette.color(QPalette::Text));
        const QString name = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                           nameRect.width());
        painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, name);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), rowHeight};
    }

private:
    IconStore* m_icons;
    ImageLoader& m_loader;
};

} // namespace

// The total is added up from each app's appSize and dataSize on its own, not from the other two
// sums. Documents count only for apps that support file sharing.
MultiSelectionDetail::Sums MultiSelectionDetail::sums(const std::vector<AppRow>& rows)
{
    Sums sums;
    for (const AppRow& row : rows) {
        sums.appAndData = addSizes(sums.appAndData, countedSize(row.appAndDataSize()));
        if (row.supportsFileSharing())
            sums.documents = addSizes(sums.documents, countedSize(row.documentsSize()));
        sums.total = addSizes(sums.total, addSizes(countedSize(row.app().appSize), countedSize(row.app().dataSize)));
    }
    return sums;
}

// Sorts a copy, so the caller's order stays. Sizes 3, 8a, 8b, 5 come out as 8a, 8b, 5, 3. The
// comparison must stay a strict "greater than", as the sort requires; "greater or equal" would
// break it for equal sizes.
std::vector<AppRow> MultiSelectionDetail::ordered(const std::vector<AppRow>& rows)
{
    std::vector<AppRow> sorted = rows;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const AppRow& a, const AppRow& b) { return a.totalSizeSort() > b.totalSizeSort(); });
    return sorted;
}

// Leaves the storage section unmade and the list outside the column; the first setRows() puts both
// in.
MultiSelectionDetail::MultiSelectionDetail(AppModel& model, ImageLoader& loader, QWidget* parent)
    : QWidget(parent), m_model(model), m_loader(loader), m_column(new QVBoxLayout(this)), m_header(new QLabel(this)),
      m_list(new QListWidget(this)), m_add(DetailParts::plainButton("Add to Recycle Bin", "trash", this)),
      m_uninstall(DetailParts::destructiveButton({}, this))
{
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(16);
    ViewStyle::makePlain(*m_header);
    QFont title = ViewStyle::titleFont(font());
    title.setWeight(QFont::DemiBold);
    m_header->setFont(title);
    m_column->addWidget(m_header);

    // The list is only for looking at: the buttons act on all rows, so picking some of them would
    // mean nothing.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setMinimumHeight(listMinimumHeight);
    // Lets the view measure one row for all, which holds because RowDelegate::sizeHint() gives
    // each the same height.
    m_list->setUniformItemSizes(true);
    // The view doesn't take ownership of a delegate, so the list is made its parent to have it
    // deleted with the list.
    m_list->setItemDelegate(new RowDelegate(model.iconStore().get(), loader, m_list));
    m_list->setAccessibleName("Selected apps");
    // Repaints the rows when an image arrives after they were painted. The items are drawn on the
    // viewport, so that is the widget to update.
    connect(&loader, &ImageLoader::finished, m_list->viewport(), qOverload<>(&QWidget::update));
    if (IconStore* icons = model.iconStore().get())
        connect(icons, &IconStore::versionChanged, m_list->viewport(), qOverload<>(&QWidget::update));

    auto* actions = new QHBoxLayout;
    for (QPushButton* button : {m_add, m_uninstall}) {
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setMinimumHeight(30);
        actions->addWidget(button, 1);
    }
    m_add->setToolTip("Puts these apps into the Recycle Bin; nothing is removed from the device yet.");
    connect(m_add, &QPushButton::clicked, this, [this] {
        // Collected at the click from the rows held then, so the connection needn't be renewed by
        // setRows().
        std::set<std::string> ids;
        for (const AppRow& row : m_rows)
            ids.insert(row.bundleID());
        m_model.addToTray(ids);
    });
    connect(m_uninstall, &QPushButton::clicked, this, [this] {
        // Asked again at the click: the button's state dates from the last setRows(), and the
        // model may have changed since.
        if (!m_model.canUninstallSelection())
            return;
        std::set<std::string> ids;
        for (const AppRow& row : m_rows)
            ids.insert(row.bundleID());
        m_model.requestUninstall(ids);
    });
    m_column->addLayout(actions);
}

// May be called again and again. The header, the list widget and the buttons stay; only their
// contents change, while the storage section is made anew.
void MultiSelectionDetail::setRows(std::vector<AppRow> rows)
{
    m_rows = std::move(rows);
    const int count = static_cast<int>(m_rows.size());
    m_header->setText(QString::number(count) + " apps selected");

    // Combined storage, always open.
    if (m_storage) {
        // The old section has to leave the column first, so that the new one at index 1 sits right
        // above the list again.
        m_column->removeWidget(m_storage);
        ViewStyle::retire(m_storage, this);
    }
    const Sums total = sums(m_rows);
    auto* values = new QWidget;
    auto* stack = new QVBoxLayout(values);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    const auto bytes = [](std::int64_t count) { return ViewStyle::fromUtf8(ByteText::formatter().string(count)); };
    stack->addWidget(DetailParts::labelledValue("App & Data", bytes(total.appAndData), false, values));
    stack->addWidget(DetailParts::labelledValue("Documents", bytes(total.documents), false, values));
    stack->addWidget(DetailParts::divider(values));
    stack->addWidget(DetailParts::labelledValue("Total", bytes(total.total), true, values));
    m_storage = new DetailSection("Combined storage", std::nullopt, std::nullopt, values, this);
    m_column->insertWidget(1, m_storage);

    // The apps, largest first.
    m_list->clear();
    for (const AppRow& row : ordered(m_rows)) {
        // Giving the list as parent appends the item and hands it over, so the loop's order is the
        // order shown, and clear() above deletes the previous items.
        auto* item = new QListWidgetItem(ViewStyle::fromUtf8(row.name()), m_list);
        item->setData(bundleIDRole, ViewStyle::fromUtf8(row.bundleID()));
        if (const auto fallback = row.iconURL())
            item->setData(fallbackRole, ViewStyle::fromUtf8(*fallback));
        item->setData(sizeRole, ViewStyle::fromUtf8(ByteText::string(row.totalSize())));
        item->setFlags(Qt::ItemIsEnabled);
    }
    // True only on the first call. The column then reads header, storage, list, buttons, and the
    // list takes the spare height.
    if (m_column->indexOf(m_list) < 0)
        m_column->insertWidget(2, m_list, 1);

    m_add->setEnabled(m_model.connectionState().isReady());
    m_uninstall->setText(ViewStyle::escapedForButton("Uninstall " + QString::number(count) + " Now\u2026"));
    m_uninstall->setEnabled(m_model.canUninstallSelection());
}

// Reads back the labels named "value" inside the storage section; before the first setRows() there
// is no section and the result is empty.
QStringList MultiSelectionDetail::storageTexts() const
{
    QStringList texts;
    if (!m_storage)
        return texts;
    for (QLabel* label : m_storage->findChildren<QLabel*>("value"))
        texts << label->text();
    return texts;
}

} // namespace Sorrelby
