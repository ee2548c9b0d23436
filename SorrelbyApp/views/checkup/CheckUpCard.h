#pragma once
#include <QFrame>
#include <QString>

class QLabel;
class QVBoxLayout;

namespace Sorrelby {

// The rounded card the check-up page draws each part of the report in: a column with 14-point margins
// on the control background, as wide as the page.
class CheckUpCard : public QFrame {
    Q_OBJECT
public:
    static constexpr int margin = 14;
    static constexpr double cornerRadius = 10;

    CheckUpCard(int spacing, QWidget* parent = nullptr);

    QVBoxLayout* stack() const { return m_stack; }
    // A card's title: plain text in the title-3 font, semibold.
    static QLabel* titleLabel(const QString& text, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_stack;
};

} // namespace Sorrelby
