#pragma once
#include "SorrelbyApp/views/widgets/LinkOpener.h"

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <set>
#include <string>
#include <vector>

class QMimeData;
class QUrl;

namespace Sorrelby {

class AppModel;
class AppTableModel;
class IconStore;
class ImageLoader;

// Draws the cells that are more than text: the name with the icon and the bundle identifier, the warning
// badge (each symbol with its own tooltip) and the store link.
class AppTableDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int iconSize = 28;
    static constexpr int rowHeight = 40;

    AppTableDelegate(IconStore* icons, ImageLoader& loader, LinkOpener opener, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // Where the badge's symbols stand in a Flags cell.
    static QRect badgeArea(const QRect& cell);
    static int badgeSide(const QStyleOptionViewItem& option);

private:
    IconStore* m_icons;
    ImageLoader& m_loader;
    LinkOpener m_opener;
};

// The table's column titles: one too long for its section ends in an ellipsis, where Qt's own header
// cuts it off.
class AppTableHeader final : public QHeaderView {
    Q_OBJECT

public:
    explicit AppTableHeader(QWidget* parent = nullptr);
    // The title as drawn in its section now.
    QString shownTitle(int logicalIndex) const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    QString elided(const QStyleOptionHeader& option) const;
};

// The app list as a table over `AppTableModel`: its selection and sort order are the model's, written
// back on every change. A header click sorts; Delete and Backspace put the selection into the Recycle
// Bin; a right-click asks for the app menu without touching the selection; a dragged row carries its
// bundle identifier as plain text.
class AppTable final : public QTableView {
    Q_OBJECT

public:
    AppTable(AppModel& model, AppTableModel& rows, IconStore* icons, ImageLoader& loader, LinkOpener opener,
             QWidget* parent = nullptr);

    // The apps a right-click at `point` (in the viewport) is for: the clicked row alone, the whole selection
    // when that row is selected, nothing below the rows.
    std::set<std::string> menuTarget(const QPoint& point) const;
    AppTableDelegate* delegate() const { return m_delegate; }
    // What dragging the row carries: its bundle identifier as plain text.
    QMimeData* dragData(int row) const;
    // How often the model's selection was written by the table.
    int selectionWrites() const { return m_writes; }
    // The columns' widths in `available` pixels: their ideal widths, the spare going to the name, when they
    // fit; otherwise each narrowed towards its minimum in proportion to the room it has, never below it.
    static std::vector<int> fittedWidths(int available);

signals:
    // A right-click: the apps the menu is for (empty outside the rows) at the global position.
    void menuRequested(const std::set<std::string>& target, const QPoint& globalPosition);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void showEvent(QShowEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void selectFromModel();
    void writeSelection();
    void showSortIndicator();
    void headerClicked(int section);
    void keepMinimum(int section, int oldSize, int newSize);
    void fitColumns();

    AppModel& m_model;
    AppTableModel& m_rows;
    AppTableDelegate* m_delegate;
    bool m_syncing = false;
    // The columns follow the table's width until the user sizes one.
    bool m_fitting = false;
    bool m_sizedByUser = false;
    int m_writes = 0;
};

} // namespace Sorrelby
