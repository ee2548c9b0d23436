/*
 * Builds the Apps page as a column of bars around a stack that holds the app table and the icon
 * grid, and keeps it in step with the model. Both views read the same row model, so a change of
 * layout only changes which page the stack shows. Model signals lead to three refresh functions,
 * and the constructor runs each of them once because signals report only later changes. Menu
 * requests from either view end in showMenu.
 */
#include "SorrelbyApp/views/apps/AppTableView.h"

#include "SorrelbyApp/views/apps/AppContextMenu.h"
#include "SorrelbyApp/views/apps/AppGridView.h"
#include "SorrelbyApp/views/apps/AppListOverlay.h"
#include "SorrelbyApp/views/apps/AppTableModel.h"
#include "SorrelbyApp/views/apps/AppsPageBars.h"
#include "SorrelbyApp/views/apps/StatusBar.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/NoticeBar.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"

#include <QMenu>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Sorrelby {

AppTableView::AppTableView(AppModel& model, QWidget* parent)
    : AppTableView(model, ImageLoader::shared(), browserLinkOpener(), parent)
{
}

// Members are initialised in the order the header declares them, so m_rows and m_lists must stay
// declared before the table, the grid and the overlay that take them. The table gets the opener
// from m_opener because the parameter has been moved from by then.
AppTableView::AppTableView(AppModel& model, ImageLoader& loader, LinkOpener opener, QWidget* parent)
    : QWidget(parent), m_model(model), m_loader(loader), m_opener(std::move(opener)), m_column(new QVBoxLayout(this)),
      m_notDownloaded(new NotDownloadedBar(model, this)), m_notice(new NoticeBar({}, "wifi.exclamationmark", this)),
      m_rows(new AppTableModel(model, this)), m_lists(new QStackedWidget(this)),
      m_table(new AppTable(model, *m_rows, model.iconStore().get(), loader, m_opener, m_lists)),
      m_grid(new AppGridView(model, *m_rows, model.iconStore().get(), loader, m_lists)),
      m_overlay(new AppListOverlay(model, m_lists)), m_status(new StatusBar(model, this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->addWidget(m_notDownloaded);
    m_column->addWidget(m_notice);
    m_lists->addWidget(m_table);
    m_lists->addWidget(m_grid);
    m_column->addWidget(m_lists, 1);
    m_column->addWidget(m_status);

    connect(m_rows, &AppTableModel::rowsRead, this, [this] { m_overlay->setVisibleEmpty(m_rows->rows().empty()); });
    // The signal covers later reads; the rows already there are applied by hand.
    m_overlay->setVisibleEmpty(m_rows->rows().empty());
    auto menu = [this](const std::set<std::string>& target, const QPoint& at) { showMenu(target, at); };
    connect(m_table, &AppTable::menuRequested, this, menu);
    connect(m_grid, &AppGridView::menuRequested, this, menu);
    connect(&model, &AppModel::appsLayoutChanged, this, &AppTableView::refreshLayout);
    connect(&model, &AppModel::appsOriginChanged, this, &AppTableView::refreshBack);
    // Apart from storeNoticeChanged, NotDownloadedBar follows these signals too, so its sentence
    // and its visibility change together.
    for (auto signal : {&AppModel::storeNoticeChanged, &AppModel::homeScreenStateChanged,
                        &AppModel::editedHomeScreenChanged, &AppModel::installedIDsChanged,
                        &AppModel::builtInIDsChanged, &AppModel::lastScanChanged, &AppModel::scanPhaseChanged,
                        &AppModel::appsChanged})
        connect(&model, signal, this, &AppTableView::refreshBars);
    refreshBack();
    refreshBars();
    refreshLayout();
}

// Asks isHidden rather than isVisible, so the answer is also right before the page itself is on
// screen.
std::vector<QWidget*> AppTableView::shownParts() const
{
    std::vector<QWidget*> parts;
    for (int i = 0; i < m_column->count(); ++i)
        if (QWidget* widget = m_column->itemAt(i)->widget(); widget && !widget->isHidden())
            parts.push_back(widget);
    return parts;
}

QMenu* AppTableView::showMenu(std::set<std::string> target, const QPoint& globalPosition)
{
    if (target.empty())
        target = m_model.selection();
    // The items must be worked out before the next line moves target away.
    const std::vector<AppContextMenu::Item> items = AppContextMenu::items(AppContextMenu::facts(m_model, target));
    QMenu* menu = AppContextMenu::build(m_model, items, std::move(target), m_opener, this);
    // popup returns at once, unlike exec, so the caller gets the menu while it is open.
    menu->popup(globalPosition);
    return menu;
}

void AppTableView::refreshLayout()
{
    m_lists->setCurrentWidget(m_model.appsLayout() == AppsLayout::grid ? static_cast<QWidget*>(m_grid) : m_table);
    // The overlay is not added as a page of the stack, so it is raised after each switch to stay
    // above the page shown.
    m_overlay->raise();
}

// A BackBar takes its origin only when constructed, so a new origin needs a new bar rather than an
// update.
void AppTableView::refreshBack()
{
    const auto& origin = m_model.appsOrigin();
    if (m_back) {
        ViewStyle::retire(m_back, &m_model);
        m_back.clear();
    }
    if (origin) {
        m_back = new BackBar(m_model, *origin, this);
        m_column->insertWidget(0, m_back);
        // A child added to a parent that is already visible stays hidden until it is shown.
        m_back->show();
    }
}

void AppTableView::refreshBars()
{
    m_notDownloaded->setVisible(!m_model.notDownloadedApps().empty());
    const auto& notice = m_model.storeNotice();
    // An empty notice still counts as one.
    m_notice->setVisible(notice.has_value());
    // Without a notice the hidden bar keeps its last text.
    if (notice)
        m_notice->setText(ViewStyle::fromUtf8(*notice));
}

} // namespace Sorrelby
