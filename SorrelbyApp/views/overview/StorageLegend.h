#pragma once
#include "SorrelbyApp/model/health/StorageUsage.h"

#include <QString>
#include <QWidget>

#include <vector>

namespace Sorrelby {

// The storage bar's legend: one entry per shown segment (free space always), a swatch, the title and
// the size, in equal columns filled row by row.
class StorageLegend final : public QWidget {
    Q_OBJECT

public:
    struct Entry {
        StorageUsage::Segment segment;
        QString title;
        QString size;    // "n/a" when not measured
        QString toolTip; // the segment's detail
        bool operator==(const Entry&) const = default;
    };

    static constexpr int columnMinimumWidth = 120;

    static std::vector<Entry> entries(const StorageUsage& usage);

    // `columns` at least 1.
    StorageLegend(const StorageUsage& usage, int columns, QWidget* parent = nullptr);

    const std::vector<Entry>& shownEntries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

} // namespace Sorrelby
