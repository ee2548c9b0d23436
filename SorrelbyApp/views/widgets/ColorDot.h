#pragma once
#include <QColor>
#include <QWidget>

namespace Sorrelby {

// A filled circle `diameter` across, centred in a widget `height` tall (never less than the circle), so
// that it lines up with the first line of the text beside it.
class ColorDot final : public QWidget {
public:
    ColorDot(QColor color, int diameter, QWidget* parent, int height = 0);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    int m_diameter;
};

} // namespace Sorrelby
