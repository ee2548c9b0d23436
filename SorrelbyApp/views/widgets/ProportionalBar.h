#pragma once
#include <QColor>
#include <QWidget>

namespace Sorrelby {

// A rounded bar in a card row, as long as its value against the largest of its list.
class ProportionalBar : public QWidget {
public:
    // max(width × value ÷ scale, 2): a quotient that is no number (a scale of 0) draws the shortest bar.
    static double barWidth(double width, double value, double scale);

    ProportionalBar(double value, double scale, QColor color, QWidget* parent = nullptr);

    double value() const { return value_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double value_;
    double scale_;
    QColor color_;
};

} // namespace Sorrelby
