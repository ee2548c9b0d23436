#pragma once
#include "SorrelbyApp/views/insights/ClearHistoryConfirmation.h"
#include "SorrelbyApp/views/widgets/LinkOpener.h"
#include "SorrelbyApp/views/widgets/CoalescedRefresh.h"

#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace Sorrelby {

class AppModel;
class ContentUnavailableView;
class DashboardCard;
class DeletionHistoryTable;
class NoticeBar;
class SignalCard;
class WhatChangedCard;

// The Insights page's Signals tab: where the signals come from, what changed since an earlier scan, the
// four cards of apps worth a look and the deletion history. Drawn again from the model whenever what it
// reads changes.
class InsightsSignalsTab final : public QWidget {
    Q_OBJECT
public:
    static QString noticeText(const std::string& deviceWord);
    static QString emptyTitle() { return "Nothing Scanned Yet"; }
    static QString emptyDescription(const std::string& deviceWord);
    static QString historyEmptyText();
    // The history table's height for `records` rows: 36 points a row and 40 for the rest, at most 360.
    static int historyHeight(std::size_t records);

    InsightsSignalsTab(AppModel& model, LinkOpener opener, QWidget* parent = nullptr);

    // Draws a pending change now.
    void flush();

    NoticeBar* notice() const { return m_notice; }
    // Only while there are no apps and no scan runs.
    ContentUnavailableView* emptyState() const { return m_empty; }
    // Only while there are apps or a scan runs.
    DashboardCard* whatChangedCard() const { return m_whatChangedCard; }
    WhatChangedCard* whatChanged() const { return m_whatChanged; }
    const std::vector<SignalCard*>& signalCards() const { return m_signalCards; }
    DashboardCard* historyCard() const { return m_historyCard; }
    // The table while there are records, the sentence while there are none.
    DeletionHistoryTable* historyTable() const { return m_historyTable; }
    QLabel* historyEmptyLabel() const { return m_historyEmpty; }
    // The confirmation of "Clear…" while it is open.
    ClearHistoryConfirmation* clearConfirmation() const { return m_confirmation; }

private:
    void scheduleRefresh();
    void refreshNow();
    void buildHistoryCard();
    void confirmClear();

    AppModel& m_model;
    LinkOpener m_opener;
    CoalescedRefresh m_redraw{this, [this] { refreshNow(); }};
    QVBoxLayout* m_stack;
    NoticeBar* m_notice;
    std::vector<QWidget*> m_built;
    ContentUnavailableView* m_empty = nullptr;
    DashboardCard* m_whatChangedCard = nullptr;
    WhatChangedCard* m_whatChanged = nullptr;
    std::vector<SignalCard*> m_signalCards;
    DashboardCard* m_historyCard = nullptr;
    DeletionHistoryTable* m_historyTable = nullptr;
    QLabel* m_historyEmpty = nullptr;
    QPointer<ClearHistoryConfirmation> m_confirmation;
};

} // namespace Sorrelby
