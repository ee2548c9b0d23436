#pragma once
#include "SorrelbyApp/model/apps/AppRow.h"
#include "SorrelbyApp/model/apps/AppSortKey.h"

#include <QAbstractTableModel>
#include <QString>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Sorrelby {

class AppModel;

// The app table's rows: the model's `visibleRows`, read once per change (the signals of one turn of the
// event loop count as one). When the same apps come back in the same order the cells are told to redraw,
// so that the scroll position stays; otherwise the table is reset. Cells are worked out from the rows
// held, never by asking the model for rows.
class AppTableModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        nameColumn,
        flagsColumn,
        categoryColumn,
        priceColumn,
        appAndDataColumn,
        documentsColumn,
        totalColumn,
        screenTimeColumn,
        storeColumn,
        numberOfColumns
    };
    enum Role {
        BundleIDRole = Qt::UserRole + 1, // the row's bundle identifier
        StoreLinkRole,                   // the https store page, when the cell shows a link
    };
    struct ColumnSpec {
        QString title;
        int minimum = 0;
        int ideal = 0;
        std::optional<AppSortKey> key; // none: the column does not sort
        bool numeric = false;
    };
    static const std::vector<ColumnSpec>& columns();
    // The column that sorts by the key.
    static int column(AppSortKey key);

    // "Usage appears after …" without a summary, else the watched period.
    static QString screenTimeHelp(const std::optional<UsageSummary>& summary);

    explicit AppTableModel(AppModel& model, QObject* parent = nullptr);

    const std::vector<AppRow>& rows() const { return m_rows; }
    // The row of the bundle identifier; none when it is not shown.
    std::optional<int> rowOf(const std::string& bundleID) const;
    // Reads the visible rows now instead of at the end of the turn.
    void refreshNow();
    // How often the rows were read, and how often that reset the table.
    int reads() const { return m_reads; }
    int resets() const { return m_resets; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // After every read of the rows, reset or not.
    void rowsRead(bool reset);

private:
    void schedule();

    AppModel& m_model;
    std::vector<AppRow> m_rows;
    std::unordered_map<std::string, int> m_index;
    QString m_screenTimeHelp;
    bool m_scheduled = false;
    bool m_modelGone = false;
    int m_reads = 0;
    int m_resets = 0;
};

} // namespace Sorrelby
