#pragma once
#include "SorrelbyApp/views/widgets/DashboardCard.h"
#include "SorrelbyApp/views/widgets/LinkOpener.h"

#include "SorrelbyApp/model/scan/InsightsData.h"

#include "DeviceCore/plist/Date.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QLabel;

namespace Sorrelby {

class AppModel;
class InsightsRow;

// One of the four cards of apps worth a look: a row per app with the signal's sentence, each leading to
// the app in the Apps list, and its store page a click away.
class SignalCard final : public DashboardCard {
    Q_OBJECT
public:
    enum class List { updates, unmaintained, dataHeavy, notListed };

    // Rows shown; the rest is counted in one line.
    static constexpr std::size_t shownRows = 15;

    static QString baseTitle(List list);
    // The title with its count, bare for an empty list.
    static QString titleFor(List list, std::size_t count);
    static QString emptyText(List list);
    static std::optional<QString> note(List list, const std::string& deviceWord);
    static const std::vector<AppInsight>& entries(const InsightsData& data, List list);

    SignalCard(List list, const std::vector<AppInsight>& entries, AppModel& model, DeviceCore::Date now,
               LinkOpener opener, QWidget* parent = nullptr);

    List list() const { return m_list; }
    const std::vector<InsightsRow*>& rows() const { return m_rows; }
    // The row's store link, none where the row has none.
    QAbstractButton* storeLink(std::size_t row) const;
    QLabel* emptyLabel() const { return m_empty; }
    QLabel* moreLabel() const { return m_more; }
    QLabel* noteLabel() const { return m_note; }

private:
    InsightsRow* makeRow(const AppInsight& entry, DeviceCore::Date now);

    List m_list;
    AppModel& m_model;
    LinkOpener m_opener;
    std::vector<InsightsRow*> m_rows;
    std::vector<QAbstractButton*> m_links;
    QLabel* m_empty = nullptr;
    QLabel* m_more = nullptr;
    QLabel* m_note = nullptr;
};

} // namespace Sorrelby
