#pragma once
#include <QLayout>
#include <QList>

#include <cstdint>
#include <optional>
#include <vector>

namespace Sorrelby {

// Equal-width columns filled like a brick wall: each item goes to the bottom of the shortest column, or to
// the column its pin names. The column count follows the width offered.
class MasonryLayout : public QLayout {
    Q_OBJECT
public:
    struct Metrics {
        double minColumnWidth = 300;
        double maxColumnWidth = 520;
        double spacing = 16;
    };

    // One item of a pass: its height at the column width and its pin.
    struct Item {
        double height = 0;
        std::optional<std::int64_t> pin;
    };

    struct Pass {
        int columns = 1;
        double columnWidth = 0;
        std::vector<QPointF> offsets; // top-left of every item, in order
        std::vector<int> itemColumns; // the column of every item
        double height = 0;
        double measuredWidth = 0;     // the width the columns take, never above the width offered
    };

    // The column count and width for `width`, the same for the layout and for drop targeting.
    static int columnCount(const Metrics& metrics, double width);
    static double columnWidth(const Metrics& metrics, double width);
    // The whole pass over items measured at `columnWidth(metrics, width)`.
    static Pass columnPass(const Metrics& metrics, double width, const std::vector<Item>& items);

    // The widget property that pins a widget to a column: an integer index. A pin below 0 reads as none
    // (columns count from 0, so it can only be a mistake).
    static constexpr const char* pinProperty = "ColumnPin";
    static void setColumnPin(QWidget& widget, std::optional<std::int64_t> column);
    static std::optional<std::int64_t> columnPin(const QWidget& widget);

    explicit MasonryLayout(Metrics metrics, QWidget* parent = nullptr);
    ~MasonryLayout() override;

    const Metrics& metrics() const { return metrics_; }
    // The geometry of the last placing pass, in the parent widget's coordinates, one per item.
    const std::vector<QRect>& placedFrames() const { return placed_; }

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
    Pass measure(double width, std::vector<int>* heights = nullptr) const;

    Metrics metrics_;
    QList<QLayoutItem*> items_;
    std::vector<QRect> placed_;
};

} // namespace Sorrelby
