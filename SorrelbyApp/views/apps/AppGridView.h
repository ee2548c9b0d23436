#pragma once
#include "SorrelbyApp/views/apps/AppTable.h"

#include "SorrelbyApp/model/apps/AppRow.h"

#include <QFont>
#include <QHash>
#include <QAbstractScrollArea>
#include <QStaticText>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <string>
#include <vector>

class QMimeData;

namespace Sorrelby {

class AppModel;
class AppTableModel;
class IconStore;
class ImageLoader;

// The look of one app in the icon grid, as a pure layout of rectangles and texts.
struct AppGridTile {
    // The tile's text styles and their heights, worked out once per font.
    struct Metrics {
        QFont name;
        QFont size;
        QFont badge;
        double nameLine = 0;
        double sizeLine = 0;
        double badgeSide = 0;
        static Metrics of(const QFont& base);
    };
    struct Facts {
        QString name;
        QString sizeText;   // the total size, or "n/a"
        bool selected = false;
        bool inBin = false;
        bool badgeShown = false; // a sensitive app, or one the store no longer lists
        std::size_t badgeSymbols = 0;
        QFont font;         // the application's font; the tile's text styles derive from it
        const Metrics* metrics = nullptr;      // the styles of `font`, when the caller has them
        std::optional<QStringList> nameLines; // the name as broken before, when the caller kept it
    };
    struct Layout {
        QRectF tile;     // the whole tile; its rounded outline takes the clicks
        QRectF icon;
        QRectF badge;    // the warning badge's capsule, laid out even when it is transparent
        double badgeOpacity = 0;
        std::optional<QRectF> binBadge;
        QRectF name;
        QStringList nameLines; // at most two, the second elided
        QRectF size;
        QString sizeText;
        QString accessibleText;
    };

    static constexpr double iconSize = 60;
    static constexpr double cornerRadius = 12;
    static constexpr double minimumHeight = 132;
    static constexpr double badgeSymbolSide = 12;
    static constexpr double binBadgeSide = 17;

    static QFont nameFont(const QFont& base);
    static QFont sizeFont(const QFont& base);
    // Every rectangle and text of a tile `width` wide, from its top-left corner.
    static Layout layout(const Facts& facts, double width);
    // The name broken into at most two lines of `width`, the second elided when more would follow.
    static QStringList nameLines(const QString& name, const QFont& font, double width);
    // The tile's rounded outline.
    static QPainterPath outline(const QRectF& tile);
    static Facts facts(const AppRow& row, bool selected, bool inBin, const QFont& font);
};

// The icon grid: as many columns of 104 to 132 px as fit, 10 px apart, 12 px between rows and 14 px
// around. It takes over the clicks (a plain, Ctrl and Shift click go to the model's grid selection), paints
// the model's selection, and puts the selection into the Recycle Bin on Delete or Backspace.
class AppGridView final : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr int minimumColumn = 104;
    static constexpr int maximumColumn = 132;
    static constexpr int columnSpacing = 10;
    static constexpr int rowSpacing = 12;
    static constexpr int margin = 14;

    // The number and width of columns for an area `width` wide.
    struct Columns {
        int count = 1;
        int width = minimumColumn;
        int leftInset = margin; // centres the columns
    };
    static Columns columns(int width);

    AppGridView(AppModel& model, AppTableModel& rows, IconStore* icons, ImageLoader& loader, QWidget* parent = nullptr);

    // The tile of the row in viewport coordinates.
    QRectF tileRect(int row) const;
    // The row whose tile's rounded outline holds the point (viewport coordinates).
    std::optional<int> tileAt(const QPoint& point) const;
    std::set<std::string> menuTarget(int row) const;
    // What dragging the tile carries: its bundle identifier as plain text.
    QMimeData* dragData(int row) const;
    double tileHeight() const;
    const Columns& columnLayout() const { return m_columns; }
    // The rows whose tiles the last paint drew.
    std::pair<int, int> paintedRows() const { return m_painted; }
    // The tile's facts and layout as drawn now.
    AppGridTile::Layout tileLayout(int row) const;
    // Scrolls so that the row's tile is centred, as far as the content allows.
    void centreOn(int row);

    // For assistive technology, which sees each tile as a button named by its accessible text.
    int tileCount() const { return rowCount(); }
    std::optional<int> rowOf(const std::string& bundleID) const;
    const std::string& bundleIDOf(int row) const;
    bool isSelected(int row) const;
    // The tile's default action: a plain click.
    void press(int row);

signals:
    void menuRequested(const std::set<std::string>& target, const QPoint& globalPosition);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void relayout();
    void centreSelection();
    int rowCount() const;

    AppModel& m_model;
    AppTableModel& m_rows;
    IconStore* m_icons;
    ImageLoader& m_loader;
    std::optional<int> m_pressed;
    std::pair<int, int> m_painted{0, -1};
    QPoint m_pressPoint;
    Columns m_columns;
    double m_tileHeight = AppGridTile::minimumHeight;
    AppGridTile::Metrics m_metrics;
    mutable QHash<QString, QStringList> m_lines; // names broken at the current width
    // Name lines and size texts laid out once, drawn many times; plain text always.
    mutable QHash<QString, QStaticText> m_nameTexts;
    mutable QHash<QString, QStaticText> m_sizeTexts;
    const QStaticText& staticText(QHash<QString, QStaticText>& kept, const QString& text, const QFont& font) const;
    AppGridTile::Facts tileFacts(const AppRow& app, bool selected, bool inBin) const;
};

} // namespace Sorrelby
