#pragma once
#include "SorrelbyApp/views/dashboard/DeviceCardView.h"

namespace Sorrelby {

// The battery tile: the health against the design capacity as a gauge with its figures, and the saved
// daily readings as a chart.
class BatteryHealthCardView final : public DeviceCardView {
    Q_OBJECT
public:
    static CardContent content(const AppModel& model, DeviceCore::Date now);
    // The gauge's filled arc in degrees, clockwise from the top, for a value on 0 to 100.
    static double gaugeSweep(double value);

    explicit BatteryHealthCardView(AppModel& model, QWidget* parent = nullptr);

    QWidget* makeLine(const CardLine& line, QWidget* parent) override;
};

} // namespace Sorrelby
