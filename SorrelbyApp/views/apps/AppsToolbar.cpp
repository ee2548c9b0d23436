/*
 * Makes the Apps page's toolbar buttons and keeps them in step with the model. Clicks call the
 * model, except on Details, which only emits detailsToggled for the window to act on. The model's
 * signals then run refresh, which works out the state again from the model rather than from the
 * click. The sort and filter menus are filled just before they open, so refresh deals only with
 * the buttons that carry them.
 */
#include "SorrelbyApp/views/apps/AppsToolbar.h"

#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"

#include <QActionGroup>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMenu>
#include <QToolButton>

namespace Sorrelby {

namespace {

// The text is set even for icon-only buttons, where it isn't drawn. The accessible name is copied
// from it once, so code that changes the text later must set the name again, as refresh does for
// sort and filter.
QToolButton* button(QWidget* parent, const QString& text, const char* symbol, const QString& help,
                    Qt::ToolButtonStyle style = Qt::ToolButtonIconOnly)
{
    auto* made = new QToolButton(parent);
    made->setText(text);
    made->setIcon(Symbols::icon(symbol));
    made->setToolTip(help);
    made->setAccessibleName(text);
    made->setToolButtonStyle(style);
    made->setAutoRaise(true);
    return made;
}

// Native text follows the platform's own notation, so Ctrl+R reads as the Command symbol and R on
// macOS.
QString keys(const char* sequence)
{
    return QKeySequence(sequence).toString(QKeySequence::NativeText);
}

} // namespace

// The sort and filter wording given here lasts only until refresh at the end, and Scan starts
// without a tip because its tip needs the device word. The keys named in the tips are text only;
// no button here sets a shortcut.
AppsToolbar::AppsToolbar(AppModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_stop(button(this, "Stop", "xmark.circle", "Stop scanning")),
      m_scan(button(this, "Scan", "arrow.clockwise", {})),
      m_list(button(this, "List", "list.bullet", "Show apps as a list or a grid of icons")),
      m_grid(button(this, "Grid", "square.grid.2x2", "Show apps as a list or a grid of icons")),
      m_layouts(new QButtonGroup(this)),
      m_sort(button(this, "Sort: Total Size", "arrow.up.arrow.down", "Sort the grid", Qt::ToolButtonTextBesideIcon)),
      m_filter(button(this, "All Apps", "line.3.horizontal.decrease.circle", "Show only some apps",
                      Qt::ToolButtonTextBesideIcon)),
      m_addToBin(button(this, "Add to Recycle Bin", "trash",
                        "Put the selected apps in the Recycle Bin (" + keys("Ctrl+T") +
                            " or Delete); they stay until you empty it")),
      m_details(button(this, "Details", "sidebar.trailing", "Show or hide the details pane"))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    // Stop and Scan sit side by side, but refresh shows only one of them at a time, so they appear
    // to share one place.
    for (QToolButton* item : {m_stop, m_scan})
        row->addWidget(item);
    row->addSpacing(6);
    row->addWidget(m_list);
    row->addWidget(m_grid);
    row->addSpacing(6);
    for (QToolButton* item : {m_sort, m_filter, m_addToBin, m_details})
        row->addWidget(item);

    m_filter->setAccessibleName("Filter: All Apps");
    connect(m_scan, &QToolButton::clicked, this, [this] { m_model.scan(); });
    connect(m_stop, &QToolButton::clicked, this, [this] { m_model.cancelScan(); });
    // The selection is read at the click, so the button needs no copy of it.
    connect(m_addToBin, &QToolButton::clicked, this, [this] { m_model.addToTray(m_model.selection()); });
    for (QToolButton* menuButton : {m_sort, m_filter}) {
        // With InstantPopup a press opens the menu at once, so these two buttons need no clicked
        // handler.
        menuButton->setPopupMode(QToolButton::InstantPopup);
        // setMenu doesn't take ownership, so the button is made the menu's parent to have it
        // deleted along with the button.
        menuButton->setMenu(new QMenu(menuButton));
    }
    connect(m_sort->menu(), &QMenu::aboutToShow, this, &AppsToolbar::fillSortMenu);
    connect(m_filter->menu(), &QMenu::aboutToShow, this, &AppsToolbar::fillFilterMenu);

    m_list->setCheckable(true);
    m_grid->setCheckable(true);
    // Exactly one of the two stays checked; a click on the checked one doesn't uncheck it.
    m_layouts->setExclusive(true);
    m_layouts->addButton(m_list);
    m_layouts->addButton(m_grid);
    m_layouts->setObjectName("View");
    // clicked is emitted for user clicks and not for setChecked, so refresh can set the marks
    // without calling the model back.
    connect(m_list, &QToolButton::clicked, this, [this] { m_model.setAppsLayout(AppsLayout::list); });
    connect(m_grid, &QToolButton::clicked, this, [this] { m_model.setAppsLayout(AppsLayout::grid); });
    connect(m_details, &QToolButton::clicked, this, &AppsToolbar::detailsToggled);

    // uninstallRunChanged belongs here because an unfinished run disables Scan, and
    // connectionStateChanged because Scan needs a ready connection.
    for (auto signal : {&AppModel::scanPhaseChanged, &AppModel::connectionStateChanged,
                        &AppModel::appsLayoutChanged, &AppModel::deviceInfoChanged,
                        &AppModel::selectedUDIDChanged, &AppModel::identitiesChanged, &AppModel::sortOrderChanged,
                        &AppModel::filterChanged, &AppModel::permissionFilterChanged, &AppModel::selectionChanged,
                        &AppModel::uninstallRunChanged})
        connect(&model, signal, this, &AppsToolbar::refresh);
    refresh();
}

void AppsToolbar::refresh()
{
    // Every phase other than idle counts as scanning, so Stop stays available until the model is
    // idle again.
    const bool scanning = m_model.scanPhase() != AppModel::ScanPhase::idle;
    m_stop->setVisible(scanning);
    m_scan->setVisible(!scanning);
    m_scan->setEnabled(m_model.connectionState().isReady() && !m_model.uninstallRunUnfinished());
    m_scan->setToolTip(ViewStyle::plainToolTip("Scan the " + ViewStyle::fromUtf8(m_model.deviceWord()) + " again (" +
                                               keys("Ctrl+R") + ")"));
    m_addToBin->setEnabled(!m_model.selection().empty());
    const bool grid = m_model.appsLayout() == AppsLayout::grid;
    // The checked button of an exclusive group can't be unchecked directly. On a change to the
    // grid this call therefore does nothing, and checking m_grid next moves the mark.
    m_list->setChecked(!grid);
    m_grid->setChecked(grid);
    // In the list the table's column headers sort.
    m_sort->setVisible(grid);
    m_sort->setText("Sort: " + ViewStyle::fromUtf8(AppSortKeys::title(m_model.sortKey())));
    m_sort->setAccessibleName(m_sort->text());

    // A permission filter takes precedence over the ordinary filter, as in the BackBar. A
    // permission titled Camera makes the button read "Can Ask For: Camera", whatever filter()
    // returns.
    const auto& permission = m_model.permissionFilter();
    const bool narrowed = permission || m_model.filter() != AppFilter::all;
    if (permission) {
        const QString title = QString::fromUtf8(DeviceCore::AppPermissions::title(*permission));
        m_filter->setText("Can Ask For: " + title);
        m_filter->setAccessibleName("Filter: can ask for " + title);
    } else {
        m_filter->setText(ViewStyle::fromUtf8(AppFilters::title(m_model.filter())));
        m_filter->setAccessibleName("Filter: " + m_filter->text());
    }
    // The filled symbol marks a narrowed list, by either kind of filter.
    m_filter->setIcon(Symbols::icon(narrowed ? "line.3.horizontal.decrease.circle.fill"
                                             : "line.3.horizontal.decrease.circle"));
}

void AppsToolbar::fillSortMenu()
{
    QMenu* menu = m_sort->menu();
    menu->clear();
    const AppSortKey current = m_model.sortKey();

    menu->addSection("Sort by");
    // An action group is exclusive by default, so the keys behave like radio buttons. The order
    // choices below get a group of their own, so that one key and one direction can be ticked
    // together.
    auto* keys = new QActionGroup(menu);
    for (const AppSortKey key : AppSortKeys::allCases()) {
        QAction* choice = menu->addAction(ViewStyle::fromUtf8(AppSortKeys::title(key)));
        choice->setCheckable(true);
        choice->setChecked(key == current);
        keys->addAction(choice);
        // A new key starts in its own direction.
        connect(choice, &QAction::triggered, this, [this, key] { m_model.setSort(key); });
    }

    menu->addSection("Order");
    // A key that sorts ascending by default is worded as text, the others as sizes. So ascending
    // order reads "A to Z" for the first kind and "Smallest First" for the second.
    const bool alphabetic = AppSortKeys::defaultAscending(current);
    // An empty order counts as descending.
    const bool ascending = !m_model.sortOrder().empty() && m_model.sortOrder().front().ascending;
    auto* directions = new QActionGroup(menu);
    // forward stands for ascending, so the ascending choice comes first in the menu.
    for (const bool forward : {true, false}) {
        const char* text = alphabetic ? (forward ? "A to Z" : "Z to A") : (forward ? "Smallest First" : "Largest First");
        QAction* choice = menu->addAction(text);
        choice->setCheckable(true);
        choice->setChecked(forward == ascending);
        directions->addAction(choice);
        // Passes the key that was current when the menu opened, so only the direction changes.
        connect(choice, &QAction::triggered, this, [this, current, forward] { m_model.setSort(current, forward); });
    }
}

void AppsToolbar::fillFilterMenu()
{
    QMenu* menu = m_filter->menu();
    menu->clear();
    const auto& permission = m_model.permissionFilter();

    menu->addSection("Filter");
    auto* filters = new QActionGroup(menu);
    // Allows no tick at all, which is the state while a permission filter is set.
    filters->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const AppFilter filter : AppFilters::allCases()) {
        QAction* choice = menu->addAction(ViewStyle::fromUtf8(AppFilters::title(filter)));
        choice->setCheckable(true);
        // While a permission filter is set no ordinary filter is ticked, since it isn't the one
        // named on the button.
        choice->setChecked(!permission && filter == m_model.filter());
        filters->addAction(choice);
        // Unticking the current choice chooses nothing, which changes nothing.
        connect(choice, &QAction::triggered, this, [this, filter](bool checked) {
            if (checked)
                m_model.applyFilter(filter);
        });
    }

    // Without counts the submenu is left out rather than shown empty.
    const std::vector<AppModel::PermissionCount> counts = m_model.permissionCounts();
    if (counts.empty())
        return;
    QMenu* askFor = menu->addMenu("Can Ask For");
    for (const AppModel::PermissionCount& entry : counts) {
        // Copied so that the click handler doesn't refer to counts, which is gone once this
        // function returns.
        const DeviceCore::AppPermission each = entry.permission;
        QAction* choice = askFor->addAction(QString::fromUtf8(DeviceCore::AppPermissions::title(each)) + " (" +
                                            QString::number(entry.count) + ")");
        // An empty optional equals no permission, so without a permission filter each entry shows
        // its own symbol. The active one shows a checkmark in its place. The explicit string_view
        // gives both arms one type.
        choice->setIcon(Symbols::icon(permission == each ? std::string_view("checkmark")
                                                         : DeviceCore::AppPermissions::symbol(each)));
        // Keeps the permission on the action, so it can be identified without parsing its text and
        // count.
        choice->setData(static_cast<int>(each));
        connect(choice, &QAction::triggered, this, [this, each] { m_model.applyPermissionFilter(each); });
    }
}

} // namespace Sorrelby
