#pragma once
#include "DeviceCore/homescreen/HomeScreenMetrics.h"

#include <QString>
#include <QWidget>

namespace Sorrelby {

class AppModel;
class HomeScreenDropTarget;

// A dashed, page-sized place after the last page: whatever is dropped on it goes to a new page there.
class NewPageDropZone final : public QWidget {
    Q_OBJECT

public:
    NewPageDropZone(AppModel& model, double width, QWidget* parent = nullptr);

    // The zone's height over its width, as the screen's; the common phone's without a screen size.
    static double aspect(const DeviceCore::HomeScreenMetrics& metrics);
    // The plus symbol's size, in points.
    static double symbolSize(double width);

    void setZoneWidth(double width);
    double zoneWidth() const { return m_width; }
    bool isTargeted() const { return m_targeted; }
    // "Page 4" on a Home Screen of three pages.
    QString label() const;
    // The shape's rectangle, in the widget's coordinates.
    QRectF shape() const;
    // Moves the first dropped string's item to a new page; false without a layout or a string.
    bool takeDrop(const QStringList& strings);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppModel& m_model;
    double m_width;
    bool m_targeted = false;
    HomeScreenDropTarget* m_drops;
};

} // namespace Sorrelby
