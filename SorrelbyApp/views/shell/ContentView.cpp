/*
 * Builds a main window: a toolbar over a splitter with the sidebar, the page and the details pane.
 * User actions mostly go to the model, and the model's change signals call the refresh methods,
 * which read the state again and update the widgets. The toolbar follows the page that the detail
 * column shows, while the details pane follows the model's page, the connection and the user's own
 * wish. Closing is first put to the sheet presenter, and the scene is told once that the window is
 * going.
 */
#include "SorrelbyApp/views/shell/ContentView.h"

#include "SorrelbyApp/views/apps/AppsToolbar.h"
#include "SorrelbyApp/views/dashboard/DashboardView.h"
#include "SorrelbyApp/views/homescreen/HomeScreenToolbar.h"
#include "SorrelbyApp/views/homescreen/HomeScreenView.h"
#include "SorrelbyApp/views/inspector/AppDetailView.h"
#include "SorrelbyApp/views/overview/DeviceOverviewView.h"
#include "SorrelbyApp/views/reinstall/ReinstallListView.h"
#include "SorrelbyApp/views/shell/ConnectionBadge.h"
#include "SorrelbyApp/views/shell/DetailColumn.h"
#include "SorrelbyApp/views/shell/MenuCommands.h"
#include "SorrelbyApp/views/shell/SearchField.h"
#include "SorrelbyApp/views/shell/SheetPresenter.h"
#include "SorrelbyApp/views/shell/SidebarView.h"
#include "SorrelbyApp/views/shell/SorrelbyScene.h"
#include "SorrelbyApp/views/shell/ToastView.h"
#include "SorrelbyApp/views/tips/TipsOverlay.h"
#include "SorrelbyApp/views/tips/TipsPlace.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace Sorrelby {

namespace {

constexpr int sidebarMinimum = 190;
constexpr int sidebarIdeal = 220;
constexpr int sidebarMaximum = 280;
constexpr int inspectorMinimum = 280;
constexpr int inspectorIdeal = 330;
constexpr int inspectorMaximum = 520;

} // namespace

QString ContentView::subtitle(const std::optional<DeviceCore::DeviceInfo>& info, const std::string& osName)
{
    if (!info)
        return {};
    QString text = ViewStyle::fromUtf8(info->name) + " · " + ViewStyle::fromUtf8(osName) + " " +
                   ViewStyle::fromUtf8(info->productVersion);
    if (info->link == "Wi-Fi")
        text += " · Wi-Fi";
    return text;
}

QString ContentView::title(const QString& subtitle)
{
    return subtitle.isEmpty() ? QString("Sorrelby") : subtitle + " — Sorrelby";
}

ContentView::ContentView(SorrelbyScene& scene)
    : QMainWindow(nullptr), m_scene(scene), m_model(scene.model()), m_toolbar(new QToolBar("Toolbar", this)),
      m_badge(new ConnectionBadge(m_toolbar)), m_appsToolbar(new AppsToolbar(m_model, m_toolbar)),
      m_homeScreenToolbar(new HomeScreenToolbar(m_model, m_toolbar)),
      m_search(new SearchField(m_toolbar)), m_splitter(new QSplitter(Qt::Horizontal))
{
    // An accepted close also deletes the window, so the destructor runs after the close event.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(960, 540);
    resize(1280, 760);
    setUnifiedTitleAndToolBarOnMac(true);

    scene.commands().fillMenuBar(*menuBar());

    // The toolbar: the badge, then the Apps page's group and its search field.
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    // With its toggle action disabled and its context menu prevented, the toolbar can't be hidden
    // from its own menu.
    m_toolbar->toggleViewAction()->setEnabled(false);
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    m_toolbar->setIconSize(QSize(20, 20));
    addToolBar(Qt::TopToolBarArea, m_toolbar);
    m_toolbar->addWidget(m_badge);
    auto* spacer = new QWidget(m_toolbar);
    // Takes up the free width, which pushes everything added later to the right end.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(spacer);
    // A page that brings its own group puts it here while it shows.
    m_pageGroup = new QWidget(m_toolbar);
    m_pageGroup->setLayout(new QHBoxLayout);
    m_pageGroup->layout()->setContentsMargins(0, 0, 0, 0);
    // A widget in a toolbar is shown and hidden through the action that addWidget returns, so
    // these actions are kept for the page controls.
    m_pageGroupAction = m_toolbar->addWidget(m_pageGroup);
    m_appsToolbarAction = m_toolbar->addWidget(m_appsToolbar);
    m_homeScreenToolbarAction = m_toolbar->addWidget(m_homeScreenToolbar);
    m_identifiersAction = m_toolbar->addAction(QString());
    m_identifiersAction->setCheckable(true);
    // The toolbar makes this button itself for a plain action, so it has to be looked up before
    // its style can be set.
    if (auto* button = qobject_cast<QToolButton*>(m_toolbar->widgetForAction(m_identifiersAction)))
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Triggered comes from the user's click and not from setChecked, so a refresh from the model
    // does not write back to it.
    connect(m_identifiersAction, &QAction::triggered, this,
            [this](bool checked) { m_model.setRevealIdentifiers(checked); });
    m_customizeAction = m_toolbar->addAction(QString());
    m_customizeAction->setToolTip("Choose, move and remove Dashboard tiles");
    if (auto* button = qobject_cast<QToolButton*>(m_toolbar->widgetForAction(m_customizeAction)))
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(m_customizeAction, &QAction::triggered, this, [this] {
        // The cast gives null when another page is in the column, and the click then does nothing.
        if (auto* dashboard = qobject_cast<DashboardView*>(m_detail->content()))
            dashboard->toggleCustomizing();
    });
    const auto refreshCustomize = [this] {
        const bool customizing = m_model.isCustomizingDashboard();
        m_customizeAction->setText(DashboardView::toolbarTitle(customizing));
        m_customizeAction->setIcon(Symbols::icon(DashboardView::toolbarSymbol(customizing)));
    };
    connect(&m_model, &AppModel::isCustomizingDashboardChanged, this, refreshCustomize);
    refreshCustomize();
    m_search->setPlaceholderText("Search apps");
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumWidth(180);
    m_search->setMaximumWidth(260);
    m_search->setAccessibleName("Search apps");
    m_searchAction = m_toolbar->addWidget(m_search);
    // textEdited reports the user's edits but not setText, so text coming from the model is not
    // sent back to it.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_model.setSearchText(text.toStdString());
    });
    connect(m_appsToolbar, &AppsToolbar::detailsToggled, this, &ContentView::toggleInspector);

    // The columns.
    m_sidebar = new SidebarView(m_model, m_expanded, m_splitter);
    m_sidebar->setMinimumWidth(sidebarMinimum);
    m_sidebar->setMaximumWidth(sidebarMaximum);
    m_detail = new DetailColumn(m_model, m_splitter);
    m_detail->setMinimumWidth(360);

    m_inspector = new QWidget(m_splitter);
    m_inspector->setMinimumWidth(inspectorMinimum);
    m_inspector->setMaximumWidth(inspectorMaximum);
    {
        auto* column = new QVBoxLayout(m_inspector);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* divider = new QFrame(m_inspector);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        divider->setForegroundRole(QPalette::Mid);
        auto* head = new QHBoxLayout;
        head->setContentsMargins(10, 2, 4, 2);
        head->addStretch(1);
        m_inspectorClose = new QToolButton(m_inspector);
        m_inspectorClose->setAutoRaise(true);
        m_inspectorClose->setIcon(Symbols::icon("xmark"));
        m_inspectorClose->setToolTip("Close the details pane");
        m_inspectorClose->setAccessibleName("Close the details pane");
        head->addWidget(m_inspectorClose);
        column->addLayout(head);
        column->addWidget(divider);
        m_details = new AppDetailView(m_model, m_inspector);
        column->addWidget(m_details, 1);
        connect(m_inspectorClose, &QToolButton::clicked, this, &ContentView::inspectorClosedByUser);
    }

    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_detail);
    m_splitter->addWidget(m_inspector);
    // The sidebar and the page stop at their minimum widths; the details pane may be dragged down
    // to nothing.
    m_splitter->setCollapsible(0, false);
    m_splitter->setCollapsible(1, false);
    m_splitter->setCollapsible(2, true);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setStretchFactor(2, 0);
    // Shares out the starting width of 1280: 220 for the sidebar, 330 for the details and the
    // remaining 730 for the page.
    m_splitter->setSizes({sidebarIdeal, 1280 - sidebarIdeal - inspectorIdeal, inspectorIdeal});
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setCollapsible(2, true);
    // Dragging the pane shut is the user closing it.
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] {
        // A hidden pane has a size of 0 as well, so it must be ruled out before 0 can mean that it
        // was dragged shut.
        if (!m_inspector->isHidden() && m_splitter->sizes().value(2) == 0)
            inspectorClosedByUser();
    });

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);
    setCentralWidget(central);
    // Both get the central widget as parent but are not added to its layout, so they take no room
    // from the columns.
    m_toast = new ToastView(m_model, central);
    m_tips = new TipsPlace(m_model, central);

    connect(&m_model, &AppModel::deviceInfoChanged, this, &ContentView::refreshTitle);
    connect(&m_model, &AppModel::deviceInfoChanged, this, &ContentView::refreshBadge);
    connect(&m_model, &AppModel::connectionStateChanged, this, &ContentView::refreshBadge);
    // These are the model's inputs to the pane's visibility; a change in one of them decides it
    // anew.
    for (auto signal : {&AppModel::pageChanged, &AppModel::connectionStateChanged, &AppModel::offlineScanDateChanged})
        connect(&m_model, signal, this, &ContentView::refreshInspector);
    connect(m_detail, &DetailColumn::shownPageChanged, this, &ContentView::refreshPageControls);
    // The Home Screen page keeps its own inspector; Details shows or hides it.
    connect(m_homeScreenToolbar, &HomeScreenToolbar::detailsToggled, this, [this] {
        if (auto* page = qobject_cast<HomeScreenView*>(m_detail->content()))
            page->toggleInspector();
    });
    connect(&m_model, &AppModel::searchTextChanged, this, &ContentView::refreshSearch);
    connect(&m_model, &AppModel::revealIdentifiersChanged, this, &ContentView::refreshIdentifiersAction);
    // The signals report later changes only, so each part is brought up to the current state once
    // by hand.
    refreshIdentifiersAction();
    refreshTitle();
    refreshBadge();
    refreshInspector();
    refreshPageControls();
    refreshSearch();
}

ContentView::~ContentView()
{
    // Covers a window deleted without an accepted close; after one, the scene has already been
    // told.
    if (!m_closing)
        m_scene.mainWindowClosing(this);
}

void ContentView::refreshTitle()
{
    const QString shown = title(subtitle(m_model.deviceInfo(), m_model.osName()));
    if (shown == m_displayTitle)
        return;
    // The unescaped text is kept for the next comparison; the window alone gets the escaped form.
    m_displayTitle = shown;
    setWindowTitle(ViewStyle::escapedForWindowTitle(shown));
}

void ContentView::refreshBadge()
{
    const auto& info = m_model.deviceInfo();
    // Without device information there is no link name, so a ready state reads as plain
    // "Connected".
    m_badge->setState(m_model.connectionState(), info ? std::optional<std::string>(info->link) : std::nullopt);
}

bool ContentView::isInspectorShown() const
{
    // isHidden tells whether the pane itself was hidden. isVisible would also be false while the
    // window has not been shown yet, as during construction.
    return !m_inspector->isHidden();
}

void ContentView::refreshInspector()
{
    // The wish is kept apart from the visibility: leaving the Apps page or losing the device hides
    // the pane without forgetting that the user wants it.
    const bool shown = m_showInspector && m_model.page() == Page::apps &&
                       (m_model.connectionState().isReady() || m_model.isOffline());
    // Returning when nothing changes leaves the widths the user has dragged alone.
    if (shown == isInspectorShown())
        return;
    m_inspector->setVisible(shown);
    // A pane that was dragged shut comes back with no width, so it takes its room from the page
    // and the sidebar keeps its own. Sizes of 220, 1060 and 0 become 220, 730 and 330; in a narrow
    // window the page's share stops at 0.
    if (shown && m_splitter->sizes().value(2) < inspectorMinimum) {
        QList<int> sizes = m_splitter->sizes();
        const int total = sizes.value(0) + sizes.value(1) + sizes.value(2);
        sizes = {sizes.value(0), std::max(0, total - sizes.value(0) - inspectorIdeal), inspectorIdeal};
        m_splitter->setSizes(sizes);
    }
}

void ContentView::toggleInspector()
{
    // Changes the wish and not the pane, which stays hidden as long as the page or the connection
    // rules it out.
    m_showInspector = !m_showInspector;
    refreshInspector();
}

void ContentView::inspectorClosedByUser()
{
    // Only a close on the Apps page is the user's wish; elsewhere the pane is hidden by the page anyway.
    if (m_model.page() == Page::apps)
        m_showInspector = false;
    // The pane is hidden directly, and the refresh then finds it already in agreement: either the
    // wish has just been cleared or the page is not Apps.
    m_inspector->setVisible(false);
    refreshInspector();
}

TipsOverlay* ContentView::tips() const
{
    return m_tips->overlay();
}

bool ContentView::showsAppsControls() const
{
    return m_appsToolbarAction->isVisible();
}

void ContentView::refreshPageControls()
{
    // The column's shown page is used here and not the model's, so the controls match the content
    // they act on.
    const bool apps = m_detail->shownPage() == Page::apps;
    m_appsToolbarAction->setVisible(apps);
    m_homeScreenToolbarAction->setVisible(m_detail->shownPage() == Page::homeScreen);
    m_customizeAction->setVisible(m_detail->shownPage() == Page::dashboard);
    m_searchAction->setVisible(apps);
    m_identifiersAction->setVisible(m_detail->shownPage() == Page::overview);
    // The reinstall list's group belongs to its page and goes with it; a page on its way out keeps its
    // group until it is deleted, hidden.
    QWidget* group = nullptr;
    if (auto* reinstall = qobject_cast<ReinstallListView*>(m_detail->content()))
        group = reinstall->toolbar();
    // Direct children are the groups themselves; searching deeper would also hide the controls
    // inside the current one.
    for (QWidget* held : m_pageGroup->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (held != group)
            held->hide();
    // Adding it to the layout makes the holder its parent, so this happens once for a group and
    // later refreshes skip it.
    if (group && group->parentWidget() != m_pageGroup)
        m_pageGroup->layout()->addWidget(group);
    // A group hidden by an earlier pass stays hidden until it is shown explicitly.
    if (group)
        group->show();
    // Without a group the holder's action is hidden too, so it takes no room in the toolbar.
    m_pageGroupAction->setVisible(group != nullptr);
}

void ContentView::refreshIdentifiersAction()
{
    const bool revealed = m_model.revealIdentifiers();
    const DeviceOverviewView::IdentifiersToggle toggle = DeviceOverviewView::identifiersToggle(revealed);
    m_identifiersAction->setChecked(revealed);
    m_identifiersAction->setText(toggle.text);
    m_identifiersAction->setIcon(Symbols::icon(toggle.symbol));
    m_identifiersAction->setToolTip(toggle.toolTip);
}

void ContentView::refreshSearch()
{
    const QString text = ViewStyle::fromUtf8(m_model.searchText());
    // Typing changes the model, whose signal leads back here. Setting the same text again would
    // move the cursor to the end in the middle of an edit.
    if (m_search->text() != text)
        m_search->setText(text);
}

void ContentView::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Show events come again whenever the window is shown after being hidden; this window asks for
    // the start at its first one.
    if (!m_started) {
        m_started = true;
        // The model starts its device handling once, whichever window is shown first.
        m_model.start();
    }
}

void ContentView::closeEvent(QCloseEvent* event)
{
    // The first other main window is offered to the presenter as successor; it stays null when
    // this is the last one.
    ContentView* successor = nullptr;
    for (ContentView* window : m_scene.mainWindows())
        if (window != this) {
            successor = window;
            break;
        }
    // The presenter can refuse. The window then stays open and m_closing stays false, so a later
    // close goes through the same steps.
    if (!m_scene.presenter().windowClosing(this, successor)) {
        event->ignore();
        return;
    }
    // Set before the scene is told, so that the destructor does not report the same window a
    // second time.
    m_closing = true;
    m_scene.mainWindowClosing(this);
    event->accept();
    // Comes after the scene has been told, so the presenter refreshes with this window already
    // reported as closing.
    m_scene.presenter().refreshAll();
}

} // namespace Sorrelby
