/*
 * Chooses what the inspector column shows from the model's connection and selection, and swaps or
 * updates the one child widget that shows it. Model signals lead to scheduleRefresh(), which
 * gathers a burst of them into one refreshNow() on the next pass of the event loop. refreshNow()
 * works out the state, then either replaces the child or hands the new rows to the existing one.
 */
#include "SorrelbyApp/views/inspector/AppDetailView.h"

#include "SorrelbyApp/views/inspector/MultiSelectionDetail.h"
#include "SorrelbyApp/views/inspector/SingleAppDetail.h"
#include "SorrelbyApp/views/widgets/ContentUnavailableView.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"

#include <QTimer>
#include <QVBoxLayout>

namespace Sorrelby {

AppDetailView::AppDetailView(AppModel& model, QWidget* parent)
    : AppDetailView(model, ImageLoader::shared(), browserLinkOpener(), parent)
{
}

AppDetailView::AppDetailView(AppModel& model, ImageLoader& loader, LinkOpener opener, QWidget* parent)
    : QWidget(parent), m_model(model), m_alive(&model), m_loader(loader), m_opener(std::move(opener)), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // Everything the inspector shows; a scan's store progress redraws it like any other change.
    for (auto signal : {&AppModel::connectionStateChanged, &AppModel::offlineScanDateChanged, &AppModel::selectionChanged,
                        &AppModel::allRowsChanged, &AppModel::homeScreenStateChanged, &AppModel::editedHomeScreenChanged,
                        &AppModel::privacyReportChanged, &AppModel::usageSummaryChanged, &AppModel::trayChanged,
                        &AppModel::scanPhaseChanged, &AppModel::storeProgressChanged, &AppModel::deviceInfoChanged,
                        &AppModel::selectedUDIDChanged, &AppModel::identitiesChanged})
        connect(&model, signal, this, &AppDetailView::scheduleRefresh);
    // The uninstall buttons wait while a run goes on; its progress alone changes nothing here.
    connect(&model, &AppModel::uninstallRunChanged, this, [this] {
        // Only the start and the end of a run pass this test; the many progress notices between
        // them leave the flag equal and cost no redraw.
        if (m_model.isUninstalling() != m_uninstalling) {
            m_uninstalling = m_model.isUninstalling();
            scheduleRefresh();
        }
    });
    refreshNow();
}

// One pointer holds whichever view is current, and the cast tells which: at most one of these
// three is non-null.
ContentUnavailableView* AppDetailView::unavailable() const { return qobject_cast<ContentUnavailableView*>(m_content); }
SingleAppDetail* AppDetailView::single() const { return qobject_cast<SingleAppDetail*>(m_content); }
MultiSelectionDetail* AppDetailView::multiple() const { return qobject_cast<MultiSelectionDetail*>(m_content); }

// If five signals arrive in one turn, the first sets the flag and starts the timer, and the other
// four return at once.
void AppDetailView::scheduleRefresh()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        // A direct refreshNow() in the meantime clears the flag, so the timer then finds nothing
        // left to do. With this view as context, the timer is dropped if the view is destroyed
        // first.
        if (m_scheduled && m_alive)
            refreshNow();
    });
}

void AppDetailView::refreshNow()
{
    m_scheduled = false;
    const bool usable = m_model.connectionState().isReady() || m_model.isOffline();
    // Without a usable device the selection is not consulted, so rows still selected in the model
    // do not show.
    const std::vector<AppRow> rows = usable ? m_model.selectedRows() : std::vector<AppRow>{};
    State state = State::noDevice;
    if (usable)
        state = rows.empty() ? State::noSelection : rows.size() == 1 ? State::single : State::multiple;
    const std::string singleID = state == State::single ? rows.front().bundleID() : std::string();
    // m_built forces the first make: the initial state is already noDevice with an empty ID, so
    // without it a start with no device would leave the column blank. Going from one selected app
    // to another remakes the view, while going from two to three does not.
    const bool remake = !m_built || state != m_state || singleID != m_singleID;
    // The expanded description lasts while single apps follow one another.
    if (state != State::single)
        m_showFullDescription = false;
    if (remake) {
        if (m_content) {
            m_layout->removeWidget(m_content);
            ViewStyle::retire(m_content, &m_model);
        }
        ++m_makes;
        m_built = true;
        m_state = state;
        m_singleID = singleID;
        switch (state) {
        case State::noDevice:
        case State::noSelection: {
            auto* empty = new ContentUnavailableView(this);
            if (state == State::noDevice)
                empty->set("iphone.slash", "No Device", "Connect an iPhone or iPad to see its apps.");
            else
                empty->set("square.dashed", "No App Selected", "Select an app to see its details.");
            m_content = empty;
            break;
        }
        case State::single:
            // The detail view gets a reader and a writer for the flag instead of a value, since
            // the flag is kept here and must survive the remake for the next app.
            m_content = new SingleAppDetail(
                rows.front(), m_model, m_loader, m_opener,
                SingleAppDetail::DescriptionFlag{[this] { return m_showFullDescription; },
                                                 [this](bool value) { m_showFullDescription = value; }},
                this);
            break;
        case State::multiple: {
            auto* multiple = new MultiSelectionDetail(m_model, m_loader, this);
            multiple->setRows(rows);
            m_content = multiple;
            break;
        }
        }
        m_layout->addWidget(m_content);
        return;
    }
    // Reached only when the state and the single app are unchanged, so the existing view takes the
    // fresh rows in place. The two empty states match neither branch, as their text is fixed.
    if (SingleAppDetail* detail = single())
        detail->setRow(rows.front());
    else if (MultiSelectionDetail* multiple = this->multiple())
        multiple->setRows(rows);
}

} // namespace Sorrelby
