#pragma once
#include <QAbstractButton>

class QHBoxLayout;

namespace Sorrelby {

// A row of a card that is one click target: its icon and texts inside a plain button as wide as the
// card. Only a faint fill under the pointer shows that it can be clicked; a row that leads nowhere
// shows none (its owner connects nothing to it).
class InsightsRow final : public QAbstractButton {
    Q_OBJECT
public:
    explicit InsightsRow(QWidget* parent = nullptr);

    QHBoxLayout* rowLayout() const { return m_layout; }
    void setClickable(bool clickable);
    bool isClickable() const { return m_clickable; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QHBoxLayout* m_layout;
    bool m_clickable = true;
    bool m_hovered = false;
};

} // namespace Sorrelby
