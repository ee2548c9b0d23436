#pragma once
#include "SorrelbyApp/views/widgets/LinkOpener.h"

#include "SorrelbyApp/model/stores/DeletionRecord.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <optional>
#include <vector>

namespace Sorrelby {

class IconStore;
class ImageLoader;

// The removed apps as rows, newest first; records of the same moment keep their given order.
class DeletionHistoryModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { whenColumn, appColumn, categoryColumn, phoneColumn, freedColumn, storeColumn, columnCount_ };
    // The address of the row's store page, on the Store column's cells that have one.
    static constexpr int StoreLinkRole = Qt::UserRole + 1;

    static std::vector<DeletionRecord> ordered(std::vector<DeletionRecord> records);
    static QString freedText(const DeletionRecord& record);
    static QString categoryText(const DeletionRecord& record);
    // The Store cell's help: the link's, or why there is no link; none for a listed app without an address.
    static std::optional<QString> storeHelp(const DeletionRecord& record);
    // The record's store page when it is a web address; any other address the file holds is no link.
    static std::optional<QString> storeLink(const DeletionRecord& record);
    static QString storeAccessibleText(const DeletionRecord& record);

    explicit DeletionHistoryModel(QObject* parent = nullptr);
    void setRecords(std::vector<DeletionRecord> records);
    const std::vector<DeletionRecord>& records() const { return m_records; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<DeletionRecord> m_records;
};

// Draws the App cell (icon, name and bundle identifier) and the Store cell (the link's symbol, or a dash),
// and opens a Store link when its cell is clicked.
class DeletionHistoryDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int iconSize = 22;

    DeletionHistoryDelegate(IconStore* icons, ImageLoader& loader, LinkOpener opener, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    IconStore* m_icons;
    ImageLoader& m_loader;
    LinkOpener m_opener;
};

// The history of apps removed with the application, one row per record, with a way back to each app's
// App Store page; no selection and no sorting by the user.
class DeletionHistoryTable final : public QTableView {
    Q_OBJECT
public:
    static constexpr int rowHeight = 36;
    // The columns' widths in points; the App column takes the rest.
    static constexpr int fixedWidths[] = {150, 0, 130, 120, 80, 50};

    DeletionHistoryTable(std::vector<DeletionRecord> records, IconStore* icons, ImageLoader& loader,
                         LinkOpener opener, QWidget* parent = nullptr);

    DeletionHistoryModel* historyModel() const { return m_model; }

private:
    DeletionHistoryModel* m_model;
};

} // namespace Sorrelby
