/*
 * Derives one of three states from the model's apps, its scan phase and a flag set by the host,
 * then shows the matching child or hides the whole overlay. Model signals, the ScanStatus callback
 * and setVisibleEmpty all end in refresh(), which works the state out afresh. The flag keeps its
 * last value until the host sets it again.
 */
#include "SorrelbyApp/views/apps/AppListOverlay.h"

#include "SorrelbyApp/views/apps/ScanStatus.h"
#include "SorrelbyApp/views/widgets/ContentUnavailableView.h"
#include "SorrelbyApp/views/widgets/Spinner.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/text/TextFolding.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace Sorrelby {

// Once apps are loaded, a further scan does not bring the spinner back: (false, true, true) gives
// noResults. An empty app list with no scan gives none, even when nothing is visible.
AppListOverlay::Kind AppListOverlay::kind(bool appsEmpty, bool scanRuns, bool visibleEmpty)
{
    if (appsEmpty && scanRuns)
        return Kind::progress;
    if (visibleEmpty && !appsEmpty)
        return Kind::noResults;
    return Kind::none;
}

QString AppListOverlay::noResultsTitle(const std::string& searchText)
{
    // A search of only spaces and tabs counts as empty here.
    const std::string trimmed = TextFolding::trimmedSpacesAndTabs(searchText);
    if (trimmed.empty())
        return "No Results";
    return "No Results for \u201C" + ViewStyle::fromUtf8(trimmed) + "\u201D";
}

// Members initialise in the header's declaration order, so m_progress must stay declared before
// m_spinner and m_status, which take it as their parent.
AppListOverlay::AppListOverlay(AppModel& model, QWidget* over)
    : QWidget(over), m_model(model), m_over(over), m_progress(new QWidget(this)),
      m_spinner(new Spinner(Spinner::Size::large, m_progress)), m_status(new QLabel(m_progress)),
      m_noResults(new ContentUnavailableView(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* progress = new QVBoxLayout(m_progress);
    progress->addStretch(1);
    progress->addWidget(m_spinner, 0, Qt::AlignHCenter);
    ViewStyle::makePlain(*m_status);
    m_status->setAlignment(Qt::AlignHCenter);
    ViewStyle::setTextColor(*m_status, ViewStyle::secondaryText(palette()));
    progress->addWidget(m_status, 0, Qt::AlignHCenter);
    progress->addStretch(1);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(m_progress);
    stack->addWidget(m_noResults);

    // The filter reports only later resizes, so the current size is taken over once by hand.
    over->installEventFilter(this);
    setGeometry(over->rect());
    for (auto signal : {&AppModel::appsChanged, &AppModel::scanPhaseChanged, &AppModel::searchTextChanged})
        connect(&model, signal, this, &AppListOverlay::refresh);
    ScanStatus::follow(model, this, [this] { refresh(); });
    refresh();
}

void AppListOverlay::setVisibleEmpty(bool empty)
{
    m_visibleEmpty = empty;
    refresh();
}

QString AppListOverlay::progressText() const { return m_status->text(); }

bool AppListOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_over && event->type() == QEvent::Resize)
        setGeometry(m_over->rect());
    // The base class returns false, so the host still receives its own resize event.
    return QWidget::eventFilter(watched, event);
}

void AppListOverlay::refresh()
{
    const bool appsEmpty = m_model.apps().empty();
    m_kind = kind(appsEmpty, m_model.scanPhase() != AppModel::ScanPhase::idle, m_visibleEmpty);
    m_progress->setVisible(m_kind == Kind::progress);
    m_noResults->setVisible(m_kind == Kind::noResults);
    if (m_kind == Kind::progress)
        m_status->setText(ScanStatus::line(m_model));
    if (m_kind == Kind::noResults)
        m_noResults->set("magnifyingglass", noResultsTitle(m_model.searchText()), noResultsDescription);
    setVisible(m_kind != Kind::none);
    // Siblings created after the overlay would otherwise be stacked above it.
    raise();
}

} // namespace Sorrelby
