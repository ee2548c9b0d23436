#pragma once
#include "SorrelbyApp/views/widgets/MasonryLayout.h"

#include <QLayout>
#include <QList>
#include <QRectF>

#include <vector>

namespace Sorrelby {

// A grid of cells in as many columns as fit the width (the masonry layout's column pass), filled row by
// row from the left: every row is as high as its tallest cell and its cells are aligned to its top.
class AdaptiveColumnGrid final : public QLayout {
    Q_OBJECT
public:
    struct Metrics {
        double minColumnWidth = 320;
        double maxColumnWidth = 560;
        double spacing = 16;    // between columns
        double rowSpacing = 16; // between rows
        bool centred = false;   // a grid narrower than the width stands in its middle, else at its left
    };

    // The cells' rectangles for `width`, from their heights at `columnWidth(metrics, width)`.
    static std::vector<QRectF> cellRects(const Metrics& metrics, double width, const std::vector<double>& heights);
    static int columnCount(const Metrics& metrics, double width);
    static double columnWidth(const Metrics& metrics, double width);

    explicit AdaptiveColumnGrid(Metrics metrics, QWidget* parent = nullptr);
    ~AdaptiveColumnGrid() override;

    const Metrics& metrics() const { return metrics_; }

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect& rect) override;

private:
    std::vector<QRectF> place(double width) const;

    Metrics metrics_;
    QList<QLayoutItem*> items_;
};

} // namespace Sorrelby
