#pragma once
#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace Sorrelby {

// An indeterminate progress indicator: twelve spokes that turn while it is shown.
class Spinner final : public QWidget {
    Q_OBJECT

public:
    enum class Size { mini, small, large };

    explicit Spinner(Size size, QWidget* parent = nullptr);

    static int diameter(Size size);
    // One frame of the turning spokes, for a control that shows it as an icon.
    static QPixmap frame(int side, int step, const QColor& color, qreal ratio);
    bool isSpinning() const { return m_timer.isActive(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Size m_size;
    int m_step = 0;
    QTimer m_timer;
};

} // namespace Sorrelby
