/*
 * Builds a row of tool buttons over the app model and keeps their text, visibility and enabled
 * state in step with it. Clicks and menu choices call into the model, and the model's change
 * signals come back to one refresh that rereads what the row shows, so a change made elsewhere
 * appears here too. Three of the buttons open menus that start empty and are filled again at each
 * opening, which lets them read the model at that moment. The details button goes another way: it
 * emits a signal and leaves the pane to whoever listens.
 */
#include "SorrelbyApp/views/homescreen/HomeScreenToolbar.h"

#include "SorrelbyApp/views/homescreen/WidgetNames.h"
#include "SorrelbyApp/views/widgets/DateLabels.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMenu>
#include <QToolButton>

namespace Sorrelby {

namespace {

using Policy = DeviceCore::HomeScreenState::PageFullPolicy;

// The menu offers the newest few; the older ones stay on disk.
constexpr std::size_t restoreEntries = 10;

// The parent owns the new button. The text is also the accessible name, so an icon-only button
// still has something for a screen reader to say. Code that later changes the text has to set the
// accessible name again, as refresh() does for the zoom and apply buttons.
QToolButton* button(QWidget* parent, const QString& text, const char* symbol, const QString& help,
                    Qt::ToolButtonStyle style = Qt::ToolButtonIconOnly)
{
    auto* made = new QToolButton(parent);
    made->setText(text);
    // A null symbol leaves the button without an icon, as for Discard, which shows its text alone.
    if (symbol)
        made->setIcon(Symbols::icon(symbol));
    made->setToolTip(ViewStyle::plainToolTip(help));
    made->setAccessibleName(text);
    made->setToolButtonStyle(style);
    made->setAutoRaise(true);
    return made;
}

// Spells a shortcut the way the platform does, so that a tooltip shows "Ctrl+0" on Windows and the
// Command sign with 0 on macOS.
QString keys(const char* sequence) { return QKeySequence(sequence).toString(QKeySequence::NativeText); }

// Leaves the model alone when it already holds this zoom, so choosing the current entry again
// makes no call to the setter.
void setZoom(AppModel& model, double zoom)
{
    if (model.homeScreenZoom() != zoom)
        model.setHomeScreenZoom(zoom);
}

} // namespace

// The buttons are made in the initializer list because the body lays them out and connects them at
// once. The replace() in the zoom tooltip swaps the hyphen of the zoom-out key for a true minus
// sign, which is easier to read beside the plus.
HomeScreenToolbar::HomeScreenToolbar(AppModel& model, QWidget* parent)
    : QWidget(parent), m_model(model),
      m_zoom(button(this, "Fit", "arrow.up.left.and.arrow.down.right",
                    "Fit the Home Screen to the window or zoom in for a close look (" + keys("Ctrl+0") + ", " +
                        keys("Ctrl++") + ", " + keys("Ctrl+-").replace('-', QChar(0x2212)) + ", or pinch)",
                    Qt::ToolButtonTextBesideIcon)),
      m_addWidget(button(this, "Add Widget", "plus.rectangle.on.rectangle",
                         "Add a widget or a stack of widgets, from the widgets Sorrelby has seen on your devices")),
      m_newFolder(button(this, "New Folder", "folder.badge.plus",
                         "Make a folder: name it, pick its apps and the page it goes on. You can also drop one app on "
                         "another.")),
      m_fullPages(button(this, "Full Pages", "rectangle.stack.badge.plus",
                         "What happens when you drop an app on a page that has no room left")),
      m_largeIcons(button(this, "Larger App Icons", "square.grid.2x2",
                          "Match the iPad's Settings › Home Screen & App Library › Use Larger App Icons (4 columns "
                          "instead of 5). iPadOS doesn't tell a computer which it uses.")),
      m_discard(button(this, "Discard", nullptr, "Forget the unapplied moves", Qt::ToolButtonTextOnly)),
      m_apply(button(this, "Apply", "iphone.and.arrow.forward", {}, Qt::ToolButtonTextBesideIcon)),
      m_restore(button(this, "Restore", "clock.arrow.circlepath", "Put back a layout Sorrelby saved before a change")),
      m_details(button(this, "Details", "sidebar.trailing", "Show or hide the details pane"))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    for (QToolButton* item : {m_zoom, m_addWidget, m_newFolder, m_fullPages, m_largeIcons, m_discard, m_apply,
                              m_restore, m_details})
        row->addWidget(item);

    // The popup mode opens the menu on the press itself. Each menu belongs to its button as a
    // child, since setMenu() doesn't take ownership, and it stays empty until aboutToShow fills
    // it.
    for (QToolButton* menuButton : {m_zoom, m_fullPages, m_restore}) {
        menuButton->setPopupMode(QToolButton::InstantPopup);
        menuButton->setMenu(new QMenu(menuButton));
    }
    connect(m_zoom->menu(), &QMenu::aboutToShow, this, &HomeScreenToolbar::fillZoomMenu);
    connect(m_fullPages->menu(), &QMenu::aboutToShow, this, &HomeScreenToolbar::fillFullPagesMenu);
    connect(m_restore->menu(), &QMenu::aboutToShow, this, &HomeScreenToolbar::fillRestoreMenu);

    m_largeIcons->setCheckable(true);
    // Listens to clicked, not toggled: refresh() calls setChecked(), which emits toggled but not
    // clicked, so following the model doesn't write the value back to it.
    connect(m_largeIcons, &QToolButton::clicked, this,
            [this](bool checked) { m_model.setHomeScreenLargeIcons(checked); });
    connect(m_addWidget, &QToolButton::clicked, this, [this] {
        if (!m_model.showAddWidget())
            m_model.setShowAddWidget(true);
    });
    // The set is empty because this button brings no apps of its own to the folder.
    connect(m_newFolder, &QToolButton::clicked, this, [this] { m_model.requestFolder(std::set<std::string>{}); });
    connect(m_discard, &QToolButton::clicked, this, [this] { m_model.discardHomeScreenEdits(); });
    connect(m_apply, &QToolButton::clicked, this, [this] {
        if (!m_model.showHomeScreenApply())
            m_model.setShowHomeScreenApply(true);
    });
    connect(m_details, &QToolButton::clicked, this, &HomeScreenToolbar::detailsToggled);

    // The list deduces a single pointer type, so a signal can join it only if its parameters match
    // those of the others; one that differs needs its own connect().
    for (auto signal : {&AppModel::homeScreenZoomChanged, &AppModel::homeScreenStateChanged,
                        &AppModel::editedHomeScreenChanged, &AppModel::offlineScanDateChanged,
                        &AppModel::deviceInfoChanged, &AppModel::selectedUDIDChanged, &AppModel::identitiesChanged,
                        &AppModel::homeScreenLargeIconsChanged, &AppModel::homeScreenMoveCountChanged,
                        &AppModel::isWritingHomeScreenChanged})
        connect(&model, signal, this, &HomeScreenToolbar::refresh);
    // The signals report later changes only, so the first state has to be read here.
    refresh();
}

// Sets everything from the model's present values and remembers nothing between calls, so it may
// run any number of times and in response to any of the signals.
void HomeScreenToolbar::refresh()
{
    const double zoom = m_model.homeScreenZoom();
    m_zoom->setText(ViewStyle::fromUtf8(WidgetNames::zoomLabel(zoom)));
    // A zoom of 1 is the fitted view and keeps the arrows; 1.5, for example, gets the magnifier.
    m_zoom->setIcon(Symbols::icon(zoom > 1 ? "plus.magnifyingglass" : "arrow.up.left.and.arrow.down.right"));
    m_zoom->setAccessibleName("Zoom: " + m_zoom->text());
    const bool editing = m_model.isEditingHomeScreen();
    m_addWidget->setEnabled(editing);
    m_newFolder->setEnabled(editing);
    m_largeIcons->setVisible(m_model.deviceWord() == "iPad");
    m_largeIcons->setChecked(m_model.homeScreenLargeIcons());
    const int moves = m_model.homeScreenMoveCount();
    // With no moves both buttons are hidden; with three, Discard appears beside "Apply 3…".
    m_discard->setVisible(moves >= 1);
    m_apply->setVisible(moves >= 1);
    m_apply->setText("Apply " + QString::number(moves) + "…");
    m_apply->setAccessibleName(m_apply->text());
    // Built here and not in the constructor, which passes an empty help text, because the wording
    // names the device.
    m_apply->setToolTip(ViewStyle::plainToolTip("Write the rearranged layout to the " +
                                                ViewStyle::fromUtf8(m_model.deviceWord())));
    // A write in progress finishes before another starts.
    const bool writing = m_model.isWritingHomeScreen();
    m_apply->setEnabled(!writing);
    m_restore->setEnabled(!writing);
}

void HomeScreenToolbar::fillZoomMenu()
{
    QMenu* menu = m_zoom->menu();
    // Clearing deletes the actions the menu owns and their connections with them, so entries and
    // handlers don't pile up from one opening to the next.
    menu->clear();
    connect(menu->addAction("Fit to Window"), &QAction::triggered, this, [this] { setZoom(m_model, 1); });
    // The two factors are inverses, 1.25 × 0.8 = 1, so a step in and a step out cancel each other.
    connect(menu->addAction("Zoom In"), &QAction::triggered, this, [this] { m_model.zoomHomeScreen(1.25); });
    connect(menu->addAction("Zoom Out"), &QAction::triggered, this, [this] { m_model.zoomHomeScreen(0.8); });
    menu->addSeparator();
    // The factor is captured by value because the handler runs long after the loop has ended.
    for (const double factor : {1.0, 1.5, 2.0, 3.0})
        connect(menu->addAction(ViewStyle::fromUtf8(WidgetNames::zoomLabel(factor))), &QAction::triggered, this,
                [this, factor] { setZoom(m_model, factor); });
}

void HomeScreenToolbar::fillFullPagesMenu()
{
    QMenu* menu = m_fullPages->menu();
    menu->clear();
    menu->addSection("When a page is full");
    // Refuse has no entry: while it holds, nothing is checked.
    auto* choices = new QActionGroup(menu);
    // The optional kind of exclusivity permits a state with no entry checked, which the ordinary
    // kind doesn't let the user return to.
    choices->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    const std::pair<const char*, Policy> entries[] = {
        {"Push the last icon on to the next page", Policy::pushLastToNextPage},
        {"Put the app on the next page with room", Policy::nextPageWithRoom},
    };
    for (const auto& [title, policy] : entries) {
        QAction* choice = menu->addAction(title);
        choice->setCheckable(true);
        // The check mark comes from the model at each opening, not from what was clicked last
        // time.
        choice->setChecked(m_model.homeScreenFullPolicy() == policy);
        choices->addAction(choice);
        connect(choice, &QAction::triggered, this, [this, policy] { m_model.setHomeScreenFullPolicy(policy); });
    }
}

void HomeScreenToolbar::fillRestoreMenu()
{
    QMenu* menu = m_restore->menu();
    menu->clear();
    const auto snapshots = m_model.homeScreenSnapshots();
    if (snapshots.empty()) {
        // A disabled line explains the empty list and can't be chosen.
        menu->addAction("No saved layouts yet")->setEnabled(false);
        return;
    }
    // With 14 snapshots, indexes 0 to 9 get an entry; the list's own order decides which ones
    // those are.
    for (std::size_t i = 0; i < snapshots.size() && i < restoreEntries; ++i) {
        // Copied, and captured by value below, because the list is gone when this method returns
        // while the action lives until the menu is next filled.
        const HomeScreenSnapshots::Snapshot snapshot = snapshots[i];
        connect(menu->addAction(DateLabels::abbreviatedDateTime(snapshot.date)), &QAction::triggered, this,
                [this, snapshot] { m_model.restoreHomeScreen(snapshot); });
    }
}

} // namespace Sorrelby
