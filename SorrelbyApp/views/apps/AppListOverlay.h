#pragma once
#include <QString>
#include <QWidget>

#include <string>

class QLabel;

namespace Sorrelby {

class AppModel;
class ContentUnavailableView;
class Spinner;

// What lies over the app table or the icon grid: a large spinner with the status line while the first
// scan runs, or the placeholder of a search that found nothing. It lets every click through.
class AppListOverlay final : public QWidget {
    Q_OBJECT

public:
    enum class Kind { none, progress, noResults };
    static Kind kind(bool appsEmpty, bool scanRuns, bool visibleEmpty);
    // "No Results for “<trimmed search>”", or "No Results" for an empty search.
    static QString noResultsTitle(const std::string& searchText);
    static constexpr const char* noResultsDescription = "Check the spelling or try a new search.";

    AppListOverlay(AppModel& model, QWidget* over);

    // The host tells whether the rows it read left any app visible.
    void setVisibleEmpty(bool empty);
    Kind shownKind() const { return m_kind; }
    QString progressText() const;
    ContentUnavailableView* noResults() const { return m_noResults; }
    Spinner* spinner() const { return m_spinner; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    AppModel& m_model;
    QWidget* m_over;
    Kind m_kind = Kind::none;
    bool m_visibleEmpty = true;
    QWidget* m_progress;
    Spinner* m_spinner;
    QLabel* m_status;
    ContentUnavailableView* m_noResults;
};

} // namespace Sorrelby
