#pragma once
#include "SorrelbyApp/model/health/StorageUsage.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace Sorrelby {

// The storage bar: each shown segment as wide as its share of the whole disk, side by side from the
// leading edge in a rounded outline, the wide ones named inside.
class UsageBar final : public QWidget {
    Q_OBJECT

public:
    struct Band {
        StorageUsage::Segment segment;
        QRectF rect;
        std::optional<QString> label; // only on a labelled bar and a band wider than 60 points
        bool labelInPrimary = false;  // the free space's label; the others are white
        QString accessibleText;       // "Photos: 18.2 GB"
        bool operator==(const Band&) const = default;
    };
    struct Layout {
        std::vector<Band> bands;
        QRectF outline; // around the drawn bands only
        bool operator==(const Layout&) const = default;
    };

    static constexpr double labelMinimumWidth = 60;
    static constexpr double cornerRadius = 8;

    // The bands for a bar of `size`; a share that is not a number or below nothing draws nothing.
    static Layout layout(const StorageUsage& usage, QSizeF size, bool labelled);
    // "<size> Free" for the free space, else the segment's title.
    static QString labelText(const StorageUsage& usage, StorageUsage::Segment segment);
    static QString sizeText(const StorageUsage& usage, StorageUsage::Segment segment);

    UsageBar(StorageUsage usage, bool labelled, QWidget* parent = nullptr);

    const StorageUsage& usage() const { return m_usage; }
    Layout currentLayout() const { return layout(m_usage, size(), m_labelled); }

    QSize sizeHint() const override { return {400, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshAccessibleText();

    StorageUsage m_usage;
    bool m_labelled;
};

} // namespace Sorrelby
