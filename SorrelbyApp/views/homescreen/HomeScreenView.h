#pragma once
#include "SorrelbyApp/views/homescreen/HomeScreenPageLayout.h"
#include "SorrelbyApp/views/homescreen/HomeTileFrame.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <set>
#include <string>
#include <vector>

class QLabel;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class QVBoxLayout;
class QHBoxLayout;

namespace Sorrelby {

class AppModel;
class ContentUnavailableView;
class FoldPoseSwitch;
class HomeScreenDetail;
class HomeScreenBottomBar;
class NewPageDropZone;
class NoticeBar;
class PhoneScreenView;

// The Home Screen page: the device's pages side by side on a canvas that scrolls and zooms, with the
// notices and the status line of the edits above it. It changes nothing itself; every edit, the zoom
// and the selection live in the model.
class HomeScreenView final : public QWidget {
    Q_OBJECT

public:
    explicit HomeScreenView(AppModel& model, QWidget* parent = nullptr);

    enum class Content { canvas, reading, empty };
    Content content() const;

    QScrollArea* canvas() const { return m_scroll; }
    // The widget the pages stand on; the marquee's and the tile frames' coordinates are its.
    QWidget* canvasContent() const { return m_content; }
    ContentUnavailableView* emptyState() const { return m_empty; }
    QString readingText() const;
    std::vector<PhoneScreenView*> phones() const;
    QStringList columnLabels() const;
    QString caption() const;
    // The notices over the canvas, the status line last.
    std::vector<NoticeBar*> notices() const;
    double pageWidth() const { return m_pageWidth; }
    // Shown after the last page while the layout may be edited.
    NewPageDropZone* newPageZone() const { return m_zone; }
    HomeScreenBottomBar* bottomBar() const { return m_bar; }

    // The inspector column at the trailing side, shown while the page's own `showInspector` holds.
    static constexpr int inspectorMinimum = 280;
    static constexpr int inspectorIdeal = 330;
    static constexpr int inspectorMaximum = 520;
    QSplitter* splitter() const { return m_splitter; }
    QWidget* inspectorColumn() const { return m_inspectorColumn; }
    HomeScreenDetail* inspector() const { return m_inspector; }
    bool showInspector() const { return m_showInspector; }
    void setShowInspector(bool shown);
    void toggleInspector() { setShowInspector(!m_showInspector); }

    // A foldable's posture switch: under the pages at the fitted size, over the canvas's bottom edge
    // when zoomed in; only one of the two shows.
    FoldPoseSwitch* inlineFoldSwitch() const { return m_inlineSwitch; }
    FoldPoseSwitch* floatingFoldSwitch() const { return m_floatingSwitch; }

    // The app tiles of every drawn page, in the canvas content's coordinates.
    const std::vector<HomeTileFrame>& tileFrames() const { return m_tileFrames; }
    std::optional<QRectF> marquee() const { return m_marquee; }

    // Centres the column of a page (a page index; the pages' count is the new-page zone).
    void scrollToColumn(std::int64_t column);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void scheduleRefresh();
    void refresh();
    void refreshNotices();
    void refreshColumns();
    HomeScreenPageLayout::Inputs layoutInputs() const;
    void collectTileFrames();
    void locate();
    // Locates once the canvas is shown and sized: a request may come before it is (it opens the page).
    void locateWhenShown();
    void zoomBy(double factor);
    bool marqueeEvent(QEvent* event);
    void refreshFoldSwitch();
    void placeFloatingSwitch();

    AppModel& m_model;
    QVBoxLayout* m_notices;
    QStackedWidget* m_stack;
    QScrollArea* m_scroll;
    QWidget* m_content;
    QHBoxLayout* m_row;
    QLabel* m_caption;
    NewPageDropZone* m_zone;
    QWidget* m_reading;
    QLabel* m_readingLabel;
    ContentUnavailableView* m_empty;
    HomeScreenBottomBar* m_bar;
    QSplitter* m_splitter;
    QWidget* m_inspectorColumn;
    HomeScreenDetail* m_inspector;
    bool m_showInspector = true;
    QWidget* m_inlineSwitchBox;
    FoldPoseSwitch* m_inlineSwitch;
    FoldPoseSwitch* m_floatingSwitch;
    struct Column {
        QWidget* box = nullptr;
        PhoneScreenView* phone = nullptr;
        QLabel* label = nullptr;
    };
    std::vector<Column> m_columns;
    bool m_refreshPending = false;
    double m_pageWidth = 0;
    int m_locateToken = 0;
    bool m_locatePending = false;
    std::vector<HomeTileFrame> m_tileFrames;
    // Gesture state.
    std::optional<double> m_pinchStart;
    double m_pinchFactor = 1;
    std::optional<QPointF> m_pressAt;
    std::optional<QRectF> m_marquee;
    std::optional<std::set<std::string>> m_marqueeBase;
    QWidget* m_marqueeOverlay;
};

} // namespace Sorrelby
