#pragma once
#include "SorrelbyApp/model/dashboard/DashboardNumber.h"

#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QGridLayout;
class QToolButton;

namespace Sorrelby {

class AppModel;
class KPI;

// A rounded box with a dashed separator-coloured edge: the cells that offer what is not shown yet.
class DashedBox : public QWidget {
public:
    DashedBox(double radius, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_radius;
};

// The Dashboard's row of single figures: one chip per figure of the layout, in adaptive columns. While
// customizing, chips get remove buttons, drag onto each other to reorder, and a last cell adds figures.
class NumbersRow final : public QWidget {
    Q_OBJECT
public:
    // `animate` runs an edit inside the page's animation.
    NumbersRow(AppModel& model, std::function<void(std::function<void()>)> animate, QWidget* parent = nullptr);

    // Makes the chips again from the model.
    void rebuild();

    std::vector<KPI*> chips() const;
    KPI* chip(DashboardNumber number) const;
    QToolButton* removeButton(DashboardNumber number) const;
    // The Add a Number cell's menu button; none when it is not shown.
    QToolButton* addButton() const { return m_add; }
    // A drop of these texts on a figure's chip, as the chip's drop does; whether it was accepted.
    bool drop(DashboardNumber onto, const QStringList& texts);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    AppModel& m_model;
    std::function<void(std::function<void()>)> m_animate;
    std::vector<std::pair<DashboardNumber, KPI*>> m_chips;
    std::map<DashboardNumber, QToolButton*> m_removes;
    QWidget* m_addCell = nullptr;
    QToolButton* m_add = nullptr;
    QPoint m_pressed;
    QObject* m_pressedChip = nullptr;
    int m_columns = 0;
};

} // namespace Sorrelby
