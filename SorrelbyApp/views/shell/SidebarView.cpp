/*
 * Shows the model's devices and pages as a tree and writes the user's choice back to the model.
 * Device changes go through rebuildIfChanged to rebuild, which makes the rows anew, while a change
 * of selection or page only runs applyExpansion and then applySelection. A click travels through
 * userSelected to the model, and the highlight is then read back from there. Since the tree
 * reports changes made by code like those made by the user, m_applying and signal blockers keep
 * the two apart.
 */
#include "SorrelbyApp/views/shell/SidebarView.h"

#include "SorrelbyApp/views/shell/DeviceHeader.h"
#include "SorrelbyApp/views/uninstall/RecycleBinPanel.h"
#include "SorrelbyApp/views/widgets/Spinner.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace Sorrelby {

namespace {

// These roles tell the rows apart: a device's section has only a UDID, a page row and All Devices
// have both, and the empty-state rows have neither.
constexpr int udidRole = Qt::UserRole + 1;
constexpr int pageRole = Qt::UserRole + 2;

} // namespace

SidebarView::SidebarView(AppModel& model, std::map<std::string, bool>& expanded, QWidget* parent)
    : QWidget(parent), m_model(model), m_expanded(expanded), m_tree(new QTreeWidget(this)),
      m_recycleBin(new RecycleBinPanel(model, this)), m_look(new QPushButton(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_tree, 1);
    auto* foot = new QVBoxLayout;
    foot->setContentsMargins(0, 0, 0, 0);
    foot->setSpacing(6);
    foot->addWidget(m_recycleBin);
    // The foot's own spacing sets the gap above the button.
    auto* look = new QVBoxLayout;
    look->setContentsMargins(8, 0, 8, 8);
    look->addWidget(m_look);
    foot->addLayout(look);
    column->addLayout(foot);

    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setIndentation(14);
    m_tree->setUniformRowHeights(false);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setIconSize(QSize(16, 16));
    // A section opens through its header's click callback, which calls toggle.
    m_tree->setExpandsOnDoubleClick(false);
    m_tree->setFocusPolicy(Qt::StrongFocus);
    m_tree->setAccessibleName("Devices");
    m_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_look->setIcon(Symbols::icon("magnifyingglass"));
    m_look->setToolTip("Check USB and search this network for devices you've connected before");
    m_look->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_look->setFont(ViewStyle::calloutFont(font()));
    m_look->setAutoDefault(false);
    connect(m_look, &QPushButton::clicked, &model, [this] { m_model.lookForDevices(); });
    // Twelve steps of 80 ms make one turn of the spinner last 960 ms.
    m_lookSpinner.setInterval(80);
    connect(&m_lookSpinner, &QTimer::timeout, this, [this] {
        m_lookStep = (m_lookStep + 1) % 12;
        m_look->setIcon(Spinner::frame(12, m_lookStep, palette().color(QPalette::Disabled, QPalette::ButtonText),
                                       devicePixelRatioF()));
    });

    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &SidebarView::userSelected);
    connect(m_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        // Records only what the user does to a device section. The page test leaves out All
        // Devices, which carries a UDID too, and m_applying leaves out changes made by
        // applyExpansion or rebuild.
        if (!m_applying && item->data(0, udidRole).isValid() && !item->data(0, pageRole).isValid())
            m_expanded[item->data(0, udidRole).toString().toStdString()] = true;
    });
    connect(m_tree, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (!m_applying && item->data(0, udidRole).isValid() && !item->data(0, pageRole).isValid())
            m_expanded[item->data(0, udidRole).toString().toStdString()] = false;
    });

    for (auto signal : {&AppModel::devicesChanged, &AppModel::identitiesChanged, &AppModel::deviceInfoChanged})
        connect(&model, signal, this, &SidebarView::rebuildIfChanged);
    // No rows are rebuilt here. Expansion comes first because applySelection makes a row current
    // only when its section is open.
    for (auto signal : {&AppModel::selectedUDIDChanged, &AppModel::pageChanged})
        connect(&model, signal, this, [this] {
            // The All Devices row carries the selected device; the rest only moves the highlight.
            if (m_allDevices)
                m_allDevices->setData(0, udidRole, ViewStyle::fromUtf8(m_model.selectedUDID().value_or("")));
            applyExpansion();
            applySelection();
        });
    connect(&model, &AppModel::isLookingForDevicesChanged, this, &SidebarView::refreshLookButton);
    rebuild();
    refreshLookButton();
}

bool SidebarView::isExpanded(const std::string& udid) const
{
    // A stored false also wins, so a section the user closed stays closed even while its device is
    // selected. With no entry and no selected device, the section is closed.
    if (const auto stored = m_expanded.find(udid); stored != m_expanded.end())
        return stored->second;
    return m_model.selectedUDID() == udid;
}

void SidebarView::toggle(const std::string& udid)
{
    // Storing the opposite of what shows now ends the default for this device: from then on its
    // section no longer follows the selection.
    m_expanded[udid] = !isExpanded(udid);
    applyExpansion();
}

DeviceHeader* SidebarView::header(const std::string& udid) const
{
    QTreeWidgetItem* item = section(udid);
    return item ? qobject_cast<DeviceHeader*>(m_tree->itemWidget(item, 0)) : nullptr;
}

QTreeWidgetItem* SidebarView::section(const std::string& udid) const
{
    const auto found = m_sections.find(udid);
    return found == m_sections.end() ? nullptr : found->second;
}

QTreeWidgetItem* SidebarView::pageRow(const std::string& udid, Page page) const
{
    // Null when the device is not listed or the page is not among its rows. Callers must allow for
    // both.
    QTreeWidgetItem* parent = section(udid);
    if (!parent)
        return nullptr;
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->data(0, pageRole).toInt() == static_cast<int>(page))
            return parent->child(i);
    return nullptr;
}

std::vector<QTreeWidgetItem*> SidebarView::highlighted() const
{
    const QList<QTreeWidgetItem*> items = m_tree->selectedItems();
    return std::vector<QTreeWidgetItem*>(items.begin(), items.end());
}

void SidebarView::rebuildIfChanged()
{
    // Signals that leave the listed devices equal keep the existing rows and header widgets, and
    // with them the scroll position.
    if (m_built && m_model.sidebarDevices() == m_rows)
        return;
    rebuild();
}

void SidebarView::rebuild()
{
    m_rows = m_model.sidebarDevices();
    m_built = true;
    // The rows that go stop following the model before the list lets go of them.
    for (const auto& [udid, item] : m_sections)
        if (QWidget* row = m_tree->itemWidget(item, 0))
            QObject::disconnect(&m_model, nullptr, row, nullptr);
    {
        // Clearing must not look like a user's choice to the handlers connected to the tree.
        const QSignalBlocker blocker(m_tree);
        m_tree->clear();
    }
    // The clear deleted the items, so every pointer to one is dropped before anything can look it
    // up.
    m_sections.clear();
    m_allDevices = nullptr;
    m_empty = nullptr;
    const QColor secondary = ViewStyle::secondaryText(palette());

    m_applying = true;
    // One device gets no All Devices row; two devices do.
    if (m_rows.size() >= 2) {
        m_allDevices = new QTreeWidgetItem(m_tree);
        m_allDevices->setText(0, ViewStyle::fromUtf8(Pages::title(Page::allDevices)));
        m_allDevices->setIcon(0, Symbols::icon(Pages::symbol(Page::allDevices)));
        m_allDevices->setData(0, udidRole, ViewStyle::fromUtf8(m_model.selectedUDID().value_or("")));
        m_allDevices->setData(0, pageRole, static_cast<int>(Page::allDevices));
    }
    if (m_rows.empty()) {
        // A section of its own: its heading, then the one label.
        m_empty = new QTreeWidgetItem(m_tree);
        m_empty->setText(0, "Devices");
        // Enabled but not selectable, so neither empty-state row can be highlighted or reach the
        // model as a choice.
        m_empty->setFlags(Qt::ItemIsEnabled);
        m_empty->setForeground(0, secondary);
        QFont heading = ViewStyle::captionFont(font());
        heading.setBold(true);
        m_empty->setFont(0, heading);
        auto* none = new QTreeWidgetItem(m_tree);
        none->setText(0, "None yet");
        none->setIcon(0, Symbols::icon("iphone.slash", secondary));
        none->setFlags(Qt::ItemIsEnabled);
        none->setForeground(0, secondary);
    }
    for (const AppModel::SidebarDevice& device : m_rows) {
        auto* item = new QTreeWidgetItem(m_tree);
        // The section row cannot be selected; only its page rows can, so the tree's single
        // selection always names a page.
        item->setFlags(Qt::ItemIsEnabled);
        item->setData(0, udidRole, ViewStyle::fromUtf8(device.udid));
        for (Page page : Pages::devicePages()) {
            auto* row = new QTreeWidgetItem(item);
            row->setText(0, ViewStyle::fromUtf8(Pages::title(page)));
            row->setData(0, udidRole, ViewStyle::fromUtf8(device.udid));
            row->setData(0, pageRole, static_cast<int>(page));
            // A device that is not attached has no live Home Screen: that row reads quieter.
            const bool quiet = page == Page::homeScreen && !device.link;
            row->setIcon(0, quiet ? Symbols::icon(Pages::symbol(page), secondary) : Symbols::icon(Pages::symbol(page)));
            if (quiet)
                row->setForeground(0, secondary);
        }
        // The callback holds its own copy of the UDID, because the device belongs to m_rows, which
        // the next rebuild replaces.
        const std::string udid = device.udid;
        auto* header = new DeviceHeader(m_model, device, [this, udid] { toggle(udid); });
        // The tree takes ownership of the header and deletes it together with the row.
        m_tree->setItemWidget(item, 0, header);
        connect(header, &DeviceHeader::contentChanged, this, &SidebarView::fitHeaders);
        m_sections[device.udid] = item;
    }
    m_applying = false;
    // Runs after every header is in place, since each row's height is measured from its widget.
    fitHeaders();
    applyExpansion();
    applySelection();
}

void SidebarView::applyExpansion()
{
    m_applying = true;
    for (const auto& [udid, item] : m_sections)
        item->setExpanded(isExpanded(udid));
    m_applying = false;
}

void SidebarView::applySelection()
{
    // Blocks itemSelectionChanged, which would otherwise call userSelected and come back here. The
    // selection model is a separate object, so the view still repaints.
    const QSignalBlocker blocker(m_tree);
    m_tree->clearSelection();
    const auto selection = m_model.sidebarSelection();
    // The row is null when nothing is selected, when All Devices is chosen but has no row, or when
    // the chosen device is no longer listed.
    QTreeWidgetItem* row = !selection                          ? nullptr
                           : selection->page == Page::allDevices ? m_allDevices
                                                                 : pageRow(selection->udid, selection->page);
    if (!row) {
        // The row chosen before would otherwise keep its focus frame and still look chosen.
        m_tree->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    // Selected even inside a closed section, so the highlight is there once the section opens.
    row->setSelected(true);
    // Making a row inside a closed section current would open the section; its own rule decides that.
    if (!row->parent() || row->parent()->isExpanded()) {
        // Making a row current and scrolling to it can expand its ancestors, and that must not be
        // stored as the user's choice.
        m_applying = true;
        m_tree->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
        m_tree->scrollToItem(row);
        m_applying = false;
    }
}

void SidebarView::userSelected()
{
    const QList<QTreeWidgetItem*> items = m_tree->selectedItems();
    // An emptied selection is not a choice, so the model keeps its own.
    if (items.isEmpty())
        return;
    QTreeWidgetItem* row = items.front();
    if (!row->data(0, pageRole).isValid())
        return;
    // Both values are copied out of the row before the model is told, because its signals can
    // rebuild the tree and delete the row.
    const std::string udid = row->data(0, udidRole).toString().toStdString();
    const Page page = static_cast<Page>(row->data(0, pageRole).toInt());
    m_model.setSidebarSelection(AppModel::SidebarItem(udid, page));
    // The model may keep another highlight (a page of the device already shown).
    applySelection();
}

void SidebarView::refreshLookButton()
{
    const bool looking = m_model.isLookingForDevices();
    m_look->setEnabled(!looking);
    m_look->setText(looking ? "Looking…" : "Look for Devices");
    if (looking) {
        m_lookSpinner.start();
        // Drawn at once, as the timer's first tick comes only after 80 ms. The step is kept
        // between searches, so the spinner goes on from where it stopped.
        m_look->setIcon(Spinner::frame(12, m_lookStep, palette().color(QPalette::Disabled, QPalette::ButtonText),
                                       devicePixelRatioF()));
    } else {
        m_lookSpinner.stop();
        m_look->setIcon(Symbols::icon("magnifyingglass"));
    }
}

void SidebarView::fitHeaders()
{
    // A device row grows with its subtitle, up to three lines of a reach message.
    const int width = std::max(120, m_tree->viewport()->width() - m_tree->indentation() - 4);
    for (const auto& [udid, item] : m_sections)
        if (QWidget* row = m_tree->itemWidget(item, 0)) {
            const int height = row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height();
            // The minimum hint is a floor, so a height computed for the width cannot cut the
            // header off.
            item->setSizeHint(0, QSize(width, std::max(height, row->minimumSizeHint().height())));
        }
}

void SidebarView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Another width can wrap a subtitle differently, so the row heights are measured again.
    fitHeaders();
}

} // namespace Sorrelby
