/*
 * Shows a notice and, below it, either an empty state or the change and signal cards, followed by
 * the deletion history. Model signals schedule a refresh through m_redraw, and refreshNow() then
 * throws away the widgets listed in m_built and builds new ones from the model. The notice is kept
 * and only gets new text. Because cards are replaced, pointers from the accessors hold only until
 * the next refresh.
 */
#include "SorrelbyApp/views/insights/InsightsSignalsTab.h"

#include "SorrelbyApp/views/insights/ClearHistoryConfirmation.h"
#include "SorrelbyApp/views/insights/DeletionHistoryTable.h"
#include "SorrelbyApp/views/insights/SignalCard.h"
#include "SorrelbyApp/views/insights/WhatChangedCard.h"
#include "SorrelbyApp/views/widgets/AdaptiveColumnGrid.h"
#include "SorrelbyApp/views/widgets/ContentUnavailableView.h"
#include "SorrelbyApp/views/widgets/DashboardCard.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/NoticeBar.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace Sorrelby {

using ViewStyle::fromUtf8;

QString InsightsSignalsTab::noticeText(const std::string& deviceWord)
{
    return "Signals here come from the App Store's public listing and Sorrelby's own scans. App use (screen time and "
           "opens) is on the Dashboard and in the Apps list, from the usage reports the " +
           fromUtf8(deviceWord) + " writes each day, collected from the day Sorrelby first connects.";
}

QString InsightsSignalsTab::emptyDescription(const std::string& deviceWord)
{
    return "Scan the " + fromUtf8(deviceWord) + " to see what changed and what's worth a look.";
}

QString InsightsSignalsTab::historyEmptyText()
{
    return "Apps you uninstall with Sorrelby are listed here, with a way back to the App Store.";
}

int InsightsSignalsTab::historyHeight(std::size_t records)
{
    constexpr std::size_t most = 360;
    // Rows past the tenth add nothing, so a long history never overflows the sum.
    const std::size_t rows = std::min<std::size_t>(records, 10);
    // Three records give 3 * 36 + 40 = 148. Nine would give 364 and are cut to 360, so from there
    // on the height stays the same. No records give 40.
    return static_cast<int>(std::min(rows * 36 + 40, most));
}

InsightsSignalsTab::InsightsSignalsTab(AppModel& model, LinkOpener opener, QWidget* parent)
    : QWidget(parent), m_model(model), m_opener(std::move(opener)), m_stack(new QVBoxLayout(this)),
      m_notice(new NoticeBar(noticeText(model.deviceWord()), "info.circle", this))
{
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(16);
    m_stack->addWidget(m_notice);
    // The braced list compiles only while these signals share one type, so a signal with different
    // arguments needs its own connect().
    for (auto signal : {&AppModel::appsChanged, &AppModel::scanPhaseChanged, &AppModel::allRowsChanged,
                        &AppModel::deletionRecordsChanged, &AppModel::scanRecordsChanged,
                        &AppModel::comparisonScanChanged, &AppModel::comparisonInventoryChanged,
                        &AppModel::lastScanChanged, &AppModel::selectedUDIDChanged, &AppModel::identitiesChanged,
                        &AppModel::deviceInfoChanged})
        connect(&model, signal, this, &InsightsSignalsTab::scheduleRefresh);
    refreshNow();
}

void InsightsSignalsTab::flush()
{
    // Does nothing unless a refresh is waiting, so calling it doesn't rebuild the cards
    // needlessly.
    if (m_redraw.isScheduled())
        refreshNow();
}

void InsightsSignalsTab::scheduleRefresh()
{
    m_redraw.schedule();
}

void InsightsSignalsTab::refreshNow()
{
    // The constructor and flush() call this directly, so m_redraw is told here that the refresh
    // has run, whichever way it was reached.
    m_redraw.ran();
    for (QWidget* widget : m_built) {
        m_stack->removeWidget(widget);
        ViewStyle::retire(widget, &m_model);
    }
    m_built.clear();
    // These point at the widgets just retired or at their children. They are reset so that an
    // accessor gives null for whatever this pass doesn't build.
    m_empty = nullptr;
    m_whatChangedCard = nullptr;
    m_whatChanged = nullptr;
    m_signalCards.clear();
    m_historyCard = nullptr;
    m_historyTable = nullptr;
    m_historyEmpty = nullptr;

    const std::string word = m_model.deviceWord();
    m_notice->setText(noticeText(word));
    // The empty state needs both no apps and an idle scan; during a first scan the cards are
    // already shown, though there are no apps yet.
    if (!m_model.apps().empty() || m_model.scanPhase() != AppModel::ScanPhase::idle) {
        m_whatChangedCard = new DashboardCard("What changed", QString(), nullptr, this);
        m_whatChanged = new WhatChangedCard(m_model, m_whatChangedCard);
        m_whatChangedCard->contentLayout()->addWidget(m_whatChanged);
        m_stack->addWidget(m_whatChangedCard);
        m_built.push_back(m_whatChangedCard);

        auto* cards = new QWidget(this);
        auto* grid = new AdaptiveColumnGrid(AdaptiveColumnGrid::Metrics{320, 560, 16, 16, false}, cards);
        grid->setContentsMargins(0, 0, 0, 0);
        // The data and the time are read once, so that the four cards describe the same moment.
        const InsightsData data = m_model.insights();
        const DeviceCore::Date now = m_model.clock()->now();
        for (SignalCard::List list : {SignalCard::List::updates, SignalCard::List::unmaintained,
                                      SignalCard::List::dataHeavy, SignalCard::List::notListed}) {
            auto* card = new SignalCard(list, SignalCard::entries(data, list), m_model, now, m_opener, cards);
            grid->addWidget(card);
            m_signalCards.push_back(card);
        }
        m_stack->addWidget(cards);
        // Only the outer widget is listed: the signal cards are its children and go with it.
        m_built.push_back(cards);
    } else {
        m_empty = new ContentUnavailableView(this);
        m_empty->set("lightbulb", emptyTitle(), emptyDescription(word));
        m_empty->setMinimumHeight(240);
        m_stack->addWidget(m_empty);
        m_built.push_back(m_empty);
    }
    buildHistoryCard();
}

void InsightsSignalsTab::buildHistoryCard()
{
    const std::vector<DeletionRecord>& records = m_model.deletionRecords();
    std::function<void()> clear;
    // `clear` stays an empty function when there are no records, so the card is given no action
    // for its "Clear…" title.
    if (!records.empty())
        clear = [this] { confirmClear(); };
    m_historyCard = new DashboardCard("Deletion history", "Clear\u2026", clear, this);
    if (!records.empty()) {
        m_historyTable = new DeletionHistoryTable(records, m_model.iconStore().get(), ImageLoader::shared(), m_opener,
                                                  m_historyCard);
        m_historyTable->setFixedHeight(historyHeight(records.size()));
        m_historyCard->contentLayout()->addWidget(m_historyTable);
    } else {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        const QFont callout = ViewStyle::calloutFont(font());
        const QColor secondary = ViewStyle::secondaryText(palette());
        auto* icon = new QLabel(m_historyCard);
        icon->setPixmap(
            Symbols::pixmap("clock.arrow.circlepath", secondary, QFontMetrics(callout).height(), devicePixelRatioF()));
        line->addWidget(icon, 0, Qt::AlignTop);
        m_historyEmpty = new QLabel(historyEmptyText(), m_historyCard);
        ViewStyle::makePlain(*m_historyEmpty);
        m_historyEmpty->setWordWrap(true);
        m_historyEmpty->setFont(callout);
        ViewStyle::setTextColor(*m_historyEmpty, secondary);
        line->addWidget(m_historyEmpty, 1);
        m_historyCard->contentLayout()->addLayout(line);
    }
    m_stack->addWidget(m_historyCard);
    m_built.push_back(m_historyCard);
}

void InsightsSignalsTab::confirmClear()
{
    // A second click while the dialog is open does nothing. open() returns at once and the dialog
    // deletes itself on closing, which sets the QPointer to null and lets the next click make a
    // new one. The dialog isn't in m_built, so a refresh behind it leaves it alone.
    if (m_confirmation)
        return;
    m_confirmation = new ClearHistoryConfirmation(m_model, this);
    m_confirmation->setAttribute(Qt::WA_DeleteOnClose);
    m_confirmation->setWindowModality(Qt::WindowModal);
    m_confirmation->open();
}

} // namespace Sorrelby
