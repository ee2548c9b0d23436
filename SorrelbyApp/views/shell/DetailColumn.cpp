/*
 * Fills the detail column with one of two things, the connection status screen or the widget of
 * the current page, and swaps it when the model's state calls for the other. Model signals lead to
 * refresh, which asks the pure function choose what should stand there, compares that with the
 * stored choice and rebuilds only on a difference. The stored choice also answers shownPage, so it
 * is updated before shownPageChanged goes out.
 */
#include "SorrelbyApp/views/shell/DetailColumn.h"

#include "SorrelbyApp/views/apps/AppTableView.h"
#include "SorrelbyApp/views/checkup/CheckUpView.h"
#include "SorrelbyApp/views/dashboard/AllDevicesView.h"
#include "SorrelbyApp/views/dashboard/DashboardView.h"
#include "SorrelbyApp/views/freespace/FreeUpSpaceView.h"
#include "SorrelbyApp/views/homescreen/HomeScreenView.h"
#include "SorrelbyApp/views/onboarding/StartView.h"
#include "SorrelbyApp/views/insights/InsightsView.h"
#include "SorrelbyApp/views/overview/DeviceOverviewView.h"
#include "SorrelbyApp/views/phonechange/PhoneChangeView.h"
#include "SorrelbyApp/views/reinstall/ReinstallListView.h"
#include "SorrelbyApp/views/shell/DeviceStatusView.h"
#include "SorrelbyApp/views/shell/OfflineNotice.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"

#include <QVBoxLayout>

namespace Sorrelby {

// The page is carried along even when the status screen wins: not ready, not offline and
// Page::apps give {true, apps}, while the same state with isOffline true gives {false, apps}.
DetailColumn::Choice DetailColumn::choose(const DeviceCore::ConnectionState& state, bool isOffline, Page page)
{
    if (!state.isReady() && !isOffline)
        return {true, page};
    return {false, page};
}

DetailColumn::DetailColumn(AppModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    for (auto signal : {&AppModel::connectionStateChanged, &AppModel::offlineScanDateChanged, &AppModel::pageChanged})
        connect(&model, signal, this, &DetailColumn::refresh);
    refresh();
}

std::optional<Page> DetailColumn::shownPage() const
{
    if (m_choice.statusScreen)
        return std::nullopt;
    return m_choice.page;
}

QWidget* DetailColumn::makePage(Page page)
{
    switch (page) {
    case Page::start:
        return new StartView(m_model, this);
    case Page::dashboard:
        return new DashboardView(m_model, this);
    case Page::apps:
        return new AppTableView(m_model, this);
    case Page::homeScreen:
        return new HomeScreenView(m_model, this);
    case Page::freeUpSpace:
        return new FreeUpSpaceView(m_model, this);
    case Page::phoneChange:
        return new PhoneChangeView(m_model, this);
    case Page::checkUp:
        return new CheckUpView(m_model, this);
    case Page::insights:
        return new InsightsView(m_model, this);
    case Page::reinstall:
        return new ReinstallListView(m_model, this);
    case Page::overview:
        return new DeviceOverviewView(m_model, this);
    case Page::allDevices:
        return new AllDevicesView(m_model, this);
    }
    // Reached only by a value outside the cases above; the switch has no default, so a compiler
    // can warn when a new page lacks its case.
    return new DashboardView(m_model, this);
}

void DetailColumn::refresh()
{
    Choice next = choose(m_model.connectionState(), m_model.isOffline(), m_model.page());
    // The status screen is the same whatever the page.
    if (next.statusScreen && m_choice.statusScreen && m_built)
        return;
    if (next == m_choice && m_built)
        return;
    m_choice = next;
    // The stored choice starts out as a status screen, so without this flag the first refresh
    // could return early and leave the column empty.
    m_built = true;
    // The widgets that go may be in the middle of handling a click that led here.
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        ViewStyle::retire(item->widget(), &m_model);
        // takeAt hands over the layout item alone; deleting it does not delete the widget, which
        // is dealt with separately above.
        delete item;
    }
    // A page without a notice must not leave notice() pointing at the retired one.
    m_notice.clear();
    if (m_choice.statusScreen) {
        m_content = new DeviceStatusView(m_model, this);
    } else {
        if (m_choice.page != Page::allDevices) {
            m_notice = new OfflineNotice(m_model, this);
            m_layout->addWidget(m_notice);
        }
        m_content = makePage(m_choice.page);
    }
    m_layout->addWidget(m_content, 1);
    // Emitted last, so that a listener finds content() and notice() already renewed.
    emit shownPageChanged();
}

} // namespace Sorrelby
