#pragma once
#include <QColor>
#include <QFrame>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QAbstractButton;
class QVBoxLayout;

namespace Sorrelby {

// The rounded card every dashboard tile and device card draws itself in: a title row with an optional
// link button, then the content.
class DashboardCard : public QFrame {
    Q_OBJECT
public:
    // Without an action the title stands alone; with one, a button titled `actionTitle` ends the row.
    DashboardCard(const QString& title, const QString& actionTitle, std::function<void()> action,
                  QWidget* parent = nullptr);

    QString title() const;
    // The title row's button, none without an action.
    QAbstractButton* actionButton() const { return actionButton_; }
    // Where the caller puts the card's body; stretched to the card's width.
    QVBoxLayout* contentLayout() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* title_ = nullptr;
    QAbstractButton* actionButton_ = nullptr;
    QVBoxLayout* content_ = nullptr;
};

// One chip of the numbers row: a large figure, a two-line caption with a symbol; the whole chip is a button.
class KPI : public QFrame {
    Q_OBJECT
public:
    KPI(const QString& value, const QString& label, const std::string& symbol, std::optional<QColor> tint,
        std::function<void()> action, QWidget* parent = nullptr);

    QString value() const { return value_; }
    // Clicks run the action only while enabled; the numbers row turns them off while customizing.
    void setClickable(bool clickable) { clickable_ = clickable; }
    QSize sizeHint() const override;

    // The figure's font size after shrinking to fit `width`, down to 60 % of `full`.
    static double fittedPointSize(const QString& value, const QFont& font, double full, double width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString value_;
    std::function<void()> action_;
    QLabel* figure_ = nullptr;
    bool clickable_ = true;
};

} // namespace Sorrelby
